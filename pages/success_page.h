#pragma once
// The self-advancing page after a purchase or a generated report: a tick, a
// title and a message while the account summary refreshes, then the next
// screen its builder chose.

#include "sardel/ui/view.h"

#include <functional>

namespace korvo {

class SuccessPage : public sardel::View
{
    Q_OBJECT
public:
    // `nextScreen` makes the screen to go to once the refresh has ended;
    // `replaceAll` clears the whole stack for it; `afterRedirect` runs right
    // after that navigation.
    SuccessPage(QString message, QString title, std::function<QWidget *()> nextScreen, bool replaceAll,
                std::function<void()> afterRedirect = {}, QWidget *parent = nullptr);

    static constexpr int kTickSize = 75;

protected:
    QWidget *build() override;

private:
    // The redirect, which waits for the refresh: a coroutine, defined in the
    // unit.
    struct Steps;
    friend struct Steps;

    QString m_message;
    QString m_title;
    std::function<QWidget *()> m_nextScreen;
    bool m_replaceAll;
    std::function<void()> m_afterRedirect;
};

} // namespace korvo
