#include "utils/preferences.h"

#include "kelt/box.h"
#include "utils/helpers.h"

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
#include <cstring>

namespace korvo {

namespace {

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

} // namespace

QString Preferences::defaultFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("korvo/preferences.json"));
}

Preferences &Preferences::instance()
{
    static Preferences *preferences = new Preferences(defaultFilePath()); // lives for the run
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
}

void Preferences::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        printl(QStringLiteral("Preferences: cannot read %1: %2; starting empty").arg(m_filePath, file.errorString()),
               LogType::error);
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        printl(QStringLiteral("Preferences: cannot parse %1 (%2); starting empty, the file is kept until the next write")
                   .arg(m_filePath, why),
               LogType::error);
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
            flush();
    });
}

bool Preferences::flush()
{
    if (!m_dirty)
        return m_lastError.isEmpty();
    const bool ok = writeFile();
    if (ok) {
        m_dirty = false;
        m_lastError.clear();
    } else {
        printl(QStringLiteral("Preferences: cannot write %1: %2").arg(m_filePath, m_lastError), LogType::error);
    }
    Q_EMIT written(ok);
    return ok;
}

bool Preferences::writeFile()
{
    const QFileInfo info(m_filePath);
    const QString folder = info.absolutePath();
    // The folder is made for its owner only, as the file is.
    try {
        kelt::createPrivateFolder(QFile::encodeName(folder).toStdString());
    } catch (const kelt::Error &) {
        m_lastError = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);

    // A new file beside the old one (mode 0600: it holds e-mail addresses),
    // written through to the disk and renamed over the old one.
    QByteArray tempPath = QFile::encodeName(m_filePath) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0) {
        m_lastError = errnoText();
        return false;
    }
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        m_lastError = errnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        m_lastError = errnoText();
    }
    if (ok && ::rename(tempPath.constData(), QFile::encodeName(m_filePath).constData()) != 0) {
        ok = false;
        m_lastError = errnoText();
    }
    if (!ok) {
        ::unlink(tempPath.constData());
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace korvo
