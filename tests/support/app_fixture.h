#pragma once
// The ground of the tests that run the app's state and screens in process. The
// state the whole process shares (the preferences, the clock, the English
// texts and the left-to-right layout, the app host, the shared state objects,
// the console sink, the local store) is set at the start of each test and put
// back at its end, always in one order, so that no fixture forgets a piece or
// puts it back while something still uses it.

#include "database/database.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"

#include <gtest/gtest.h>

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

struct SardelMessenger;

namespace korvo::test {

// The console lines of the running test, once it captures them (AppFixture::captureConsole).
std::vector<std::string> &consoleLines();

class AppFixture : public ::testing::Test
{
protected:
    struct Ground
    {
        // AppProvider and DBProvider registered; off for the tests that make
        // their own AppProvider and look at it alone.
        bool sharedState = true;
        // The manual clock current; off for the tests whose timers run on the real one.
        bool manualClock = true;
    };

    AppFixture() = default;
    explicit AppFixture(Ground ground) : m_ground(ground) {}

    // Preferences cleared, the manual clock current (unless the ground says not), English texts left to
    // right, the app host on the source tree's assets, the shared state fresh.
    void SetUp() override;
    // What is on its way is cancelled, the window goes, then releaseState(),
    // the shared state, the store, the app host, the console sink, the texts
    // and the layout direction, and last the clock.
    void TearDown() override;
    // For what a fixture made that uses the shared state: it goes after the
    // window and before the shared state.
    virtual void releaseState() {}

    // New AppProvider and DBProvider, none of the store left in them, as at a start of the program.
    void resetSharedState();
    // The app host answering platform calls through `messenger` (none: no platform calls).
    static void initHost(SardelMessenger *messenger = nullptr);
    // printl writes into consoleLines() instead of the terminal, until the test ends.
    static void captureConsole();

    // A root with the home screen ("/" shows a label "home") only.
    static sardel::AppRootSettings homeOnly();
    // `root` made from `settings` at `size`, shown; true once it is exposed.
    bool showRoot(const sardel::AppRootSettings &settings = homeOnly(), QSize size = {1280, 900});

    AppProvider &app() { return sardel::Providers::instance().lookup<AppProvider>(); }
    DBProvider &db() { return sardel::Providers::instance().lookup<DBProvider>(); }
    sardel::Navigator *navigator() const { return root->navigator(); }
    QWidget *current() const { return navigator()->currentScreen(); }
    QStringList toasts() const;

    sardel::ManualClock clock;
    std::shared_ptr<Database> database;
    std::unique_ptr<sardel::AppRoot> root;

private:
    Ground m_ground;
};

} // namespace korvo::test
