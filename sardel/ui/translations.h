#pragma once
// Text lookup by key in the current language's table, with "@name" placeholders,
// and the run-time locale switch with the text direction that follows it.

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace sardel {

struct LocaleId
{
    QString language;
    QString country;
    QString tableKey() const { return language + QLatin1Char('_') + country; }
    bool operator==(const LocaleId &) const = default;
};

class Translations final : public QObject
{
    Q_OBJECT
public:
    using Table = QHash<QString, QString>;

    static Translations &instance();

    // Makes a table when it is first looked in.
    using TableSource = std::function<Table()>;

    // The tables by table key ("en_US"), in order.
    void setTables(std::vector<std::pair<QString, Table>> tables);
    // The same, each table made when a lookup first needs it: the start shows
    // one language of eight, and making them all took milliseconds the first
    // frame waited for.
    void setTableSources(std::vector<std::pair<QString, TableSource>> sources);
    void setFallbackLocale(const LocaleId &locale) { m_fallback = locale; }

    LocaleId locale() const { return m_locale; }
    LocaleId fallbackLocale() const { return m_fallback; }
    // Switches at run time: every screen rebuilds with the new texts and direction.
    // Setting the current locale again changes nothing.
    void setLocale(const LocaleId &locale);

    // The current table, then the first table of the same language, then the
    // fallback table, then the key itself.
    QString tr(const QString &key) const;
    // As tr(), with every "@name" replaced by the value of parameter name.
    QString tr(const QString &key, const QMap<QString, QString> &parameters) const;

    Qt::LayoutDirection direction() const;
    static bool isRightToLeft(const QString &languageCode);

Q_SIGNALS:
    void localeChanged();

private:
    struct Entry
    {
        QString key;
        TableSource make;
        mutable std::optional<Table> table;
        const Table &get() const;
    };

    Translations() = default;
    const Table *find(const QString &tableKey) const;

    // Read and filled on the UI thread only.
    std::vector<Entry> m_tables;
    LocaleId m_locale{QStringLiteral("en"), QStringLiteral("US")};
    LocaleId m_fallback{QStringLiteral("en"), QStringLiteral("US")};
};

// Shorthands for screens. Inside a QObject class write sardel::tr: a bare tr there
// is QObject::tr, which does not look in these tables.
inline QString tr(const QString &key)
{
    return Translations::instance().tr(key);
}
inline QString tr(const char *key)
{
    return Translations::instance().tr(QString::fromUtf8(key));
}
inline QString tr(const char *key, const QMap<QString, QString> &parameters)
{
    return Translations::instance().tr(QString::fromUtf8(key), parameters);
}

} // namespace sardel
