// The overlay layer: entries over the screens, barriers, anchored panels and
// the clicks that must still reach the screens under it.

#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace sardel;

namespace {

// A screen with a button in its top-left corner and a field in the middle.
struct HomeScreen
{
    QWidget *widget = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *field = nullptr;
    // Incremented by the button's clicked handler; tests reset it before each click they check.
    int clicks = 0;
};

// A plain widget of fixed size, used as entry or panel content whose placement is measured.
QWidget *fixedBox(QSize size)
{
    auto *box = new QWidget;
    box->setFixedSize(size);
    return box;
}

void settle()
{
    QCoreApplication::processEvents();
    // Deferred deletes are run explicitly, so that entries removed from the layer are destroyed
    // and the QPointers to them read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class Overlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manual clock is made current before the root is built and cleared in TearDown after
        // the root is destroyed.
        Clock::setCurrent(&clock);
        AppRootSettings settings;
        // The route factory fills home each time it builds, so home's pointers always refer to the
        // screen that was last built.
        settings.routes.emplace_back(QStringLiteral("/"), [this] {
            home.widget = new QWidget;
            auto *column = new QVBoxLayout(home.widget);
            home.button = new QPushButton(QStringLiteral("go"));
            home.button->setFixedSize(100, 40);
            QObject::connect(home.button, &QPushButton::clicked, home.button, [this] { ++home.clicks; });
            // The button sits top-left at a fixed 100x40, away from the panels that are anchored
            // under the field.
            column->addWidget(home.button, 0, Qt::AlignLeft);
            column->addStretch();
            home.field = new QLineEdit;
            home.field->setFixedWidth(300);
            // The field is 300 wide and centred between two stretches, so it sits mid-window with
            // room on each side and below.
            column->addWidget(home.field, 0, Qt::AlignHCenter);
            column->addStretch();
            return home.widget;
        });
        root = std::make_unique<AppRoot>(settings);
        root->resize(1000, 700);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        layer = root->overlay();
        // The layer the root owns must also be the one that OverlayLayer::root() returns.
        ASSERT_EQ(OverlayLayer::root(), layer);
    }
    void TearDown() override
    {
        root.reset();
        Clock::setCurrent(nullptr);
    }
    // A press and release at `pos` (root coordinates) through the window, so
    // the widget under the pointer gets it as a user's click would.
    void click(QPoint pos) { QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, pos); }
    // Recomputed on each call, so it follows resizes.
    QPoint buttonCentre() const { return home.button->mapTo(root.get(), home.button->rect().center()); }
    // A widget's rectangle in layer coordinates, so panel and field can be compared in one
    // coordinate system.
    QRect inLayer(const QWidget *w) const { return QRect(layer->mapFrom(w, QPoint(0, 0)), w->size()); }

    ManualClock clock;
    HomeScreen home;
    std::unique_ptr<AppRoot> root;
    OverlayLayer *layer = nullptr;
};

TEST_F(Overlay, EntriesStackInInsertionOrderAndRemoveOnce)
{
    // An empty layer is hidden; inserting makes it visible and removing the last entry hides it
    // again.
    EXPECT_TRUE(layer->isHidden());
    auto *a = new QLabel(QStringLiteral("a"));
    auto *b = new QLabel(QStringLiteral("b"));
    auto *c = new QLabel(QStringLiteral("c"));
    QPointer<OverlayEntry> ea = layer->insert(a);
    QPointer<OverlayEntry> eb = layer->insert(b);
    QPointer<OverlayEntry> ec = layer->insert(c);
    EXPECT_EQ(layer->count(), 3);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(a->geometry(), layer->rect());
    EXPECT_EQ(layer->rect(), root->rect());
    EXPECT_EQ(layer->childAt(QPoint(10, 10)), c); // the last one on top

    int removedSignals = 0;
    QObject::connect(eb, &OverlayEntry::removed, layer, [&] { ++removedSignals; });
    // Removing twice through the entry and once through the layer must emit removed only once and
    // drop the count to 2.
    eb->remove();
    eb->remove();
    layer->remove(eb);
    EXPECT_EQ(removedSignals, 1);
    EXPECT_FALSE(layer->contains(eb));
    EXPECT_EQ(layer->count(), 2);
    EXPECT_EQ(layer->childAt(QPoint(10, 10)), c);

    // With b already gone, removing c leaves a at (10,10).
    layer->remove(ec);
    EXPECT_EQ(layer->childAt(QPoint(10, 10)), a);
    // Removed entries read null only once deferred deletes have run; a is still inserted and keeps
    // its content.
    settle();
    EXPECT_TRUE(eb.isNull());
    EXPECT_TRUE(ec.isNull());
    ASSERT_FALSE(ea.isNull());
    EXPECT_EQ(ea->content(), a);

    // Resizing the window resizes full entries with it.
    root->resize(900, 600);
    // Full entries follow the layer, which follows the root, to 900x600.
    EXPECT_EQ(a->geometry(), QRect(0, 0, 900, 600));

    ea->remove();
    EXPECT_EQ(layer->count(), 0);
    EXPECT_TRUE(layer->isHidden());
}

TEST_F(Overlay, ClicksReachTheScreenOnlyWhereNoEntryIs)
{
    struct Case
    {
        const char *name;
        std::function<OverlayEntry *()> insert;
        bool buttonGetsClick;
    };
    // Each case inserts something, or nothing, then clicks the button's centre; buttonGetsClick
    // says whether that click must get through. Once the entry is removed, the button must always
    // get the click again.
    const std::vector<Case> cases = {
        {"empty layer", [] { return nullptr; }, true},
        {"full entry", [&] { return layer->insert(new QWidget); }, false},
        {"anchored panel elsewhere", [&] { return layer->insertAnchored(fixedBox({200, 100}), home.field, {0, 30}); }, true},
        {"anchored panel with barrier", [&] { return layer->insertAnchored(fixedBox({200, 100}), home.field, {0, 30}, [] {}); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        home.clicks = 0;
        // A QPointer, so that the case without an entry reads null and its removal is skipped.
        QPointer<OverlayEntry> entry = c.insert();
        click(buttonCentre());
        EXPECT_EQ(home.clicks, c.buttonGetsClick ? 1 : 0);
        if (entry)
            entry->remove();
        settle();
        EXPECT_EQ(layer->count(), 0);
        home.clicks = 0;
        click(buttonCentre());
        EXPECT_EQ(home.clicks, 1);
    }
}

TEST_F(Overlay, BarrierTapOutsideThePanelCallsBack)
{
    auto *panel = fixedBox({200, 100});
    auto *inside = new QPushButton(QStringLiteral("pick"), panel);
    inside->setGeometry(0, 0, 200, 50);
    int picks = 0;
    QObject::connect(inside, &QPushButton::clicked, inside, [&] { ++picks; });
    QPointer<OverlayEntry> entry;
    int taps = 0;
    // The callback removes its own entry. entry is assigned before any click, so it is already set
    // when the callback runs.
    entry = layer->insertAnchored(panel, home.field, {0, home.field->height()}, [&] {
        ++taps;
        entry->remove();
    });
    // Panel rectangle in layer coordinates: (100,25) falls on the button over the top half,
    // (100,75) on the bare lower half.
    const QRect area = inLayer(panel);
    click(area.topLeft() + QPoint(100, 25)); // on the panel's button
    click(area.topLeft() + QPoint(100, 75)); // on the panel, not on a control
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(taps, 0);
    // The bottom-left corner is outside the panel: the barrier takes the click and calls back
    // once, and the home button gets nothing.
    click(QPoint(5, root->height() - 5));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(home.clicks, 0);
    EXPECT_EQ(layer->count(), 0);
    settle();
    EXPECT_TRUE(entry.isNull());
}

TEST_F(Overlay, AnchoredPanelFollowsItsAnchorBothWays)
{
    auto *panel = fixedBox({120, 80});
    // Offset {10, height}: the panel's top meets the field's bottom, 10 pixels in from the field's
    // starting edge, which is the left in LTR and the right in RTL.
    QPointer<OverlayEntry> entry = layer->insertAnchored(panel, home.field, {10, home.field->height()});
    const auto expectUnderField = [&](const char *when) {
        SCOPED_TRACE(when);
        const QRect field = inLayer(home.field);
        const QRect placed = inLayer(panel);
        // QRect::bottom is the last row inside the rectangle, hence the +1.
        EXPECT_EQ(placed.top(), field.bottom() + 1);
        if (root->isRightToLeft())
            EXPECT_EQ(placed.right(), field.right() - 10);
        else
            EXPECT_EQ(placed.left(), field.left() + 10);
    };
    expectUnderField("at insertion");
    const QRect before = inLayer(panel);
    root->resize(1400, 900);
    expectUnderField("after the window grew");
    // Growing the window moves the centred field, so the panel must have moved too.
    EXPECT_NE(inLayer(panel), before);

    root->setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    expectUnderField("right to left");
    root->setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    expectUnderField("back left to right");

    // A screen pushed over the anchor hides the panel; going back shows it again.
    root->navigator()->push(new QLabel(QStringLiteral("next")));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(layer->isHidden());
    root->navigator()->pop();
    EXPECT_FALSE(panel->isHidden());

    // Deleting the anchor takes its entry out of the layer at once; the entry object is destroyed
    // only after settle.
    delete home.field;
    home.field = nullptr;
    EXPECT_EQ(layer->count(), 0);
    settle();
    EXPECT_TRUE(entry.isNull());
}

TEST_F(Overlay, AnchoredPanelStaysInsideTheWindowBesideItsAnchor)
{
    // Wider than the room right of the field and taller than the room under it
    // once the window shrinks.
    const QSize wanted(600, 300);
    auto *panel = fixedBox(wanted);
    // A 600x300 panel, 200 pixels in from the field's starting edge.
    QPointer<OverlayEntry> entry = layer->insertAnchored(panel, home.field, {200, home.field->height()});
    auto *follower = fixedBox({10, 40});
    QPointer<OverlayEntry> following = layer->insertAnchored(follower, home.field, {0, home.field->height()});
    // The follower then takes its width from the anchor instead of its own 10.
    following->setWidthFollowsAnchor();

    const struct
    {
        QSize window;
        bool rightToLeft;
    } cases[] = {{{1000, 700}, false}, {{700, 500}, false}, {{500, 450}, false},
                 {{700, 500}, true},   {{1000, 700}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height())
                     + (c.rightToLeft ? " rtl" : " ltr"));
        root->setLayoutDirection(c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(c.window);
        QCoreApplication::processEvents();
        ASSERT_FALSE(entry.isNull());
        const QRect field = inLayer(home.field);
        const QRect placed = inLayer(panel);
        // At 500x450, for example, the width must be min(600, 500) = 500; the height shrinks only
        // to the room left below the panel's top.
        EXPECT_TRUE(layer->rect().contains(placed)) << placed.x() << "," << placed.y() << " "
                                                    << placed.width() << "x" << placed.height();
        // Still hanging from the field: right under it and beside it.
        EXPECT_EQ(placed.top(), field.bottom() + 1);
        EXPECT_TRUE(placed.left() <= field.right() && placed.right() >= field.left());
        // Only as much smaller as the window makes it.
        EXPECT_EQ(placed.width(), std::min(wanted.width(), layer->width()));
        EXPECT_EQ(placed.height(), std::min(wanted.height(), layer->height() - placed.top()));
        // The follower is as wide as the field, under it.
        EXPECT_EQ(inLayer(follower).left(), field.left());
        EXPECT_EQ(follower->width(), field.width());
    }
    // The final case at 1000x700 leaves room again, so the panel is back at its full 600x300.
    EXPECT_EQ(panel->size(), wanted);

    // The follower also tracks changes made to the field's width after insertion.
    home.field->setFixedWidth(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(follower->width(), 200);

    // A window too low to leave the panel any useful room under the field closes it.
    root->resize(1000, 140);
    EXPECT_TRUE(QTest::qWaitFor([&] { return entry.isNull() || entry->isRemoved(); }, 2000));
    settle();
    EXPECT_TRUE(entry.isNull());
}

TEST_F(Overlay, AnchoredPanelLeavesTheKeyboardWithTheField)
{
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    home.field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(home.field->hasFocus());

    auto *panel = new QWidget;
    auto *column = new QVBoxLayout(panel);
    auto *suggestion = new QPushButton(QStringLiteral("1HGCM82633A004352"));
    column->addWidget(suggestion);
    QString picked;
    QObject::connect(suggestion, &QPushButton::clicked, suggestion, [&] { picked = suggestion->text(); });
    layer->insertAnchored(panel, home.field, {0, home.field->height()});
    // With no target widget the keys go to the focus widget, so they reach the field only if the
    // panel has not taken the focus.
    QTest::keyClicks(nullptr, QStringLiteral("1HG"));
    // Clicking a button in the panel fires it without moving the focus, so "CM" then continues the
    // field's text to "1HGCM".
    click(suggestion->mapTo(root.get(), suggestion->rect().center()));
    EXPECT_EQ(picked, QStringLiteral("1HGCM82633A004352"));
    EXPECT_TRUE(home.field->hasFocus());
    QTest::keyClicks(nullptr, QStringLiteral("CM"));
    EXPECT_EQ(home.field->text(), QStringLiteral("1HGCM"));
}

TEST_F(Overlay, LayerLiesAbovePushedScreensAndBelowSnackbars)
{
    QWidget *cover = new QLabel(QStringLiteral("help"));
    layer->insert(cover);
    root->navigator()->push(new QLabel(QStringLiteral("next")));
    root->navigator()->showDialog(new QLabel(QStringLiteral("sure?")));
    // The overlay entry lies above both the pushed screen and the dialog: childAt at the centre
    // finds the cover.
    EXPECT_EQ(root->childAt(QPoint(root->width() / 2, root->height() / 2)), cover);

    SnackbarOptions options;
    options.title = QStringLiteral("syncing");
    // No duration, so the snackbar stays up while the order is checked.
    options.durationMs = std::nullopt;
    root->snackbars()->show(options);
    // Later siblings are drawn above earlier ones, so the root's children list gives the stacking
    // order: navigator, then layer, then snackbars and toasts.
    const QObjectList order = root->children();
    const auto at = [&](QObject *o) { return order.indexOf(o); };
    EXPECT_LT(at(root->navigator()), at(layer));
    EXPECT_LT(at(layer), at(root->snackbars()));
    EXPECT_LT(at(layer), at(root->toasts()));
}
