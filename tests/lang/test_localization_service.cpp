// The language list, the stored preference and the run-time switch.

#include "services/localization_service.h"
#include "tests/support/test_support.h"
#include "utils/preferences.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace korvo;

namespace {

QString prefsLang()
{
    // Reads the singleton in memory, not the file, so a value is seen here even before it has been
    // flushed.
    return Preferences::instance().getString(QStringLiteral("lang")).value_or(QStringLiteral("<absent>"));
}

class Localization : public ::testing::Test
{
protected:
    // Every test starts on en_US with no "lang" entry; unlike the drop-down fixture, nothing is
    // flushed to disk here.
    void SetUp() override
    {
        auto &t = sardel::Translations::instance();
        t.setTables(LocalizationService::keys());
        t.setFallbackLocale({QStringLiteral("en"), QStringLiteral("US")});
        t.setLocale({QStringLiteral("en"), QStringLiteral("US")});
        Preferences::instance().remove(QStringLiteral("lang"));
    }
    void TearDown() override { LocalizationService::setSystemLocaleNameForTests(QString()); }
};

} // namespace

TEST_F(Localization, DisplayNamesAreTheExactCodePoints)
{
    const auto &langs = LocalizationService::langs();
    EXPECT_EQ(langs[4].back(), QChar(0x06CC)); // Farsi yeh, not U+064A
    EXPECT_EQ(langs[5], QString::fromUtf16(u"\u6C49\u8BED"));
    EXPECT_EQ(langs[7], QString::fromUtf16(u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"));
    // Table keys are not always language_country; index 5 uses "ch_ZH" and index 1 uses "de_GE",
    // and other tests look tables up by these keys.
    EXPECT_EQ(LocalizationService::locales()[5].tableKey(), QStringLiteral("ch_ZH"));
    EXPECT_EQ(LocalizationService::locales()[1].tableKey(), QStringLiteral("de_GE"));
}

// Only the language part of the name decides the result: "de-AT" maps to Deutsch and "pt-BR" to
// the one Portuguese entry. "en_GB" shows that an underscore works as well, and "it-IT", which has
// no table, gives kSystemDefault.
TEST_F(Localization, SystemLocaleMapsByPrefix)
{
    struct Case
    {
        const char *system;
        QString expected;
    };
    const Case cases[] = {
        {"de-AT", QStringLiteral("Deutsch")},
        {"it-IT", kSystemDefault},
        {"zh-CN", QString::fromUtf16(u"\u6C49\u8BED")},
        {"pt-BR", QString::fromUtf16(u"Portugu\u00EAs")},
        {"es-MX", QString::fromUtf16(u"Espa\u00F1ol")},
        {"en_GB", QStringLiteral("English")},
    };
    for (const auto &c : cases) {
        LocalizationService::setSystemLocaleNameForTests(QString::fromLatin1(c.system));
        EXPECT_EQ(LocalizationService::getLangFromLocale(), c.expected) << c.system;
    }
}

TEST_F(Localization, ChoosingALanguageStoresItAndSwitchesTextAndDirection)
{
    test::await(LocalizationService::changeLocale(QString::fromUtf16(u"Fran\u00E7ais")));
    EXPECT_EQ(prefsLang(), QString::fromUtf16(u"Fran\u00E7ais"));
    EXPECT_EQ(sardel::Translations::instance().locale().tableKey(), QStringLiteral("fr_FR"));
    // A different "loading" text proves that the French table is in use, not merely named.
    EXPECT_NE(sardel::tr("loading"), QStringLiteral("Loading"));

    test::await(LocalizationService::changeLocale(QString::fromUtf16(u"\u0639\u0631\u0628\u06CC")));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    test::await(LocalizationService::changeLocale(QStringLiteral("English")));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // Switching back to English must bring back both left-to-right layout and the English text.
    EXPECT_EQ(sardel::tr("loading"), QStringLiteral("Loading"));
}

TEST_F(Localization, SystemDefaultLeavesTheLocaleAndRemovalThenChoiceKeepsTheChoice)
{
    test::await(LocalizationService::changeLocale(QStringLiteral("Deutsch")));
    // Passing kSystemDefault directly to changeLocale keeps the current de_GE table and stores
    // kSystemDefault as the value.
    test::await(LocalizationService::changeLocale(kSystemDefault));
    EXPECT_EQ(sardel::Translations::instance().locale().tableKey(), QStringLiteral("de_GE"));
    EXPECT_EQ(prefsLang(), kSystemDefault);

    // Removal then a new choice, both started without waiting: the choice stays.
    LocalizationService::clearLocale();
    // Neither call is awaited. After the flush the later choice must be the one stored, so the
    // removal must not land after it.
    LocalizationService::changeLocale(QString::fromUtf16(u"Portugu\u00EAs"));
    ASSERT_TRUE(Preferences::instance().flush());
    EXPECT_EQ(prefsLang(), QString::fromUtf16(u"Portugu\u00EAs"));

    // With the entry removed, the value read back comes from the th-TH system setting, which maps
    // to the Thai name.
    LocalizationService::setSystemLocaleNameForTests(QStringLiteral("th-TH"));
    test::await(LocalizationService::clearLocale());
    bool done = false;
    QString answer;
    auto read = [&]() -> QCoro::Task<> {
        answer = co_await LocalizationService::getLangFromPrefs();
        done = true;
    };
    // The coroutine is started without being awaited; waitUntil keeps the test waiting until it
    // has set done, so the captured locals are still alive when it writes to them.
    read();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(answer, QString::fromUtf16(u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"));
}
