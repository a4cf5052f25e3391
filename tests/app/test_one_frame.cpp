// One frame: every road that ends on the frame (sign-in, sign-up, the success
// page of a card or store purchase and of a report generation) leaves one frame
// on the stack, so opening a page of it afterwards sends that page's requests
// once, and the plans are asked for once however many callers want them.

#include "tests/search_flow/flow_support.h"
#include "tests/home/home_support.h"
#include "tests/lookup_calls/lookup_support.h"

#include "pages/auth/create_account_screen.h"
#include "pages/auth/login_widget.h"
#include "pages/purchase_registration.h"
#include "pages/success_page.h"
#include "utils/routes.h"

#include <functional>
#include <map>

using namespace korvo;
using namespace korvo::test;

namespace {

class OneFrame : public HomeTest
{
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        backend.setFallback(answer(statusOnly("success")));
        middleware.setFallback(answer(statusOnly("failed")));
        backend.on("POST", "//api/login",
                   answer(Json{{"status", "success"}, {"user", {{"email", "ann@example.com"}, {"firebase_uid", "uid-ann"}}}}));
        backend.on("POST", "//api/register",
                   answer(Json{{"status", "success"}, {"data", {{"email", "ann@example.com"}, {"firebase_uid", "uid-ann"}}}}));
        backend.on("POST", "//api/search-page",
                   answer(Json{{"status", "success"},
                               {"data", {{"profile", {{"name", "Ann Lee"}, {"email", "ann@example.com"}}}, {"total_credit", 2}}}}));
        app().userAgent = kAgent;
    }

    int frames() const { return int(root->findChildren<MainPage *>().size()); }

    void fill(const char *name, const QString &text)
    {
        auto *field = anywhere<QLineEdit>(name);
        ASSERT_NE(field, nullptr) << name;
        type(field, text);
    }

    void signInDirectly()
    {
        app().setUserEmail(QStringLiteral("ann@example.com"));
        app().setFirebaseUid(QStringLiteral("uid-ann"));
        app().userProfile.email = "ann@example.com";
        settle();
    }

    // A success page on top of the frame, as the road it ends builds it.
    void succeed(std::function<QWidget *()> next, bool replaceAll)
    {
        signInDirectly();
        navigator()->push(new SuccessPage(QStringLiteral("Done"), QStringLiteral("success"), std::move(next), replaceAll));
        settle();
    }

    // Lets what the opening started go out and come back.
    void quiet()
    {
        ASSERT_TRUE(waitUntil([] { return net::testing::requestsInFlight() == 0; }));
        for (int i = 0; i < 3; ++i)
            settle();
        ASSERT_TRUE(waitUntil([] { return net::testing::requestsInFlight() == 0; }));
    }

    // Each request (target and body) sent since the last clear, with how often.
    std::map<std::string, int> sent() const
    {
        std::map<std::string, int> counts;
        for (const RecordedRequest &request : backend.requests())
            ++counts[(request.method + " " + request.target + " " + request.body).toStdString()];
        return counts;
    }
};

} // namespace

TEST_F(OneFrame, AfterEveryRoadEachPageOfTheFrameSendsItsRequestsOnce)
{
    const struct
    {
        const char *road;
        std::function<void()> take;
    } roads[] = {
        {"sign-in",
         [this] {
             tapAnywhere("signInButton");
             fill("loginEmail", QStringLiteral("ann@example.com"));
             fill("loginPassword", QStringLiteral("pa55word"));
             tapAnywhere("signInSubmit");
         }},
        {"sign-up",
         [this] {
             navigator()->push(new CreateAccountScreen(false, true));
             settle();
             fill("signUpEmail", QStringLiteral("ann@example.com"));
             fill("signUpPassword", QStringLiteral("s3cret-Pass"));
             fill("signUpConfirm", QStringLiteral("s3cret-Pass"));
             fill("signUpPhone", QStringLiteral("5550100"));
             tapAnywhere("createAccountButton");
         }},
        // The card checkout and the store purchase end on the success page
        // that returns to the frame; a report generation's clears the stack.
        {"card purchase", [this] { succeed(&frameScreen, false); }},
        {"store purchase", [this] { succeed(&frameScreen, false); }},
        {"report generation",
         [this] { succeed([] { return sardel::Navigator::makeRoute(route::kFrame); }, true); }},
    };
    // The pages with a request of their own at every opening.
    const std::map<int, QByteArray> ownRequest = {{1, "//api/report-lists"}, {5, "//api/total-orders"}};

    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        freshState();
        backend.setFallback(answer(statusOnly("success")));
        open();
        road.take();
        ASSERT_TRUE(waitUntil([&] { return app().isLoggedIn() && qobject_cast<MainPage *>(screen()) != nullptr; }));
        quiet();
        EXPECT_EQ(frames(), 1);
        EXPECT_EQ(navigator()->depth(), 1);

        for (int page : {1, 5, 3, 4, 6, 7, 2, 0}) {
            SCOPED_TRACE(page);
            backend.clear();
            app().setSelectedIndex(page);
            quiet();
            for (const auto &[request, count] : sent())
                EXPECT_EQ(count, 1) << request;
            if (const auto own = ownRequest.find(page); own != ownRequest.end()) {
                EXPECT_EQ(requestsTo(backend, own->second), 1u);
            }
        }
        EXPECT_EQ(frames(), 1);
    }
}

TEST_F(OneFrame, CallersThatAskForThePlansTogetherShareOneRequest)
{
    const Json plans = plansJson();
    const std::shared_ptr<Hold> held = backend.hold("GET", "//landing/app-cart-plans", answer(plans));
    auto first = app().getPlans();
    auto second = app().getPlans();
    ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
    settle();
    held->release();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(requestsTo(backend, "//landing/app-cart-plans"), 1u);
    EXPECT_FALSE(app().plans.empty());
}
