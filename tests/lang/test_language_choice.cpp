// The language step of start-up and the language drop-down.

#include "providers/app_provider.h"
#include "sardel/ui/providers.h"
#include "services/localization_service.h"
#include "tests/support/test_support.h"
#include "utils/preferences.h"
#include "widgets/language_dropdown.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>
#include <QGuiApplication>
#include <QTest>

#include <memory>

using namespace korvo;

namespace {

// Marks a missing "lang" entry, so that an absent value and any stored string compare as different
// values in EXPECT_EQ.
const QString kAbsent = QStringLiteral("<absent>");
// Stands for a drop-down with no current item (index below 0), where the combo box shows its
// placeholder.
const QString kHint = QStringLiteral("<hint>");
const QString kDeutsch = QStringLiteral("Deutsch");
const QString kFrancais = QString::fromUtf16(u"Fran\u00E7ais");
const QString kArabic = QString::fromUtf16(u"\u0639\u0631\u0628\u06CC");
const sardel::LocaleId kStartLocale{QStringLiteral("en"), QStringLiteral("US")};

// What a later run finds in the preferences file.
QString storedOnDisk()
{
    // The singleton is flushed first and then a separate Preferences is opened on the same file,
    // so the test checks what reached disk and not only what is held in memory.
    EXPECT_TRUE(Preferences::instance().flush());
    Preferences fresh(Preferences::defaultFilePath());
    return fresh.getString(QStringLiteral("lang")).value_or(kAbsent);
}

QString tableKey()
{
    // Reports the key of the translation table that is active now, for example "fr_FR" after
    // French is chosen.
    return sardel::Translations::instance().locale().tableKey();
}

// The "loading" text of a table, to tell the languages apart on screen.
QString loadingTextOf(const QString &key)
{
    // Returns an empty string when no table has this key, so a wrong key makes the tr("loading")
    // comparisons fail instead of passing by accident.
    for (const auto &[name, table] : LocalizationService::keys())
        if (name == key)
            return table.value(QStringLiteral("loading"));
    return {};
}

AppProvider &app()
{
    // Works only after restartState has registered AppProvider; start() calls restartState before
    // it calls app().
    return sardel::Providers::instance().lookup<AppProvider>();
}

class LanguageChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables and the en_US fallback are installed before each test. The "lang" entry is
        // then removed and flushed, so every test begins as a first start with nothing stored on
        // disk.
        auto &t = sardel::Translations::instance();
        t.setTables(LocalizationService::keys());
        t.setFallbackLocale(kStartLocale);
        Preferences::instance().remove(QStringLiteral("lang"));
        ASSERT_TRUE(Preferences::instance().flush());
        restartState();
    }

    void TearDown() override
    {
        // The translations and the providers are singletons that outlive the fixture, so the
        // system-locale override, the registrations and the locale are all reset here.
        LocalizationService::setSystemLocaleNameForTests(QString());
        sardel::Providers::instance().clear();
        sardel::Translations::instance().setLocale(kStartLocale);
    }

    // What a new run starts from: the start locale and a fresh application state.
    static void restartState()
    {
        // Resetting the locale to en_US means any other table seen later must come from the
        // start-up step, and not from a locale left by an earlier run.
        sardel::Translations::instance().setLocale(kStartLocale);
        auto &providers = sardel::Providers::instance();
        providers.clear();
        // The old provider is cleared and a factory for a new AppProvider is registered, so the
        // language field does not carry over from an earlier run.
        providers.add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
    }

    static void start()
    {
        restartState();
        // The start-up language step is awaited to the end, so the locale, the stored value and
        // AppProvider are settled before the test reads them.
        test::await(LocalizationService::loadStartupLanguage(app()));
    }

    // A drop-down as the app frame shows it.
    static std::unique_ptr<LanguageDropdown> openDropdown()
    {
        auto dropdown = std::make_unique<LanguageDropdown>();
        dropdown->show();
        // EXPECT is used here because gtest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dropdown.get()));
        EXPECT_NE(dropdown->comboBox(), nullptr);
        return dropdown;
    }

    // What the drop-down shows once it has rebuilt after the last change.
    static QString shown(LanguageDropdown &dropdown)
    {
        // Runs pending events so that a rebuild queued by a locale change has happened before the
        // current item is read.
        QCoreApplication::processEvents();
        QComboBox *combo = dropdown.comboBox();
        if (!combo)
            return QStringLiteral("<none>");
        // A negative index means the placeholder is showing, which is reported as kHint and not as
        // the combo's text.
        return combo->currentIndex() < 0 ? kHint : combo->currentText();
    }

    // Opens the menu and clicks the item, as the user does.
    static void choose(LanguageDropdown &dropdown, const QString &item)
    {
        QComboBox *combo = dropdown.comboBox();
        ASSERT_NE(combo, nullptr);
        // The index is found before the popup opens because the list row is picked by that index;
        // the item name is printed if it is not found.
        const int index = combo->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        combo->showPopup();
        QListWidget *list = dropdown.openList();
        ASSERT_NE(list, nullptr);
        // The popup must be visible before visualItemRect is read, because its geometry is only
        // meaningful once it is shown.
        ASSERT_TRUE(test::waitUntil([&] { return list->isVisible(); }));
        const QRect rect = list->visualItemRect(list->item(index));
        // The click lands on the row's centre in viewport coordinates, the same path a real user's
        // click takes.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        // Waiting until the list is gone means the selection has been handled before the caller's
        // checks run. A failed ASSERT here leaves only this helper, and the test goes on.
        ASSERT_TRUE(test::waitUntil([&] { return dropdown.openList() == nullptr; }));
    }
};

} // namespace

TEST_F(LanguageChoice, FirstStartFollowsTheSystemLanguage)
{
    // Each case gives the system locale name, the value expected both on disk and in the
    // drop-down, and the table key expected.
    struct Case
    {
        const char *system;
        QString lang;
        const char *table;
    };
    const Case cases[] = {
        {"de-AT", kDeutsch, "de_GE"},
        {"it-IT", kSystemDefault, "en_US"},
        {"zh-CN", QString::fromUtf16(u"\u6C49\u8BED"), "ch_ZH"},
        {"pt-BR", QString::fromUtf16(u"Portugu\u00EAs"), "pt_PT"},
        {"es-MX", QString::fromUtf16(u"Espa\u00F1ol"), "es_ES"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.system);
        // The entry is removed again in each pass because the previous case stored its result;
        // without this only the first case would be a first start.
        Preferences::instance().remove(QStringLiteral("lang"));
        LocalizationService::setSystemLocaleNameForTests(QString::fromLatin1(c.system));
        // Example: for "de-AT" the run stores kDeutsch and uses table de_GE; for "it-IT", which
        // has no table, it stores kSystemDefault and stays on en_US.
        start();
        EXPECT_EQ(storedOnDisk(), c.lang);
        EXPECT_EQ(tableKey(), QLatin1String(c.table));
        // Checks that real text switched, not only the table key.
        EXPECT_EQ(sardel::tr("loading"), loadingTextOf(QLatin1String(c.table)));
        EXPECT_EQ(app().language, c.lang);
        auto dropdown = openDropdown();
        EXPECT_EQ(shown(*dropdown), c.lang);
    }
}

TEST_F(LanguageChoice, StoredLanguageWinsOverTheSystemAtStart)
{
    LocalizationService::setSystemLocaleNameForTests(QStringLiteral("de-DE"));
    // The stored kArabic must beat the de-DE system, so the table becomes ar_AR and the stored
    // value is left as it was.
    Preferences::instance().setString(QStringLiteral("lang"), kArabic);
    start();
    EXPECT_EQ(app().language, kArabic);
    EXPECT_EQ(tableKey(), QStringLiteral("ar_AR"));
    EXPECT_EQ(storedOnDisk(), kArabic);
}

TEST_F(LanguageChoice, ChoosingALanguageStoresItSwitchesAtOnceAndSurvivesARestart)
{
    LocalizationService::setSystemLocaleNameForTests(QStringLiteral("en-US"));
    start();
    auto dropdown = openDropdown();
    // A second drop-down, open at the same time, lets the test check that a choice made in one
    // does not move the other.
    auto other = openDropdown();
    ASSERT_EQ(shown(*dropdown), QStringLiteral("English"));

    choose(*dropdown, kFrancais);
    EXPECT_EQ(tableKey(), QStringLiteral("fr_FR"));
    EXPECT_EQ(sardel::tr("loading"), loadingTextOf(QStringLiteral("fr_FR")));
    EXPECT_EQ(app().language, kFrancais);
    EXPECT_EQ(shown(*dropdown), kFrancais);
    // Each drop-down keeps its own selection.
    EXPECT_EQ(shown(*other), QStringLiteral("English"));
    EXPECT_EQ(storedOnDisk(), kFrancais);

    // restartState resets the locale to en_US and makes a new AppProvider, so fr_FR after this can
    // only come from the value stored on disk.
    start();
    EXPECT_EQ(tableKey(), QStringLiteral("fr_FR"));
    EXPECT_EQ(app().language, kFrancais);
    EXPECT_EQ(shown(*openDropdown()), kFrancais);
}

TEST_F(LanguageChoice, SystemDefaultFollowsTheSystemForThisRunAndTheNext)
{
    struct Case
    {
        const char *system;
        const char *tableNow;  // French was showing before the choice
        QString languageNow;   // AppProvider's field and a new drop-down
        QString storedAfterRestart;
        const char *tableAfterRestart;
    };
    const Case cases[] = {
        {"de-DE", "de_GE", kDeutsch, kDeutsch, "de_GE"},
        // None of ours: French stays for this run; the next one starts in English.
        {"it-IT", "fr_FR", kSystemDefault, kSystemDefault, "en_US"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.system);
        LocalizationService::setSystemLocaleNameForTests(QString::fromLatin1(c.system));
        // French is stored before start, so each case begins with French showing.
        Preferences::instance().setString(QStringLiteral("lang"), kFrancais);
        start();
        auto dropdown = openDropdown();
        ASSERT_EQ(shown(*dropdown), kFrancais);

        choose(*dropdown, kSystemDefault);
        // Choosing System Default removes the stored entry instead of storing kSystemDefault.
        EXPECT_EQ(storedOnDisk(), kAbsent);
        EXPECT_EQ(tableKey(), QLatin1String(c.tableNow));
        EXPECT_EQ(sardel::tr("loading"), loadingTextOf(QLatin1String(c.tableNow)));
        EXPECT_EQ(app().language, c.languageNow);
        // The drop-down that was used keeps showing System Default, while a newly opened one shows
        // AppProvider's language, which is Deutsch in the de-DE case.
        EXPECT_EQ(shown(*dropdown), kSystemDefault);
        EXPECT_EQ(shown(*openDropdown()), c.languageNow);

        start();
        // After the restart the start-up step stores the mapped value again, just as on a first
        // start.
        EXPECT_EQ(storedOnDisk(), c.storedAfterRestart);
        EXPECT_EQ(tableKey(), QLatin1String(c.tableAfterRestart));
        EXPECT_EQ(shown(*openDropdown()), c.storedAfterRestart);
    }
}

TEST_F(LanguageChoice, ArabicMirrorsTheLayoutAndAnyOtherLanguageRestoresIt)
{
    LocalizationService::setSystemLocaleNameForTests(QStringLiteral("en-US"));
    start();
    auto dropdown = openDropdown();
    // Every other item, System Default included, is checked as the way back from Arabic, so each
    // one must restore left-to-right.
    for (const QString &item : LanguageDropdown::items()) {
        if (item == kArabic)
            continue;
        SCOPED_TRACE(item.toStdString());
        choose(*dropdown, kArabic);
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        // Both the application-wide direction and the widget's own direction are checked, because
        // a drop-down that kept the old direction would still look mirrored.
        EXPECT_EQ(dropdown->layoutDirection(), Qt::RightToLeft);
        // "System Default" on an English system switches to English.
        choose(*dropdown, item);
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(dropdown->layoutDirection(), Qt::LeftToRight);
    }
}

TEST_F(LanguageChoice, ItemsAreTheLanguagesUntranslatedAndAnUnknownStoredValueShowsTheHint)
{
    // "Klingon" matches no item, so the drop-down has nothing to select and must show the
    // placeholder.
    Preferences::instance().setString(QStringLiteral("lang"), QStringLiteral("Klingon"));
    // With the locale set to de_GE, the placeholder is still expected to read "Select language"
    // and the items must keep their own names.
    sardel::Translations::instance().setLocale({QStringLiteral("de"), QStringLiteral("GE")});
    auto dropdown = openDropdown();
    EXPECT_EQ(shown(*dropdown), kHint);
    QComboBox *combo = dropdown->comboBox();
    EXPECT_EQ(combo->placeholderText(), QStringLiteral("Select language"));
    EXPECT_LE(combo->maximumWidth(), LanguageDropdown::kMaxWidth);

    // The expected order is System Default first, then LocalizationService::langs() in their own
    // order, each item carrying the Inter font through FontRole.
    QStringList expected{kSystemDefault};
    for (const QString &name : LocalizationService::langs())
        expected.append(name);
    ASSERT_EQ(combo->count(), expected.size());
    for (int i = 0; i < combo->count(); ++i) {
        EXPECT_EQ(combo->itemText(i), expected[i]);
        EXPECT_EQ(combo->itemData(i, Qt::FontRole).value<QFont>().family(), QStringLiteral("Inter"));
    }
}

// The closed box is as wide as a box that adjusts to its contents, up to its
// maximum, in every language (the hint is translated) and with a font small
// enough that no item fills the box (every item measured), although it stops
// measuring once an item fills it.
TEST_F(LanguageChoice, TheBoxIsAsWideAsItsWidestTextUpToItsMaximum)
{
    auto dropdown = openDropdown();
    QComboBox *combo = dropdown->comboBox();
    const QFont usual = combo->font();
    QFont small = usual;
    // Seven pixels is small enough that no item fills the box (checked below), so the comparison
    // covers the case where every item is measured.
    small.setPixelSize(7);
    for (const QFont &font : {usual, small}) {
        for (const sardel::LocaleId &locale : LocalizationService::locales()) {
            // For a font sized in points, pixelSize() returns -1, so the trace shows -1 for the
            // usual font.
            SCOPED_TRACE((locale.tableKey() + QStringLiteral(" ") + QString::number(font.pixelSize())).toStdString());
            // The locale changes on each pass because the placeholder text is part of the width
            // and differs by language.
            sardel::Translations::instance().setLocale(locale);
            combo->setFont(font);
            QCoreApplication::processEvents();
            // A plain combo box set to AdjustToContents, with the same font, maximum width,
            // placeholder and items, gives the width the drop-down must match.
            QComboBox reference;
            reference.setSizeAdjustPolicy(QComboBox::AdjustToContents);
            reference.setFont(font);
            reference.setMaximumWidth(combo->maximumWidth());
            reference.setPlaceholderText(combo->placeholderText());
            for (int i = 0; i < combo->count(); ++i)
                reference.addItem(combo->itemText(i));
            const auto laidOut = [](const QComboBox &box) {
                const QSize most = box.maximumSize();
                // Bounds sizeHint and minimumSizeHint by the maximum size and takes the larger of
                // the two, which is the size a layout would give the box.
                return box.sizeHint().boundedTo(most).expandedTo(box.minimumSizeHint().boundedTo(most));
            };
            EXPECT_EQ(laidOut(*combo), laidOut(reference));
            if (font.pixelSize() == 7) {
                // Proves the reference is narrower than the maximum, so in this pass the width
                // really comes from measuring the items.
                EXPECT_LT(reference.sizeHint().width(), combo->maximumWidth());
            }
        }
    }
    // The usual font is put back because the drop-down outlives this loop.
    combo->setFont(usual);
}
