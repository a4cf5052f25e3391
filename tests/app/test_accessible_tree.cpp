// What a screen reader finds on every page of the frame and on every screen
// opened over it: each control it can focus has a name, no icon glyph is
// read as a name, every text field is named by its label or hint, and what
// the user picks reads as checked.

#include "app/main_page.h"
#include "pages/about/privacy_policy_screen.h"
#include "pages/auth/create_account_screen.h"
#include "pages/auth/login_widget.h"
#include "pages/checkout_screen.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/classic/submit_classic_vehicle_screen.h"
#include "pages/error_vin/error_vin_screen.h"
#include "pages/korvo_support_screen.h"
#include "providers/app_provider.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "widgets/feature_button.h"

#include "tests/support/app_fixture.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <functional>

using namespace korvo;

namespace {
namespace tree_walk {

QString q(const char *text)
{
    // Turns a UTF-8 literal into a QString for the route, locale codes, profile fields and toast
    // text below.
    return QString::fromUtf8(text);
}

// A name made of icon-font characters only (private-use code points).
bool isGlyph(const QString &name)
{
    // Trimming first lets a glyph padded with spaces still count. The UCS-4 form checks characters
    // outside the basic plane as whole code points rather than as surrogate halves.
    const QList<uint> points = name.trimmed().toUcs4();
    // An empty or all-space name is not a glyph here; walk reports a missing name through its own
    // checks instead.
    if (points.isEmpty())
        return false;
    // Every code point must be private-use, so a glyph followed by ordinary letters passes as a
    // real name.
    return std::all_of(points.cbegin(), points.cend(),
                       [](uint c) { return QChar::category(char32_t(c)) == QChar::Other_PrivateUse; });
}

// The fault line runs from the node's object up through its parents, each written as
// class#objectName followed by '<', so a failure shows where in the widget tree the node sits.
QString describe(QAccessibleInterface *node)
{
    QObject *object = node->object();
    QString path;
    // The length bound is checked before each append, so the last parent added can take the path
    // past 200 characters.
    for (QObject *o = object; o && path.size() < 200; o = o->parent())
        path += QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') + o->objectName() + QLatin1Char('<');
    return QStringLiteral("%1 role %2 \"%3\"")
        .arg(object ? path : QStringLiteral("?"))
        .arg(int(node->role()))
        .arg(node->text(QAccessible::Name));
}

// The faults under `node`, the way a reader walks the tree.
void walk(QAccessibleInterface *node, QStringList &faults, int depth = 0)
{
    // A null child ends its branch. The depth bound of 60 keeps a very deep or cyclic tree from
    // recursing without end.
    if (!node || depth > 60)
        return;
    const QAccessible::State state = node->state();
    // An invisible node is skipped together with everything below it.
    if (state.invisible)
        return;
    const QString name = node->text(QAccessible::Name);
    if (isGlyph(name))
        faults << QStringLiteral("glyph read as a name: ") + describe(node);
    // A stop of the Tab order; a box that takes the focus only on a click is none.
    auto *widget = qobject_cast<QWidget *>(node->object());
    // An interface with no widget behind it is judged by its focusable state alone.
    const bool tabStop = state.focusable && (!widget || (widget->focusPolicy() & Qt::TabFocus));
    // The two checks are exclusive: an unnamed text field that is also a Tab stop is reported
    // once, as focusable without a name.
    if (tabStop && name.trimmed().isEmpty())
        faults << QStringLiteral("focusable without a name: ") + describe(node);
    else if (node->role() == QAccessible::EditableText && name.trimmed().isEmpty())
        faults << QStringLiteral("field without its label: ") + describe(node);
    // Children are visited in the order the interface indexes them, so faults are listed in that
    // order.
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), faults, depth + 1);
}

} // namespace tree_walk


// Each test starts with a signed-in user with 3 credits, and a shown 1366x768 window whose only
// route "/" makes the main page.
class AccessibleTree : public korvo::test::AppFixture
{
protected:
    // Timers run on the real clock, so the short waits in settle let them fire.
    AccessibleTree() : AppFixture(Ground{.manualClock = false}) {}

    void SetUp() override
    {
        AppFixture::SetUp();
        korvo::test::pointDeploymentAt(korvo::test::StandIns{&backend, &middleware});
        app().setUserEmail(tree_walk::q("ann@example.com"));
        app().setFirebaseUid(tree_walk::q("uid-ann"));
        app().userCredits = 3;
        app().userProfile.name = std::string("Ann Lee");
        sardel::AppRootSettings settings;
        settings.routes.emplace_back(tree_walk::q("/"), [] { return new MainPage(); });
        // The window is built after the user state is set, so its first build already shows the
        // signed-in frame.
        root = std::make_unique<sardel::AppRoot>(settings);
        root->resize(1366, 768);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        settle();
    }
    void releaseState() override { root.reset(); }
    void settle()
    {
        // A 20 ms wait followed by the pending events gives rebuilds triggered by a change a
        // chance to finish before the tree is read.
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }
    QStringList faults()
    {
        QStringList found;
        // The walk starts at the window, so it covers the frame and any screen currently pushed
        // over it.
        tree_walk::walk(QAccessible::queryAccessibleInterface(root.get()), found);
        return found;
    }

    korvo::test::StandIn backend;
    korvo::test::StandIn middleware;
    std::unique_ptr<sardel::AppRoot> root;
};

} // namespace

TEST_F(AccessibleTree, EveryFramePageAndEveryScreenOverItNamesItsControls)
{
    // One left-to-right locale and one right-to-left locale.
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        sardel::Translations::instance().setLocale({tree_walk::q(language), QString()});
        settle();
        // Page indexes 0 to 7 are each selected, and the listeners are notified so the frame
        // rebuilds before its tree is checked.
        for (int index = 0; index < 8; ++index) {
            SCOPED_TRACE(index);
            app().setSelectedIndex(index);
            app().notifyListeners();
            settle();
            // Comparing against an empty list prints every fault found when the check fails.
            EXPECT_EQ(faults(), QStringList());
        }
        // Page 0 again, so each screen below is pushed over the same page.
        app().setSelectedIndex(0);
        app().notifyListeners();
        settle();

        // Factories instead of widgets, so each screen is made only when it is pushed.
        const std::pair<const char *, std::function<QWidget *()>> screens[] = {
            {"sign-in", [] { return new LoginScreen(); }},
            {"sign-up", [] { return new CreateAccountScreen(); }},
            {"privacy", [] { return new PrivacyPolicyScreen(); }},
            {"incorrect VIN", [] { return new ErrorVinScreen(); }},
            {"classic choice", [] { return new ClassicVehicleScreen(); }},
            {"classic request", [] { return new SubmitClassicVehicleScreen(); }},
            {"support", [] { return new KorvoSupportScreen(true); }},
            {"checkout", [] {
                 // Checkout needs a plan: 5 credits priced at 20 and shown with "$".
                 Credit plan;
                 plan.price = 20;
                 plan.name = "5 credits";
                 plan.credits = 5;
                 plan.currencySign = "$";
                 plan.code = "P5";
                 return new CheckoutScreen(plan);
             }},
        };
        for (const auto &[name, make] : screens) {
            SCOPED_TRACE(name);
            // The returned route is kept so that exactly this screen is closed after the check,
            // leaving one screen at a time over the frame.
            sardel::Route *route = root->navigator()->push(make());
            settle();
            EXPECT_EQ(faults(), QStringList());
            root->navigator()->closeScreen(route->content());
            settle();
        }
    }
}

// The selected one of a set reads as checked, and a toast is given to the
// reader as its name the moment it shows.
TEST_F(AccessibleTree, SelectionsReadAsCheckedAndToastsAreAnnounced)
{
    // Page 0 must hold exactly two FeatureButtons.
    app().setSelectedIndex(0);
    app().notifyListeners();
    settle();
    const QList<FeatureButton *> modes = root->findChildren<FeatureButton *>();
    ASSERT_EQ(modes.size(), 2);
    for (FeatureButton *mode : modes) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(mode);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->state().checkable);
        // Each button's accessible checked state must match its own selected flag.
        EXPECT_EQ(bool(node->state().checked), mode->isSelected());
    }
    // A press on the selected one leaves it selected.
    FeatureButton *selected = modes[0]->isSelected() ? modes[0] : modes[1];
    selected->click();
    EXPECT_TRUE(selected->isChecked());

    // Shows "Saved" with a duration argument of 3000; the last label named "toast" is then taken
    // as the one just shown.
    sardel::ToastLayer::root()->show(tree_walk::q("Saved"), Qt::black, 3000);
    const QList<QLabel *> toasts = sardel::ToastLayer::root()->findChildren<QLabel *>(tree_walk::q("toast"));
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toasts.last())->text(QAccessible::Name), tree_walk::q("Saved"));
}
