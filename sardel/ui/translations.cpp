#include "sardel/ui/translations.h"

#include <QGuiApplication>

namespace sardel {

Translations &Translations::instance()
{
    static Translations *translations = new Translations();
    return *translations;
}

void Translations::setTables(std::vector<std::pair<QString, Table>> tables)
{
    m_tables = std::move(tables);
    Q_EMIT localeChanged();
}

void Translations::setLocale(const LocaleId &locale)
{
    m_locale = locale;
    if (qGuiApp)
        QGuiApplication::setLayoutDirection(direction());
    Q_EMIT localeChanged();
}

const Translations::Table *Translations::find(const QString &tableKey) const
{
    for (const auto &[key, table] : m_tables)
        if (key == tableKey)
            return &table;
    return nullptr;
}

QString Translations::tr(const QString &key) const
{
    if (const Table *table = find(m_locale.tableKey())) {
        if (const auto it = table->constFind(key); it != table->constEnd())
            return *it;
    }
    const QString prefix = m_locale.language + QLatin1Char('_');
    for (const auto &[tableKey, table] : m_tables) {
        if (!tableKey.startsWith(prefix))
            continue;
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
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        text.replace(QLatin1Char('@') + it.key(), it.value());
    return text;
}

bool Translations::isRightToLeft(const QString &languageCode)
{
    static const QStringList rtl = {QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("he"),
                                    QStringLiteral("ps"), QStringLiteral("ur")};
    return rtl.contains(languageCode);
}

Qt::LayoutDirection Translations::direction() const
{
    return isRightToLeft(m_locale.language) ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace sardel
