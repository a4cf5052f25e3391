// Icons looked up by glyph name resolve to the code points of their maps, and
// the loaded fonts really draw them.

#include "sardel/ui/app_host.h"
#include "sardel/ui/icon_font.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QRawFont>

#include <fstream>

using namespace sardel;

namespace {

// The handler that was installed before collect took over; collect passes every message that is
// not a warning on to it, and the test installs it again when it is done.
QtMessageHandler s_previous = nullptr;
// Warnings caught while collect is installed; the test clears it first, so only its own calls are
// counted.
QStringList s_warnings;

// Message handler that keeps Qt warnings in s_warnings so a test can count them; other message
// types still reach the previous handler if there was one.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        s_warnings.append(message);
    else if (s_previous)
        s_previous(type, context, message);
}

class IconFonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts the app host on the source tree's assets directory, the same one the
        // map test reads under fonts/icons.
        AppHost::initForTests(nullptr, nullptr, QString::fromStdString((korvo::test::sourceDir() / "assets").string()));
    }
};

} // namespace

TEST_F(IconFonts, NamesResolveToGlyphsTheFontDraws)
{
    // One expected lookup: the icon set, the glyph name in it, and the code point its map must
    // give.
    struct Case
    {
        IconSet set;
        const char *name;
        char32_t code;
    };
    const Case cases[] = {
        {IconSet::FontAwesome, "search", 0xF002},
        {IconSet::FontAwesome, "car", 0xF1B9},
        {IconSet::AntDesign, "search1", 0xE670},
        {IconSet::AntDesign, "arrowleft", 0xE61C},
        {IconSet::Ionicons, "car-outline", 0xEAE3},
        {IconSet::Ionicons, "chevron-back", 0xEB2A},
        // The snackbars' icons: their names must keep these code points.
        {IconSet::MaterialCommunityIcons, "wifi-off", 0xF5AA},
        {IconSet::MaterialCommunityIcons, "sync", 0xF4E6},
        {IconSet::MaterialCommunityIcons, "alert-circle", 0xF028},
    };
    // For example FontAwesome "car" must give 0xF1B9 from codePoint, the one-character string
    // U+F1B9 from glyph, and a 24-pixel font that is the set's own and has a glyph for 0xF1B9.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(IconFont::codePoint(c.set, name), c.code);
        EXPECT_EQ(IconFont::glyph(c.set, name), QString::fromUcs4(&c.code, 1));

        const QFont font = IconFont::font(c.set, 24);
        EXPECT_EQ(font.pixelSize(), 24);
        // The font in use is the set's own, not a fallback.
        EXPECT_EQ(QFontInfo(font).family(), IconFont::family(c.set));
        // Two separate checks that the chosen font has the character: the metrics of the resolved
        // font, then the raw font data. A set whose font lacks the glyph fails here even though
        // the name lookup above passed.
        EXPECT_TRUE(QFontMetrics(font).inFontUcs4(c.code));
        EXPECT_TRUE(QRawFont::fromFont(font).supportsCharacter(c.code));
    }
    // The AntDesign family name is pinned exactly, because the family check in the loop only
    // compares IconFont::family with itself through QFontInfo.
    EXPECT_EQ(IconFont::family(IconSet::AntDesign), QStringLiteral("anticon"));
}

// Names are found in the maps' text when first asked for: every name of every
// shipped map gives the code point a JSON reader gives, a name that is only
// the start of others finds its own, and text that is no key finds nothing.
TEST_F(IconFonts, EveryNameOfTheShippedMapsResolvesAsTheMapSays)
{
    // Each icon set paired with the map file it is expected to read.
    const std::pair<IconSet, const char *> maps[] = {
        {IconSet::FontAwesome, "FontAwesome.json"},
        {IconSet::AntDesign, "AntDesign.json"},
        {IconSet::Ionicons, "Ionicons.json"},
        {IconSet::MaterialCommunityIcons, "MaterialDesignIcons.json"},
    };
    for (const auto &[set, file] : maps) {
        SCOPED_TRACE(file);
        std::ifstream in(korvo::test::sourceDir() / "assets" / "fonts" / "icons" / file);
        // The map is parsed separately with nlohmann::json, which gives the reference value for
        // each name.
        const auto map = nlohmann::json::parse(in);
        ASSERT_TRUE(map.is_object());
        // Each map must hold more than 100 names, so an empty or cut-short file cannot pass the
        // loop below without checking anything.
        ASSERT_GT(map.size(), 100u);
        // ASSERT stops at the first mismatch, so a broken map reports one name, streamed into the
        // message, instead of thousands of failures.
        for (const auto &[name, code] : map.items())
            ASSERT_EQ(IconFont::codePoint(set, QString::fromStdString(name)), code.get<char32_t>()) << name;
    }
    // "account" is the start of "account-box"; 61444 and 61446 show that each name finds its own
    // entry and not the first key that begins with it.
    EXPECT_EQ(IconFont::codePoint(IconSet::MaterialCommunityIcons, u"account"), 61444u);
    EXPECT_EQ(IconFont::codePoint(IconSet::MaterialCommunityIcons, u"account-box"), 61446u);
    // Each string could sit in or around a key without being one: empty, a key without its first
    // letter, a key with a quote, a colon and value, and a bare value. Each must give 0, meaning
    // not found.
    for (const char16_t *notAKey : {u"", u"ccount", u"account\"", u": 61444", u"61444"})
        EXPECT_EQ(IconFont::codePoint(IconSet::MaterialCommunityIcons, notAKey), 0u);
}

TEST_F(IconFonts, AnUnknownNameGivesNoTextAndOneWarning)
{
    s_warnings.clear();
    // The handler is swapped in only around the two glyph calls and then restored, so other tests'
    // messages are not collected.
    s_previous = qInstallMessageHandler(collect);
    const QString first = IconFont::glyph(IconSet::Ionicons, u"no-such-icon");
    // The second lookup of the same missing name must not warn again; the count of one below
    // checks this.
    const QString again = IconFont::glyph(IconSet::Ionicons, u"no-such-icon");
    qInstallMessageHandler(s_previous);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_TRUE(again.isEmpty());
    // A missing name gives code point 0. This call runs after the handler is restored, so any
    // warning from it is not counted.
    EXPECT_EQ(IconFont::codePoint(IconSet::Ionicons, u"no-such-icon"), 0u);
    // ASSERT, so that first() below is never called on an empty list.
    ASSERT_EQ(s_warnings.size(), 1);
    EXPECT_TRUE(s_warnings.first().contains(QStringLiteral("no-such-icon")));
}

TEST_F(IconFonts, LabelsAndPixmapsDrawTheIcon)
{
    // The unique_ptr owns the label and deletes it at the end of the test.
    std::unique_ptr<QLabel> label(IconFont::label(IconSet::FontAwesome, u"car", 20, Qt::red));
    EXPECT_EQ(label->text(), IconFont::glyph(IconSet::FontAwesome, u"car"));
    EXPECT_EQ(label->font().family(), IconFont::family(IconSet::FontAwesome));
    // The colour argument reaches the label as the WindowText colour of its palette.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));

    // At device pixel ratio 2.0, a pixmap of 32 logical pixels is 64x64 physical pixels, which is
    // the size checked next.
    const QImage image = IconFont::pixmap(IconSet::AntDesign, u"search1", 32, Qt::blue, 2.0).toImage();
    EXPECT_EQ(image.size(), QSize(64, 64));
    // Counts the pixels that are more than half opaque, and among them any whose blue channel is
    // under 200. The icon must ink over 100 pixels, all of them blue.
    int inked = 0, otherColour = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > 128) {
                ++inked;
                otherColour += pixel.blue() < 200;
            }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(otherColour, 0);
}
