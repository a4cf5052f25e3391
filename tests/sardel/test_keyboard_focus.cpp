// The screen stack's keyboard rules: where the focus goes when a screen or a
// dialog opens and closes, what a dialog keeps from the screen under it, the
// back keys, the Tab order and a focus kept by name across a rebuild.

#include "sardel/ui/app_root.h"
#include "sardel/ui/focus.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/view.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <vector>

using namespace sardel;

namespace {

// A screen of named parts, made in the order given: "field:x" a line edit,
// "button:x" a push button, "back:x" a back arrow that closes the screen,
// "label:x" a label, "scroll:" a scroll area holding the rest.
QWidget *screenOf(const QStringList &parts)
{
    auto *screen = new QWidget;
    auto *column = new QVBoxLayout(screen);
    QVBoxLayout *target = column;
    for (const QString &part : parts) {
        const QString kind = part.section(QLatin1Char(':'), 0, 0);
        const QString name = part.section(QLatin1Char(':'), 1);
        QWidget *w = nullptr;
        if (kind == QLatin1String("field")) {
            w = new QLineEdit;
        } else if (kind == QLatin1String("button") || kind == QLatin1String("back")) {
            auto *button = new QPushButton(name);
            button->setAutoDefault(false);
            if (kind == QLatin1String("back")) {
                button->setProperty(focus::kBackControl, true);
                QObject::connect(button, &QPushButton::clicked, button,
                                 [button] { Navigator::of(button)->closeScreen(button, QStringLiteral("back")); });
            }
            w = button;
        } else if (kind == QLatin1String("label")) {
            w = new QLabel(name);
        } else if (kind == QLatin1String("scroll")) {
            auto *area = new ScrollArea;
            auto *inner = new QWidget;
            target = new QVBoxLayout(inner);
            area->setContent(inner);
            column->addWidget(area);
            continue;
        }
        w->setObjectName(name);
        target->addWidget(w);
    }
    return screen;
}

QWidget *screenOf(const std::vector<const char *> &parts)
{
    QStringList names;
    for (const char *part : parts)
        names.append(QString::fromLatin1(part));
    return screenOf(names);
}

QString focusedName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

} // namespace

class KeyboardFocusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppRootSettings settings;
        settings.routes.emplace_back(QStringLiteral("/"), [] {
            return screenOf({QStringLiteral("label:title"), QStringLiteral("field:first"),
                             QStringLiteral("button:go")});
        });
        root = std::make_unique<AppRoot>(settings);
        root->resize(800, 600);
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        QCoreApplication::processEvents();
    }
    void TearDown() override { root.reset(); }

public:
    Navigator *nav() const { return root->navigator(); }
    QWidget *named(const QString &name) const { return root->findChild<QWidget *>(name); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : root.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    std::unique_ptr<AppRoot> root;
};

// What takes the focus when a screen or a dialog opens: its first field
// wherever it stands, else its first control, never a scroll area's own stop.
TEST_F(KeyboardFocusTest, AnEntryThatOpensFocusesItsFirstFieldElseItsFirstControl)
{
    struct Case
    {
        const char *name;
        std::vector<const char *> parts;
        bool dialog;
        const char *expected;
    };
    const Case cases[] = {
        {"field after buttons", {"button:a", "label:l", "field:f", "button:b"}, false, "f"},
        {"buttons only", {"label:l", "button:a", "button:b"}, false, "a"},
        {"inside a scroll area", {"scroll:", "button:a", "button:b"}, false, "a"},
        {"dialog with one action", {"label:message", "button:ok"}, true, "ok"},
        {"dialog with a field", {"button:cancel", "field:name", "button:ok"}, true, "name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *content = screenOf(c.parts);
        if (c.dialog)
            nav()->showDialog(content);
        else
            nav()->push(content);
        QCoreApplication::processEvents();
        EXPECT_EQ(focusedName(), QString::fromLatin1(c.expected));
        nav()->pop();
        QCoreApplication::processEvents();
        EXPECT_EQ(focusedName(), QStringLiteral("first"));
    }
}

// Under a dialog nothing takes keys: typing, Tab and a control's own
// setFocus all stay in the dialog, Escape closes it wherever the focus is,
// and the focus goes back where it was.
TEST_F(KeyboardFocusTest, ADialogHoldsTheKeysAndGivesTheFocusBack)
{
    auto *first = qobject_cast<QLineEdit *>(named(QStringLiteral("first")));
    ASSERT_NE(first, nullptr);
    QTest::keyClicks(first, QStringLiteral("123"));
    Route *route = nav()->showDialog(screenOf({QStringLiteral("button:ok"), QStringLiteral("button:cancel")}));
    EXPECT_EQ(focusedName(), QStringLiteral("ok"));

    struct Step
    {
        const char *name;
        std::function<void()> act;
        const char *expected;
    };
    const Step steps[] = {
        {"Tab", [&] { press(Qt::Key_Tab); }, "cancel"},
        {"Tab round to the first", [&] { press(Qt::Key_Tab); }, "ok"},
        {"Shift+Tab round to the last", [&] { press(Qt::Key_Backtab, Qt::ShiftModifier); }, "cancel"},
        {"a control below asks for the focus", [&] { first->setFocus(); }, "ok"},
        {"a key sent below", [&] { QTest::keyClick(first, Qt::Key_9); }, "ok"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(focusedName(), QString::fromLatin1(step.expected));
        EXPECT_EQ(first->text(), QStringLiteral("123"));
        EXPECT_TRUE(nav()->hasDialog());
    }
    // Escape sent to the screen below still closes the dialog.
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_FALSE(nav()->hasDialog());
    EXPECT_TRUE(route->isCompleted());
    EXPECT_EQ(focusedName(), QStringLiteral("first"));
    QTest::keyClick(first, Qt::Key_4);
    EXPECT_EQ(first->text(), QStringLiteral("1234"));

    // A dialog that is not dismissible stays on Escape and the back keys.
    nav()->showDialog(screenOf({QStringLiteral("button:wait")}), false);
    press(Qt::Key_Escape);
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(nav()->hasDialog());
    EXPECT_EQ(focusedName(), QStringLiteral("wait"));
    nav()->closeDialog();
    EXPECT_EQ(focusedName(), QStringLiteral("first"));
}

// The back keys press the back arrow a screen shows; where none shows they
// do nothing, and on the first screen Alt+Left never leads anywhere.
TEST_F(KeyboardFocusTest, TheBackKeysPressTheBackArrowAndTheFocusComesBack)
{
    named(QStringLiteral("go"))->setFocus();
    struct Case
    {
        const char *name;
        std::vector<const char *> parts;
        std::function<void(KeyboardFocusTest &)> back;
        bool closes;
    };
    const Case cases[] = {
        {"Alt+Left", {"back:arrow", "field:f"}, [](KeyboardFocusTest &t) { t.press(Qt::Key_Left, Qt::AltModifier); },
         true},
        {"the back key", {"back:arrow", "field:f"}, [](KeyboardFocusTest &t) { t.press(Qt::Key_Back); }, true},
        {"the mouse's back button", {"back:arrow", "button:b"},
         [](KeyboardFocusTest &) { QTest::mouseClick(QApplication::focusWidget(), Qt::BackButton); }, true},
        {"no arrow shown", {"button:b"}, [](KeyboardFocusTest &t) { t.press(Qt::Key_Left, Qt::AltModifier); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Route *route = nav()->push(screenOf(c.parts));
        c.back(*this);
        EXPECT_EQ(route->isCompleted(), c.closes);
        if (!c.closes)
            nav()->pop();
        EXPECT_EQ(nav()->depth(), 1);
        EXPECT_EQ(focusedName(), QStringLiteral("go"));
    }
    press(Qt::Key_Left, Qt::AltModifier);
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_TRUE(root->isVisible());
}

// The focus comes back to the control of the same name when the screen
// below rebuilt it while another entry stood over it.
TEST_F(KeyboardFocusTest, TheFocusComesBackToARebuiltControlByItsName)
{
    QWidget *screen = nav()->currentScreen();
    named(QStringLiteral("go"))->setFocus();
    nav()->showDialog(screenOf({QStringLiteral("button:ok")}));
    delete named(QStringLiteral("go"));
    auto *again = new QPushButton(QStringLiteral("go"));
    again->setObjectName(QStringLiteral("go"));
    screen->layout()->addWidget(again);
    again->show();
    nav()->closeDialog();
    EXPECT_EQ(QApplication::focusWidget(), again);
}

namespace {

// A view whose whole content is new at every build, its parts given by `parts`.
class PartsView final : public View
{
public:
    QStringList parts;

protected:
    QWidget *build() override
    {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        for (const QString &part : parts) {
            auto *button = new QPushButton(part);
            button->setObjectName(part);
            button->setAutoDefault(false);
            row->addWidget(button);
        }
        // Made first, placed last: Tab goes by the place.
        auto *late = new QPushButton(QStringLiteral("late"));
        late->setObjectName(QStringLiteral("late"));
        row->insertWidget(0, late);
        return content;
    }
};

} // namespace

// Tab follows the order of the build, mirrored on screen in a right-to-left
// layout, and a rebuild keeps the focus on the control of the same name.
TEST_F(KeyboardFocusTest, TabFollowsTheBuildAndARebuildKeepsTheFocusedControl)
{
    auto *view = new PartsView;
    view->parts = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    nav()->push(view);
    QCoreApplication::processEvents();
    QStringList order;
    for (QWidget *w : focus::tabOrder(view))
        order.append(w->objectName());
    EXPECT_EQ(order, (QStringList{QStringLiteral("late"), QStringLiteral("one"), QStringLiteral("two"),
                                  QStringLiteral("three")}));
    EXPECT_EQ(focusedName(), QStringLiteral("late"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("two"));
    QWidget *before = QApplication::focusWidget();
    view->rebuild();
    EXPECT_NE(QApplication::focusWidget(), before);
    EXPECT_EQ(focusedName(), QStringLiteral("two"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("three"));
    // A control the rebuild left out gives the focus to nothing of another name.
    view->parts = {QStringLiteral("one")};
    view->rebuild();
    EXPECT_NE(focusedName(), QStringLiteral("three"));
}
