// The sign-in page and the password reset: what the two requests carry, the
// input rules, the answers' outcomes, and the mends (one request at a time, a
// failed answer signs nobody out).

#include "tests/auth/auth_support.h"

#include "app/main_page.h"
#include "pages/auth/create_account_screen.h"
#include "pages/auth/login_custom_text_field.h"
#include "pages/auth/login_widget.h"
#include "tests/support/answer_shapes.h"
#include "tests/support/ink.h"
#include "utils/palette.h"
#include "widgets/icon_glyph.h"
#include "widgets/korvo_appbar.h"

using namespace korvo;
using namespace korvo::test;

namespace {

// Requests are matched by these targets byte for byte, both in backend.on and in requestsTo, so
// they must match the recorded target exactly, including the leading double slash.
const QByteArray kLogin = "//api/login";
const QByteArray kReset = "//api/reset-password";

// This builds a successful sign-in answer carrying only the user part. The credits the tests
// expect (3) come from the search-page answer that SetUp registers, not from this body.
Json signedIn(const char *email, const char *uid)
{
    return Json{{"status", "success"}, {"user", {{"email", email}, {"firebase_uid", uid}}}};
}

// This fixture drives a LoginWidget on the application root's navigator and reads its state
// through the LoginScreen it holds.
class SignIn : public AuthTest
{
protected:
    // The callback counts how often the page reports a finished sign-in. settle lets the pushed
    // page lay out, so find can reach its children straight after.
    LoginWidget *open()
    {
        auto *page = new LoginWidget([this] { ++successes; });
        navigator()->push(page);
        settle();
        return page;
    }
    LoginScreen *screen() const
    {
        // The result is null once the current page is no longer a LoginWidget, for example after a
        // success replaced it with MainPage. Waits therefore check screen() before calling into
        // it.
        auto *page = qobject_cast<LoginWidget *>(current());
        return page ? page->screen() : nullptr;
    }
    void fill(const QString &email, const QString &password)
    {
        // Both fields are cleared first because keyClicks appends to what is already there, and
        // the loops in the tests refill the same fields.
        find<QLineEdit>("loginEmail")->clear();
        find<QLineEdit>("loginPassword")->clear();
        typeInto("loginEmail", email);
        typeInto("loginPassword", password);
    }
    bool submitAndWait()
    {
        // The button is found and clicked, then the wait runs until loading is over. The result is
        // false if the button is missing or the wait gives up.
        return tap("signInSubmit", [this] { return screen() && !screen()->isLoading(); });
    }
    LoginCustomTextField *field(const char *name) const { return find<LoginCustomTextField>(name); }

    // This counts only through the callback that open() passes in; pages pushed without it never
    // touch it.
    int successes = 0;
};

} // namespace

TEST_F(SignIn, SendsTheAddressTrimmedAndLowerCasedAndSignsIn)
{
    backend.on("POST", kLogin, answer(signedIn("ann@example.com", "uid-ann")));
    open();
    fill(QStringLiteral("  Ann@Example.COM "), QStringLiteral(" pa55 word"));
    // The wait ends on the caller's step running, which happens only after the profile has been
    // read.
    ASSERT_TRUE(tap("signInSubmit", [this] { return successes == 1; }));

    const auto sent = requestsTo(kLogin);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(formValue(sent[0], QStringLiteral("email")), QStringLiteral("ann@example.com"));
    EXPECT_EQ(formValue(sent[0], QStringLiteral("pass")), QStringLiteral(" pa55 word"));
    // Exactly the two fields email and pass are sent, with no extra keys.
    EXPECT_EQ(sent[0].form().size(), 2u);
    EXPECT_EQ(headerOf(sent[0], "User-Agent"), kAgent.toUtf8());
    // The sign-in request must go out without a bearer header, since nobody is signed in yet.
    EXPECT_FALSE(sent[0].hasHeader("bearer"));

    EXPECT_EQ(app().userEmail, QStringLiteral("ann@example.com"));
    EXPECT_EQ(app().firebaseUid, QStringLiteral("uid-ann"));
    EXPECT_EQ(db().userEmail, QStringLiteral("ann@example.com"));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("email")), QStringLiteral("ann@example.com"));
    // This is the 3 from the search-page answer registered in SetUp.
    EXPECT_EQ(app().userCredits, 3);
    // The profile is read once at the sign-in and once more on the way out.
    EXPECT_EQ(requestsTo("//api/search-page").size(), 2u);
    // A successful sign-in must also leave a user row for the address in the local store.
    EXPECT_TRUE(db().getUser(QStringLiteral("ann@example.com")).has_value());
}

TEST_F(SignIn, WithoutACallerStepTheMainPageTakesThePlace)
{
    backend.on("POST", kLogin, answer(signedIn("ann@example.com", "uid-ann")));
    // With no callback, success has to fall back to showing the main page.
    navigator()->push(new LoginWidget());
    settle();
    // The index is set to a non-zero value first, so the reset to 0 after sign-in can be seen.
    app().selectedIndex = 5;
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    ASSERT_TRUE(tap("signInSubmit", [this] { return qobject_cast<MainPage *>(current()) != nullptr; }));
    EXPECT_EQ(navigator()->depth(), 1); // the main page alone, in the place of everything
    EXPECT_EQ(app().selectedIndex, 0);
}

TEST_F(SignIn, InputRules)
{
    struct Case
    {
        const char *email;
        const char *password;
        const char *emailError;
        const char *passwordError;
    };
    // Each case lists the expected message for each field. An empty string means that field passes
    // its check, so an email case and a password case can both fail at once ("nope" / "1").
    const Case cases[] = {
        {"", "secret", "Invalid email", ""},
        {"ann@example", "secret", "Invalid email", ""},
        {"ann example@x.com", "secret", "Invalid email", ""},
        {"ann@example.com", "12345", "", "Password must be at least 6 characters long."},
        {"ann@example.com", "", "", "Password must be at least 6 characters long."},
        {"nope", "1", "Invalid email", "Password must be at least 6 characters long."},
    };
    open();
    for (const Case &c : cases) {
        fill(QString::fromUtf8(c.email), QString::fromUtf8(c.password));
        // With the default condition, tap returns straight after the click. This is enough here
        // because invalid input is refused before any request.
        tap("signInSubmit");
        SCOPED_TRACE(std::string(c.email) + " / " + c.password);
        EXPECT_EQ(screen()->invalidEmailMsg(), QString::fromUtf8(c.emailError));
        EXPECT_EQ(screen()->invalidPassMsg(), QString::fromUtf8(c.passwordError));
        // One bad field: both fields show their line, the good one empty.
        EXPECT_TRUE(field("emailField")->errorLine()->isVisible());
        EXPECT_TRUE(field("passwordField")->errorLine()->isVisible());
        EXPECT_EQ(field("emailField")->errorLine()->text(), QString::fromUtf8(c.emailError));
    }
    // No case above may reach the back end.
    EXPECT_TRUE(requestsTo(kLogin).empty());

    // A clean submit takes the lines away.
    backend.on("POST", kLogin, answer(Json{{"status", "error"}, {"msg", "Wrong password"}}));
    fill(QStringLiteral("ann@example.com"), QStringLiteral("123456"));
    ASSERT_TRUE(submitAndWait());
    EXPECT_FALSE(field("emailField")->errorLine()->isVisible());
    EXPECT_FALSE(field("passwordField")->errorLine()->isVisible());
    // The one valid submit above is the only request sent in the whole test.
    EXPECT_EQ(requestsTo(kLogin).size(), 1u);
}

TEST_F(SignIn, AShortPasswordClearsAnEarlierMessage)
{
    backend.on("POST", kLogin, answer(Json{{"status", "error"}, {"msg", "Wrong password"}}));
    open();
    fill(QStringLiteral("ann@example.com"), QStringLiteral("123456"));
    ASSERT_TRUE(submitAndWait());
    EXPECT_EQ(textOf("loginMessage"), QStringLiteral("Wrong password"));
    fill(QStringLiteral("ann@example.com"), QStringLiteral("12345"));
    tap("signInSubmit");
    // A local refusal must remove the earlier back-end message entirely, not just hide it, so find
    // returns nullptr.
    EXPECT_EQ(find<QLabel>("loginMessage"), nullptr);
}

TEST_F(SignIn, ARefusalShowsTheBackEndsMessageThroughTheTranslations)
{
    // A known key is shown through the translations, an unknown text is shown as it came, and an
    // empty message falls back to the generic text.
    const std::pair<const char *, const char *> cases[] = {
        {"invalid_pass", "Invalid password"}, // a key: its text
        {"No account for this address", "No account for this address"},
        {"", "Something went wrong."},
    };
    open();
    for (const auto &[msg, shown] : cases) {
        backend.on("POST", kLogin, answer(Json{{"status", "fail"}, {"msg", msg}}));
        fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        ASSERT_TRUE(submitAndWait());
        EXPECT_EQ(textOf("loginMessage"), QString::fromUtf8(shown)) << msg;
    }
    // A refusal must never call the caller's step or leave anyone signed in.
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(app().isLoggedIn());
}

// The refusal's text is shown as plain text, and an override in it does not
// turn the rest of the line around: it reads as it would without the override.
TEST_F(SignIn, ARefusalCannotReorderTheMessageAroundIt)
{
    open();
    // U+202E is the right-to-left override. Without it being neutralised, the "evil" that follows
    // would be drawn reversed.
    const QString hostile = QStringLiteral("<h1>MARKUP</h1>") + QChar(0x202E) + QStringLiteral("evil");
    backend.on("POST", kLogin, answer(Json{{"status", "fail"}, {"msg", hostile.toStdString()}}));
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    ASSERT_TRUE(submitAndWait());
    auto *message = find<QLabel>("loginMessage");
    // The label must hold the raw text, markup included, not render it.
    ASSERT_EQ(message->text(), hostile);
    const QImage shown = message->grab().toImage();
    message->setText(QStringLiteral("<h1>MARKUP</h1>evil"));
    // The pixels must be the same as for the text without the override, so the override has no
    // visible effect.
    EXPECT_EQ(shown, message->grab().toImage());
    message->setText(QStringLiteral("<h1>MARKUP</h1>live"));
    // This checks that the comparison is sensitive to the text: "live" is how "evil" would look if
    // it were drawn reversed, and it must not match.
    EXPECT_NE(shown, message->grab().toImage());
}

TEST_F(SignIn, AFailedAnswerKeepsTheSignedInUser)
{
    signInAs(QStringLiteral("bob@example.com"), QStringLiteral("uid-bob"));
    // A vehicle id is set as well, so the test can show that a failed answer resets nothing of the
    // current session.
    app().setVin(QStringLiteral("5GAKRBKD0HJ216562"));
    Answer broken;
    broken.status = 200;
    broken.body = "<html>not json</html>";
    // Four failures: HTTP 500, HTTP 401 despite a success status, a 200 that is not JSON, and a
    // success whose user has no firebase_uid. Each must end in the generic message.
    const std::vector<Answer> answers = {answer(Json{{"status", "error"}}, 500), answer(Json{{"status", "success"}}, 401),
                                         broken, answer(Json{{"status", "success"}, {"user", {{"email", "x@y.com"}}}})};
    open();
    for (const Answer &a : answers) {
        backend.on("POST", kLogin, a);
        fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        ASSERT_TRUE(submitAndWait());
        EXPECT_EQ(textOf("loginMessage"), QStringLiteral("Something went wrong.")) << a.status;
        EXPECT_EQ(app().userEmail, QStringLiteral("bob@example.com"));
        EXPECT_EQ(app().firebaseUid, QStringLiteral("uid-bob"));
        EXPECT_EQ(app().vin, QStringLiteral("5GAKRBKD0HJ216562"));
    }
    EXPECT_EQ(successes, 0);
}

// A sign-in answer nested 200,000 levels deep (in its "user" among other
// places) or of 10^6 keys is unreadable, as an answer that is no JSON is:
// the message, nobody signed in, the page there to try again.
TEST_F(SignIn, AnswersOfAnyShapeEndAsUnreadableOrOrdinaryOnes)
{
    open();
    // The outcome is folded into one string (message, signed-in address, success count), so every
    // shape can be compared by a single value. "still waiting" marks a submit that never finished
    // loading.
    const auto outcome = [this](const QByteArray &body) {
        Answer a;
        a.body = body;
        backend.on("POST", kLogin, a);
        fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        if (!submitAndWait())
            return std::string("still waiting");
        return textOf("loginMessage").toStdString() + " | " + app().userEmail.toStdString() + " "
               + std::to_string(successes);
    };
    korvo::test::shapes::expectEveryShapeRead(outcome, "<html>not json</html>",
                                              QByteArray::fromStdString(signedIn("ann@example.com", "uid-ann").dump()),
                                              "sign-in");
    // No shape may have run the caller's step.
    EXPECT_EQ(successes, 0);
}

TEST_F(SignIn, APressWhileTheRequestRunsSendsNothing)
{
    // The 300 ms delay keeps the request running while the second press and the Return key arrive.
    backend.on("POST", kLogin, slow(Json{{"status", "error"}, {"msg", "Wrong password"}}, 300));
    open();
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    tap("signInSubmit");
    // Without this, the presses below could land after the request had already finished and prove
    // nothing.
    ASSERT_TRUE(screen()->isLoading());
    tap("signInSubmit");
    QTest::keyClick(find<QLineEdit>("loginPassword"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !screen()->isLoading(); }));
    settle();
    // Neither the second click nor Return in the password field may start another request.
    EXPECT_EQ(requestsTo(kLogin).size(), 1u);
}

TEST_F(SignIn, OfflineWithNoSnackbarShowsTheNoticeAndSendsNothing)
{
    app().isOnline = false;
    open();
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    tap("signInSubmit");
    // Being offline must be announced on the root's snackbar before anything is sent.
    EXPECT_TRUE(root->snackbars()->isShowing());
    EXPECT_TRUE(requestsTo(kLogin).empty());
}

TEST_F(SignIn, EnterMovesFromTheAddressToThePasswordAndTheEyeShowsIt)
{
    open();
    typeInto("loginEmail", QStringLiteral("ann@example.com"));
    QTest::keyClick(find<QLineEdit>("loginEmail"), Qt::Key_Return);
    EXPECT_TRUE(find<QLineEdit>("loginPassword")->hasFocus());
    EXPECT_EQ(find<QLineEdit>("loginPassword")->echoMode(), QLineEdit::Password);
    // The eye button switches both the screen's flag and the field's echo mode.
    tap("eyeButton");
    EXPECT_TRUE(screen()->showPassword());
    EXPECT_EQ(find<QLineEdit>("loginPassword")->echoMode(), QLineEdit::Normal);
}

TEST_F(SignIn, ResetSendsTheAddressLowerCasedAndOffersTheWayBack)
{
    backend.on("POST", kReset, answer(Json{{"status", "success"}, {"msg", "We have sent you a mail"}}));
    open();
    // The blanks and capitals are typed on purpose, to show that the reset form does not trim but
    // does lower-case.
    typeInto("loginEmail", QStringLiteral(" Ann@Example.com "));
    tap("forgotPasswordLink");
    ASSERT_TRUE(screen()->forgotPassword());
    // The address moves to the reset page unchanged, blanks included.
    EXPECT_EQ(screen()->email(), QStringLiteral(" Ann@Example.com ")); // the address carries over

    // The reset form takes the address as typed, so the blanks are refused here.
    tap("resetSubmit");
    EXPECT_EQ(textOf("resetEmailError"), QStringLiteral("Invalid email"));
    EXPECT_TRUE(requestsTo(kReset).empty());

    // setText replaces the text, where typeInto would append.
    find<QLineEdit>("loginEmail")->setText(QStringLiteral("Ann@Example.com"));
    // The wait ends when the screen holds the back end's message.
    ASSERT_TRUE(tap("resetSubmit", [this] { return !screen()->message().isEmpty(); }));
    const auto sent = requestsTo(kReset);
    ASSERT_EQ(sent.size(), 1u);
    // The body carries only the lower-cased address.
    EXPECT_EQ(sent[0].form(), (std::vector<std::pair<QString, QString>>{{QStringLiteral("email"), QStringLiteral("ann@example.com")}}));
    EXPECT_EQ(headerOf(sent[0], "User-Agent"), kAgent.toUtf8());
    EXPECT_EQ(textOf("resetMessage"), QStringLiteral("We have sent you a mail"));
    // On success the result button reads "Login" and leads back to the sign-in page.
    EXPECT_EQ(find<QAbstractButton>("resetResultButton")->text(), QStringLiteral("Login"));
    tap("resetResultButton");
    EXPECT_FALSE(screen()->forgotPassword());
    // Going back keeps the address as typed, not lower-cased.
    EXPECT_EQ(screen()->email(), QStringLiteral("Ann@Example.com"));
    EXPECT_NE(find("signInSubmit"), nullptr);
}

// The reset form has its e-mail field alone: Enter there sends the reset and
// never hands the keys to the sign-in password, which is not on show. The
// back keys press the form's back arrow.
TEST_F(SignIn, EnterInTheResetFieldSendsTheResetAndAltLeftGoesBack)
{
    backend.on("POST", kReset, answer(Json{{"status", "success"}, {"msg", "We have sent you a mail"}}));
    open();
    // The password is typed first so the test can check below that the reset's Enter leaves it
    // alone.
    typeInto("loginPassword", QStringLiteral("secret"));
    typeInto("loginEmail", QStringLiteral("ann@example.com"));
    tap("forgotPasswordLink");
    ASSERT_TRUE(screen()->forgotPassword());
    auto *email = find<QLineEdit>("loginEmail");
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !screen()->message().isEmpty(); }));
    EXPECT_EQ(requestsTo(kReset).size(), 1u);
    // Focus must not jump to the hidden password field, as Enter does on the sign-in page.
    EXPECT_FALSE(find<QLineEdit>("loginPassword")->hasFocus());
    EXPECT_EQ(find<QLineEdit>("loginPassword")->text(), QStringLiteral("secret"));

    // The result button, then the link again, open a fresh reset form for the Alt+Left check.
    tap("resetResultButton");
    tap("forgotPasswordLink");
    ASSERT_TRUE(screen()->forgotPassword());
    // Alt+Left in the field acts like the form's back arrow.
    QTest::keyClick(find<QLineEdit>("loginEmail"), Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(screen()->forgotPassword());
}

TEST_F(SignIn, AFailedResetOffersRetry)
{
    Answer broken;
    broken.status = 502;
    broken.body = "Bad gateway";
    // A JSON error shows its message, a 500 shows its message even with a success status but still
    // counts as failed, and a non-JSON 502 shows the generic text.
    const std::vector<std::pair<Answer, const char *>> cases = {
        {answer(Json{{"status", "error"}, {"msg", "No account for this address"}}), "No account for this address"},
        // Whatever it says, an answer that is not HTTP 200 sent no mail.
        {answer(Json{{"status", "success"}, {"msg", "Sent"}}, 500), "Sent"},
        {broken, "Something went wrong."},
    };
    open();
    tap("forgotPasswordLink");
    for (const auto &[a, shown] : cases) {
        backend.on("POST", kReset, a);
        // The address is set again on each pass, so the case does not depend on what Retry kept.
        find<QLineEdit>("loginEmail")->setText(QStringLiteral("ann@example.com"));
        ASSERT_TRUE(tap("resetSubmit", [this] { return !screen()->message().isEmpty(); }));
        EXPECT_EQ(textOf("resetMessage"), QString::fromUtf8(shown));
        // Only an exact "success" status counts, so each case here must end in any other value.
        EXPECT_NE(screen()->resetStatus(), QStringLiteral("success"));
        EXPECT_EQ(find<QAbstractButton>("resetResultButton")->text(), QStringLiteral("Retry"));
        // Retry must lead back to a working form with the submit button present.
        tap("resetResultButton"); // the form again, the address kept
        EXPECT_TRUE(screen()->forgotPassword());
        EXPECT_NE(find("resetSubmit"), nullptr);
        EXPECT_EQ(screen()->email(), QStringLiteral("ann@example.com"));
    }
}

TEST_F(SignIn, APressWhileTheResetRunsSendsNothing)
{
    // The 300 ms delay keeps the reset running while the second press arrives.
    backend.on("POST", kReset, slow(Json{{"status", "success"}, {"msg", "Sent"}}, 300));
    open();
    tap("forgotPasswordLink");
    typeInto("loginEmail", QStringLiteral("ann@example.com"));
    tap("resetSubmit");
    // This second press lands while the first reset is loading.
    tap("resetSubmit");
    ASSERT_TRUE(waitUntil([this] { return !screen()->isLoading(); }));
    EXPECT_EQ(requestsTo(kReset).size(), 1u);
}

TEST_F(SignIn, TheResetPagesBackArrowEmptiesTheAddress)
{
    open();
    typeInto("loginEmail", QStringLiteral("ann@example.com"));
    tap("forgotPasswordLink");
    tap("resetBackButton");
    EXPECT_FALSE(screen()->forgotPassword());
    // Unlike the result button, which keeps the address, the back arrow empties it.
    EXPECT_EQ(screen()->email(), QString());
}

// A failed sign-in leaves its errors on the sign-in page: the reset page opens
// without them and shows its own only after its own submit, in the type of the
// sign-in form's error lines; going back opens the sign-in page clean too.
TEST_F(SignIn, EachPageOpensWithoutTheOtherPagesErrors)
{
    open();
    // Both fields fail here: the address has no @ and the password is three characters.
    fill(QStringLiteral("not an address"), QStringLiteral("123"));
    submitAndWait();
    ASSERT_FALSE(screen()->isValid());
    ASSERT_EQ(field("emailField")->borderColour(), errorRed());
    // The font of the sign-in error line is kept so the reset page's error can be compared to it.
    const QFont errorLineFont = field("emailField")->errorLine()->font();

    tap("forgotPasswordLink");
    ASSERT_TRUE(screen()->forgotPassword());
    // The sign-in errors must not appear on the reset page: there is no label, a grey border and a
    // hidden line.
    EXPECT_EQ(find("resetEmailError"), nullptr);
    EXPECT_EQ(field("emailField")->borderColour(), lightGrey());
    EXPECT_FALSE(field("emailField")->errorLine()->isVisible());

    tap("resetSubmit");
    auto *error = find<QLabel>("resetEmailError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Invalid email"));
    // Only the pixel size is compared, to match the error line's type.
    EXPECT_EQ(error->font().pixelSize(), errorLineFont.pixelSize());
    EXPECT_EQ(field("emailField")->borderColour(), errorRed());
    // Right under the box, where the sign-in form's line sits.
    EXPECT_EQ(error->mapTo(screen(), QPoint(0, 0)).y(),
              field("emailField")->mapTo(screen(), QPoint(0, LoginCustomTextField::kBoxHeight)).y());

    tap("resetBackButton");
    ASSERT_FALSE(screen()->forgotPassword());
    // Going back clears the reset error, so the sign-in page counts as valid again.
    EXPECT_TRUE(screen()->isValid());
    for (const char *name : {"emailField", "passwordField"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(field(name)->borderColour(), lightGrey());
        EXPECT_FALSE(field(name)->errorLine()->isVisible());
    }
}

// The text starts 16 px from the border on its reading side and keeps 8 px
// on the other, in both directions.
TEST_F(SignIn, TheFieldsPaddingIsMirroredRightToLeft)
{
    // The same field is measured once left-to-right and once right-to-left.
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        LoginCustomTextField field(QStringLiteral("enter_email"), nullptr, {}, QString(), true, false);
        field.resize(500, field.sizeHint().height());
        field.show();
        QApplication::processEvents();
        const QRect text = field.field()->geometry();
        const int box = field.field()->parentWidget()->width();
        // right() is inclusive (left + width − 1), so the gap to the far edge is box − 1 − right.
        // For example, with a box of 500 and a right of 483 the gap is 16.
        const int leading = arabic ? box - 1 - text.right() : text.left();
        const int trailing = arabic ? text.left() : box - 1 - text.right();
        EXPECT_EQ(leading, LoginCustomTextField::kLeadingPadding);
        EXPECT_EQ(trailing, LoginCustomTextField::kTrailingPadding);
    }
    // The layout direction is global to the application, so it is put back for the tests that
    // follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// The way back is to the right in Arabic: the reset page's arrow is drawn
// turned round there exactly once, and as it is in English.
TEST_F(SignIn, TheResetPagesBackArrowPointsTheWayBackInEveryDirection)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        // The locale is switched before open, so the new page is built in that direction.
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        // Each pass pushes a new login page and pops it at the end, so the passes do not stack
        // pages.
        open();
        tap("forgotPasswordLink");
        auto *back = find<IconButton>("resetBackButton");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->isRightToLeft(), arabic);
        // Against the arrow that points left, whichever glyph the page picked.
        const IconGlyph arrow{glyphs::arrowLeft()};
        const GlyphWay way = glyphWay(back->grab().toImage(), arrow.text(), arrow.font(96));
        // In Arabic the grab must match the reference turned round; in English it must match the
        // reference as it is.
        EXPECT_TRUE(arabic ? drawnTurned(way) : drawnPlain(way)) << way.asDrawn << " / " << way.turned;
        navigator()->pop();
        settle();
    }
}

TEST_F(SignIn, SignUpOpensOnTopLeadingToTheMainPage)
{
    open();
    // The wait ends when a CreateAccountScreen is on top.
    ASSERT_TRUE(tap("signUpLink", [this] { return qobject_cast<CreateAccountScreen *>(current()) != nullptr; }));
    auto *signUp = qobject_cast<CreateAccountScreen *>(current());
    // Opened from sign-in, the sign-up page leads to the main page, not to checkout.
    EXPECT_FALSE(signUp->goToCheckout());
    EXPECT_TRUE(signUp->goToMainPage());
    // A depth of 3 shows sign-up was pushed over the login page rather than replacing it.
    EXPECT_EQ(navigator()->depth(), 3);
}

TEST_F(SignIn, SkipLeavesOnlyTheMainPageOnItsFirstPage)
{
    // A non-zero index is set so that Skip can be seen resetting it to 0.
    app().selectedIndex = 3;
    open();
    ASSERT_TRUE(tap("skipButton", [this] { return qobject_cast<MainPage *>(current()) != nullptr; }));
    // Skip replaces the whole stack with the main page alone.
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(app().selectedIndex, 0);
}

TEST_F(SignIn, AnAccountSummaryThatCannotBeReadLeavesNobodyNewSignedIn)
{
    Json textCredits = searchPage("ann@example.com", 3);
    // The credits arrive as the string "3" instead of a number, so the summary cannot be read even
    // though the request succeeds.
    textCredits["data"]["total_credit"] = "3";
    Answer dropped;
    dropped.drop = true;
    const struct
    {
        const char *name;
        Answer summary;
    } cases[] = {
        {"credits as text", answer(textCredits)},
        {"refused", answer(Json{{"status", "error"}}, 500)},
        {"connection dropped", dropped},
    };
    // Bob is signed in beforehand. signInAs writes no preferences, so any stored email or uid
    // below could only come from the failed sign-in.
    signInAs(QStringLiteral("bob@example.com"), QStringLiteral("uid-bob"));
    backend.on("POST", kLogin, answer(signedIn("ann@example.com", "uid-ann")));
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the summary changes per case; the sign-in answer itself always succeeds.
        backend.on("POST", "//api/search-page", c.summary);
        fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        ASSERT_TRUE(submitAndWait());
        EXPECT_EQ(textOf("loginMessage"), QStringLiteral("Something went wrong."));
        EXPECT_EQ(app().userEmail, QStringLiteral("bob@example.com"));
        EXPECT_EQ(app().firebaseUid, QStringLiteral("uid-bob"));
        EXPECT_EQ(db().userEmail, QStringLiteral("bob@example.com"));
        EXPECT_FALSE(Preferences::instance().getString(QStringLiteral("email")).has_value());
        EXPECT_FALSE(Preferences::instance().getString(QStringLiteral("firebase_uid")).has_value());
        // Ann must not be stored locally, although her sign-in answer was accepted.
        EXPECT_FALSE(db().getUser(QStringLiteral("ann@example.com")).has_value());
    }
    EXPECT_EQ(successes, 0);
}

TEST_F(SignIn, AfterAFailedSummarySkipShowsTheFrameSignedOut)
{
    Json textCredits = searchPage("ann@example.com", 3);
    textCredits["data"]["total_credit"] = "3";
    backend.on("POST", kLogin, answer(signedIn("ann@example.com", "uid-ann")));
    // The unreadable summary makes the sign-in fail first, before Skip is pressed.
    backend.on("POST", "//api/search-page", answer(textCredits));
    open();
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    ASSERT_TRUE(submitAndWait());
    ASSERT_TRUE(tap("skipButton", [this] { return qobject_cast<MainPage *>(current()) != nullptr; }));
    // Skip after that failure must show the main page with nobody signed in, not with the
    // half-read Ann.
    EXPECT_FALSE(app().isLoggedIn());
    EXPECT_TRUE(app().userEmail.isEmpty());
    EXPECT_TRUE(app().userProfile.email.empty());
}

TEST_F(SignIn, ARefreshThatFailsOnTheWayOutLeavesTheUserSignedIn)
{
    Json textCredits = searchPage("ann@example.com", 3);
    textCredits["data"]["total_credit"] = "3";
    backend.on("POST", kLogin, answer(signedIn("ann@example.com", "uid-ann")));
    // The first summary (at sign-in) can be read and the second (on the way out, as noted in the
    // first test) cannot. Only the second one fails.
    backend.onQueue("POST", "//api/search-page", {answer(searchPage("ann@example.com", 3)), answer(textCredits)});
    open();
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    // The wait ends when the caller's step has run, which shows the second failure did not stop
    // it.
    ASSERT_TRUE(tap("signInSubmit", [this] { return successes == 1; }));
    EXPECT_TRUE(app().isLoggedIn());
    EXPECT_EQ(app().userCredits, 3);
    EXPECT_EQ(textOf("loginMessage"), QStringLiteral("<none>"));
}

TEST_F(SignIn, APageClosedWhileTheSummaryLoadsStillEndsSignedIn)
{
    backend.on("POST", kLogin, answer(signedIn("ann@example.com", "uid-ann")));
    // The summary answer is held back until release, so the page can be closed while it is
    // pending.
    const auto summary = backend.hold("POST", "//api/search-page", answer(searchPage("ann@example.com", 3)));
    open();
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    // The wait ends once the summary request has arrived once at the back end.
    tap("signInSubmit", [&] { return summary->arrived() == 1; });
    // Nobody is signed in until the summary has been read.
    EXPECT_FALSE(app().isLoggedIn());
    // The login page is closed while its summary is still outstanding.
    navigator()->pop();
    settle();
    summary->release();
    // The sign-in must still complete after its page is gone.
    ASSERT_TRUE(waitUntil([this] { return app().isLoggedIn(); }));
    EXPECT_EQ(app().userCredits, 3);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("email")), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(db().getUser(QStringLiteral("ann@example.com")).has_value());
    // The caller's step must not run for a page that has already been closed.
    EXPECT_EQ(successes, 0);
}
