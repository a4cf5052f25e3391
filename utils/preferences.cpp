#include "utils/preferences.h"

#include "kelt/box.h"
#include "utils/helpers.h"
#include "utils/user_notices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace korvo {

namespace {

// Moves what cannot be the preferences file (text that is no JSON object, a
// folder) aside, under the name the store gives its damaged files
// (preferences.json.damaged, then .damaged.1, ...): nothing of it is lost, and
// the next write makes a good file in its place. Empty when it cannot be moved.
QString keepDamagedAside(const QString &path)
{
    for (int n = 0; n < 1000; ++n) {
        const QString aside = path + (n == 0 ? QStringLiteral(".damaged") : QStringLiteral(".damaged.%1").arg(n));
        // An earlier copy is never written over.
        if (QFileInfo(aside).exists() || QFileInfo(aside).isSymLink())
            continue;
        return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0 ? aside : QString();
    }
    return {};
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t w = ::write(fd, p, static_cast<size_t>(left));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        left -= w;
    }
    return true;
}

// `bytes` as the whole new content of `path`: a new file beside the old one
// (mode 0600: it holds e-mail addresses), written through to the disk and
// renamed over the old one. Empty when it worked, else why not.
QString writeWhole(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // The folder is made for its owner only, as the file is.
    try {
        kelt::createPrivateFolder(QFile::encodeName(folder).toStdString());
    } catch (const kelt::Error &) {
        return QStringLiteral("cannot create the folder %1").arg(folder);
    }
    QByteArray tempPath = QFile::encodeName(path) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0)
        return errnoText();
    QString error;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        error = errnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errnoText();
    }
    if (ok && ::rename(tempPath.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        error = errnoText();
    }
    if (!ok) {
        ::unlink(tempPath.constData());
        return error;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace

struct Preferences::Outcome
{
    quint64 write = 0;   // which hand-over
    quint64 changes = 0; // the changes its content held
    QString error;       // empty: written
};

// One thread that writes the newest content it was given; content handed over
// while it writes replaces any older content still waiting, which then needs
// no write of its own.
class Preferences::Writer
{
public:
    Writer(Preferences *owner, QString path)
        : m_owner(owner)
        , m_path(std::move(path))
        , m_thread([this] { run(); })
    {
    }

    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void give(quint64 write, quint64 changes, QByteArray bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_waiting = Job{write, changes, std::move(bytes)};
        }
        m_wake.notify_all();
    }

    // Blocks until write number `write` (or a later one) is done.
    Outcome waitFor(quint64 write)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_done.write >= write; });
        return m_done;
    }

private:
    struct Job
    {
        quint64 write = 0;
        quint64 changes = 0;
        QByteArray bytes;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_waiting; });
            if (!m_waiting)
                return; // stopping, and nothing left to write
            Job job = std::move(*m_waiting);
            m_waiting.reset();
            lock.unlock();
            Outcome outcome{job.write, job.changes, writeWhole(m_path, job.bytes)};
            lock.lock();
            m_done = outcome;
            m_wake.notify_all();
            // The owner hears of it on its own thread; a write that flush()
            // already took is ignored there.
            QMetaObject::invokeMethod(m_owner, [owner = m_owner, outcome] { owner->apply(outcome); },
                                      Qt::QueuedConnection);
        }
    }

    Preferences *m_owner;
    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;
    Outcome m_done;
    bool m_stop = false;
    std::thread m_thread; // last: it starts running at once
};

QString Preferences::defaultFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("korvo/preferences.json"));
}

Preferences &Preferences::instance()
{
    static Preferences *preferences = [] {
        auto *made = new Preferences(defaultFilePath()); // lives for the run
        // What was changed last is on disk before the program ends.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->flush(); });
        return made;
    }();
    return *preferences;
}

Preferences::Preferences(QString filePath, QObject *parent) : QObject(parent), m_filePath(std::move(filePath))
{
    load();
}

Preferences::~Preferences()
{
    if (m_dirty)
        flush();
    m_writer.reset(); // joins the thread before the members it reads go
}

void Preferences::load()
{
    QFile file(m_filePath);
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return;
    if (!info.isFile()) {
        const QString aside = keepDamagedAside(m_filePath);
        printl(QStringLiteral("Preferences: %1 is no file; starting empty, %2")
                   .arg(m_filePath, aside.isEmpty() ? QStringLiteral("and it cannot be moved aside") : QStringLiteral("it was moved to ") + aside),
               LogType::error);
        usernotices::post("preferences_damaged");
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        printl(QStringLiteral("Preferences: cannot read %1: %2; starting empty").arg(m_filePath, file.errorString()),
               LogType::error);
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        file.close();
        const QString aside = keepDamagedAside(m_filePath);
        printl(QStringLiteral("Preferences: cannot parse %1 (%2); starting empty, %3")
                   .arg(m_filePath, why,
                        aside.isEmpty() ? QStringLiteral("the file is kept until the next write")
                                        : QStringLiteral("the file was kept as ") + aside),
               LogType::error);
        usernotices::post("preferences_damaged");
        return;
    }
    m_values = doc.object();
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    // Integers are stored exactly; a number with a fraction is no integer.
    const QVariant variant = v.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double d = v.toDouble();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
        return static_cast<qint64>(d);
    return std::nullopt;
}

bool Preferences::contains(const QString &key) const
{
    return m_values.contains(key);
}

QStringList Preferences::keys() const
{
    return m_values.keys();
}

void Preferences::setString(const QString &key, const QString &value)
{
    m_values.insert(key, value);
    schedule();
}

void Preferences::setInt(const QString &key, qint64 value)
{
    m_values.insert(key, QJsonValue(value));
    schedule();
}

void Preferences::remove(const QString &key)
{
    m_values.remove(key);
    schedule();
}

void Preferences::clear()
{
    m_values = QJsonObject();
    schedule();
}

void Preferences::schedule()
{
    m_dirty = true;
    ++m_changes;
    // Without an event loop in this thread nothing would run a timer: write now.
    if (!QCoreApplication::instance() || thread() != QThread::currentThread()) {
        flush();
        return;
    }
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Changes of one turn of the event loop go to the file as one write.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        if (m_dirty)
            handOver();
    });
}

quint64 Preferences::handOver()
{
    if (!m_writer)
        m_writer = std::make_unique<Writer>(this, m_filePath);
    m_writer->give(++m_handed, m_changes, QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    return m_handed;
}

void Preferences::apply(const Outcome &outcome)
{
    if (outcome.write <= m_reported)
        return;
    m_reported = outcome.write;
    const bool ok = outcome.error.isEmpty();
    if (ok) {
        m_lastError.clear();
        // Changes made after this content was taken are still to be written.
        if (outcome.changes == m_changes)
            m_dirty = false;
    } else {
        m_lastError = outcome.error;
        printl(QStringLiteral("Preferences: cannot write %1: %2").arg(m_filePath, m_lastError), LogType::error);
    }
    Q_EMIT written(ok);
}

bool Preferences::flush()
{
    if (!m_dirty)
        return m_lastError.isEmpty();
    const quint64 write = handOver();
    apply(m_writer->waitFor(write));
    return !m_dirty;
}

} // namespace korvo
