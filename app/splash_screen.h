#pragma once
// The first route: brand blue with a spinner and the loading caption while the
// start-up loading runs (language, decoder, stored user and waiting offline
// account, local lists, account summary, IP address, plans); it always ends on
// the main page. It starts the connectivity watch and the printing of the deep
// links handed over by a second launch, both of which last for the run.

#include "sardel/ui/view.h"

#include <QPointer>

class QGraphicsOpacityEffect;

namespace korvo {

class SplashScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
    ~SplashScreen() override;

    // The connectivity watch and the deep-link subscription last for the run;
    // tests start each run afresh.
    static void forgetConnectivityWatchForTests();
    // How long the start waits for the services in all (35 s in the program).
    static void setNetworkBudgetForTests(int ms);

    // The User-Agent text: device name, OS, version and, when known, the e-mail.
    static QString userAgentFor(const QString &computerName, const QString &version, const QString &email);

protected:
    QWidget *build() override;

private:
    // The steps that wait (start-up loading, connectivity, deep links):
    // coroutines, defined in the unit.
    struct Steps;
    friend struct Steps;

    void setUp();
    void _handleIncomingLinks();
    void _getDeviceInfo();
    void _handleNavigation();
    // Shows the caption (QWidget already has a setVisible).
    void setCaptionVisible();

    bool m_visible = false;
    QPointer<QGraphicsOpacityEffect> m_captionOpacity;
};

} // namespace korvo
