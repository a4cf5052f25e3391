// Plain text on screen keeps the text around it in its order: the stray
// bidirectional controls are dropped where plain text is drawn, the app's own
// closed isolates and every letter stay.

#include "sardel/ui/app_root.h"
#include "sardel/ui/plain_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

namespace {

namespace plain_text {

QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QImage drawn(const QString &text, Qt::LayoutDirection direction)
{
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setLayoutDirection(direction);
    label.setText(text);
    label.resize(420, 40);
    return label.grab().toImage();
}

} // namespace plain_text

} // namespace

TEST(PlainText, StrayBidiControlsGoLettersAndClosedIsolatesStay)
{
    using plain_text::u;
    const std::pair<QString, QString> cases[] = {
        {u(u"<h1>MARKUP</h1>\u202Eevil"), u(u"<h1>MARKUP</h1>evil")},
        {u(u"a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u200Eg\u200Fh\u061Ci"), u(u"abcdefghi")},
        // The app's own isolate around a VIN or a vehicle name.
        {u(u"VIN: \u20665GAKRBKD0HJ216562\u2069"), u(u"VIN: \u20665GAKRBKD0HJ216562\u2069")},
        {u(u"\u2066a\u2067b\u2068c\u2069d\u2069e\u2069"), u(u"\u2066a\u2067b\u2068c\u2069d\u2069e\u2069")},
        {u(u"\u2066a\u2067b\u2069c"), u(u"a\u2067b\u2069c")},
        {u(u"x\u2069y\u2067z"), u(u"xyz")},
        // An outside text's own closed isolate cannot reach past its end either.
        {u(u"\u2067\u202Eabc\u2069 tail"), u(u"\u2067abc\u2069 tail")},
        // Arabic and Hebrew letters, and text with no control at all, as they are.
        {u(u"\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD 2017"), u(u"\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD 2017")},
        {u(u"\u0645\u0631\u061C\u062D\u0628\u0627"), u(u"\u0645\u0631\u062D\u0628\u0627")},
        {QString(), QString()},
    };
    for (const auto &[text, kept] : cases)
        EXPECT_EQ(sardel::withoutStrayBidiControls(text), kept) << text.toStdString();
}

// Once a window is up, a label with an override draws what the same label
// without it draws, in both directions, and not the reversed word.
TEST(PlainText, ALabelDrawsTheTextWithoutItsStrayControls)
{
    using plain_text::u;
    sardel::AppRoot root(sardel::AppRootSettings{});
    ASSERT_TRUE(qobject_cast<sardel::PlainTextStyle *>(QApplication::style()));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const QImage hostile = plain_text::drawn(u(u"<h1>MARKUP</h1>\u202Eevil"), direction);
        EXPECT_EQ(hostile, plain_text::drawn(u(u"<h1>MARKUP</h1>evil"), direction));
        EXPECT_NE(hostile, plain_text::drawn(u(u"<h1>MARKUP</h1>live"), direction));
        const QString arabic = u(u"\u0633\u064A\u0627\u0631\u0629 \u05E8\u05DB\u05D1");
        EXPECT_EQ(plain_text::drawn(u(u"\u202D") + arabic + u(u"\u200F"), direction), plain_text::drawn(arabic, direction));
    }
}
