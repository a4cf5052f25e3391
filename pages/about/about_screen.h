#pragma once
// The frame's About page: entries for signing in, the privacy policy, help and
// sharing, and the language drop-down.

#include "sardel/ui/view.h"

namespace korvo {

class AppProvider;

class AboutScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit AboutScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;

private:
    void signIn();

    AppProvider &m_app;
    QWidget *m_scroll;
};

} // namespace korvo
