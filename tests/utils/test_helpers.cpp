/*
 * Tests the shared helpers: how printl formats and escapes log lines through a swappable sink, how
 * dates are formatted and parsed with a fallback to the current clock, the screen-size predicates,
 * toasts, how markup from outside is shown, and how navigateTo works on the navigator stack. The
 * log tests send printl output into s_lines through setLogSink(&capture) and set the sink back to
 * nullptr afterwards, so later tests do not append to the vector. Tests that depend on time
 * install a ManualClock through sardel::Clock::setCurrent and clear it at the end. The WithRoot
 * fixture does the same around an AppRoot, so clock.advance drives the toast timers step by step.
 */
#include "services/toaster.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "tests/support/test_support.h"
#include "utils/helpers.h"
#include "widgets/navigation.h"
#include "widgets/platform_aware_dialog.h"
#include "widgets/window_size.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>

using namespace korvo;

namespace {
// Receives every line passed to the sink and keeps it across tests, so each test clears it before
// printing and reads it afterwards.
std::vector<std::string> s_lines;
// Has the signature setLogSink expects and only appends, so the order in s_lines is the order of
// the printl calls.
void capture(const std::string &line)
{
    s_lines.push_back(line);
}
} // namespace

TEST(Printl, LineHasTimeSignAndMessage)
{
    // A fixed instant with 45 ms, so the fractional part is exactly .045 and whole lines can be
    // compared byte for byte.
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 7, 2, 45));
    struct Case
    {
        LogType type;
        const char *sign;
        const char *name;
    };
    // One row per LogType: each kind's sign sits between the timestamp and the message, and
    // toString gives the enum's qualified name.
    const Case cases[] = {
        {LogType::log, "\u2755", "LogType.log"},
        {LogType::error, "\u274C", "LogType.error"},
        {LogType::success, "\u2705", "LogType.success"},
        {LogType::important, "\u2757\uFE0F", "LogType.important"},
        {LogType::info, "\u2139\uFE0F", "LogType.info"},
        {LogType::warning, "\u26A0\uFE0F", "LogType.warning"},
    };
    for (const auto &c : cases) {
        // The line is the timestamp, a space, the sign, a space and the message; the sign for
        // important, info and warning carries a trailing U+FE0F.
        EXPECT_EQ(formatLogLine(when, "hello", c.type), std::string("2026-03-05 09:07:02.045 ") + c.sign + " hello");
        EXPECT_EQ(toString(c.type), c.name);
    }
    // The second argument adds digits after the milliseconds: 0 leaves .045 alone, and 7 appends
    // 007, giving .045007.
    EXPECT_EQ(formatTimestamp(when, 0), "2026-03-05 09:07:02.045");
    EXPECT_EQ(formatTimestamp(when, 7), "2026-03-05 09:07:02.045007");
}

TEST(Printl, WritesOneLineWithTheDefaultKind)
{
    // Installs the sink before clearing, so the vector starts empty for exactly these two calls.
    setLogSink(&capture);
    s_lines.clear();
    printl("started");
    // Uses the QString overload with an explicit kind; the first call uses the default kind, which
    // the check below shows is the sign of LogType::log.
    printl(QStringLiteral("careful"), LogType::important);
    // The sink is reset before the ASSERT, so a failing size check cannot leave capture installed
    // for later tests.
    setLogSink(nullptr);
    ASSERT_EQ(s_lines.size(), 2u);
    // The real clock is in use here, so only the shape of the prefix is checked: a date, a time
    // and three or six fractional digits.
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})? "));
    EXPECT_TRUE(time.match(QString::fromStdString(s_lines[0])).hasMatch()) << s_lines[0];
    EXPECT_TRUE(s_lines[0].ends_with(" \u2755 started"));
    EXPECT_TRUE(s_lines[1].ends_with(" \u2757\uFE0F careful"));
}

// Outside text (an answer's message, a file's contents) cannot end a console line
// early, start a forged one or send the terminal an escape sequence.
TEST(Printl, EscapesControlCharactersOfTheMessage)
{
    struct Case
    {
        std::string message;
        std::string written;
    };
    const Case cases[] = {
        {"ok\n2026-01-01 00:00:00.000 \u2705 paid", "ok\\n2026-01-01 00:00:00.000 \u2705 paid"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1b[2J\x1b]0;title\x07red", "\\x1B[2J\\x1B]0;title\\x07red"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7F"},
        {"csi \xc2\x9b" "31m next \xc2\x85line", "csi \\u009B31m next \\u0085line"},
        {"lone \x9b" "31m", "lone \uFFFD31m"},
        {"caf\u00e9 \u2192 \\ \"quoted\" \u4e2d", "caf\u00e9 \u2192 \\ \"quoted\" \u4e2d"},
        // The characters that turn the rest of a line around or break it in two.
        {"paid \u202Edias\u202C ok", "paid \\u202Edias\\u202C ok"},
        {"\u202A\u202B\u202D", "\\u202A\\u202B\\u202D"},
        {"\u2066a\u2067b\u2068c\u2069", "\\u2066a\\u2067b\\u2068c\\u2069"},
        {"\u200Eltr \u200Frtl \u061Calm", "\\u200Eltr \\u200Frtl \\u061Calm"},
        {"one\u2028two\u2029three", "one\\u2028two\\u2029three"},
        // Their neighbours are ordinary text: joiners in emoji, Arabic punctuation, spaces.
        {"\u200D\u061B\u202F\u2027\u206A", "\u200D\u061B\u202F\u2027\u206A"},
    };
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 7, 2, 45));
    setLogSink(&capture);
    for (const auto &c : cases) {
        // formatLogLine is checked directly first; then both printl overloads must write the same
        // escaped text, so the escaping does not depend on the string type.
        EXPECT_EQ(formatLogLine(when, c.message, LogType::error), "2026-03-05 09:07:02.045 \u274C " + c.written);
        s_lines.clear();
        printl(c.message, LogType::error);
        printl(QString::fromStdString(c.message), LogType::info);
        ASSERT_EQ(s_lines.size(), 2u);
        EXPECT_TRUE(s_lines[0].ends_with(" \u274C " + c.written)) << s_lines[0];
        EXPECT_TRUE(s_lines[1].ends_with(" \u2139\uFE0F " + c.written)) << s_lines[1];
        // No line may keep a raw newline, carriage return, ESC, DEL or NUL; the explicit length 5
        // is what puts the NUL into the search set.
        for (const auto &line : s_lines)
            EXPECT_EQ(line.find_first_of(std::string("\n\r\x1b\x7f\0", 5)), std::string::npos) << line;
    }
    // The sink stays installed through the loop and is removed only after every case has run.
    setLogSink(nullptr);
}

TEST(Dates, FormatAndParse)
{
    // formatDate writes month-day-year with two-digit fields, and an invalid QDateTime gives an
    // empty string.
    EXPECT_EQ(formatDate(QDateTime(QDate(2024, 3, 5), QTime(23, 59))), QStringLiteral("03-05-2024"));
    EXPECT_EQ(formatDate(QDateTime()), QString());

    struct Case
    {
        const char *text;
        QDateTime expected;
    };
    // Accepted input is year-month-day, one space, then hour:minute:second; single-digit fields
    // work, and so does a year below 1000 written with four digits.
    const Case good[] = {
        {"2024-3-5 1:2:3", QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3))},
        {"2024-03-05 13:04:05", QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5))},
        {"0999-12-31 0:0:0", QDateTime(QDate(999, 12, 31), QTime(0, 0, 0))},
    };
    for (const auto &c : good)
        EXPECT_EQ(parseDate(QString::fromLatin1(c.text)), c.expected) << c.text;

    // What cannot be read is taken for now.
    sardel::ManualClock clock;
    const QDateTime now(QDate(2026, 3, 5), QTime(9, 7, 2, 45));
    clock.setDateTime(now);
    // With a ManualClock installed, the fallback for unreadable text is a fixed instant and can be
    // compared exactly.
    sardel::Clock::setCurrent(&clock);
    // Rejected in turn: empty text, a date without a time, the ISO T separator, a day that does
    // not exist, hour 25, trailing text and a plain word.
    for (const char *bad : {"", "2024-03-05", "2024-03-05T13:04:05", "2024-02-30 1:1:1", "2024-03-05 25:00:00",
                            "2024-03-05 13:04:05 extra", "yesterday"})
        EXPECT_EQ(parseDate(QString::fromLatin1(bad)), now) << bad;
    // Cleared so later tests see the default clock again.
    sardel::Clock::setCurrent(nullptr);
}

TEST(ScreenSize, PredicatesCompareStrictly)
{
    // Each predicate needs both sides strictly above its limits. Normal needs width over 350 and
    // height over 700, so 351x701 passes while 350x701 and 1000x700 fail. Large needs over 380 by
    // 640, and extra large over 700 by 800.
    EXPECT_FALSE(isNormalScreen(QSizeF(1000, 700)));
    EXPECT_TRUE(isNormalScreen(QSizeF(351, 701)));
    EXPECT_FALSE(isNormalScreen(QSizeF(350, 701)));
    EXPECT_FALSE(isLargeScreen(QSizeF(1000, 640)));
    EXPECT_TRUE(isLargeScreen(QSizeF(381, 641)));
    EXPECT_FALSE(isLargeScreen(QSizeF(380, 641)));
    EXPECT_FALSE(isExtraLargeScreen(QSizeF(1280, 800)));
    EXPECT_TRUE(isExtraLargeScreen(QSizeF(701, 801)));
    EXPECT_FALSE(isExtraLargeScreen(QSizeF(700, 801)));
}

// Gives each test a ManualClock and a 1280x900 AppRoot whose only route is a home label.
class WithRoot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is installed before the root is built; TearDown undoes the two steps in the
        // reverse order.
        sardel::Clock::setCurrent(&clock);
        sardel::AppRootSettings settings;
        settings.routes.emplace_back(QStringLiteral("/"), [] { return new QLabel(QStringLiteral("home")); });
        root = std::make_unique<sardel::AppRoot>(settings);
        root->resize(1280, 900);
    }
    void TearDown() override
    {
        // The root is destroyed first, and only then is the clock cleared.
        root.reset();
        sardel::Clock::setCurrent(nullptr);
    }
    sardel::ManualClock clock;
    std::unique_ptr<sardel::AppRoot> root;
};

TEST_F(WithRoot, ToastColoursAndThreeSecondTimer)
{
    // Without a type, a toast uses the default background; only the exact string error picks the
    // error colour, so Error falls back to the default.
    Toaster::showToast(QStringLiteral("saved"));
    Toaster::showToast(QStringLiteral("failed"), QStringLiteral("error"));
    Toaster::showToast(QStringLiteral("case matters"), QStringLiteral("Error"));
    auto *toasts = root->toasts();
    ASSERT_EQ(toasts->showing(), (QStringList{QStringLiteral("saved"), QStringLiteral("failed"), QStringLiteral("case matters")}));
    EXPECT_EQ(toasts->backgroundOf(0), QColor(0, 0, 0, 138));
    EXPECT_EQ(toasts->backgroundOf(1), QColor(0xFFC62828));
    EXPECT_EQ(toasts->backgroundOf(2), QColor(0, 0, 0, 138));
    // All three were shown at the same manual instant, so they are still up at 2999 ms and all
    // gone at 3000 ms: the timer is three seconds.
    clock.advance(2999);
    EXPECT_EQ(toasts->showing().size(), 3);
    clock.advance(1);
    EXPECT_TRUE(toasts->showing().isEmpty());
}

// Back-end messages (a sign-up refusal, a checkout error) reach toasts, snackbars
// and dialogs as they came: markup in them must show as the characters it is,
// never as big coloured text or a picture read from a local file.
TEST_F(WithRoot, MarkupFromOutsideShowsAsLiteralText)
{
    const QString cases[] = {
        QStringLiteral("<img src=\"/etc/hostname\">refused"),
        QStringLiteral("<b>bold</b> claim"),
        QStringLiteral("<font size=7 color=red>PAY NOW</font>"),
        QStringLiteral("<html><body><h1>Card declined</h1></body></html>"),
        QStringLiteral("a &lt; b &amp;&amp; <a href=\"https://x.test\">link</a>"),
    };
    root->show();
    // Checks the plain-text format as well as the unchanged text, because with Qt::AutoText a
    // label would render these strings as HTML.
    const auto expectLiteral = [](const QLabel *label, const QString &text) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(label->objectName());
        EXPECT_EQ(label->text(), text);
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        // Guards the test itself: if a case were not detected as rich text, the PlainText check
        // would prove nothing about it.
        ASSERT_TRUE(Qt::mightBeRichText(text)); // the automatic format would render it

        Toaster::showToast(text, QStringLiteral("error"));
        // Earlier cases may leave toast labels behind, so the newest one is taken as the last
        // label named toast.
        const auto toasts = root->toasts()->findChildren<QLabel *>(QStringLiteral("toast"));
        ASSERT_FALSE(toasts.isEmpty());
        expectLiteral(toasts.last(), text);

        sardel::SnackbarOptions options;
        options.title = text;
        options.message = text;
        options.icon = text;
        root->snackbars()->show(options);
        expectLiteral(root->snackbars()->findChild<QLabel *>(QStringLiteral("snackbarTitle")), text);
        expectLiteral(root->snackbars()->findChild<QLabel *>(QStringLiteral("snackbarMessage")), text);
        expectLiteral(root->snackbars()->findChild<QLabel *>(QStringLiteral("snackbarIcon")), text);

        // A local dialog that is destroyed at the end of each iteration, so its labels never leak
        // into the next case.
        PlatformAwareDialog dialog(text, text, new QWidget, IconGlyph{0xF5AA}, QColor(0xFFD32F2F));
        expectLiteral(dialog.titleLabel(), text);
        expectLiteral(dialog.messageLabel(), text);

        // Gone before the next case, so each finds its own labels.
        root->snackbars()->clear();
        // Advancing 3000 ms expires the toast, and flushing DeferredDelete events destroys widgets
        // scheduled with deleteLater before the next lookup.
        clock.advance(3000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(root->snackbars()->findChild<QLabel *>(QStringLiteral("snackbarTitle")), nullptr);
    }
}

TEST_F(WithRoot, NavigateToPushesReplacesAndClears)
{
    auto *navigator = root->navigator();
    ASSERT_EQ(navigator->depth(), 1);
    QWidget *home = navigator->currentScreen();

    // On top, completing with the value the screen is closed with.
    auto *details = new QLabel(QStringLiteral("details"));
    QVariant result;
    bool done = false;
    // Coroutine that awaits navigateTo's task and stores its value; done becomes true only once
    // the await has resumed.
    auto wait = [&](QCoro::Task<QVariant> task) -> QCoro::Task<> {
        result = co_await task;
        done = true;
    };
    // Pushes details over home; the task finishes only when that screen is popped.
    wait(navigateTo(home, details));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentScreen(), details);
    // Popping with 42 completes the awaited task with that value and brings the depth back to 1.
    navigator->pop(42);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(result.toInt(), 42);
    EXPECT_EQ(navigator->depth(), 1);

    // Replace keeps the depth; replace together with replaceAll clears the stack.
    navigateTo(home, new QLabel(QStringLiteral("a")));
    navigateTo(navigator->currentScreen(), new QLabel(QStringLiteral("b")), true);
    EXPECT_EQ(navigator->depth(), 2);
    auto *last = new QLabel(QStringLiteral("c"));
    // With both replace and replaceAll, the whole stack becomes last alone, so the depth is 1 and
    // pop finds nothing beneath it.
    navigateTo(navigator->currentScreen(), last, true, true);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentScreen(), last);
    EXPECT_FALSE(navigator->pop());
}
