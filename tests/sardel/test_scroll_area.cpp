// The shared scroll area keeps its position while its content is replaced.

#include "sardel/ui/scroll_area.h"
#include "sardel/ui/view.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace sardel;

namespace {

// Builds a content widget whose one label has a minimum height of `height`, so that in a 300 by
// 200 area column(2000) gives a vertical range well past 800.
QWidget *column(int height)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *tall = new QLabel(QStringLiteral("rows"));
    tall->setMinimumHeight(height);
    layout->addWidget(tall);
    return content;
}

// A list screen: the area is a member, its rows are made anew at every build.
class ListView final : public View
{
public:
    // The area is made once and held through keep, so every build reuses the same scroll area and
    // only its content is replaced; the position is expected to survive because the area itself
    // does.
    ListView() { area = keep(new ScrollArea); }
    ScrollArea *area;

protected:
    QWidget *build() override
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("title")));
        // The rows are 2000 tall at every build, as long as before, so a position of 900 stays in
        // range.
        area->setContent(column(2000));
        layout->addWidget(area, 1);
        return content;
    }
};

} // namespace

TEST(ScrollAreas, ScrollsOneWayWithoutFrameOrBackground)
{
    ScrollArea vertical;
    EXPECT_EQ(vertical.orientation(), Qt::Vertical);
    EXPECT_EQ(vertical.frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(vertical.widgetResizable());
    EXPECT_EQ(vertical.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(vertical.viewport()->autoFillBackground());
    vertical.setContent(column(100));
    EXPECT_FALSE(vertical.content()->autoFillBackground());

    ScrollArea horizontal(Qt::Horizontal);
    EXPECT_EQ(horizontal.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(ScrollAreas, NewContentKeepsThePositionWhileInRange)
{
    ScrollArea area;
    area.resize(300, 200);
    area.setContent(column(2000));
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QScrollBar *bar = area.verticalScrollBar();
    // 800 is where every case starts; the loop sets it again after each case because the shorter
    // case moves it.
    bar->setValue(800);

    struct Case
    {
        const char *name;
        int height;
        int grownHeight; // the length it reaches in the same turn of the loop; 0: none
        bool keeps;      // false: shorter, so it ends at its end
    };
    const Case cases[] = {
        {"as long", 2000, 0, true},
        {"longer", 5000, 0, true},
        {"grows as it is laid out", 100, 3000, true},
        {"shorter: at its end", 500, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> old = area.content();
        QWidget *content = column(c.height);
        area.setContent(content);
        // Growing the label after setContent, before events run, checks that the position is held
        // against the grown length of 3000 and not the 100 the content had when it was set.
        if (c.grownHeight)
            content->findChild<QLabel *>()->setMinimumHeight(c.grownHeight);
        QCoreApplication::processEvents();
        if (c.keeps) {
            EXPECT_EQ(bar->value(), 800);
        } else {
            // With 500 of content in a 200-tall area the range ends below 800, so the bar is
            // expected at its new maximum.
            EXPECT_LT(bar->maximum(), 800);
            EXPECT_EQ(bar->value(), bar->maximum());
        }
        // Flushing deferred deletes shows that the replaced content was deleted and is not left
        // parented to the area.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(old.isNull());
        bar->setValue(800);
    }

    // New content asked to start at the top, or put there by the screen, stays there.
    area.setContent(column(100), false);
    // The value stays at 0 though the content grows past 800, because the false passed to
    // setContent asks for the top.
    area.content()->findChild<QLabel *>()->setMinimumHeight(3000);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(800);
    area.setContent(column(3000));
    // The screen moving to the top after setContent wins over the kept position, so the later
    // growth to 4000 still leaves it at 0.
    bar->setValue(0);
    area.content()->findChild<QLabel *>()->setMinimumHeight(4000);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST(ScrollAreas, AViewRebuildingItsRowsKeepsTheirPosition)
{
    ListView view;
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar *bar = view.area->verticalScrollBar();
    bar->setValue(900);
    // Three rebuilds in a row check that the position survives repeated builds, not only the
    // first.
    for (int i = 0; i < 3; ++i) {
        view.rebuild();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), 900);
    }
}
