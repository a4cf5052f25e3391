// Late answers of the account road, in English and in Arabic: a step of a
// session that has ended is abandoned, and an abandoned step is never taken for
// a failure of the session that follows.

#include "tests/home/home_support.h"
#include "tests/lookup_calls/lookup_support.h"

#include "pages/auth/login_widget.h"

using namespace korvo;
using namespace korvo::test;

namespace {

const QByteArray kSummary = "//api/search-page";

Json summaryOf(const char *email, int credits)
{
    return Json{{"status", "success"},
                {"data", {{"profile", {{"name", "Someone"}, {"email", email}}}, {"total_credit", credits}}}};
}

class LateSessions : public HomeTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        backend.setFallback(answer(statusOnly("success")));
        middleware.setFallback(answer(statusOnly("failed")));
        app().userAgent = kAgent;
        open(GetParam());
    }

    std::vector<RecordedRequest> summariesFor(const QByteArray &uid) const
    {
        std::vector<RecordedRequest> sent;
        for (const RecordedRequest &request : backend.requests())
            if (request.target == kSummary && request.header("bearer") == uid)
                sent.push_back(request);
        return sent;
    }
};

} // namespace

TEST_P(LateSessions, ASignOutDuringTheBackOnlineSyncLeavesTheNextUserSignedIn)
{
    // An account made offline waits; the connection comes back and the sync's
    // account summary is held while the user signs out and Bea signs in.
    OfflineUser waiting;
    waiting.email = "new@example.com";
    waiting.password = "s3cret-pass";
    app().isOnline = false;
    app().registeredUser = waiting;
    backend.on("POST", "//api/register",
               answer(Json{{"status", "success"}, {"data", {{"email", "new@example.com"}, {"firebase_uid", "uid-new"}}}}));
    const std::shared_ptr<Hold> sync = backend.hold("POST", kSummary, answer(summaryOf("new@example.com", 1)));
    Answer held = answer(summaryOf("new@example.com", 1));
    held.hold = sync;
    backend.onQueue("POST", kSummary, {held, answer(summaryOf("bea@example.com", 4)), answer(summaryOf("bea@example.com", 4))});
    backend.on("POST", "//api/login",
               answer(Json{{"status", "success"}, {"user", {{"email", "bea@example.com"}, {"firebase_uid", "uid-bea"}}}}));

    QCoro::Task<> switching = app().setIsOnline(true);
    ASSERT_TRUE(waitUntil([&] { return sync->arrived() == 1; }));
    settle();
    ASSERT_EQ(app().firebaseUid, QStringLiteral("uid-new"));

    // The account menu's "Log out", then the sign-in page as the user fills it.
    tapAnywhere("menuButton");
    tapAnywhere("menu_logout");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginWidget *>(screen()) != nullptr; }));
    settle();
    type(anywhere<QLineEdit>("loginEmail"), QStringLiteral("bea@example.com"));
    type(anywhere<QLineEdit>("loginPassword"), QStringLiteral("pa55word"));
    tapAnywhere("signInSubmit");
    ASSERT_TRUE(waitUntil([&] { return frame() != nullptr && app().firebaseUid == QStringLiteral("uid-bea"); }));
    settle();

    sync->release();
    await(std::move(switching));
    ASSERT_TRUE(waitUntil([&] { return net::testing::requestsInFlight() == 0; }));
    settle();

    // Bea stays signed in, on the frame, with her own account.
    EXPECT_EQ(app().userEmail, QStringLiteral("bea@example.com"));
    EXPECT_EQ(app().firebaseUid, QStringLiteral("uid-bea"));
    EXPECT_EQ(app().userCredits, 4);
    EXPECT_TRUE(app().isOnline);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("email")).value_or(QString()), QStringLiteral("bea@example.com"));
    EXPECT_EQ(AppProvider::storedFirebaseUid(), QStringLiteral("uid-bea"));
    EXPECT_EQ(screen(), frame());
    EXPECT_EQ(root->findChild<LoginWidget *>(), nullptr);
    EXPECT_FALSE(root->snackbars()->isShowing());
    // The held summary was the only one sent for the account that left; none
    // went out for anybody after it.
    EXPECT_EQ(summariesFor("uid-new").size(), 1u);
    EXPECT_EQ(requestsTo(backend, "//api/register"), 1u);
    EXPECT_EQ(summariesFor("uid-bea").size(), requestsTo(backend, kSummary) - 1);
}

INSTANTIATE_TEST_SUITE_P(BothReadingDirections, LateSessions, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Arabic" : "English"; });
