/*
 * Keeps the translation tables in one object for the whole process and answers key lookups from
 * them for the current locale. It emits localeChanged when the tables are replaced or the locale
 * really changes, and views rebuild on that signal. Tables come either ready-made or as sources
 * that are made on first lookup.
 */
#include "sardel/ui/translations.h"

#include <QGuiApplication>

namespace sardel {

Translations &Translations::instance()
{
    // Made on the first call and never destroyed, so a lookup works however late it comes.
    static Translations *translations = new Translations();
    return *translations;
}

void Translations::setTables(std::vector<std::pair<QString, Table>> tables)
{
    m_tables.clear();
    for (auto &[key, table] : tables)
        m_tables.push_back({std::move(key), {}, std::move(table)});
    Q_EMIT localeChanged();
}

void Translations::setTableSources(std::vector<std::pair<QString, TableSource>> sources)
{
    m_tables.clear();
    for (auto &[key, make] : sources)
        m_tables.push_back({std::move(key), std::move(make), std::nullopt});
    Q_EMIT localeChanged();
}

const Translations::Table &Translations::Entry::get() const
{
    // Made once for each entry, and later lookups reuse it; an entry with neither a table nor a
    // source caches an empty table.
    if (!table)
        table = make ? make() : Table();
    return *table;
}

void Translations::setLocale(const LocaleId &locale)
{
    const bool changed = locale != m_locale;
    m_locale = locale;
    // With no application object there is no layout direction to set; when there is one, the
    // direction is applied even if the locale is unchanged.
    if (qGuiApp)
        QGuiApplication::setLayoutDirection(direction());
    // Every screen rebuilds on the signal: the start sets the language it already
    // shows, and rebuilding the splash screen for that cost the start a frame.
    if (changed)
        Q_EMIT localeChanged();
}

const Translations::Table *Translations::find(const QString &tableKey) const
{
    // Only the matching entry's table gets made; when two entries share a key, the first one wins.
    for (const Entry &entry : m_tables)
        if (entry.key == tableKey)
            return &entry.get();
    return nullptr;
}

QString Translations::tr(const QString &key) const
{
    if (const Table *table = find(m_locale.tableKey())) {
        if (const auto it = table->constFind(key); it != table->constEnd())
            return *it;
    }
    // With locale de_AT and no de_AT table, the first table keyed de_ (say de_GE) is tried; the
    // break below stops at that table whether or not it has the key.
    const QString prefix = m_locale.language + QLatin1Char('_');
    for (const Entry &entry : m_tables) {
        if (!entry.key.startsWith(prefix))
            continue;
        const Table &table = entry.get();
        if (const auto it = table.constFind(key); it != table.constEnd())
            return *it;
        break;
    }
    if (const Table *table = find(m_fallback.tableKey())) {
        if (const auto it = table->constFind(key); it != table->constEnd())
            return *it;
    }
    return key;
}

QString Translations::tr(const QString &key, const QMap<QString, QString> &parameters) const
{
    QString text = tr(key);
    // Every occurrence of each @name is replaced, and the names are taken in the map's sorted key
    // order.
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        text.replace(QLatin1Char('@') + it.key(), it.value());
    return text;
}

bool Translations::isRightToLeft(const QString &languageCode)
{
    // Matched against the whole language code, so the code must come without a country part: ar
    // matches, ar_AR does not.
    static const QStringList rtl = {QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("he"),
                                    QStringLiteral("ps"), QStringLiteral("ur")};
    return rtl.contains(languageCode);
}

Qt::LayoutDirection Translations::direction() const
{
    return isRightToLeft(m_locale.language) ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace sardel
