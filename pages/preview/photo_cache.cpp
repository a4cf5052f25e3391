#include "pages/preview/photo_cache.h"

#include "kelt/box.h"
#include "pages/vehicle_preview_screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace korvo {

namespace {

// Photos of the cache are named after the VIN; nothing else may reach the path.
const QRegularExpression kCacheName(QStringLiteral("^[A-Z0-9]+$"));

} // namespace

namespace preview {

bool isStoredPhoto(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QImageReader reader(path);
    return reader.canRead();
}

void createPhotoCacheFolder(const QString &folder)
{
    // For the user alone, as every store file is (the names are VINs).
    try {
        kelt::createPrivateFolder(QFile::encodeName(folder).toStdString());
    } catch (const kelt::Error &) {
        throw std::runtime_error("the folder \"Auction Images\" cannot be created");
    }
}

void writeCachedPhoto(const QString &path, const QByteArray &body)
{
    // Written beside the final name and renamed at the end, so a visit never
    // finds half a photo.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), 0600) != 0
        || file.write(body) != body.size() || !file.commit())
        throw std::runtime_error("the photo cannot be written: " + file.errorString().toStdString());
}

} // namespace preview

QString VehiclePreviewScreen::photoCacheFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    return QDir(documents).filePath(QStringLiteral("Auction Images"));
}

QString VehiclePreviewScreen::photoCachePath(const QString &vin)
{
    const QString folder = photoCacheFolder();
    if (folder.isEmpty() || !kCacheName.match(vin).hasMatch())
        return {};
    return QDir(folder).filePath(vin + QStringLiteral(".png"));
}

void VehiclePreviewScreen::narrowPhotoCache()
{
    const QString folder = photoCacheFolder();
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (folder.isEmpty() || ::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if (st.st_mode & 077)
        ::chmod(name.constData(), 0700);
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QByteArray path = QFile::encodeName(entry.filePath());
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
            ::chmod(path.constData(), 0600);
    }
}

} // namespace korvo
