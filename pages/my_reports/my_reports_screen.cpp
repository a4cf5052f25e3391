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
#include <QPointer>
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

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct MyReportsScreen::Steps
{
    static QCoro::Task<> getAndSetReports(MyReportsScreen *screen);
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

QCoro::Task<> MyReportsScreen::Steps::getAndSetReports(MyReportsScreen *screen)
{
    const QPointer<MyReportsScreen> self(screen);
    AppProvider *app = screen->m_app;
    DBProvider *db = screen->m_db;
    screen->setIsLoading(true);
    screen->m_failed = false;
    const bool online = app->isOnline;
    bool fetched = false;
    bool unreadable = false;
    try {
        fetched = co_await app->getUserReports();
    } catch (const sardel::Abandoned &) {
        // The session ended meanwhile: nothing of its list is shown.
        if (self)
            self->setIsLoading(false);
        co_return;
    } catch (const std::exception &error) {
        printl(std::string("The report list could not be read: ") + error.what(), LogType::error);
        unreadable = true;
    }
    if (!fetched) {
        // The stored copy stands in for the list the back end did not give.
        if (self && !db->historyReports.empty())
            self->setReports(db->historyReports);
        else if (self && (online || unreadable))
            self->m_failed = true;
        if (self)
            self->setIsLoading(false);
        co_return;
    }
    // The store's removals run to the end even when the tab has gone. The saved
    // list is the store's signed-in user's, and is kept under that e-mail: the
    // profile's may not be loaded yet.
    const QString key = db->userEmail;
    std::vector<std::shared_ptr<DecodeReport>> reported;
    for (const Report &report : app->userReports)
        for (const auto &entry : db->decodeReports)
            if (entry->vin == report.vin)
                reported.push_back(entry);
    if (!key.isEmpty())
        for (const auto &entry : reported)
            db->deleteReport(key, entry);
    if (self) {
        if (app->userReports.empty())
            self->setError(true);
        else
            self->setReports(app->userReports);
        self->setIsLoading(false);
    }
    const QPointer<AppProvider> shared(app);
    sardel::Clock::current().singleShot(kShowReportsDelayMs, app, [shared] {
        if (shared)
            shared->setShowReports(false);
    });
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
