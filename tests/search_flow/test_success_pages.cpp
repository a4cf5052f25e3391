// The self-advancing success page (what it shows, how it replaces, its
// callback, and that it moves on whatever the refresh answers) and the
// success screen's two buttons.

#include "tests/search_flow/flow_support.h"

#include "app/main_page.h"
#include "pages/classic/success_screen.h"
#include "pages/korvo_support_screen.h"
#include "pages/success_page.h"

using namespace korvo;
using namespace korvo::test;

namespace {

// Each test starts signed in through signIn(2), and the failed-refresh test later expects that
// same count of 2 to remain in app().userCredits.
class SuccessPages : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        signIn(2);
    }

    // Home, then `below`, then the success page on top.
    SuccessPage *openPage(const QString &title, bool replaceAll, std::function<void()> afterRedirect = {})
    {
        navigator()->push(new QLabel(QStringLiteral("below")));
        // The factory builds a label reading "next", which is the text currentText() waits for
        // once the page has moved on.
        auto *page = new SuccessPage(QStringLiteral("All done"), title, [] { return new QLabel(QStringLiteral("next")); },
                                     replaceAll, std::move(afterRedirect));
        navigator()->push(page);
        return page;
    }
    QString currentText() const
    {
        auto *label = qobject_cast<QLabel *>(current());
        // A screen that is not a label yields a text no test compares against, so the expectations
        // fail instead of dereferencing null.
        return label ? label->text() : QStringLiteral("<not a label>");
    }
    std::size_t refreshes() const
    {
        std::size_t count = 0;
        // The recorded requests pile up over the whole test, and each bool adds 0 or 1, so callers
        // compare against a count taken beforehand.
        for (const RecordedRequest &request : backend.requests())
            count += request.target == kSearchPage;
        return count;
    }
};

} // namespace

TEST_F(SuccessPages, AnEmptyTitleLeavesNoGap)
{
    // A refresh that never answers keeps the success page on screen so its layout can be measured
    // after settle().
    backend.on("POST", kSearchPage, hanging());
    for (const QString &title : {QString(), QStringLiteral("Success")}) {
        SCOPED_TRACE(title.toStdString());
        SuccessPage *page = openPage(title, false);
        settle();
        auto *tick = page->findChild<QLabel *>(QStringLiteral("successTick"));
        auto *message = page->findChild<QLabel *>(QStringLiteral("successMessage"));
        ASSERT_NE(tick, nullptr);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QStringLiteral("All done"));
        EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("successEmptyBox")), nullptr);
        auto *shownTitle = page->findChild<QLabel *>(QStringLiteral("successTitle"));
        // The first element under the tick starts 20 px below the tick's last row, since bottom()
        // is inclusive and bottom()+1 is the first free row; a tick ending at row 119 puts it at y
        // 140.
        const int below = tick->geometry().bottom() + 1 + 20;
        if (title.isEmpty()) {
            EXPECT_EQ(shownTitle, nullptr);
            EXPECT_EQ(message->y(), below);
        } else {
            ASSERT_NE(shownTitle, nullptr);
            EXPECT_EQ(shownTitle->text(), title);
            EXPECT_EQ(shownTitle->y(), below);
            EXPECT_EQ(message->y(), shownTitle->geometry().bottom() + 1 + 20);
        }
        // The stack is reset so the next title's page opens over a fresh home and below, not over
        // the previous page.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
    }
}

TEST_F(SuccessPages, ReplaceAllClearsTheStackReplaceKeepsWhatIsBelow)
{
    backend.on("POST", kSearchPage, answer(searchPage(4)));
    struct
    {
        const char *name;
        bool replaceAll;
        bool withCallback;
        // The depth counts the stack after the move: replacing all leaves only "next", while a
        // plain replace keeps home and below under "next", giving 3.
        int depth;
    } const cases[] = {
        {"replace all, with a callback", true, true, 1},
        {"replace, with a callback", false, true, 3},
        {"replace, without a callback", false, false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        int calls = 0;
        int depthInCallback = -1;
        std::function<void()> callback;
        if (c.withCallback)
            callback = [&] {
                ++calls;
                depthInCallback = navigator()->depth();
            };
        // The snapshot is needed because every iteration refreshes once, so absolute counts would
        // grow from case to case.
        const std::size_t before = refreshes();
        openPage(QStringLiteral("Success"), c.replaceAll, callback);
        ASSERT_TRUE(waitUntil([&] { return currentText() == QStringLiteral("next"); }));
        settle();
        EXPECT_EQ(navigator()->depth(), c.depth);
        EXPECT_EQ(refreshes(), before + 1);
        EXPECT_EQ(calls, c.withCallback ? 1 : 0);
        if (c.withCallback) {
            EXPECT_EQ(depthInCallback, c.depth); // right after the navigation
        }
        // The answer searchPage(4) raises the credits from the signed-in 2 to 4, which shows the
        // refresh was read before the page moved on.
        EXPECT_EQ(app().userCredits, 4);
        // Popping "next" shows what the replace left underneath; a replace-all run has nothing to
        // pop to, so it skips this.
        if (!c.replaceAll) {
            navigator()->pop();
            EXPECT_EQ(currentText(), QStringLiteral("below"));
        }
    }
}

TEST_F(SuccessPages, OfflineThePageMovesOnAtOnce)
{
    // Offline, no refresh is sent and the page moves on at once, which is why the request count
    // stays at 0.
    app().isOnline = false;
    int calls = 0;
    openPage(QString(), true, [&] { ++calls; });
    settle();
    EXPECT_EQ(currentText(), QStringLiteral("next"));
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(refreshes(), 0u);
}

TEST_F(SuccessPages, AFailedRefreshStillMovesOn)
{
    // Every case is an answer that is refused, fails, or cannot be read as a usable profile; none
    // of them may stop the page from advancing.
    Json refused = Json::object();
    refused["status"] = "error";
    Json oddProfile = searchPage(4);
    oddProfile["data"]["profile"] = "nobody";
    struct
    {
        const char *name;
        Answer answer;
    } const cases[] = {
        {"refused", answer(refused)},
        {"server error", answer(500, "Server Error")},
        {"dropped connection", dropped()},
        {"answer that is no JSON", answer(200, "<html>")},
        {"profile that is no object", answer(oddProfile)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        backend.on("POST", kSearchPage, c.answer);
        int calls = 0;
        openPage(QStringLiteral("Success"), true, [&] { ++calls; });
        ASSERT_TRUE(waitUntil([&] { return currentText() == QStringLiteral("next"); }));
        EXPECT_EQ(navigator()->depth(), 1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(app().userCredits, 2); // the count it held
    }
}

TEST_F(SuccessPages, TheSuccessScreenOffersHelpAndTheWayHome)
{
    // The index is set before the screen opens, and the home button must keep it, which the last
    // expectation checks.
    app().setSelectedIndex(5);
    auto *screen = new SuccessScreen;
    navigator()->push(screen);
    settle();
    EXPECT_EQ(textOf(screen, "successTitle"), QStringLiteral("Success"));
    EXPECT_TRUE(textOf(screen, "successMessage").startsWith(QStringLiteral("We have successfully received your request.")));

    click(screen, "needHelpButton");
    settle();
    EXPECT_NE(qobject_cast<KorvoSupportScreen *>(current()), nullptr);
    EXPECT_EQ(navigator()->depth(), 3); // the success screen stays below
    navigator()->pop();
    settle();
    EXPECT_EQ(current(), screen);

    click(screen, "homeButton");
    settle();
    // The home button leaves a single MainPage, clearing both the success screen and whatever was
    // below it.
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_NE(qobject_cast<MainPage *>(current()), nullptr);
    EXPECT_EQ(app().selectedIndex, 5); // the page chosen last
}
