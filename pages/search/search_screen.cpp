#include "pages/search/search_screen.h"

#include "pages/screen_support.h"
#include "pages/search/search_complete_screen.h"
#include "pages/search/searching_animation.h"
#include "providers/app_provider.h"
#include "sardel/ui/providers.h"

#include <QVBoxLayout>

namespace korvo {

SearchScreen::SearchScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(&sardel::Providers::instance().lookup<AppProvider>())
{
    setObjectName(QStringLiteral("SearchScreen"));
    // Made right after its lookup starts: the lookup's screen changes (its
    // failure closing this screen, the incorrect-VIN screen taking its place)
    // go to this screen alone, and only while it is on the stack.
    m_app->attachLookupScreen(this);
    listen(m_app);
    const QString looked = !m_app->vin.isEmpty()
                               ? m_app->vin
                               : m_app->licensePlate + QStringLiteral(" / ") + m_app->selectedStateCode;
    startLog(*m_app, QStringLiteral("Navigated to searching screen => ") + looked);
}

SearchingAnimation *SearchScreen::searchingAnimation() const
{
    return m_searching;
}

SearchCompleteScreen *SearchScreen::completeScreen() const
{
    return m_complete;
}

QWidget *SearchScreen::build()
{
    auto *content = new QWidget;
    fillBackground(content, Qt::black);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    if (m_app->loading) {
        delete m_complete;
        if (!m_searching)
            m_searching = keep(new SearchingAnimation(m_app->vin, m_app->licensePlate, m_app->selectedState));
        m_searching->setValues(m_app->vin, m_app->licensePlate, m_app->selectedState);
        // The glass follows the connectivity at every rebuild.
        m_searching->markNeedsBuild();
        layout->addWidget(m_searching);
    } else {
        delete m_searching;
        // Made inside this screen: its step binds to the stack entry holding it.
        if (!m_complete)
            m_complete = keep(new SearchCompleteScreen(*m_app, this));
        m_complete->markNeedsBuild();
        layout->addWidget(m_complete);
    }
    return content;
}

} // namespace korvo
