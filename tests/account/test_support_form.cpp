// The support form: its fields and their rules, the ticket it files with the
// help desk, what the user hears when the ticket is refused or cannot be sent,
// the confirmation of an accepted one, and the dial-code picker.

#include "tests/account/account_support.h"

#include "app/main_page.h"
#include "pages/error_vin/freshdesk_success.h"
#include "pages/korvo_support_screen.h"
#include "widgets/country_code_picker.h"
#include "widgets/primary_button.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace korvo::test {
namespace {

class SupportForm : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        signIn(3);
        // Every test starts from this 201 answer with an empty JSON object, so a test that wants
        // another answer registers its own for the same method and target.
        helpdesk.on("POST", helpdeskTarget, answer(201, "{}"));
    }

    // Pushes a new form onto the navigator and lets pending events run before returning it, so
    // visibility and focus checks made right after see the shown screen. appBar goes to the
    // constructor unchanged, and every test here uses the default true.
    KorvoSupportScreen *open(bool appBar = true)
    {
        auto *form = new KorvoSupportScreen(appBar);
        navigator()->push(form);
        settle();
        return form;
    }
    // Finds a child by object name. The default type is QLineEdit, so the message area needs an
    // explicit QPlainTextEdit. findChild gives null when no child has that name and type, and most
    // callers use the result directly.
    template<class T = QLineEdit>
    static T *field(QWidget *form, const char *name)
    {
        return form->findChild<T *>(QString::fromLatin1(name));
    }
    // Subject and phone are typed key by key, so the fields' own input handling applies, such as
    // the phone field's digit filter. An empty phone types nothing and leaves the field empty.
    static void fill(QWidget *form, const QString &subject, const QString &message, const QString &phone = {})
    {
        QTest::keyClicks(field(form, "subjectField"), subject);
        // Typed keys cannot carry a line break: the text goes in as pasted.
        field<QPlainTextEdit>(form, "messageField")->insertPlainText(message);
        QTest::keyClicks(field(form, "phoneField"), phone);
    }
    // Presses send and lets events run. The ticket may still be on its way afterwards, so tests
    // that need the outcome wait for it separately.
    static void send(QWidget *form)
    {
        click(form, "sendButton");
        settle();
    }
    // Only requests to the ticket address count as tickets; any other help-desk traffic is left
    // out.
    std::vector<RecordedRequest> tickets() const { return requestsTo(helpdesk, helpdeskTarget); }
};

// A signed-in user's form hides the e-mail field, puts focus on the subject and starts the
// dial-code picker at +1.
TEST_F(SupportForm, SignedInTheFormStartsAtTheSubject)
{
    KorvoSupportScreen *form = open();
    EXPECT_EQ(textOf(form, "supportHeading"), QStringLiteral("How can we help you? Send us a message."));
    EXPECT_FALSE(field(form, "emailField")->isVisible());
    EXPECT_TRUE(field(form, "subjectField")->hasFocus());
    EXPECT_EQ(field(form, "phoneField")->placeholderText(), QStringLiteral("Phone number"));
    EXPECT_EQ(form->findChild<CountryCodePicker *>()->dialCode(), QStringLiteral("+1"));
}

TEST_F(SupportForm, EmptyFieldsShowEveryErrorAndSendNothing)
{
    // Clearing the user id makes the form ask for an e-mail, which then takes the focus.
    app().setFirebaseUid(QString());
    KorvoSupportScreen *form = open();
    EXPECT_TRUE(field(form, "emailField")->isVisible());
    EXPECT_TRUE(field(form, "emailField")->hasFocus());
    // A malformed e-mail and two empty fields must each show their own error after a single press.
    QTest::keyClicks(field(form, "emailField"), QStringLiteral("ann@"));
    send(form);
    EXPECT_EQ(textOf(form, "emailError"), QStringLiteral("Enter a valid email"));
    EXPECT_EQ(textOf(form, "subjectError"), QStringLiteral("Enter subject here"));
    EXPECT_EQ(textOf(form, "messageError"), QStringLiteral("Enter your message"));
    // Nothing the screen asked is left on its way: a request for the form would be.
    ASSERT_TRUE(waitUntil([] { return net::testing::requestsInFlight() == 0; }));
    // An empty help-desk log shows that validation stopped the ticket before any request went out.
    EXPECT_TRUE(helpdesk.requests().empty());
}

// Each case pairs a text with whether isEmailAddress accepts it, and the text goes into the
// failure message so a failing case names itself. The rejected cases have no '@', no dot in the
// domain, a space, an empty local part, a doubled '@' or an empty label between dots.
TEST_F(SupportForm, EmailRules)
{
    struct Case
    {
        const char *text;
        bool valid;
    };
    const Case cases[] = {
        {"ann@example.com", true}, {"ann.lee+cars@mail.example.co.uk", true}, {"", false},
        {"ann", false},           {"ann@example", false},                    {"ann @example.com", false},
        {"@example.com", false},  {"ann@@example.com", false},               {"ann@example..com", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isEmailAddress(QString::fromLatin1(c.text)), c.valid) << c.text;
}

// Two passes share one fixture. Each pass clears the help-desk log first and replaces the screen
// stack with a plain label at its end, so the second form starts fresh.
TEST_F(SupportForm, TheTicketCarriesTheFormAndTheDialCode)
{
    struct Case
    {
        const char *region; // none: the initial "+1"
        QString phone;
        QString sentPhone;
    };
    // With no phone typed, the ticket still carries the dial code and a dash: "+1-". Typing
    // 2079460000 and then picking GB gives "+44-2079460000", so the code and the digits are joined
    // with '-'.
    const Case cases[] = {
        {nullptr, QString(), QStringLiteral("+1-")},
        {"GB", QStringLiteral("2079460000"), QStringLiteral("+44-2079460000")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentPhone.toStdString());
        helpdesk.clear();
        KorvoSupportScreen *form = open();
        fill(form, QStringLiteral("Refund"), QStringLiteral("My report did not open.\nPlease help."), c.phone);
        // The region is picked after the fields are filled, so the test shows the dial code is
        // read when the ticket is sent.
        if (c.region)
            form->findChild<CountryCodePicker *>()->pick(QString::fromLatin1(c.region));
        send(form);
        // The confirmation screen on top is the sign that the ticket was accepted. The body and
        // header checks below run only after it appears.
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<FreshdeskSuccessScreen *>(current()) != nullptr; }));
        const auto sent = tickets();
        ASSERT_EQ(sent.size(), 1u);
        const Json body = sent[0].json();
        EXPECT_EQ(body.at("description"), "My report did not open.\nPlease help.");
        EXPECT_EQ(body.at("subject"), "Refund");
        EXPECT_EQ(body.at("email"), kEmail.toStdString());
        EXPECT_EQ(body.at("phone"), c.sentPhone.toStdString());
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        // The ticket goes out as JSON and without the bearer header that carries the app's user
        // id.
        EXPECT_FALSE(sent[0].hasHeader("bearer"));
        // Back from the confirmation, the form still holds what was typed.
        navigator()->goBack();
        settle();
        EXPECT_EQ(current(), form);
        EXPECT_EQ(field(form, "subjectField")->text(), QStringLiteral("Refund"));
        EXPECT_FALSE(form->isSending());
        // Replacing the whole stack closes this form before the next pass opens a new one.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(SupportForm, ASecondPressWhileTheTicketIsOnItsWaySendsNothing)
{
    // The 300 ms delay keeps the first ticket on its way, so the second press lands while the form
    // reports sending and the button shows loading. Exactly one ticket may reach the help desk.
    helpdesk.on("POST", helpdeskTarget, delayed(answer(201, "{}"), 300));
    KorvoSupportScreen *form = open();
    fill(form, QStringLiteral("Refund"), QStringLiteral("Twice?"));
    send(form);
    EXPECT_TRUE(form->isSending());
    EXPECT_TRUE(form->findChild<PrimaryButton *>(QStringLiteral("sendButton"))->isLoading());
    send(form);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<FreshdeskSuccessScreen *>(current()) != nullptr; }));
    EXPECT_EQ(tickets().size(), 1u);
}

TEST_F(SupportForm, ATicketAnsweredAfterASignOutTellsNothing)
{
    // The help desk holds the ticket until released, so the sign-out falls between the request
    // arriving and its answer.
    const std::shared_ptr<Hold> ticket = helpdesk.hold("POST", helpdeskTarget, answer(201, "{}"));
    KorvoSupportScreen *form = open();
    fill(form, QStringLiteral("Refund"), QStringLiteral("Later?"));
    send(form);
    // Waits until the request has really arrived, so the sign-out cannot come before the ticket is
    // sent.
    ASSERT_TRUE(waitUntil([&] { return ticket->arrived() == 1; }));
    app().signOut();
    ticket->release();
    ASSERT_TRUE(waitUntil([&] { return !form->isSending(); }));
    settle();
    // An answer that comes after the sign-out must leave the form on top, with no confirmation
    // screen and no snackbar.
    EXPECT_EQ(current(), form);
    EXPECT_EQ(qobject_cast<FreshdeskSuccessScreen *>(current()), nullptr);
    EXPECT_FALSE(root->snackbars()->isShowing());
}

TEST_F(SupportForm, ARefusedOrLostTicketTellsTheUser)
{
    // One pass with a 400 answer and one with a dropped connection. Both must end in the same
    // error snackbar, leave the form on top and keep the typed message so the user can send again.
    for (const Answer &refusal : {answer(400, "{}"), dropped()}) {
        helpdesk.on("POST", helpdeskTarget, refusal);
        // Cleared on each pass so the first pass's snackbar cannot satisfy the second pass's
        // check.
        root->snackbars()->clear();
        KorvoSupportScreen *form = open();
        fill(form, QStringLiteral("Refund"), QStringLiteral("Please."));
        send(form);
        ASSERT_TRUE(waitUntil([&] { return !form->isSending(); }));
        EXPECT_EQ(snackbarText(), QStringLiteral("Error | Your message could not be sent. Please try again."));
        EXPECT_EQ(current(), form);
        EXPECT_EQ(field<QPlainTextEdit>(form, "messageField")->toPlainText(), QStringLiteral("Please."));
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

// Whether nobody is signed in or only an e-mail without a user id is held, the form asks for the
// e-mail, and the ticket must carry the typed address rather than the held one.
TEST_F(SupportForm, AFormThatAsksForTheEmailSendsTheTicketUnderWhatWasTyped)
{
    const struct
    {
        const char *name;
        QString leftEmail; // an e-mail the state holds without a user id
    } cases[] = {
        {"signed out", QString()},
        {"an e-mail without its user id", QStringLiteral("old@example.com")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        helpdesk.clear();
        app().signOut();
        // Set after the sign-out, so the state holds this e-mail with no user id.
        app().userEmail = c.leftEmail;
        KorvoSupportScreen *form = open();
        QTest::keyClicks(field(form, "emailField"), QStringLiteral("bob@example.com"));
        fill(form, QStringLiteral("Question"), QStringLiteral("Hello"));
        send(form);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<FreshdeskSuccessScreen *>(current()) != nullptr; }));
        const auto sent = tickets();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].json().at("email"), "bob@example.com");
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(SupportForm, OfflineShowsTheNoticeAndSendsNothing)
{
    // With the state marked offline, pressing send shows the offline notice instead of filing the
    // ticket.
    app().isOnline = false;
    KorvoSupportScreen *form = open();
    fill(form, QStringLiteral("Refund"), QStringLiteral("Please."));
    send(form);
    EXPECT_EQ(snackbarText(), QStringLiteral("No Internet connection | You're currently offline"));
    // Nothing the screen asked is left on its way: a request for the form would be.
    ASSERT_TRUE(waitUntil([] { return net::testing::requestsInFlight() == 0; }));
    EXPECT_TRUE(helpdesk.requests().empty());
}

TEST_F(SupportForm, PhoneFieldTakesDigitsOnly)
{
    KorvoSupportScreen *form = open();
    // Typed key by key, the letters, the dash and the space are refused, and only the seven digits
    // remain.
    QTest::keyClicks(field(form, "phoneField"), QStringLiteral("20a7-9 46b0"));
    EXPECT_EQ(field(form, "phoneField")->text(), QStringLiteral("2079460"));
}

TEST_F(SupportForm, HomeFromTheConfirmationOpensTheHomePage)
{
    // A selected index of 6 gives the Home button something to reset. It must set the index to 0
    // and leave a stack of exactly one main page.
    app().setSelectedIndex(6);
    navigator()->push(new FreshdeskSuccessScreen);
    settle();
    EXPECT_EQ(textOf(current(), "successMessage"), QStringLiteral("Your message has been received successfully."));
    click(current(), "homeButton");
    settle();
    EXPECT_EQ(app().selectedIndex, 0);
    EXPECT_NE(qobject_cast<MainPage *>(current()), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST(DialCodes, ComeFromThePhoneNumberLibrary)
{
    // The list must hold more than 200 entries sorted by name regardless of case. Each
    // neighbouring pair is checked, so a failure names the two entries that are out of order.
    const auto &codes = countryDialCodes();
    ASSERT_GT(codes.size(), 200u);
    for (std::size_t i = 1; i < codes.size(); ++i)
        EXPECT_LE(QString::compare(codes[i - 1].name, codes[i].name, Qt::CaseInsensitive), 0)
            << codes[i - 1].name.toStdString() << " before " << codes[i].name.toStdString();
    struct Case
    {
        const char *region, *name, *dial;
    };
    const Case cases[] = {
        {"US", "United States", "+1"}, {"gb", "United Kingdom", "+44"}, {"DE", "Germany", "+49"},
        {"SA", "Saudi Arabia", "+966"}, {"TH", "Thailand", "+66"},     {"CN", "China", "+86"},
    };
    for (const Case &c : cases) {
        // Lookup also takes lower-case regions such as "gb", and the unknown "ZZ" gives no value.
        const auto entry = countryDialCode(QString::fromLatin1(c.region));
        ASSERT_TRUE(entry.has_value()) << c.region;
        EXPECT_EQ(entry->name, QString::fromLatin1(c.name));
        EXPECT_EQ(entry->dialCode, QString::fromLatin1(c.dial));
    }
    EXPECT_FALSE(countryDialCode(QStringLiteral("ZZ")).has_value());
}

TEST(DialCodes, ThePickerShowsThePickedCountrysCode)
{
    QString reported = QStringLiteral("<none>");
    CountryCodePicker picker(QStringLiteral("+1"), [&](const QString &code) { reported = code; });
    EXPECT_EQ(picker.dialCode(), QStringLiteral("+1"));
    // The picker lists one entry per dial-code entry. Picking France changes both its shown code
    // and the code passed to the callback.
    EXPECT_EQ(picker.count(), int(countryDialCodes().size()));
    picker.pick(QStringLiteral("FR"));
    EXPECT_EQ(picker.dialCode(), QStringLiteral("+33"));
    EXPECT_EQ(reported, QStringLiteral("+33"));
    EXPECT_TRUE(picker.currentText().startsWith(QStringLiteral("France")));
}

// An empty field's cursor blinks on the side its hint starts from: the right
// in Arabic, the left in English, also when the language changes while the
// form is open.
TEST_F(SupportForm, AnEmptyFieldsCursorStandsWhereItsHintStarts)
{
    // Clearing the user id shows the e-mail field, so all three line edits can be checked.
    app().setFirebaseUid(QString());
    KorvoSupportScreen *form = open();
    // The cursor counts as on the right when its rectangle's centre lies past the field's middle.
    // In a field 200 pixels wide, a centre at x 180 reads right and one at x 6 reads left.
    const auto cursorOnTheRight = [](QLineEdit *edit) {
        const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        return cursor.center().x() > edit->width() / 2;
    };
    for (const bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        // The locale changes while the same form stays open, so the fields must follow the change
        // and not only the language they were created in.
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        settle();
        for (const char *name : {"emailField", "subjectField", "phoneField"}) {
            SCOPED_TRACE(name);
            QLineEdit *edit = field(form, name);
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(edit->text().isEmpty());
            // Focus is given in code, and events then settle so the cursor rectangle is up to date
            // before it is read.
            edit->setFocus(Qt::OtherFocusReason);
            settle();
            EXPECT_EQ(cursorOnTheRight(edit), arabic);
            // Typed text starts there too, Latin or not.
            QTest::keyClicks(edit, QStringLiteral("12"));
            EXPECT_EQ(cursorOnTheRight(edit), arabic);
            // Cleared so the next field and the next locale pass start empty again, as the check
            // above requires.
            edit->clear();
        }
    }
}

} // namespace
} // namespace korvo::test
