// The card form: what each field lets through, the card number's mask and the
// expiry's rewriting as typed key by key (text and cursor after each run), the
// emptiness check, and the pieces of the card-token request that are pure.

#include "stripe/card_token.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "stripe/custom_stripe_form.h"
#include "tests/support/test_support.h"
#include "widgets/field_formatters.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

using namespace korvo;

namespace {

// One step: "type:<text>" types it key by key, "paste:<text>" inserts it at
// once, "key:Backspace" / "key:Home" / "key:End" presses the key, "cursor:<n>"
// puts the cursor at n.
using Steps = std::vector<std::string>;

// Each step is split at its first colon: the part before it is the kind, the part after it the
// value. With no colon, both parts are the whole step. "Delete" is handled too. Any other key name
// falls through to End.
void run(QLineEdit *edit, const Steps &steps)
{
    for (const std::string &step : steps) {
        const auto colon = step.find(':');
        const std::string kind = step.substr(0, colon);
        const QString value = QString::fromStdString(step.substr(colon + 1));
        if (kind == "type")
            QTest::keyClicks(edit, value);
        else if (kind == "paste")
            edit->insert(value);
        else if (kind == "cursor")
            edit->setCursorPosition(value.toInt());
        else if (value == QStringLiteral("Backspace"))
            QTest::keyClick(edit, Qt::Key_Backspace);
        else if (value == QStringLiteral("Delete"))
            QTest::keyClick(edit, Qt::Key_Delete);
        else if (value == QStringLiteral("Home"))
            QTest::keyClick(edit, Qt::Key_Home);
        else
            QTest::keyClick(edit, Qt::Key_End);
    }
}

// One keystroke case: the field, the steps, and the text and cursor expected after all the steps.
struct KeyCase
{
    const char *field; // name, number, expiry, cvc
    Steps steps;
    const char *text;
    int cursor;
};

// Any name other than the first three gives the CVC field.
CardTextField *fieldOf(CustomStripeForm &form, const std::string &name)
{
    if (name == "name")
        return form.nameField();
    if (name == "number")
        return form.numberField();
    if (name == "expiry")
        return form.expiryField();
    return form.cvcField();
}

// Worked row: "type:1327" gives "12/7". The 3 cannot follow 1 as a month and is dropped, then 2
// makes "12/", then 7 is the year. In the same way, "7" then Backspace comes back to "07/",
// because the rewrite puts the slash back.
const KeyCase kKeyCases[] = {
    // The expiry typed key by key in every form of the date: a first digit
    // from 2 to 9 is the month, a 0 or 1 waits for the month's second digit.
    {"expiry", {"type:1"}, "1", 1},
    {"expiry", {"type:0"}, "0", 1},
    {"expiry", {"type:7"}, "07/", 3},
    {"expiry", {"type:727"}, "07/27", 5},
    {"expiry", {"type:0727"}, "07/27", 5},
    {"expiry", {"type:07/27"}, "07/27", 5},
    {"expiry", {"type:12"}, "12/", 3},
    {"expiry", {"type:1227"}, "12/27", 5},
    {"expiry", {"type:12/27"}, "12/27", 5},
    {"expiry", {"type:10/30"}, "10/30", 5},
    {"expiry", {"type:1130"}, "11/30", 5},
    {"expiry", {"type:127"}, "12/7", 4},
    {"expiry", {"type:12279"}, "12/27", 5},
    {"expiry", {"type:1/27"}, "01/27", 5},
    {"expiry", {"type:1327"}, "12/7", 4},
    {"expiry", {"type:00"}, "0", 1},
    {"expiry", {"type:1", "key:Backspace"}, "", 0},
    {"expiry", {"type:7", "key:Backspace"}, "07/", 3},
    {"expiry", {"type:/"}, "/", 1},
    {"expiry", {"type:/12"}, "/12", 3},
    {"expiry", {"type:/27", "key:Home", "type:12"}, "12/27", 2},
    {"expiry", {"type:a-"}, "", 0},
    {"expiry", {"paste:1227"}, "12/27", 5},
    {"expiry", {"paste:12 27"}, "12/27", 5},
    {"expiry", {"paste:12/27"}, "12/27", 5},
    {"expiry", {"paste:12/27", "key:Home", "key:Delete"}, "02/27", 5},
    // A year written out in full keeps its last two digits, pasted or typed;
    // a paste is filtered before it is cut.
    {"expiry", {"paste:12/2027"}, "12/27", 5},
    {"expiry", {"type:12/2027"}, "12/27", 5},
    {"expiry", {"type:122027"}, "12/27", 5},
    {"expiry", {"paste:7/2027"}, "07/27", 5},
    {"expiry", {"paste:12/20a27"}, "12/27", 5},
    // The card number: blanks between groups of four, at most 16 digits.
    {"number", {"type:4242"}, "4242", 4},
    {"number", {"type:42424"}, "4242 4", 6},
    {"number", {"type:4242424242424242"}, "4242 4242 4242 4242", 19},
    {"number", {"type:42424242424242421"}, "4242 4242 4242 4242", 19},
    {"number", {"type:4242a b-"}, "4242", 4},
    {"number", {"type:12345", "key:Backspace"}, "1234", 4},
    {"number", {"type:1234", "key:Home", "type:9"}, "9123 4", 1},
    {"number", {"type:12345678", "cursor:5", "key:Backspace"}, "1235 678", 3},
    {"number", {"type:12345678", "cursor:3", "type:0"}, "1230 4567 8", 4},
    {"number", {"paste:4242 4242-4242 4242"}, "4242 4242 4242 4242", 19},
    // The card-holder name: letters A to Z and blanks, at most 30.
    {"name", {"type:Ann Lee"}, "Ann Lee", 7},
    {"name", {"type:Ann3 O'Neil"}, "Ann ONeil", 9},
    {"name", {"paste:J\xc3\xb6rg"}, "Jrg", 3},
    {"name", {"type:abcdefghijklmnopqrstuvwxyzabcdefg"}, "abcdefghijklmnopqrstuvwxyzabcd", 30},
    // The CVC: digits, at most 4.
    {"cvc", {"type:12a34"}, "1234", 4},
    {"cvc", {"type:12345"}, "1234", 4},
    {"cvc", {"paste:12a345"}, "1234", 4},
    {"number", {"paste:4242-4242-4242-4242-99"}, "4242 4242 4242 4242", 19},
    {"name", {"paste:\xc3\x85" "bcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw"}, "bcdefghijklmnopqrstuvwxyzabcde", 30},
};

} // namespace

TEST(CardForm, KeystrokesGiveTheTextAndTheCursor)
{
    // Each case gets a new shown form, and the edit has focus so the key clicks land in it.
    for (const KeyCase &c : kKeyCases) {
        std::string trace = std::string(c.field) + ":";
        for (const std::string &step : c.steps)
            trace += " " + step;
        SCOPED_TRACE(trace);
        CustomStripeForm form;
        form.show();
        QLineEdit *edit = fieldOf(form, c.field)->lineEdit();
        edit->setFocus();
        run(edit, c.steps);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(edit->cursorPosition(), c.cursor);
    }
}

TEST(CardForm, TheExpiryRewriteAlone)
{
    struct Case
    {
        const char *text;
        std::optional<QString> rewritten;
    } cases[] = {
        {"", std::nullopt},           {"/", std::nullopt},          {" ", std::nullopt},
        {"1", std::nullopt},          {"1 ", QStringLiteral("1")},  {"9", QStringLiteral("09/")},
        {"12", QStringLiteral("12/")}, {"1 2", QStringLiteral("12/")}, {"13", QStringLiteral("1")},
        {"1/", QStringLiteral("01/")}, {"1/2", std::nullopt},        {"12/", std::nullopt},
        {"01", QStringLiteral("01/")}, {"00", QStringLiteral("0")},  {"12/27", std::nullopt},
        {"13/27", std::nullopt},      {"/27", std::nullopt},        {"1227", QStringLiteral("12/27")},
        {"12/2027", QStringLiteral("12/27")}, {"12/202", std::nullopt}, {"12/271", QStringLiteral("12/27")},
    };
    // nullopt means the text is left as it is. Examples: "13" becomes "1" by dropping the digit
    // that makes no month, "9" becomes "09/", "12/202" waits because the year may still grow, and
    // "12/2027" becomes "12/27".
    for (const Case &c : cases)
        EXPECT_EQ(rewriteExpiry(QString::fromUtf8(c.text)), c.rewritten) << c.text;
}

TEST(CardForm, ChecksThatNoFieldIsEmptyAndTheExpiryIsAMonthAndYear)
{
    // The error texts checked below come from these loaded tables.
    sardel::Translations::instance().setTables(LocalizationService::keys());
    CustomStripeForm form;
    // Nothing is checked while typing.
    QTest::keyClicks(form.nameField()->lineEdit(), QStringLiteral("A"));
    EXPECT_EQ(form.cvcField()->error(), QString());

    EXPECT_FALSE(form.validate());
    EXPECT_EQ(form.nameField()->error(), QString());
    EXPECT_EQ(form.numberField()->error(), QStringLiteral("Enter a card number"));
    EXPECT_EQ(form.expiryField()->error(), QStringLiteral("Enter expiry date"));
    EXPECT_EQ(form.cvcField()->error(), QStringLiteral("Enter CVC"));
    form.nameField()->lineEdit()->clear();
    // Once the name is emptied, it gets its own error as well.
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(form.nameField()->error(), QStringLiteral("Enter card owner name"));

    // Neither the number's length nor the date's being past counts; the
    // expiry must be a month and a year.
    QTest::keyClicks(form.nameField()->lineEdit(), QStringLiteral("A"));
    QTest::keyClicks(form.numberField()->lineEdit(), QStringLiteral("1"));
    QTest::keyClicks(form.cvcField()->lineEdit(), QStringLiteral("1"));
    const struct
    {
        Steps steps;
        bool passes;
    } expiries[] = {{{"type:9"}, false},     {{"type:1"}, false},     {{"type:12/2"}, false},
                    {{"paste:13/27"}, false}, {{"type:/27"}, false},   {{"type:0920"}, true},
                    {{"type:12/27"}, true},   {{"paste:1227"}, true}, {{"type:1/27"}, true},
                    // A year on its way to four digits is refused before any request.
                    {{"type:12/202"}, false}};
    for (const auto &c : expiries) {
        SCOPED_TRACE(c.steps.front());
        // The expiry is emptied without going through the formatters, so each run starts from an
        // empty field.
        FormatterChainValidator::setTextUnformatted(form.expiryField()->lineEdit(), QString());
        run(form.expiryField()->lineEdit(), c.steps);
        EXPECT_EQ(form.validate(), c.passes);
        EXPECT_EQ(form.expiryField()->error(),
                  c.passes ? QString() : QStringLiteral("Enter an expiry date as MM/YY, with a month from 01 to 12."));
        // A single digit in the number and the CVC raises no error: only the expiry's form is
        // checked here.
        for (CardTextField *field : {form.nameField(), form.numberField(), form.cvcField()})
            EXPECT_EQ(field->error(), QString());
    }
}

// The hints and what is typed start on the side the labels stand on.
TEST(CardForm, TheFieldsStartOnTheReadingSide)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "rtl" : "ltr");
        CustomStripeForm form;
        form.setLayoutDirection(direction);
        for (CardTextField *field : {form.nameField(), form.numberField(), form.expiryField(), form.cvcField()}) {
            // Only the horizontal bits are kept. They must include left for left-to-right and
            // right for right-to-left.
            const Qt::Alignment side = field->lineEdit()->alignment() & Qt::AlignHorizontal_Mask;
            EXPECT_TRUE(side & (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)) << int(side);
        }
    }
}

TEST(CardToken, FormFieldsFromTheCard)
{
    const CardDetails card{QStringLiteral(" Ann Lee"), QStringLiteral("4242 4242 4242 4242"), QStringLiteral(" 12/27 "),
                           QStringLiteral(" 987 ")};
    // The number loses its blanks, the name keeps its leading blank, the CVC and expiry are
    // trimmed, and the expiry is split at the slash. The vector comparison also fixes the order of
    // the fields.
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("card_number"), QStringLiteral("4242424242424242")},
        {QStringLiteral("name"), QStringLiteral(" Ann Lee")},
        {QStringLiteral("cvc"), QStringLiteral("987")},
        {QStringLiteral("exp_month"), QStringLiteral("12")},
        {QStringLiteral("exp_year"), QStringLiteral("27")},
    };
    EXPECT_EQ(cardTokenForm(card), expected);
    CardDetails noSlash = card;
    noSlash.expiry = QStringLiteral("1227");
    // An expiry with no slash cannot be split and raises CardDataNotSent.
    EXPECT_THROW(cardTokenForm(noSlash), CardDataNotSent);
}

TEST(CardToken, OnlyHttpsAddressesTakeCardData)
{
    // An https address with a host name, or with an IP address and a port, passes.
    EXPECT_TRUE(isSecureAddress(QStringLiteral("https://members.example.com/api/checkout/create-token")));
    EXPECT_TRUE(isSecureAddress(QStringLiteral("https://127.0.0.1:4433/api/checkout/create-token")));
    // Plain http, https with an empty host, another scheme, no scheme and the empty string are all
    // refused.
    for (const char *address : {"http://members.example.com/api/checkout/create-token", "https:///api", "ftp://x/y",
                                "members.example.com/api", ""})
        EXPECT_FALSE(isSecureAddress(QString::fromLatin1(address))) << address;
}

TEST(CardToken, FailureTextsLoseTheCardData)
{
    const CardDetails card{QStringLiteral("Ann Lee"), QStringLiteral("4242 4242 4242 4242"), QStringLiteral("12/27"),
                           QStringLiteral("987")};
    const struct
    {
        const char *text;
        const char *scrubbed;
    } cases[] = {
        {"bad card 4242 4242 4242 4242 here", "bad card *** here"},
        {"number=4242424242424242&cvc=987&exp=12/27", "number=***&cvc=***&exp=***"},
        {"another 5555-5555-5555-4444 too", "another *** too"},
        {"status 500 at 12:30", "status 500 at 12:30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scrubCardDetails(QString::fromLatin1(c.text), card), QString::fromLatin1(c.scrubbed)) << c.text;
}
