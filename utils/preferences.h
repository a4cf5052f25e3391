#pragma once
// The preferences store (platform service of the Overview): texts and integers
// by key in one JSON file in the user's application-data folder.
//
// File: XDG_DATA_HOME/korvo/preferences.json (QStandardPaths::GenericDataLocation
// + "/korvo"), whatever the program's name. For the program that is exactly its
// AppDataLocation (the host names the application "korvo", no organisation);
// tests, whose programs have other names, find the same file.
//
// The file is one JSON object of key to text or integer; entries of other kinds
// found in it are kept as they are. Reads are served from memory and see every
// write of this run at once. Writes and removals change memory at once and are
// written to the file soon after (once per turn of the event loop, or at once
// when there is no event loop), always as a whole new file that is written,
// fsynced and renamed over the old one, so that the file is the old or the new
// content and never truncated or empty. The file thus follows the calls in the
// order they were made. A file that cannot be parsed, or a folder in its place,
// is moved aside (preferences.json.damaged, as the store keeps its damaged
// files), the preferences start empty and the user is told once
// ("preferences_damaged", utils/user_notices.h).
//
// The file is written on a thread of its own: two fsyncs take a millisecond on
// a quick disk and far longer on a slow one, which the window must not wait
// for. Only flush() waits, and the user's preferences are flushed when the
// program quits.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvo {

class Preferences final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Preferences)

public:
    // The preferences of the user, opened at the first call.
    static Preferences &instance();
    // The file instance() uses.
    static QString defaultFilePath();

    // Preferences kept in `filePath` (tests use their own files).
    explicit Preferences(QString filePath, QObject *parent = nullptr);
    // Writes what is still pending.
    ~Preferences() override;

    QString filePath() const { return m_filePath; }

    std::optional<QString> getString(const QString &key) const;
    // An integer entry; a text or a number with a fraction gives nothing.
    std::optional<qint64> getInt(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void remove(const QString &key);
    void clear();

    // True while a change has not reached the file yet.
    bool hasPendingWrites() const { return m_dirty; }
    // Writes pending changes now and waits for them; true when the file holds
    // every change made so far. Tests call it to wait until the writes are on disk.
    bool flush();
    // The last write failure, empty after a successful write.
    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    // A write reached the file (ok) or failed (with lastError()).
    void written(bool ok);

private:
    class Writer;
    struct Outcome;

    void load();
    void schedule();
    // Gives the writer the whole content as it is now; the number of that write.
    quint64 handOver();
    void apply(const Outcome &outcome);

    QString m_filePath;
    QJsonObject m_values;
    bool m_dirty = false;
    bool m_scheduled = false;
    QString m_lastError;
    quint64 m_changes = 0;  // changes made so far
    quint64 m_handed = 0;   // writes handed to the writer
    quint64 m_reported = 0; // the newest write whose outcome was taken
    std::unique_ptr<Writer> m_writer; // made at the first write
};

} // namespace korvo
