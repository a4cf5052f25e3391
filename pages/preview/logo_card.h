#pragma once

#include <QWidget>

namespace sardel {
class NetworkImage;
}

namespace korvo::preview {

// The maker's logo on a small white card.
class LogoCard final : public QWidget
{
public:
    explicit LogoCard(sardel::NetworkImage *logo);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace korvo::preview
