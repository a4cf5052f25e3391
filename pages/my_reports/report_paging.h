#pragma once
// What the two report lists share: six cards a page in three columns, the
// page paginator, the search match and the empty-list section.

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace korvo {

inline constexpr int kCardsPerPage = 6;
inline constexpr int kGridColumns = 3;
inline constexpr int kGridMaxWidth = 1600;

// The shown list's page count: 1 when it is empty.
int pageCount(int shown);
// `index` brought into the pages of a shown list of `shown` entries, so a search
// or a shrinking list never pages past the end.
int validPage(int index, int shown);

// Whether the lower-cased vin or vehicle name holds `needle` (already lower-cased).
bool matchesSearch(const std::string &vin, const std::string &vehicleName, const QString &needle);

// A row of page numbers (buttons "page0", "page1", ...); the current one is marked.
// Of a long list it offers the first, the last and the pages near the current one.
QWidget *buildPaginator(int pages, int current, std::function<void(int)> onChoose);

// The cards of one page in three columns, each cell `cellHeight` high, the grid
// at most `maxWidth` wide and centred. Named "reportGrid".
QWidget *buildCardGrid(const std::vector<QWidget *> &cards, int cellHeight, int maxWidth);

// The lists' search box, at most `maxWidth` wide and centred as the grid is.
QWidget *buildSearchSection(QWidget *search, int maxWidth);

// The empty state: the upset picture, "No records yet!", the hint and a
// "Search" button that shows the home page.
QWidget *buildNoRecords(const char *objectName);

// The pictures of both cards: 80 x 100 on a window taller than 800 and wider
// than 700, else 50 x 70.
QSize cardPictureSize();

} // namespace korvo
