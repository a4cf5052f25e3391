/*
 * Shows the saved decoded VINs as a searchable, paged grid of DecodeReportItem cards. The
 * constructor copies the store's decodeReports into m_full once. search filters it into m_shown by
 * VIN or name against a lowercased needle, and choosePage moves m_pageIndex; both then mark the
 * view for rebuild. build lays out the search bar, one page of cards and the paginator from
 * m_shown. The search field is created once and reused by every build.
 */
#include "pages/my_reports/decode_reports_screen.h"

#include "pages/my_reports/decode_report_item.h"
#include "pages/my_reports/report_paging.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/providers.h"
#include "widgets/search_field.h"

#include <QVBoxLayout>

#include <algorithm>

namespace korvo {

DecodeReportsScreen::DecodeReportsScreen(QWidget *parent)
    : sardel::View(parent)
    , m_search(keep(new SearchField([this](const QString &text) { onChanged(text); })))
{
    setObjectName(QStringLiteral("DecodeReportsScreen"));
    m_search->setObjectName(QStringLiteral("decodedSearch"));
    auto &providers = sardel::Providers::instance();
    startLog(providers.lookup<AppProvider>(), QStringLiteral("Decoded reports tab is open"));
    // A copy: entries that change in the store meanwhile show the next time the tab opens.
    m_full = providers.lookup<DBProvider>().decodeReports;
    m_shown = m_full;
}

DecodeReportsScreen::~DecodeReportsScreen() = default;

void DecodeReportsScreen::onChanged(const QString &text)
{
    search(text);
}

void DecodeReportsScreen::search(const QString &text)
{
    const QString needle = text.toLower();
    // The page index is not reset here; _buildReportList passes it through validPage against the
    // new match count.
    m_shown.clear();
    for (const auto &entry : m_full)
        if (matchesSearch(entry->vin, entry->vname, needle))
            m_shown.push_back(entry);
    markNeedsBuild();
}

void DecodeReportsScreen::choosePage(int index)
{
    m_pageIndex = validPage(index, int(m_shown.size()));
    markNeedsBuild();
}

QWidget *DecodeReportsScreen::build()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // With no saved entries at all, the search bar is left out and the no-records section takes
    // the stretch. A search with no matches keeps the bar and shows an empty grid.
    if (!m_full.empty()) {
        column->addWidget(buildSearchSection(m_search, kGridMaxWidth));
    }
    column->addWidget(m_full.empty() ? _buildNoReportSection() : _buildReportList(), m_full.empty() ? 1 : 0);
    column->addWidget(buildPaginator(pageCount(int(m_shown.size())), m_pageIndex,
                                     [this](int page) { choosePage(page); }));
    if (!m_full.empty())
        column->addStretch();
    return content;
}

QWidget *DecodeReportsScreen::_buildReportList()
{
    m_pageIndex = validPage(m_pageIndex, int(m_shown.size()));
    // Slice of m_shown for the current page: from = page × kCardsPerPage, and `to` is clipped to
    // the match count so the last page may be short.
    const int from = m_pageIndex * kCardsPerPage;
    const int to = std::min(from + kCardsPerPage, int(m_shown.size()));
    std::vector<QWidget *> cards;
    for (int i = from; i < to; ++i)
        cards.push_back(new DecodeReportItem(m_shown[i]));
    // A short list is kept from stretching its cards over a wide window.
    const int maxWidth = m_shown.size() < std::size_t(kGridColumns) ? kGridMaxWidth : QWIDGETSIZE_MAX;
    return buildCardGrid(cards, kCellHeight, maxWidth);
}

QWidget *DecodeReportsScreen::_buildNoReportSection()
{
    return buildNoRecords("noReportSection");
}

} // namespace korvo
