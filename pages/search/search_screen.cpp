#include "pages/search/search_screen.h"

#include "widgets/page_placeholder.h"

namespace korvo {

SearchScreen::SearchScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("SearchScreen"));
}

QWidget *SearchScreen::build()
{
    return new PagePlaceholder(QStringLiteral("Searching"), true);
}

} // namespace korvo
