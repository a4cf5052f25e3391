// The main window on common screens: the start size and minimum the app asks
// for, bounded by the screen's available area, and the window centred on it.

#include "plugins/window_manager/window_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace korvo::window_fit;

namespace {

struct Screen
{
    const char *name;
    QSize pixels;  // device pixels
    double scale;  // device pixels per logical pixel
    int panel;     // device pixels of a top panel outside the available area
    QMargins frame; // the window manager's decoration, logical pixels
};

// The screen's available area in logical pixels, as Qt reports it.
QRect availableArea(const Screen &screen)
{
    const int width = int(std::lround(screen.pixels.width() / screen.scale));
    const int top = int(std::lround(screen.panel / screen.scale));
    const int height = int(std::lround(screen.pixels.height() / screen.scale)) - top;
    return QRect(0, top, width, height);
}

QRect withFrame(const QRect &client, const QMargins &frame)
{
    return client.marginsAdded(frame);
}

} // namespace

TEST(WindowFit, TheStartWindowFitsCommonScreensAndIsCentredOnThem)
{
    const QMargins title(1, 37, 1, 1);
    const Screen screens[] = {
        {"1366x768 at 1", {1366, 768}, 1.0, 0, {}},
        {"1366x768 at 1 with a panel and a title bar", {1366, 768}, 1.0, 32, title},
        {"1920x1080 at 1.25", {1920, 1080}, 1.25, 0, {}},
        {"1920x1080 at 1.5", {1920, 1080}, 1.5, 0, {}},
        {"1920x1080 at 1.5 with a panel and a title bar", {1920, 1080}, 1.5, 48, title},
        {"1920x1080 at 2", {1920, 1080}, 2.0, 0, {}},
        {"2560x1440 at 2", {2560, 1440}, 2.0, 0, {}},
        {"1200x650 at 1", {1200, 650}, 1.0, 0, {}},
        {"2560x1440 at 1", {2560, 1440}, 1.0, 0, title},
    };
    const QSize wanted(1280, 900);
    const QSize wantedMinimum(1200, 650);
    for (const Screen &screen : screens) {
        SCOPED_TRACE(screen.name);
        const QRect area = availableArea(screen);
        // As the program does it: created at (10, 10), then given its minimum
        // and centred once it is on the screen with its frame.
        const QRect created = keptInside(QRect(QPoint(10, 10), wanted), area);
        EXPECT_TRUE(area.contains(created));
        const QSize minimum = fittedSize(wantedMinimum, area, screen.frame);
        const QRect placed = centred(created.size().expandedTo(minimum), area, screen.frame);
        const QRect outer = withFrame(placed, screen.frame);

        EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                          << outer.height();
        // As large as asked where the screen holds it, otherwise as large as the screen.
        const QSize room = area.size().shrunkBy(screen.frame);
        EXPECT_EQ(placed.size(), wanted.boundedTo(room));
        EXPECT_EQ(minimum, wantedMinimum.boundedTo(room));
        EXPECT_GE(placed.width(), minimum.width());
        EXPECT_GE(placed.height(), minimum.height());
        EXPECT_LE(std::abs((outer.left() - area.left()) - (area.right() - outer.right())), 1);
        EXPECT_LE(std::abs((outer.top() - area.top()) - (area.bottom() - outer.bottom())), 1);
    }
}

TEST(WindowFit, AWindowPartlyOffItsScreenMovesTheLeastDistanceBackOn)
{
    const QRect area(0, 27, 1366, 741);
    struct Case
    {
        QRect client;
        QRect expected;
    };
    const Case cases[] = {
        {{43, -66, 1280, 900}, {43, 27, 1280, 741}},   // taller than the area: fitted, top on it
        {{-320, -360, 800, 600}, {0, 27, 800, 600}},   // above and left of it
        {{1000, 500, 800, 600}, {566, 168, 800, 600}}, // below and right of it
        {{100, 100, 800, 600}, {100, 100, 800, 600}},  // already on it
    };
    for (const Case &c : cases)
        EXPECT_EQ(keptInside(c.client, area), c.expected) << c.client.x() << "," << c.client.y();
}
