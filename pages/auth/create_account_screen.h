#pragma once
// The sign-up screen. Its own form is still to come; it names itself so the
// flows that open it already work, and keeps where a sign-up leads on to.

#include "widgets/page_placeholder.h"

namespace korvo {

class CreateAccountScreen : public PagePlaceholder
{
    Q_OBJECT
public:
    explicit CreateAccountScreen(bool goToCheckout = false, bool goToMainPage = false, QWidget *parent = nullptr);

    bool goToCheckout() const { return m_goToCheckout; }
    bool goToMainPage() const { return m_goToMainPage; }

private:
    bool m_goToCheckout;
    bool m_goToMainPage;
};

} // namespace korvo
