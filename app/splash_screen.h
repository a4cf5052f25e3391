#pragma once
// The first route: brand blue with the loading caption while start-up loading
// runs. It prints the deep links that arrive while it lives.

#include "sardel/ui/channels.h"
#include "sardel/ui/view.h"

#include <QCoroTask>

namespace korvo {

class SplashScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;

private:
    void _handleIncomingLinks();
    QCoro::Task<> _handleInitialUri();

    sardel::EventSubscription m_linkSubscription;
};

} // namespace korvo
