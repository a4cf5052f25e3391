/*
 * Holds the two report tabs and swaps the list under them. The tab buttons are made once, in the
 * constructor, and kept across builds; the chosen list comes from _buildChildren and is held in
 * m_tab, and build wraps the tab bar and a lasting scroll area around it each time the view is
 * rebuilt. setShowDecode deletes the old list, makes the other one and asks for a rebuild, so no
 * list outlives a change of tab. The opening tab comes from opensOnDecoded, read once in the
 * constructor.
 */
#include "pages/my_reports/reports_main_screen.h"

#include "pages/my_reports/decode_reports_screen.h"
#include "pages/my_reports/my_reports_screen.h"
#include "pages/my_reports/tab_bar_button.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace korvo {

bool ReportsMainScreen::opensOnDecoded()
{
    auto &providers = sardel::Providers::instance();
    const AppProvider &app = providers.lookup<AppProvider>();
    const DBProvider &db = providers.lookup<DBProvider>();
    // With showReports false, no history reports, at least one decoded report and no user reports,
    // the page opens on the decoded tab; any history or user report keeps it on the history tab.
    return !app.showReports && db.historyReports.empty() && !db.decodeReports.empty() && app.userReports.empty();
}

ReportsMainScreen::ReportsMainScreen(QWidget *parent)
    : sardel::View(parent)
    , m_decodedTab(keep(new TabBarButton(QString(), false, [this] { setShowDecode(true); }, TabBarButton::Radius::Leading)))
    , m_historyTab(keep(new TabBarButton(QString(), true, [this] { setShowDecode(false); }, TabBarButton::Radius::Trailing)))
{
    setObjectName(QStringLiteral("ReportsMainScreen"));
    m_decodedTab->setObjectName(QStringLiteral("decodedTab"));
    m_historyTab->setObjectName(QStringLiteral("historyTab"));
    startLog(sardel::Providers::instance().lookup<AppProvider>(), QStringLiteral("Navigated to my reports screen."));
    // Set before the first _buildChildren, so the first list matches the selected tab.
    m_showDecode = opensOnDecoded();
    m_decodedTab->setSelected(m_showDecode);
    m_historyTab->setSelected(!m_showDecode);
    m_tab = keep(_buildChildren());
}

ReportsMainScreen::~ReportsMainScreen() = default;

void ReportsMainScreen::setShowDecode(bool value)
{
    // m_tab is a QPointer: if the list has been deleted elsewhere it reads null, and the same tab
    // is made again instead of skipped.
    if (value == m_showDecode && m_tab)
        return;
    m_showDecode = value;
    m_decodedTab->setSelected(value);
    m_historyTab->setSelected(!value);
    // The other tab's list goes; the chosen one starts afresh.
    delete m_tab.data();
    m_tab = keep(_buildChildren());
    rebuild();
}

QWidget *ReportsMainScreen::_buildChildren()
{
    if (m_showDecode)
        return new DecodeReportsScreen();
    return new MyReportsScreen();
}

QWidget *ReportsMainScreen::build()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    column->addWidget(buildTabBar());
    if (!m_scroll)
        m_scroll = keep(new sardel::ScrollArea());
    // The scroll area lasts across builds and changes its widget only when the list changed;
    // takeWidget gives up the previous widget without deleting it.
    if (m_scroll->widget() != m_tab) {
        m_scroll->takeWidget();
        m_scroll->setWidget(m_tab);
    }
    column->addWidget(m_scroll, 1);
    // Both are shown explicitly, since widgets moved into a visible parent stay hidden otherwise.
    m_tab->show();
    m_scroll->show();
    return content;
}

QWidget *ReportsMainScreen::buildTabBar()
{
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("tabBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The tabs live across builds; a new language reaches them here.
    m_decodedTab->setText(sardel::tr(QStringLiteral("Decoded VINs")));
    m_historyTab->setText(sardel::tr(QStringLiteral("History Reports")));
    row->addStretch();
    row->addWidget(m_decodedTab);
    row->addWidget(m_historyTab);
    row->addStretch();
    m_decodedTab->show();
    m_historyTab->show();
    return bar;
}

} // namespace korvo
