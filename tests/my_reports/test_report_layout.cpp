// The report lists' search box and card grid stand centred in a window wider
// than they may grow, as the tabs and the page number do.

#include "pages/my_reports/report_paging.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

TEST(ReportLayout, TheSearchBoxAndTheGridAreCentredInAWideWindow)
{
    // Both layout directions are checked, so centring must not depend on mirroring.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        QWidget window;
        window.setLayoutDirection(direction);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *search = new QLineEdit;
        // 900 is the widest the search section may grow, and the grid takes the same cap.
        column->addWidget(korvo::buildSearchSection(search, 900));
        std::vector<QWidget *> cards;
        for (int i = 0; i < 4; ++i)
            cards.push_back(new QWidget);
        QWidget *gridBox = korvo::buildCardGrid(cards, 120, 900);
        column->addWidget(gridBox);
        column->addStretch();
        // 1920 is wider than the cap and 700 is narrower, so the expected width is the cap in one
        // case and the whole window in the other.
        for (const int width : {1920, 700}) {
            SCOPED_TRACE(width);
            window.resize(width, 1000);
            window.show();
            QCoreApplication::processEvents();
            QWidget *grid = gridBox->findChild<QWidget *>(QStringLiteral("reportGrid"));
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(grid->width(), std::min(width, 900));
            // Centred means equal space on both sides, with one pixel allowed for an odd
            // remainder.
            EXPECT_NEAR(grid->x(), (width - grid->width()) / 2, 1);
            QWidget *section = search->parentWidget();
            EXPECT_EQ(section->width(), std::min(width, 900));
            EXPECT_NEAR(section->x(), (width - section->width()) / 2, 1);
        }
    }
}
