// The input rules of the lookup fields as formatters and on a real line edit,
// the VIN character counter and the search box of the report lists.

#include "sardel/ui/app_host.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/field_formatters.h"
#include "widgets/search_field.h"
#include "widgets/vin_chars_count.h"

#include "tests/home/home_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace korvo;
using korvo::test::q;

namespace {

TextEditingValue at(const char *text, int cursor)
{
    return TextEditingValue::collapsed(q(text), cursor);
}

// The fields on their own: no shared state, their timers on the real clock.
class InputRules : public korvo::test::AppFixture
{
protected:
    // These tests use the fields alone, without shared state, and with timers on the real clock;
    // `Ground` is filled by designated initializers.
    InputRules() : AppFixture(Ground{.sharedState = false, .manualClock = false}) {}
};

} // namespace

TEST_F(InputRules, UpperCaseKeepsTheSelectionAndDropsTheComposingRegion)
{
    // Typed value "ab1c" with the cursor at 2; moving the base to 1 gives a selection 1..2 and a
    // composing region 0..2, so the test can check both survive or vanish independently.
    TextEditingValue typed = at("ab1c", 2);
    typed.selectionBase = 1;
    typed.composingStart = 0;
    typed.composingEnd = 2;
    // The formatter only upper-cases: the selection stays 1..2 and the composing region is cleared
    // to -1 on both ends.
    const TextEditingValue out = UpperCaseTextFormatter().formatEditUpdate(at("", 0), typed);
    EXPECT_EQ(out.text, q("AB1C"));
    EXPECT_EQ(out.selectionBase, 1);
    EXPECT_EQ(out.selectionExtent, 2);
    EXPECT_EQ(out.composingStart, -1);
    EXPECT_EQ(out.composingEnd, -1);
}

TEST_F(InputRules, TheChainsOfTheVinAndPlateFields)
{
    struct Case
    {
        const char *name;
        bool vin;
        TextEditingValue before;
        TextEditingValue edit;
        const char *text;
        int cursor;
    };
    // Each row gives the value before an edit, the edit as typed or pasted, and the expected text
    // and cursor. For example, "a paste in the middle" drops the dash from "Ax-yB" and upper-cases
    // it to "AXYB". The cursor moves from 4 to 3 because the one dropped character lay before it.
    // An edit into a full VIN is refused whole, and the old value with cursor 5 comes back.
    const Case cases[] = {
        {"lower case typed", true, at("1H", 2), at("1Hg", 3), "1HG", 3},
        {"a dash changes nothing", true, at("1HG", 3), at("1HG-", 4), "1HG", 3},
        {"a blank in the middle changes nothing", true, at("1HG", 1), at("1 HG", 2), "1HG", 1},
        {"the 18th character is refused", true, at("1HGCM82633A004352", 17), at("1HGCM82633A004352X", 18),
         "1HGCM82633A004352", 17},
        {"typed into the middle of a full VIN", true, at("1HGCM82633A004352", 5), at("1HGCMX82633A004352", 6),
         "1HGCM82633A004352", 5},
        {"a long paste keeps its first 17", true, at("", 0), at("5gakrbkd-0hj21656 2extra", 24), "5GAKRBKD0HJ216562", 17},
        {"a paste in the middle", true, at("AB", 1), at("Ax-yB", 4), "AXYB", 3},
        {"letters beyond a-z are dropped", true, at("", 0), at("éA", 2), "A", 1},
        {"plate: dashes, blanks and stars dropped", false, at("", 0), at("ab-1 2*", 7), "AB12", 4},
        {"plate: the 11th character is refused", false, at("AB12CD3456", 10), at("AB12CD3456Z", 11), "AB12CD3456", 10},
        {"plate: a long paste keeps its first 10", false, at("", 0), at("xy987-654321", 12), "XY98765432", 10},
    };
    for (const Case &c : cases) {
        // The same helper runs either chain, so only the table decides between VIN and plate
        // rules.
        const TextEditingValue out = formatEdit(c.vin ? vinFieldFormatters() : plateFieldFormatters(), c.before, c.edit);
        EXPECT_EQ(out.text, q(c.text)) << c.name;
        EXPECT_EQ(out.selectionExtent, c.cursor) << c.name;
    }
}

TEST_F(InputRules, OnALineEditEveryEditPassesTheChainButProgramTextDoesNot)
{
    QLineEdit field;
    installFormatters(&field, vinFieldFormatters());
    QSignalSpy edited(&field, &QLineEdit::textEdited);
    field.show();
    field.setFocus();
    // Eight keys are sent, but the blank and the dash are refused. Only six edits land, which is
    // why `textEdited` is counted 6 times below.
    QTest::keyClicks(&field, q("1hg cm-8"));
    EXPECT_EQ(field.text(), q("1HGCM8"));
    EXPECT_EQ(field.cursorPosition(), 6);
    // The refused keys reported no edit.
    EXPECT_EQ(edited.count(), 6);

    // Typing in the middle shows the chain keeps the cursor right after the inserted character,
    // not at the end.
    field.setCursorPosition(3);
    QTest::keyClicks(&field, q("x"));
    EXPECT_EQ(field.text(), q("1HGXCM8"));
    EXPECT_EQ(field.cursorPosition(), 4);

    // A paste over a selection.
    field.setSelection(1, 2);
    // The selection covers "HG". The pasted "a-b" becomes "AB" in its place, so the text is "1" +
    // "AB" + "XCM8", with the cursor after the paste at 3.
    QApplication::clipboard()->setText(q("a-b"));
    field.paste();
    EXPECT_EQ(field.text(), q("1ABXCM8"));
    EXPECT_EQ(field.cursorPosition(), 3);

    // What the program puts in stays as it is, even beyond 17 characters.
    FormatterChainValidator::setTextUnformatted(&field, q("1HGCM82633A0043521"));
    EXPECT_EQ(field.text(), q("1HGCM82633A0043521"));
    field.end(false);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), q("1HGCM82633A004352"));
    QTest::keyClicks(&field, q("9"));
    EXPECT_EQ(field.text(), q("1HGCM82633A004352"));
}

TEST_F(InputRules, TheCounter)
{
    struct Case
    {
        const char *text;
        bool hideMaximum;
        const char *shown;
        bool complete;
    };
    // The tick and black text appear only at exactly 17 characters; 18 counts as incomplete.
    // `hideMaximum` only drops the "/17".
    const Case cases[] = {
        {"1HGCM82633A0", true, "Characters: (12)", false},
        {"1HGCM82633A0", false, "Characters: (12/17)", false},
        {"1HGCM82633A004352", true, "Characters: (17)", true},
        {"1HGCM82633A0043521", true, "Characters: (18)", false},
    };
    for (const Case &c : cases) {
        QLineEdit field(q(c.text));
        VinCharsCount count(c.hideMaximum, &field);
        EXPECT_EQ(count.text(), q(c.shown)) << c.text;
        EXPECT_EQ(count.showsTick(), c.complete) << c.text;
        EXPECT_EQ(count.textColour() == QColor(Qt::black), c.complete) << c.text;
        // It shows the count as of its making.
        field.setText(q("1"));
        EXPECT_EQ(count.text(), q(c.shown)) << c.text;
    }
}

TEST_F(InputRules, TheSearchBoxPassesEveryChangeAsItStands)
{
    QStringList seen;
    // The callback receives the raw text after each key, blanks and dashes included. The backspace
    // reports " a" again, and `setText` from the program adds nothing, so the count stays at 4.
    SearchField box([&](const QString &text) { seen << text; });
    box.show();
    EXPECT_EQ(box.height(), SearchField::kHeight);
    box.controller()->setFocus();
    QTest::keyClicks(box.controller(), q(" a-"));
    QTest::keyClick(box.controller(), Qt::Key_Backspace);
    EXPECT_EQ(seen, (QStringList{q(" "), q(" a"), q(" a-"), q(" a")}));
    box.setText(q("by program"));
    EXPECT_EQ(seen.size(), 4);
}
