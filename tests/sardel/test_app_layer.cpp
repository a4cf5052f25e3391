// The application layer: snackbar queue and "go back", dialogs, the text lookup.

#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "sardel/ui/view.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <stdexcept>

using namespace sardel;

// The fixture installs a ManualClock before building the AppRoot, so snackbar durations and slides
// move only through clock.advance; TearDown destroys the root before clearing the clock, the
// reverse order.
class AppLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setCurrent(&clock);
        AppRootSettings settings;
        settings.routes.emplace_back(QStringLiteral("/"), [] { return new QLabel(QStringLiteral("home")); });
        settings.routes.emplace_back(QStringLiteral("/help"), [] { return new QLabel(QStringLiteral("help")); });
        root = std::make_unique<AppRoot>(settings);
        root->resize(1280, 900);
    }
    void TearDown() override
    {
        root.reset();
        Clock::setCurrent(nullptr);
    }
    // Every snackbar here slides for 100 ms; a duration of nullopt makes it stay until closed, as
    // the first test shows.
    SnackbarOptions options(const QString &title, std::optional<int> duration)
    {
        SnackbarOptions s;
        s.title = title;
        s.durationMs = duration;
        s.animationMs = 100;
        return s;
    }
    ManualClock clock;
    std::unique_ptr<AppRoot> root;
};

TEST_F(AppLayer, SnackbarsShowOneAtATimeInOrder)
{
    SnackbarLayer *bars = root->snackbars();
    EXPECT_FALSE(bars->hasSnackbars());
    bars->show(options(QStringLiteral("first"), 2000));
    bars->show(options(QStringLiteral("second"), std::nullopt));
    ASSERT_TRUE(bars->isShowing());
    EXPECT_EQ(bars->current()->title, QStringLiteral("first"));
    // Only the snackbar waiting behind the current one is counted.
    EXPECT_EQ(bars->queued(), 1);

    // At 2099 ms the first is still up; 1 ms more ends its 2000 ms duration, and the second
    // appears only after a further 100 ms slide-out.
    clock.advance(100 + 1999); // slide-in plus almost the whole duration
    EXPECT_EQ(bars->current()->title, QStringLiteral("first"));
    clock.advance(1);
    EXPECT_FALSE(bars->isShowing());
    EXPECT_TRUE(bars->hasSnackbars()); // the second waits for the slide-out
    clock.advance(100);
    ASSERT_TRUE(bars->isShowing());
    EXPECT_EQ(bars->current()->title, QStringLiteral("second"));

    // One that stays until closed does stay.
    clock.advance(60 * 60 * 1000);
    EXPECT_TRUE(bars->isShowing());
    bars->closeCurrent();
    // Closing the last snackbar empties the layer at once, with no clock advance needed.
    EXPECT_FALSE(bars->hasSnackbars());
}

TEST_F(AppLayer, GoBackClosesASnackbarBeforeAScreen)
{
    Navigator *navigator = root->navigator();
    ASSERT_TRUE(root->pushNamed(QStringLiteral("/help")));
    EXPECT_EQ(navigator->depth(), 2);

    root->snackbars()->show(options(QStringLiteral("syncing"), std::nullopt));
    // The first goBack is used up closing the snackbar and reports true while the stack stays at
    // two screens.
    EXPECT_TRUE(navigator->goBack());
    EXPECT_FALSE(root->snackbars()->isShowing());
    EXPECT_EQ(navigator->depth(), 2);

    EXPECT_TRUE(navigator->goBack());
    EXPECT_EQ(navigator->depth(), 1);
    // At depth 1 goBack does nothing and returns false.
    EXPECT_FALSE(navigator->goBack()); // the last screen stays
}

TEST_F(AppLayer, AScreenThatStandsAloneIsAlwaysTheWholeStack)
{
    Navigator *navigator = root->navigator();
    const auto alone = [] {
        auto *frame = new QLabel(QStringLiteral("frame"));
        Navigator::markStandsAlone(frame);
        return frame;
    };
    // However it comes (pushed, in place of the top screen, in place of one
    // below), nothing stays under or beside it.
    const std::function<void(Navigator *, QWidget *)> ways[] = {
        [](Navigator *n, QWidget *s) { n->push(s); },
        [](Navigator *n, QWidget *s) { n->replace(s); },
        [](Navigator *n, QWidget *s) { n->replaceScreen(n->currentScreen(), s); },
    };
    // Each way starts from the same stack of three: a standalone frame, a sign-in screen and a
    // dialog; putting another standalone screen by that way must leave it as the only entry.
    for (const auto &put : ways) {
        navigator->pushAndRemoveAll(alone());
        navigator->push(new QLabel(QStringLiteral("sign in")));
        navigator->showDialog(new QLabel(QStringLiteral("question")));
        ASSERT_EQ(navigator->depth(), 3);
        QWidget *next = alone();
        put(navigator, next);
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_EQ(navigator->currentScreen(), next);
    }
    // A plain screen still goes on top of it.
    navigator->push(new QLabel(QStringLiteral("details")));
    EXPECT_EQ(navigator->depth(), 2);
}

namespace {

// The coroutine body runs at creation up to the await; steps grows only if binding to the screen
// succeeds.
sardel::Step<> boundTo(QWidget *screen, int &steps)
{
    co_await sardel::bindToScreen(screen);
    ++steps;
}

} // namespace

TEST_F(AppLayer, BindingAStepToAScreenOnNoStackIsAnError)
{
    auto *loose = new QLabel(QStringLiteral("made, not pushed yet"));
    auto *inside = new QLabel(QStringLiteral("a part of a pushed screen"));
    auto *pushed = new QWidget;
    inside->setParent(pushed);
    root->navigator()->push(pushed);

    // Called directly, binding a widget that belongs to no pushed screen throws.
    EXPECT_THROW(sardel::bindToScreen(loose), std::logic_error);
    int steps = 0;
    sardel::Step<> step = boundTo(loose, steps);
    // The failed binding does not throw at creation; the error is held in the step and rethrown
    // when it is awaited.
    EXPECT_EQ(steps, 0);
    EXPECT_THROW(korvo::test::await(std::move(step)), std::logic_error);

    // A child of a pushed screen counts as on the stack, so the body runs to its end at once and
    // steps becomes 1.
    sardel::Step<> bound = boundTo(inside, steps);
    EXPECT_EQ(steps, 1);
    // The loose label was never pushed or given a parent, so the test deletes it itself.
    delete loose;
}

TEST_F(AppLayer, DialogsSitAboveTheScreenAndReturnAResult)
{
    Navigator *navigator = root->navigator();
    auto *dialog = new QLabel(QStringLiteral("sure?"));
    Route *route = navigator->showDialog(dialog);
    EXPECT_TRUE(navigator->hasDialog());
    // The dialog adds to the depth, yet currentScreen still returns the home label beneath it.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentScreen()->property("text"), QStringLiteral("home"));
    QVariant answer;
    // The route is the connection's context, so the connection ends with the route; completed
    // carries the value passed to closeDialog.
    QObject::connect(route, &Route::completed, route, [&](const QVariant &value) { answer = value; });
    EXPECT_TRUE(navigator->closeDialog(true));
    EXPECT_TRUE(answer.toBool());
    EXPECT_FALSE(navigator->hasDialog());
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(AppLayer, ADoubleClickIsOnePressEvenWhenTheFirstClickOpensTheNextScreen)
{
    // The second click of a double click comes as a double-click event. When
    // the first click has opened a screen with a button where the first one
    // was, that event must not press it; in a text field it still selects.
    Navigator *navigator = root->navigator();
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    int nextPressed = 0;
    QLineEdit *nextField = nullptr;
    auto *first = new QPushButton(QStringLiteral("Submit"));
    QObject::connect(first, &QPushButton::clicked, first, [&] {
        auto *next = new QWidget;
        auto *layout = new QVBoxLayout(next);
        auto *help = new QPushButton(QStringLiteral("Do you need help?"));
        help->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QObject::connect(help, &QPushButton::clicked, help, [&] { ++nextPressed; });
        layout->addWidget(help, 1);
        nextField = new QLineEdit(QStringLiteral("two words"));
        layout->addWidget(nextField);
        navigator->push(next);
        // Laid out at once: the second click finds the new button where the first was.
        layout->activate();
    });
    navigator->push(first);
    QCoreApplication::processEvents();

    // The button centre in root coordinates is where the new screen's expanding help button ends
    // up after the synchronous layout.
    const QPoint middle = first->mapTo(root.get(), first->rect().center());
    QTest::mouseDClick(root->windowHandle(), Qt::LeftButton, {}, middle);
    QCoreApplication::processEvents();
    ASSERT_NE(nextField, nullptr);
    EXPECT_EQ(nextPressed, 0);

    // One click more is a press of its own.
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, middle, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(nextPressed, 1);

    // An x of 8 pixels lands inside the first word, so a double click there selects "two".
    const QPoint inField = nextField->mapTo(root.get(), QPoint(8, nextField->height() / 2));
    QTest::mouseDClick(root->windowHandle(), Qt::LeftButton, {}, inField, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(nextField->selectedText(), QStringLiteral("two"));
}

TEST(Translations, LookupFallsBackToEnglishThenTheKey)
{
    auto &t = Translations::instance();
    // Tables are keyed by locale names; lookup tries the current locale, then the fallback locale,
    // then returns the key itself.
    t.setTables({
        {QStringLiteral("en_US"), {{QStringLiteral("hello"), QStringLiteral("Hello")},
                                   {QStringLiteral("plans"), QStringLiteral("Search @credit Vehicle(s)")}}},
        {QStringLiteral("de_GE"), {{QStringLiteral("hello"), QStringLiteral("Hallo")}}},
        {QStringLiteral("ar_AR"), {{QStringLiteral("hello"), QStringLiteral("\u0645\u0631\u062D\u0628\u0627")}}},
    });
    t.setFallbackLocale({QStringLiteral("en"), QStringLiteral("US")});

    t.setLocale({QStringLiteral("de"), QStringLiteral("GE")});
    EXPECT_EQ(t.tr(QStringLiteral("hello")), QStringLiteral("Hallo"));
    // "plans" is missing from the German table, so the en_US fallback supplies it.
    EXPECT_EQ(t.tr(QStringLiteral("plans")), QStringLiteral("Search @credit Vehicle(s)"));
    EXPECT_EQ(t.tr(QStringLiteral("Not in any table")), QStringLiteral("Not in any table"));
    // German keeps left-to-right layout.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    // Another country of the same language finds the language's table.
    t.setLocale({QStringLiteral("de"), QStringLiteral("AT")});
    // No de_AT table exists, yet the lookup still reaches de_GE, the table for the same language.
    EXPECT_EQ(t.tr(QStringLiteral("hello")), QStringLiteral("Hallo"));

    t.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    // The @credit placeholder is replaced by the argument named credit.
    EXPECT_EQ(t.tr(QStringLiteral("plans"), {{QStringLiteral("credit"), QStringLiteral("5")}}),
              QStringLiteral("Search 5 Vehicle(s)"));
}

namespace {
// Each build calls sardel::tr, so a rebuild shows the text for the locale current at that time.
class CountingView final : public View
{
public:
    int builds = 0;

protected:
    QWidget *build() override
    {
        ++builds;
        return new QLabel(sardel::tr("hello"));
    }
};
} // namespace

TEST(Translations, ArabicMirrorsAndEveryViewRebuilds)
{
    auto &t = Translations::instance();
    t.setTables({{QStringLiteral("en_US"), {{QStringLiteral("hello"), QStringLiteral("Hello")}}},
                 {QStringLiteral("ar_AR"), {{QStringLiteral("hello"), QStringLiteral("\u0645\u0631\u062D\u0628\u0627")}}}});
    t.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    CountingView view;
    view.show();
    ASSERT_EQ(view.builds, 1);

    t.setLocale({QStringLiteral("ar"), QStringLiteral("AR")});
    // Switching to Arabic flips the application and the view to right-to-left at once, while the
    // rebuild comes later through the event loop.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(view.layoutDirection(), Qt::RightToLeft);
    ASSERT_TRUE(korvo::test::waitUntil([&] { return view.builds == 2; }));
    // The label from the previous build is only scheduled for deletion; flushing it makes
    // findChild return the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChild<QLabel *>()->text(), QStringLiteral("\u0645\u0631\u062D\u0628\u0627"));

    t.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    ASSERT_TRUE(korvo::test::waitUntil([&] { return view.builds == 3; }));

    // The locale it already has: nothing to rebuild (the start sets it again).
    t.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    // A rebuild is a zero-time timer: one started after it fires after it.
    bool later = false;
    // This zero-time timer, started after the repeated setLocale, fires after any rebuild that
    // call could have queued, so builds staying at 3 shows none was queued.
    QTimer::singleShot(0, [&] { later = true; });
    ASSERT_TRUE(korvo::test::waitUntil([&] { return later; }));
    EXPECT_EQ(view.builds, 3);
}

// Tables given as sources are made when a lookup first needs them, once.
TEST(Translations, TableSourcesAreMadeOnlyWhenLookedIn)
{
    auto &t = Translations::instance();
    std::map<QString, int> made;
    // Each source is a factory that counts how often its locale's table is made.
    const auto source = [&made](const QString &key, const QString &hello) {
        return std::pair<QString, Translations::TableSource>(key, [&made, key, hello] {
            ++made[key];
            return Translations::Table{{QStringLiteral("hello"), hello}};
        });
    };
    t.setFallbackLocale({QStringLiteral("en"), QStringLiteral("US")});
    t.setLocale({QStringLiteral("de"), QStringLiteral("GE")});
    t.setTableSources({source(QStringLiteral("en_US"), QStringLiteral("Hello")),
                       source(QStringLiteral("de_GE"), QStringLiteral("Hallo")),
                       source(QStringLiteral("fr_FR"), QStringLiteral("Bonjour"))});
    // Installing sources makes no tables.
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(t.tr(QStringLiteral("hello")), QStringLiteral("Hallo"));
    EXPECT_EQ(t.tr(QStringLiteral("missing")), QStringLiteral("missing"));
    EXPECT_EQ(t.tr(QStringLiteral("hello")), QStringLiteral("Hallo"));
    // The German table was made for the hits and the English one for the "missing" fallback, each
    // only once despite repeated lookups; the French source was never called.
    EXPECT_EQ(made, (std::map<QString, int>{{QStringLiteral("de_GE"), 1}, {QStringLiteral("en_US"), 1}}));
    t.setLocale({QStringLiteral("fr"), QStringLiteral("FR")});
    EXPECT_EQ(t.tr(QStringLiteral("hello")), QStringLiteral("Bonjour"));
    EXPECT_EQ(made[QStringLiteral("fr_FR")], 1);
    // Translations is a shared singleton, so the locale is reset for later tests.
    t.setLocale({QStringLiteral("en"), QStringLiteral("US")});
}

TEST(Views, ABurstOfChangesRebuildsOnce)
{
    ChangeNotifier model;
    CountingView view;
    view.listen(&model);
    view.show();
    // Five notifications in a row are coalesced: builds goes from 1 after show to 2, not 6.
    for (int i = 0; i < 5; ++i)
        model.notifyListeners();
    ASSERT_TRUE(korvo::test::waitUntil([&] { return view.builds == 2; }));
    // Running events once more shows no second rebuild is still pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.builds, 2);
}

TEST(Providers, MadeAtFirstLookupInRegistrationOrder)
{
    struct A : ChangeNotifier
    {
    };
    struct B : ChangeNotifier
    {
    };
    auto &providers = Providers::instance();
    // Providers is a shared singleton, so it is cleared before and after to keep registrations
    // from leaking between tests.
    providers.clear();
    int made = 0;
    providers.add<A>("A", [&] { ++made; return std::make_unique<A>(); });
    providers.add<B>("B", [&] { ++made; return std::make_unique<B>(); });
    // Names come back in the order they were added, before anything is created.
    EXPECT_EQ(providers.names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(providers.created<A>());
    A &a = providers.lookup<A>();
    // A second lookup returns the same instance without calling the factory again, so made stays 1
    // and B, never looked up, is never created.
    EXPECT_EQ(&a, &providers.lookup<A>());
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(providers.created<B>());
    providers.clear();
}
