// The bundled fonts and the named text styles.

#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "tests/support/test_support.h"
#include "utils/app_fonts.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/lookup_line_edit.h"
#include "widgets/screen_text_styles.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGlyphRun>
#include <QSet>
#include <QTextLayout>

#include <cmath>

using namespace korvo;

TEST(AppFonts, MontserratResolvesToTheBundledWeights)
{
    // The copy the build lays out beside the library, found through the asset folder.
    sardel::AppHost::initForTests(nullptr, nullptr,
                                  QString::fromStdString((test::runtreeDir() / "data" / "sardel_assets").string()));
    // ASSERT rather than EXPECT, because every check below depends on the Montserrat files being
    // registered; without them QFontInfo would report some fallback family.
    ASSERT_TRUE(loadAppFonts());
    EXPECT_TRUE(loadAppFonts()); // a second call changes nothing

    // Each case pairs the weight asked of QFont with the style name its bundled file reports, so
    // DemiBold must resolve to the face named "SemiBold".
    const struct
    {
        QFont::Weight weight;
        const char *style;
    } cases[] = {{QFont::Light, "Light"},
                 {QFont::Normal, "Regular"},
                 {QFont::Medium, "Medium"},
                 {QFont::DemiBold, "SemiBold"},
                 {QFont::Bold, "Bold"}};
    for (const auto &c : cases) {
        QFont font(QStringLiteral("Montserrat"));
        font.setWeight(c.weight);
        // QFontInfo reports the face actually resolved, not the one requested, so a missing weight
        // shows up as a wrong style name or weight rather than passing silently.
        const QFontInfo info(font);
        SCOPED_TRACE(c.style);
        // No Montserrat is installed on the system: this family can only be ours.
        EXPECT_EQ(info.family(), QStringLiteral("Montserrat"));
        EXPECT_EQ(info.styleName(), QString::fromLatin1(c.style));
        EXPECT_EQ(info.weight(), c.weight);
    }

    // Passing hintStyle() as the style gives Montserrat at 22 px, while the one-argument form at
    // the next check falls back to Inter at 16 px, so these two lines pin the defaults of both
    // paths.
    const QFontInfo hint(InterText(QStringLiteral("VIN"), hintStyle()).font());
    EXPECT_EQ(hint.family(), QStringLiteral("Montserrat"));
    EXPECT_EQ(hint.pixelSize(), 22);
    const QFontInfo inter(InterText(QStringLiteral("VIN")).font());
    EXPECT_EQ(inter.family(), QStringLiteral("Inter"));
    EXPECT_EQ(inter.pixelSize(), 16);

    // A lookup field's hint is Montserrat, but Montserrat has no Arabic: an
    // Arabic hint is drawn in the face of every other Arabic text.
    const QString arabic = QString::fromUtf8("أدخل رقم VIN");
    EXPECT_EQ(LookupLineEdit(QStringLiteral("Enter VIN number")).hintFont().family(), QStringLiteral("Montserrat"));
    LookupLineEdit field(arabic);
    // The Arabic hint is compared with whatever family InterText picks for the same Arabic string,
    // so the check holds whichever face that turns out to be.
    EXPECT_EQ(field.hintFont().family(), InterText(arabic).font().family());
    // Setting a Latin hint afterwards must switch the family back, so the choice is remade on each
    // setHint and not fixed when the field is built.
    field.setHint(QStringLiteral("Enter VIN number"));
    EXPECT_EQ(field.hintFont().family(), QStringLiteral("Montserrat"));
    EXPECT_EQ(field.hintFont().pixelSize(), 22);
}

TEST(TextStyles, WindowSizeStylesAreFixedAtTheirFirstUse)
{
    sardel::AppRoot root(sardel::AppRootSettings{});
    // The lambda dereferences each style's optional size, so every one of the three styles is
    // expected to carry a size.
    const auto sizes = [] {
        return std::vector<qreal>{*vinTextStyleSW().size, *lookingUpTextStyleSW().size, *searchingTextStyleSW().size};
    };

    // After a reset the next read computes the sizes from the window as it is then; here that
    // happens at 1200x900, giving 29, 22, 28, and shrinking to 1000x600 afterwards leaves them
    // unchanged.
    resetScreenTextStylesForTests();
    root.resize(1200, 900);
    EXPECT_EQ(sizes(), (std::vector<qreal>{29, 22, 28}));
    root.resize(1000, 600);
    EXPECT_EQ(sizes(), (std::vector<qreal>{29, 22, 28}));

    resetScreenTextStylesForTests();
    // The read after the second reset happens at 1000x600 and gives 26, 18, 24; growing back to
    // 1200x900 must not raise them.
    EXPECT_EQ(sizes(), (std::vector<qreal>{26, 18, 24}));
    root.resize(1200, 900);
    EXPECT_EQ(sizes(), (std::vector<qreal>{26, 18, 24}));

    EXPECT_EQ(vinTextStyleSW().family, QStringLiteral("Montserrat"));
    EXPECT_EQ(vinTextStyleSW().weight, QFont::Normal);
    EXPECT_EQ(vinTextStyleSW().color, brandBlue());
    EXPECT_EQ(lookingUpTextStyleSW().weight, QFont::Light);
    EXPECT_EQ(searchingTextStyleSW().color, darkGrey());
    // Clears the sizes cached at 1000x600 so later tests compute their own.
    resetScreenTextStylesForTests();
}

// A Latin name in a right-to-left screen starts at the screen's leading edge,
// and follows the direction when the language changes; a centred text stays centred.
TEST(TextStyles, LeadingTextFollowsTheLayoutDirectionNotTheText)
{
    QWidget parent;
    parent.setLayoutDirection(Qt::RightToLeft);
    auto *name = new InterText(QStringLiteral("Fastback 2+2"), std::nullopt, std::nullopt, &parent);
    auto *left = new InterText(QStringLiteral("1HGCM82633A004352"), std::nullopt, Qt::AlignLeft, &parent);
    auto *centred = new InterText(QStringLiteral("Ford"), std::nullopt, Qt::AlignCenter, &parent);
    const auto horizontal = [](const InterText *text) { return text->alignment() & Qt::AlignHorizontal_Mask; };
    // Under right-to-left the default leading alignment becomes absolute right; AlignAbsolute
    // stops Qt from mirroring it a second time.
    EXPECT_EQ(horizontal(name), Qt::AlignRight | Qt::AlignAbsolute);
    // An explicit AlignLeft is also treated as the leading edge, so it ends up on the right like
    // the default.
    EXPECT_EQ(horizontal(left), Qt::AlignRight | Qt::AlignAbsolute);
    EXPECT_EQ(name->alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
    // Centring has no side to mirror, so it carries no AlignAbsolute.
    EXPECT_EQ(horizontal(centred), Qt::AlignHCenter);

    // Only the parent's direction changes; the children's alignment must follow without being set
    // again.
    parent.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(horizontal(name), Qt::AlignLeft | Qt::AlignAbsolute);
    EXPECT_EQ(horizontal(left), Qt::AlignLeft | Qt::AlignAbsolute);
    EXPECT_EQ(horizontal(centred), Qt::AlignHCenter);
}

TEST(TextStyles, JoiningScriptsKeepTheirLettersJoined)
{
    sardel::AppHost::initForTests(nullptr, nullptr,
                                  QString::fromStdString((test::runtreeDir() / "data" / "sardel_assets").string()));
    ASSERT_TRUE(loadAppFonts());
    TextStyle spaced;
    spaced.family = QStringLiteral("Montserrat");
    spaced.size = 24;
    spaced.weight = QFont::Light;
    // Spacing of 3 is expected back as absolute pixels for non-joining text, not as a percentage.
    spaced.letterSpacing = 3;
    const struct
    {
        const char *text;
        bool joining;
    } cases[] = {{"Congratulations!", false},
                 {"1FTFW1ET5DFC10009", false},
                 {"สวัสดี", false},
                 {"تهانينا!", true},
                 {"إنها 2003 Honda Accord", true},
                 {"ܫܠܡܐ", true}}; // Syriac
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // Mixed text such as the Arabic sentence with "2003 Honda Accord" counts as joining, while
        // Thai, though not Latin, does not.
        EXPECT_EQ(hasJoiningScript(text), c.joining);
        const InterText label(text, spaced);
        const QFont font = label.font();
        // For joining scripts the spacing drops to 0 and Light is raised to Normal; other text
        // keeps the style as given.
        if (c.joining) {
            EXPECT_EQ(font.letterSpacing(), 0);
            EXPECT_EQ(font.weight(), QFont::Normal);
        } else {
            EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
            EXPECT_EQ(font.letterSpacing(), 3);
            EXPECT_EQ(font.weight(), QFont::Light);
        }
    }

    // What is drawn: the Arabic letters come from a proportional face, not a
    // monospaced stand-in whose even cells pull them apart like letter spacing.
    const QString arabic = QString::fromUtf8("تهانينا");
    // fontFor is the same choice the label makes, so the layout shapes the text in the face a
    // label would use.
    QTextLayout layout(arabic, InterText::fontFor(spaced, arabic));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    // Collects the distinct gaps between neighbouring glyphs; a monospaced face would leave one
    // value in the set.
    QSet<qreal> advances;
    for (const QGlyphRun &run : runs) {
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 1; i < positions.size(); ++i)
            advances.insert(std::abs(positions[i].x() - positions[i - 1].x()));
    }
    EXPECT_GT(advances.size(), 1);
}
