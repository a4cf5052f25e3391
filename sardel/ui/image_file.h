#pragma once
// Reads a picture file. Header-only, so the host program uses it without the
// application layer.

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QString>

namespace sardel {

// A PNG named so is read by Qt's own PNG reader: left to find the format,
// Qt's reader asks every image-format plug-in whether it can read the file,
// which loads all of them (and the SVG library with one), milliseconds the
// first frame would wait for. Any other file, or one that is no PNG after
// all, is read the usual way.
inline QImage readImageFile(const QString &path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        QImageReader reader(path, QByteArrayLiteral("png"));
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return QImage(path);
}

inline QPixmap readPixmapFile(const QString &path)
{
    return QPixmap::fromImage(readImageFile(path));
}

} // namespace sardel
