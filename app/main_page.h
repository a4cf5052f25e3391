#pragma once
// The app frame. For now a placeholder page that the flows ending on the main
// page can already open.

#include "sardel/ui/view.h"

namespace korvo {

class MainPage final : public sardel::View
{
    Q_OBJECT
public:
    explicit MainPage(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
    void showEvent(QShowEvent *event) override;
};

} // namespace korvo
