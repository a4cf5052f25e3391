/*
 * Helpers the two report lists build their pages from: page arithmetic on six cards a page, a
 * search filter, and the widgets for the paginator, the card grid, the search row and the empty
 * state. A list counts its matching entries, brings its page index into range with validPage, lays
 * out that page's cards with buildCardGrid and puts buildPaginator under them, whose buttons
 * report the chosen page back through the callback. Each builder returns a new widget without a
 * parent, which the caller places in a layout. The grid and the search section both go through
 * centreInRow, so they share one width and line up.
 */
#include "pages/my_reports/report_paging.h"

#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/primary_button.h"
#include "widgets/window_size.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSvgWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace korvo {

int pageCount(int shown)
{
    // Ceiling division: 13 entries give (13 + 5) / 6 = 3 pages and 12 give 17 / 6 = 2. Zero or a
    // negative count still gives one page, so an empty list has a page 0.
    return shown <= 0 ? 1 : (shown + kCardsPerPage - 1) / kCardsPerPage;
}

int validPage(int index, int shown)
{
    // With 13 entries the pages are 0 to 2, so an index of 5 left from a longer list becomes 2 and
    // -1 becomes 0. pageCount is never below 1, so the upper bound never falls under the lower
    // one.
    return std::clamp(index, 0, pageCount(shown) - 1);
}

bool matchesSearch(const std::string &vin, const std::string &vehicleName, const QString &needle)
{
    // An empty needle matches every entry, so a cleared search shows the whole list.
    if (needle.isEmpty())
        return true;
    // Only the vin and the name are lower-cased here; the caller must lower-case the needle, or a
    // search with capitals finds nothing.
    return QString::fromStdString(vin).toLower().contains(needle)
           || QString::fromStdString(vehicleName).toLower().contains(needle);
}

QWidget *buildPaginator(int pages, int current, std::function<void(int)> onChoose)
{
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("paginator"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(6);
    row->addStretch();
    // A long list shows the first and last pages and those around the current one.
    constexpr int kAround = 3;
    // The last page given a button, so that a jump of more than one page puts an ellipsis label
    // between two buttons; -1 means no button yet.
    int previous = -1;
    for (int page = 0; page < pages; ++page) {
        // With 20 pages and current 10 (zero-based), the buttons are 0, 7 to 13 and 19, with a gap
        // label after 0 and another before 19. With current 1 they are 0 to 4 and 19, with one gap
        // only.
        if (page != 0 && page != pages - 1 && std::abs(page - current) > kAround)
            continue;
        if (previous >= 0 && page - previous > 1) {
            auto *gap = new QLabel(QStringLiteral("…"));
            gap->setObjectName(QStringLiteral("pageGap"));
            row->addWidget(gap);
        }
        previous = page;
        // The label is one-based, while the object name and the index passed to onChoose are
        // zero-based: the button reading 3 is "page2" and reports 2.
        auto *button = new QPushButton(QString::number(page + 1));
        button->setObjectName(QStringLiteral("page%1").arg(page));
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(40, 40);
        button->setAccessibleName(sardel::tr("a11y_page").arg(page + 1));
        // The current page reads as the checked one; a press on it changes nothing.
        button->setCheckable(true);
        button->setChecked(page == current);
        // A click on a checked checkable button unchecks it; this slot checks it again at once, so
        // the current page stays marked, while clicked still calls onChoose.
        if (page == current)
            QObject::connect(button, &QPushButton::toggled, button, [button] { button->setChecked(true); });
        button->setStyleSheet(page == current
                                  ? QStringLiteral("QPushButton{background:#333333;color:white;border-radius:6px;}")
                                  : QStringLiteral("QPushButton{background:white;color:black;border-radius:6px;}"));
        // The connection's context is the bar, so it goes when the paginator is deleted; onChoose
        // and the page are captured by value.
        QObject::connect(button, &QPushButton::clicked, bar, [onChoose, page] { onChoose(page); });
        row->addWidget(button);
    }
    row->addStretch();
    return bar;
}

namespace {
// As wide as `child` may be, and centred in a wider row as the tabs and the
// page number above and below it are: the room it cannot take goes to the
// two sides alike.
void centreInRow(QHBoxLayout *row, QWidget *child)
{
    // Two equal expanding spacers split whatever width the child's maximum leaves over, so a
    // 2000-wide row with a 1600-wide grid keeps 200 on each side.
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(child, 1);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}
} // namespace

QWidget *buildCardGrid(const std::vector<QWidget *> &cards, int cellHeight, int maxWidth)
{
    auto *outer = new QWidget();
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QWidget();
    grid->setObjectName(QStringLiteral("reportGrid"));
    grid->setMaximumWidth(maxWidth);

    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    // Equal stretch gives each column a third of the width, so a last page with one card still
    // shows it a third wide, not across the row.
    for (int column = 0; column < kGridColumns; ++column)
        layout->setColumnStretch(column, 1);
    // Card i goes to row i / 3, column i % 3: the fifth card (i = 4) sits in row 1, column 1. Each
    // cell is made exactly cellHeight high, whatever the card's own height hint.
    for (int i = 0; i < int(cards.size()); ++i) {
        cards[i]->setFixedHeight(cellHeight);
        layout->addWidget(cards[i], i / kGridColumns, i % kGridColumns);
    }
    centreInRow(centre, grid);
    return outer;
}

QWidget *buildSearchSection(QWidget *search, int maxWidth)
{
    auto *outer = new QWidget();
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *section = new QWidget();
    section->setMaximumWidth(maxWidth);
    auto *row = new QVBoxLayout(section);
    row->setContentsMargins(16, 12, 16, 4);
    row->addWidget(search);
    // Shown here, since a widget moved into a parent that is already visible stays hidden until it
    // is shown.
    search->show();
    centreInRow(centre, section);
    return outer;
}

QWidget *buildNoRecords(const char *objectName)
{
    auto *column = new QWidget();
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addStretch();
    auto *picture = new QSvgWidget(sardel::AppHost::assetPath(QStringLiteral("images/svg/upset.svg")));
    picture->setFixedSize(120, 120);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto *title = new InterText(sardel::tr(QStringLiteral("No records yet!")), styled(24, QFont::Bold), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("noRecordsTitle"));
    layout->addWidget(title);
    auto *hint = new InterText(sardel::tr(QStringLiteral("Search and decode any VIN or plate.")), styled(18),
                               Qt::AlignCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *search = new PrimaryButton(
        [] {
            try {
                // If the lookup throws std::logic_error the press does nothing, rather than
                // letting the exception leave the slot.
                sardel::Providers::instance().lookup<AppProvider>().setSelectedIndex(0);
            } catch (const std::logic_error &) {
            }
        },
        300, std::nullopt, sardel::tr(QStringLiteral("search")));
    search->setObjectName(QStringLiteral("noRecordsSearch"));
    layout->addWidget(search, 0, Qt::AlignHCenter);
    layout->addStretch();

    // The column scrolls when the window is short.
    auto *scroll = new sardel::ScrollArea();
    // The name goes on the scroll area, which is the widget returned, not on the inner column.
    scroll->setObjectName(QString::fromLatin1(objectName));
    // A resizable widget grows to the viewport, so the two stretches centre the column on a tall
    // window.
    scroll->setWidgetResizable(true);
    scroll->setWidget(column);
    return scroll;
}

QSize cardPictureSize()
{
    // isExtraLargeScreen alone decides between the two fixed sizes, given width first.
    return isExtraLargeScreen() ? QSize(100, 80) : QSize(70, 50);
}

} // namespace korvo
