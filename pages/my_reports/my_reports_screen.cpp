#include "pages/my_reports/my_reports_screen.h"

#include "pages/my_reports/report_item_widget.h"
#include "pages/my_reports/report_paging.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/palette.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/search_field.h"

#include <QCoroTask>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

namespace korvo {

namespace {

// The empty state of the history tab.
class WhoopsColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhoopsColumn)

public:
    explicit WhoopsColumn(QWidget *parent = nullptr);
};

} // namespace

WhoopsColumn::WhoopsColumn(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WhoopsColumn"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildNoRecords("noRecords"));
}

// The steps that wait. What the tab shows is written by a step bound to the
// tab; what the store keeps is tidied by one that runs to its end even when
// the tab has gone.
struct MyReportsScreen::Steps
{
    static sardel::Step<> getAndSetReports(MyReportsScreen *screen);
    // The back end's list; the saved checks it holds a report for are dropped
    // from the store. Abandoned when the session ends meanwhile.
    static sardel::Step<bool> fetchAndTidy(AppProvider *app, DBProvider *db);
    static sardel::Step<> hideReportsLater(AppProvider *app);
};

MyReportsScreen::MyReportsScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(&sardel::Providers::instance().lookup<AppProvider>())
    , m_db(&sardel::Providers::instance().lookup<DBProvider>())
    , m_search(keep(new SearchField([this](const QString &text) { search(text); })))
{
    setObjectName(QStringLiteral("MyReportsScreen"));
    m_search->setObjectName(QStringLiteral("reportsSearch"));
    // The fetch starts once the tab is in place, not inside its constructor.
    QTimer::singleShot(0, this, &MyReportsScreen::opening);
}

MyReportsScreen::~MyReportsScreen() = default;

void MyReportsScreen::opening()
{
    Steps::getAndSetReports(this);
    startLog(*m_app, QStringLiteral("Vehicle History Reports Tab is open"));
}

sardel::Step<> MyReportsScreen::Steps::getAndSetReports(MyReportsScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider *app = screen->m_app;
    DBProvider *db = screen->m_db;
    screen->setIsLoading(true);
    screen->m_failed = false;
    const bool online = app->isOnline;
    bool fetched = false;
    bool unreadable = false;
    try {
        sardel::Step<bool> fetching = fetchAndTidy(app, db);
        fetched = co_await fetching;
    } catch (const sardel::Abandoned &) {
        // The session ended meanwhile: nothing of its list is shown.
        screen->setIsLoading(false);
        co_return;
    } catch (const std::exception &error) {
        printl(std::string("The report list could not be read: ") + error.what(), LogType::error);
        unreadable = true;
    }
    if (!fetched) {
        // The stored copy stands in for the list the back end did not give.
        if (!db->historyReports.empty())
            screen->setReports(db->historyReports);
        else if (online || unreadable)
            screen->m_failed = true;
        screen->setIsLoading(false);
        co_return;
    }
    if (app->userReports.empty())
        screen->setError(true);
    else
        screen->setReports(app->userReports);
    screen->setIsLoading(false);
}

sardel::Step<bool> MyReportsScreen::Steps::fetchAndTidy(AppProvider *app, DBProvider *db)
{
    co_await sardel::bindTo(app);
    // An unreadable list is thrown on to the tab, which says it could not be loaded.
    const bool fetched = co_await app->getUserReports();
    if (!fetched)
        co_return false;
    // The saved list is the store's signed-in user's, and is kept under that
    // e-mail: the profile's may not be loaded yet.
    const QString key = db->userEmail;
    std::vector<std::shared_ptr<DecodeReport>> reported;
    for (const Report &report : app->userReports)
        for (const auto &entry : db->decodeReports)
            if (entry->vin == report.vin)
                reported.push_back(entry);
    if (!key.isEmpty())
        for (const auto &entry : reported)
            db->deleteReport(key, entry);
    hideReportsLater(app);
    co_return true;
}

sardel::Step<> MyReportsScreen::Steps::hideReportsLater(AppProvider *app)
{
    co_await sardel::bindTo(app);
    co_await sardel::delay(kShowReportsDelayMs, app);
    app->setShowReports(false);
}

void MyReportsScreen::setReports(std::vector<Report> reports)
{
    m_full = std::move(reports);
    m_empty = m_full.empty();
    search(m_search->text());
}

void MyReportsScreen::setError(bool value)
{
    m_empty = value;
    if (value) {
        m_full.clear();
        m_shown.clear();
    }
    markNeedsBuild();
}

void MyReportsScreen::setIsLoading(bool value)
{
    m_loading = value;
    markNeedsBuild();
}

void MyReportsScreen::search(const QString &text)
{
    m_needle = text.toLower();
    m_shown.clear();
    for (int i = 0; i < int(m_full.size()); ++i)
        if (matchesSearch(m_full[i].vin, m_full[i].vehicleName(), m_needle))
            m_shown.push_back(i);
    markNeedsBuild();
}

void MyReportsScreen::choosePage(int index)
{
    m_pageIndex = validPage(index, int(m_shown.size()));
    markNeedsBuild();
}

QWidget *MyReportsScreen::build()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_loading) {
        auto *spinner = new QProgressBar();
        spinner->setObjectName(QStringLiteral("reportsLoading"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(60, 8);
        column->addStretch();
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch();
        return content;
    }
    if (m_empty && m_failed) {
        auto *failed = new InterText(sardel::tr("reports_not_loaded"), styled(18, QFont::Normal, darkGrey()), Qt::AlignCenter);
        failed->setObjectName(QStringLiteral("reportsNotLoaded"));
        failed->setWordWrap(true);
        column->addStretch();
        column->addWidget(failed);
        column->addStretch();
        return content;
    }
    if (m_empty) {
        column->addWidget(new WhoopsColumn());
        return content;
    }
    column->addWidget(buildTitleSection());
    column->addWidget(buildUserReportsList());
    column->addWidget(buildPaginator(pageCount(int(m_shown.size())), m_pageIndex,
                                     [this](int page) { choosePage(page); }));
    column->addStretch();
    return content;
}

QWidget *MyReportsScreen::buildTitleSection()
{
    return buildSearchSection(m_search, kGridMaxWidth);
}

QWidget *MyReportsScreen::buildUserReportsList()
{
    m_pageIndex = validPage(m_pageIndex, int(m_shown.size()));
    const int from = m_pageIndex * kCardsPerPage;
    const int to = std::min(from + kCardsPerPage, int(m_shown.size()));
    std::vector<QWidget *> cards;
    for (int i = from; i < to; ++i)
        cards.push_back(new ReportItemWidget(m_full[m_shown[i]]));
    return buildCardGrid(cards, kCellHeight, kGridMaxWidth);
}

} // namespace korvo

#include "my_reports_screen.moc"
