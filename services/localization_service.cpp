/*
 * Links the app's eight language names to the locales and tables that sardel::Translations looks
 * texts up in, and keeps the user's choice in preferences. The lists run in parallel: the name at
 * index i in langs() stands for the locale at index i in locales(). A chosen name is stored first
 * and then turned into a locale. On start, the stored name wins; otherwise the system locale is
 * matched by prefix.
 */
#include "services/localization_service.h"

#include "lang/translation_table.h"
#include "providers/app_provider.h"
#include "utils/preferences.h"

#include <QLocale>

namespace korvo {

namespace {

// When non-empty, this replaces the system locale name in getLangFromLocale; setting it back to
// empty restores the real one.
QString s_systemLocaleForTests;

sardel::Translations::Table toTable(lang::Table entries)
{
    sardel::Translations::Table table;
    table.reserve(qsizetype(entries.size()));
    // Keys and texts arrive as UTF-8 byte ranges; a key that appears twice keeps the later text,
    // since QHash::insert replaces the earlier one.
    for (const auto &entry : entries)
        table.insert(QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size())),
                     QString::fromUtf8(entry.text.data(), qsizetype(entry.text.size())));
    return table;
}

const QString kLangPreference = QStringLiteral("lang");

} // namespace

const std::array<QString, 8> &LocalizationService::langs()
{
    // Order matters: each name's index picks its locale in locales() and is the index that the
    // system-locale prefixes below refer to.
    static const std::array<QString, 8> names = {
        QStringLiteral("English"),
        QStringLiteral("Deutsch"),
        QStringLiteral("Espa\u00F1ol"),
        QStringLiteral("Fran\u00E7ais"),
        QStringLiteral("\u0639\u0631\u0628\u06CC"),
        QStringLiteral("\u6C49\u8BED"),
        QStringLiteral("Portugu\u00EAs"),
        QStringLiteral("\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"),
    };
    return names;
}

const std::array<sardel::LocaleId, 8> &LocalizationService::locales()
{
    // The codes are the app's own ("GE", "AR", "ch"/"ZH"): the tables are keyed by them.
    static const std::array<sardel::LocaleId, 8> codes = {{
        {QStringLiteral("en"), QStringLiteral("US")},
        {QStringLiteral("de"), QStringLiteral("GE")},
        {QStringLiteral("es"), QStringLiteral("ES")},
        {QStringLiteral("fr"), QStringLiteral("FR")},
        {QStringLiteral("ar"), QStringLiteral("AR")},
        {QStringLiteral("ch"), QStringLiteral("ZH")},
        {QStringLiteral("pt"), QStringLiteral("PT")},
        {QStringLiteral("th"), QStringLiteral("TH")},
    }};
    return codes;
}

std::vector<std::pair<QString, sardel::Translations::TableSource>> LocalizationService::tableSources()
{
    // Each table is converted only when Translations first looks in it; each key equals the
    // tableKey() of the matching locale.
    const auto from = [](lang::Table entries) { return [entries] { return toTable(entries); }; };
    return {
        {QStringLiteral("en_US"), from(lang::enUS)}, {QStringLiteral("de_GE"), from(lang::deGE)},
        {QStringLiteral("es_ES"), from(lang::esES)}, {QStringLiteral("fr_FR"), from(lang::frFR)},
        {QStringLiteral("ar_AR"), from(lang::arAR)}, {QStringLiteral("ch_ZH"), from(lang::chZH)},
        {QStringLiteral("pt_PT"), from(lang::ptPT)}, {QStringLiteral("th_TH"), from(lang::thTH)},
    };
}

std::vector<std::pair<QString, sardel::Translations::Table>> LocalizationService::keys()
{
    std::vector<std::pair<QString, sardel::Translations::Table>> tables;
    // Every table is made here at once, as setTables needs them ready.
    for (const auto &[key, make] : tableSources())
        tables.emplace_back(key, make());
    return tables;
}

sardel::LocaleId LocalizationService::_getLocaleFromLanguage(const QString &name)
{
    // A name not in the list, such as kSystemDefault, keeps the current locale, and setLocale then
    // emits nothing.
    for (std::size_t i = 0; i < langs().size(); ++i)
        if (langs()[i] == name)
            return locales()[i];
    return sardel::Translations::instance().locale();
}

QCoro::Task<> LocalizationService::changeLocale(QString name, bool store)
{
    // The preferences store applies writes in the order they were started and
    // later reads see them at once, so nothing here waits for the disk.
    if (store)
        Preferences::instance().setString(kLangPreference, name);
    sardel::Translations::instance().setLocale(_getLocaleFromLanguage(name));
    co_return;
}

QCoro::Task<QString> LocalizationService::getLangFromPrefs()
{
    if (const auto stored = Preferences::instance().getString(kLangPreference))
        co_return *stored;
    co_return getLangFromLocale();
}

QString LocalizationService::getLangFromLocale()
{
    const QString system = s_systemLocaleForTests.isEmpty() ? QLocale::system().name() : s_systemLocaleForTests;
    // Prefix order of the language list as the system locale is matched.
    static const std::pair<const char *, int> prefixes[] = {{"en", 0}, {"es", 2}, {"de", 1}, {"fr", 3},
                                                             {"pt", 6}, {"zh", 5}, {"ar", 4}, {"th", 7}};
    // For de_DE the prefix de gives index 1, so langs()[1]; zh_CN gives 5 and ar_EG gives 4. The
    // first prefix that matches wins.
    for (const auto &[prefix, index] : prefixes)
        if (system.startsWith(QLatin1String(prefix)))
            return langs()[std::size_t(index)];
    return kSystemDefault;
}

QCoro::Task<> LocalizationService::clearLocale()
{
    // Only the stored choice is removed: the shown locale stays, and the next start falls back to
    // the system language.
    Preferences::instance().remove(kLangPreference);
    co_return;
}

QCoro::Task<> LocalizationService::loadStartupLanguage(AppProvider &app)
{
    if (const auto stored = Preferences::instance().getString(kLangPreference)) {
        // The stored name is used as it is; when it is not one of langs(), the locale stays as it
        // was.
        app.setLanguage(*stored);
        changeLocale(*stored);
    } else {
        // First start: the system language, or "System Default" when it is none
        // of ours, is stored from now on.
        const QString lang = getLangFromLocale();
        changeLocale(lang);
        app.setLanguage(lang);
    }
    co_return;
}

void LocalizationService::setSystemLocaleNameForTests(const QString &name)
{
    s_systemLocaleForTests = name;
}

} // namespace korvo
