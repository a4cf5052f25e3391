// The sign-up screen: what the registration carries, the input rules, where a
// sign-up leads, and the offline account: kept protected in the store across a
// restart, registered when the connection is back, never written to a log, and
// refused aloud when its password cannot be protected.

#include "tests/auth/auth_support.h"
#include "tests/support/answer_shapes.h"

#include "app/main_page.h"
#include "pages/auth/create_account_screen.h"
#include "pages/auth/login_widget.h"
#include "pages/checkout_screen.h"

#include <QDir>
#include <QFile>

using namespace korvo;
using namespace korvo::test;

namespace {

// The target of every registration answer set up in this file and of every registration request
// counted in it.
const QByteArray kRegister = "//api/register";
// At least six characters, so it passes the length rule in PasswordRules. It is also the text
// searched for in the store files and the logs, so it must not turn up there by chance.
const QString kPassword = QStringLiteral("s3cret-Pass");

// A success answer whose data carries the address and uid. The uid comes back as the bearer header
// of the profile update and as app().firebaseUid.
Json registered(const char *email, const char *uid)
{
    return Json{{"status", "success"}, {"data", {{"email", email}, {"firebase_uid", uid}}}};
}

class SignUp : public AuthTest
{
protected:
    // The screen is pushed over whatever is already there, and settle() lets it build its widgets
    // before fill() or tap() looks them up by name. The two flags go to the screen unchanged:
    // (false, true) ends on the main page, (true, false) ends on the checkout.
    CreateAccountScreen *open(bool goToCheckout = false, bool goToMainPage = true)
    {
        auto *screen = new CreateAccountScreen(goToCheckout, goToMainPage);
        navigator()->push(screen);
        settle();
        return screen;
    }
    // Null once the top of the stack is no longer the sign-up form, which is how tests tell that
    // the form was left.
    CreateAccountScreen *screen() const { return qobject_cast<CreateAccountScreen *>(current()); }
    // Every edit is cleared first because loops refill the same screen case after case. An empty
    // phone, the default, is allowed.
    void fill(const QString &email, const QString &password, const QString &confirm, const QString &phone = {})
    {
        for (const char *name : {"signUpEmail", "signUpPassword", "signUpConfirm", "signUpPhone"})
            find<QLineEdit>(name)->clear();
        typeInto("signUpEmail", email);
        typeInto("signUpPassword", password);
        typeInto("signUpConfirm", confirm);
        typeInto("signUpPhone", phone);
    }
    QString errorOf(const char *field) const
    {
        auto *f = find<CreateAccountTextField>(field);
        return f ? f->errorText() : QStringLiteral("<none>");
    }
    bool onMainPage() const { return qobject_cast<MainPage *>(current()) != nullptr; }
    // An empty string when no toast has been shown.
    QString lastToast() const { return toasts().isEmpty() ? QString() : toasts().last(); }
    // Joins the raw bytes of every regular file directly in the store folder. A search through
    // them then covers the whole store. Files that cannot be opened are skipped.
    QByteArray storeBytes() const
    {
        QByteArray all;
        for (const QString &name : QDir(storeDir.path()).entryList(QDir::Files)) {
            QFile file(storeDir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
    // As at a new start: the screens go, new state objects open the same store.
    void restart()
    {
        // The whole stack is replaced by a placeholder before the providers reopen, so no screen
        // from before the restart holds old state.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("restarted")));
        settle();
        openProviders();
    }
};

} // namespace

TEST_F(SignUp, RegistersTheAddressTrimmedWithItsCaseAndLeadsToTheMainPage)
{
    backend.on("POST", kRegister, answer(registered("Ann@Example.com", "uid-ann")));
    // Set to 2 beforehand, so the 0 checked at the end shows that the sign-up moved to the first
    // tab.
    app().selectedIndex = 2;
    open(false, true);
    fill(QStringLiteral(" Ann@Example.com"), kPassword, kPassword, QStringLiteral("5550100"));
    // The address is checked as typed: the leading blank fails.
    tap("createAccountButton");
    EXPECT_EQ(errorOf("emailField"), QStringLiteral("Enter a valid email"));
    find<QLineEdit>("signUpEmail")->setText(QStringLiteral("Ann@Example.com "));
    tap("createAccountButton");
    // The trailing blank does not lead to a request either.
    EXPECT_TRUE(requestsTo(kRegister).empty());

    find<QLineEdit>("signUpEmail")->setText(QStringLiteral("Ann@Example.com"));
    // The phone goes out in a separate profile update after the registration. The wait covers both
    // the main page and that request.
    ASSERT_TRUE(tap("createAccountButton", [this] { return onMainPage() && !requestsTo("//api/update-profile").empty(); }));
    const auto sent = requestsTo(kRegister);
    ASSERT_EQ(sent.size(), 1u);
    // Exactly two fields, in this order. The address keeps its capitals, and the phone is not part
    // of the registration.
    EXPECT_EQ(sent[0].form(), (std::vector<std::pair<QString, QString>>{{QStringLiteral("email"), QStringLiteral("Ann@Example.com")},
                                                                        {QStringLiteral("pass"), kPassword}}));
    EXPECT_EQ(headerOf(sent[0], "User-Agent"), QByteArray("Korvo app"));
    // The registration goes out without a bearer header. The uid it returns becomes the bearer of
    // the profile update.
    EXPECT_FALSE(sent[0].hasHeader("bearer"));

    const auto profile = requestsTo("//api/update-profile");
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(formValue(profile[0], QStringLiteral("phone")), QStringLiteral("5550100"));
    EXPECT_EQ(headerOf(profile[0], "bearer"), QByteArray("uid-ann"));

    EXPECT_EQ(app().userEmail, QStringLiteral("Ann@Example.com"));
    EXPECT_EQ(app().firebaseUid, QStringLiteral("uid-ann"));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("email")), QStringLiteral("Ann@Example.com"));
    // A depth of 1 means the main page replaced the whole stack.
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(app().selectedIndex, 0);
    EXPECT_FALSE(app().registeredUser.has_value());
}

TEST_F(SignUp, PasswordRules)
{
    // Each row gives the password, the confirmation and the error each field should show. An empty
    // error means none.
    struct Case
    {
        const char *password;
        const char *confirm;
        const char *passwordError;
        const char *confirmError;
    };
    const char *hint = "Hint: Password must be at least 6 characters long.";
    const char *mismatch = "Passwords did not match";
    // Worked row: "123456" against "12345" shows the mismatch on the password field but the length
    // hint on the confirmation. A field that is too short shows the hint before any mismatch.
    const Case cases[] = {
        {"12345", "12345", hint, hint},
        {"123456", "654321", mismatch, mismatch},
        {"123456", "12345", mismatch, hint},
        {"", "", hint, hint},
        {"123456", "123456", "", ""},
    };
    app().isOnline = false; // a valid form goes no further than the store
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.confirm);
        // The address is always invalid, so no row gets through. The password errors must still
        // show alongside the address error.
        fill(QStringLiteral("not an address"), QString::fromUtf8(c.password), QString::fromUtf8(c.confirm));
        tap("createAccountButton");
        EXPECT_EQ(errorOf("passwordField"), QString::fromUtf8(c.passwordError));
        EXPECT_EQ(errorOf("confirmField"), QString::fromUtf8(c.confirmError));
        EXPECT_EQ(errorOf("emailField"), QStringLiteral("Enter a valid email"));
        // The confirmation's error line is visible exactly when an error is expected.
        // *c.confirmError != 0 tests for a non-empty text.
        EXPECT_TRUE(find<CreateAccountTextField>("confirmField")->errorLine()->isVisibleTo(screen()) == (*c.confirmError != 0));
    }
    EXPECT_TRUE(requestsTo(kRegister).empty());
    EXPECT_FALSE(app().registeredUser.has_value());
    bool logged = false;
    for (const std::string &line : consoleLines())
        logged = logged || line.find("INvalid state: ") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(SignUp, ThePhoneTakesDigitsOnlyAndMayStayEmpty)
{
    open();
    // Only the digits are kept: "+1 (555) 01-00x" becomes "15550100".
    typeInto("signUpPhone", QStringLiteral("+1 (555) 01-00x"));
    EXPECT_EQ(find<QLineEdit>("signUpPhone")->text(), QStringLiteral("15550100"));
    find<QLineEdit>("signUpPhone")->clear();
    EXPECT_TRUE(find<CreateAccountTextField>("phoneField")->validate());
}

TEST_F(SignUp, APressWhileTheRegistrationRunsSendsNothing)
{
    // The answer comes late, so the second tap falls while the first request is still running.
    backend.on("POST", kRegister, slow(Json{{"status", "error"}, {"message", "Bad address"}}, 300));
    open();
    fill(QStringLiteral("ann@example.com"), kPassword, kPassword);
    tap("createAccountButton");
    ASSERT_TRUE(screen()->isLoading());
    tap("createAccountButton");
    EXPECT_TRUE(screen()->isLoading()); // the running one goes on
    ASSERT_TRUE(waitUntil([this] { return !screen()->isLoading(); }));
    settle();
    // Only the first tap reached the back end, and its error message is shown as the toast.
    EXPECT_EQ(requestsTo(kRegister).size(), 1u);
    EXPECT_EQ(lastToast(), QStringLiteral("Bad address"));
}

TEST_F(SignUp, RefusalsAndFailuresToastAndKeepTheSignedInUser)
{
    Answer broken;
    broken.status = 200;
    broken.body = "not json";
    // "already exists" in the message, or the status "exist", maps to one fixed text. Any other
    // error message is shown as it stands. A status of 500 or 403, even with a success body, and a
    // body that is not JSON all give the generic text.
    const std::vector<std::pair<Answer, const char *>> cases = {
        {answer(Json{{"status", "error"}, {"message", "The user already exists"}}), "An account with this email already exists"},
        {answer(Json{{"status", "exist"}, {"message", "Taken"}}), "An account with this email already exists"},
        {answer(Json{{"status", "error"}, {"message", "Bad address"}}), "Bad address"},
        {answer(Json{{"status", "error"}}, 500), "Something went wrong."},
        {answer(registered("ann@example.com", "uid-ann"), 403), "Something went wrong."},
        {broken, "Something went wrong."},
    };
    // Bob is signed in first, so each case can check that a failed sign-up leaves him signed in.
    signInAs(QStringLiteral("bob@example.com"), QStringLiteral("uid-bob"));
    open();
    for (const auto &[a, shown] : cases) {
        backend.on("POST", kRegister, a);
        fill(QStringLiteral("ann@example.com"), kPassword, kPassword);
        ASSERT_TRUE(tap("createAccountButton", [this] { return !screen()->isLoading(); }));
        EXPECT_EQ(lastToast(), QString::fromUtf8(shown)) << a.status;
        EXPECT_EQ(app().userEmail, QStringLiteral("bob@example.com"));
        EXPECT_EQ(app().firebaseUid, QStringLiteral("uid-bob"));
        // The store keeps Bob as well, not only the in-memory app state.
        EXPECT_EQ(db().userEmail, QStringLiteral("bob@example.com"));
        clock.advance(3000);
    }
    EXPECT_NE(screen(), nullptr);
}

// A registration answer nested 200,000 levels deep (in its "data" among other
// places) or of 10^6 keys is unreadable, as an answer that is no JSON is.
TEST_F(SignUp, AnswersOfAnyShapeEndAsUnreadableOrOrdinaryOnes)
{
    signInAs(QStringLiteral("bob@example.com"), QStringLiteral("uid-bob"));
    open();
    // Returns the toast together with the signed-in address and uid, so one string shows both the
    // message and whether Bob stayed. Returns "still waiting" if loading never ends.
    const auto outcome = [this](const QByteArray &body) {
        Answer a;
        a.body = body;
        backend.on("POST", kRegister, a);
        fill(QStringLiteral("ann@example.com"), kPassword, kPassword);
        if (!tap("createAccountButton", [this] { return !screen()->isLoading(); }))
            return std::string("still waiting");
        const std::string shown = lastToast().toStdString() + " | " + app().userEmail.toStdString() + " "
                                  + app().firebaseUid.toStdString();
        clock.advance(3000);
        return shown;
    };
    // The helper gets the outcome and two reference bodies: one that cannot be read and a
    // well-formed success.
    korvo::test::shapes::expectEveryShapeRead(outcome, "not json",
                                              QByteArray::fromStdString(registered("ann@example.com", "uid-ann").dump()),
                                              "sign-up");
    EXPECT_NE(screen(), nullptr);
}

TEST_F(SignUp, AnAccountMadeGoesOnSignedInWhateverBecomesOfTheProfileUpdate)
{
    backend.on("POST", kRegister, answer(registered("ann@example.com", "uid-ann")));
    // The profile update is held open. arrived() counts how many of its requests came in, while
    // none of them has been answered yet.
    const auto update = backend.hold("POST", "//api/update-profile");
    open(false, true);
    fill(QStringLiteral("ann@example.com"), kPassword, kPassword, QStringLiteral("5550100"));
    // The profile update has not answered: the account is there all the same.
    ASSERT_TRUE(tap("createAccountButton", [&] { return onMainPage() && update->arrived() == 1; }));
    EXPECT_TRUE(app().isLoggedIn());
    // The account is signed in with its credits before the profile update has answered.
    EXPECT_EQ(app().userCredits, 3);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("email")), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(toasts().isEmpty());

    // An update that never gets through says what was not kept, and nothing more.
    Answer cut;
    // drop makes the released update fail as a cut connection rather than as an answer.
    cut.drop = true;
    update->release(cut);
    ASSERT_TRUE(waitUntil([this] { return !toasts().isEmpty(); }));
    EXPECT_EQ(lastToast(), QStringLiteral("Your account was created, but your phone number could not be saved."));
    EXPECT_TRUE(app().isLoggedIn());
    EXPECT_TRUE(onMainPage());
    // The failed update does not send the registration again.
    EXPECT_EQ(requestsTo(kRegister).size(), 1u);
}

TEST_F(SignUp, AnAccountMadeGoesOnSignedInWhenItsSummaryCannotBeRead)
{
    Json textCredits = searchPage("ann@example.com", 3);
    // The credit total as text instead of a number makes the summary unreadable. The sign-up must
    // still end signed in, with no toast.
    textCredits["data"]["total_credit"] = "3";
    backend.on("POST", kRegister, answer(registered("ann@example.com", "uid-ann")));
    backend.on("POST", "//api/search-page", answer(textCredits));
    open(false, true);
    fill(QStringLiteral("ann@example.com"), kPassword, kPassword);
    ASSERT_TRUE(tap("createAccountButton", [this] { return onMainPage(); }));
    EXPECT_TRUE(app().isLoggedIn());
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(SignUp, FromTheServicesBannerItLeadsToTheCheckoutOfTheFirstPlan)
{
    backend.on("POST", kRegister, answer(registered("ann@example.com", "uid-ann")));
    Credit first;
    first.name = "Single";
    first.code = "one";
    Credit second;
    second.name = "Five";
    second.code = "five";
    app().plans = {first, second};
    // The services placeholder stays under the sign-up, so after the checkout takes the sign-up's
    // place the count is home, services and checkout.
    navigator()->push(new QLabel(QStringLiteral("services")));
    open(true, false);
    fill(QStringLiteral("ann@example.com"), kPassword, kPassword);
    ASSERT_TRUE(tap("createAccountButton", [this] { return qobject_cast<CheckoutScreen *>(current()) != nullptr; }));
    EXPECT_EQ(qobject_cast<CheckoutScreen *>(current())->plan().code, "one");
    // Home, services, the checkout in the sign-up's place (and the checkout's
    // own loading or error dialog over it, if one is up).
    EXPECT_EQ(navigator()->depth() - (navigator()->hasDialog() ? 1 : 0), 3);
}

TEST_F(SignUp, SignInLinkOpensTheSignInOnTop)
{
    open();
    ASSERT_TRUE(tap("signInLink", [this] { return qobject_cast<LoginWidget *>(current()) != nullptr; }));
    // onSuccess is a callable, and bool() checks that the sign-in was opened with one set.
    EXPECT_TRUE(bool(qobject_cast<LoginWidget *>(current())->onSuccess));
}

TEST_F(SignUp, TheBenefitsShowTheirPictures)
{
    open();
    // Exactly three pictures are expected, and none of their pixmaps may be null.
    const auto pictures = screen()->findChildren<QLabel *>(QStringLiteral("benefitPicture"));
    ASSERT_EQ(pictures.size(), 3);
    for (QLabel *picture : pictures)
        EXPECT_FALSE(picture->pixmap().isNull());
}

TEST_F(SignUp, OfflineAccountSurvivesARestartAndIsRegisteredOnReconnect)
{
    app().isOnline = false;
    open(false, true);
    fill(QStringLiteral("Zoe@Example.com"), kPassword, kPassword, QStringLiteral("5550100"));
    ASSERT_TRUE(tap("createAccountButton", [this] { return onMainPage(); }));
    EXPECT_TRUE(requestsTo(kRegister).empty());
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("email")), QStringLiteral("Zoe@Example.com"));
    EXPECT_EQ(app().userProfile.email, "Zoe@Example.com");
    // An offline account starts with no credits.
    EXPECT_EQ(app().userProfile.credits, 0);
    EXPECT_EQ(app().userProfile.phone, "5550100");
    ASSERT_TRUE(app().registeredUser.has_value());
    // The lookup uses the lower-case address although the address was typed with capitals.
    EXPECT_TRUE(db().offlineUserExists(QStringLiteral("zoe@example.com")));
    // The password is on disk only protected, and in no log line.
    EXPECT_FALSE(storeBytes().contains(kPassword.toUtf8()));
    EXPECT_EQ(everythingLogged().find(kPassword.toStdString()), std::string::npos);

    restart();
    // After the restart the waiting account is read back from the store with its password in plain
    // text and its address with the capitals it was typed with.
    const std::optional<OfflineUser> waiting = await(db().getRegisteredUser());
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->email, "Zoe@Example.com");
    EXPECT_EQ(waiting->password, kPassword.toStdString());
    EXPECT_EQ(waiting->phone, "5550100");

    app().setRegisteredUser(waiting);
    // isOnline is set back to false first, so setIsOnline(true) goes from offline to online as a
    // real reconnection would.
    app().isOnline = false;
    backend.on("POST", kRegister, answer(registered("zoe@example.com", "uid-zoe")));
    await(app().setIsOnline(true));
    const auto sent = requestsTo(kRegister);
    ASSERT_EQ(sent.size(), 1u);
    // The reconnect registration sends the address in lower case, unlike the online sign-up, which
    // kept its capitals.
    EXPECT_EQ(formValue(sent[0], QStringLiteral("email")), QStringLiteral("zoe@example.com"));
    EXPECT_EQ(formValue(sent[0], QStringLiteral("pass")), kPassword);
    EXPECT_EQ(app().firebaseUid, QStringLiteral("uid-zoe"));
    EXPECT_FALSE(app().registeredUser.has_value());
    // After success the waiting account is gone from memory and from the store.
    EXPECT_FALSE(await(db().getRegisteredUser()).has_value());
    EXPECT_EQ(everythingLogged().find(kPassword.toStdString()), std::string::npos);
}

TEST_F(SignUp, OfflineWithAnAccountForTheAddressAlreadyWaiting)
{
    app().isOnline = false;
    // The stored address is lower case and the typed one has capitals, yet they still collide.
    await(db().addOrUpdateOfflineUser(QStringLiteral("zoe@example.com")));
    open();
    fill(QStringLiteral("Zoe@Example.com"), kPassword, kPassword);
    tap("createAccountButton");
    EXPECT_EQ(lastToast(), QStringLiteral("An account with this email already exists"));
    EXPECT_FALSE(app().registeredUser.has_value());
    EXPECT_NE(screen(), nullptr);
}

TEST_F(SignUp, OfflineAccountWhosePasswordCannotBeProtectedIsNotTakenForKept)
{
    // The key file path decides where the protection keeps its key. Each case breaks that location
    // before the sign-up.
    const std::string keyFile = dataprotection::keyFilePath();
    // (Without a machine id the protection is bound to the user's key alone,
    // and the account is kept; a key file that cannot be the key is replaced;
    // a file where its folder should be leaves nowhere to keep one.)
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"no folder for the key",
         [keyFile] {
             // Wipes the key folder, then puts a plain file at the folder's path, so no key can be
             // written there.
             const std::filesystem::path folder = std::filesystem::path(keyFile).parent_path();
             std::filesystem::remove_all(folder);
             std::filesystem::create_directories(folder.parent_path());
             std::ofstream(folder) << "not a folder";
         }},
    };
    // Removes the file standing in the folder's place and any key file. std::filesystem::remove on
    // a missing path is no error, so this runs both before each case and after the loop, and
    // leaves later tests a usable location.
    const auto mend = [keyFile] {
        const std::filesystem::path folder = std::filesystem::path(keyFile).parent_path();
        if (!std::filesystem::is_directory(folder))
            std::filesystem::remove(folder); // the file in the folder's place
        std::filesystem::remove(keyFile);
    };
    for (const auto &[what, breakIt] : cases) {
        SCOPED_TRACE(what);
        mend();
        // The machine id is pointed at the fixture's file, so only the broken key folder makes
        // protection fail.
        dataprotection::testing::setMachineIdFile(machineIdFile);
        breakIt();
        // Drops any key held from earlier, so the broken location is actually read.
        dataprotection::testing::forgetCachedKey();
        app().isOnline = false;
        open();
        fill(QStringLiteral("zoe@example.com"), kPassword, kPassword);
        tap("createAccountButton");
        EXPECT_EQ(lastToast(), QStringLiteral("Your account could not be kept on this computer. Please sign up again when you are online."));
        EXPECT_NE(screen(), nullptr); // still on the form
        EXPECT_FALSE(app().registeredUser.has_value());
        // Nothing of the account is left behind: no address in the preferences and no user in the
        // store.
        EXPECT_FALSE(Preferences::instance().getString(QStringLiteral("email")).has_value());
        EXPECT_FALSE(db().offlineUserExists(QStringLiteral("zoe@example.com")));
        EXPECT_FALSE(storeBytes().contains(kPassword.toUtf8()));
        EXPECT_EQ(everythingLogged().find(kPassword.toStdString()), std::string::npos);
        // The form is closed, and the clock and event loop are moved on, before the next case
        // opens a fresh form.
        navigator()->pop();
        clock.advance(3000);
        settle();
    }
    mend();
}
