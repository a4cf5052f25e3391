#pragma once
// The eight languages, their tables, the stored language preference "lang" and
// the run-time language switch.

#include "sardel/ui/translations.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace korvo {

class AppProvider;

// The value that stands for following the operating system's language.
inline const QString kSystemDefault = QStringLiteral("System Default");

class LocalizationService
{
public:
    // Display names in picker order, and the language and country of each.
    static const std::array<QString, 8> &langs();
    static const std::array<sardel::LocaleId, 8> &locales();

    // Table key to table, in the order of the language list; the sources make
    // each table when it is first needed.
    static std::vector<std::pair<QString, sardel::Translations::Table>> keys();
    static std::vector<std::pair<QString, sardel::Translations::TableSource>> tableSources();

    // Stores "lang" = name when `store` (visible to later reads at once) and
    // switches the app to that language; a name that is no language (such as
    // "System Default") leaves the locale as it is.
    static QCoro::Task<> changeLocale(QString name, bool store = true);
    static sardel::LocaleId _getLocaleFromLanguage(const QString &name);
    // The stored "lang", or else the system language.
    static QCoro::Task<QString> getLangFromPrefs();
    // The display name of the operating system's language, or "System Default".
    static QString getLangFromLocale();
    static QCoro::Task<> clearLocale();

    // The language step of start-up: the stored "lang", or on a first start the
    // system language, becomes the app's language and `app`'s language field;
    // the stored value is written (again) without waiting for the write.
    static QCoro::Task<> loadStartupLanguage(AppProvider &app);

    // The operating system's locale name ("de-AT"); tests set their own. Empty
    // restores the system's.
    static void setSystemLocaleNameForTests(const QString &name);
};

} // namespace korvo
