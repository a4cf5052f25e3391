/*
 * Gives the splash screen only the part of its picture that holds visible pixels, read either from
 * a mark file the build writes beside the picture or, failing that, from the picture itself.
 * cutCanvas finds the visible bounds with a small margin and copies that part; pictureOf
 * premultiplies it for drawing. writeSplashMark stores the part as a PNG whose text fields record
 * the canvas size, the part's place and a digest of the source picture. readSplashMark checks
 * those fields before it decodes any pixel. splashPicture keeps one result per path for the whole
 * run, in a static hash.
 */
#include "app/splash_picture.h"

#include "sardel/ui/image_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <array>

namespace korvo {

namespace {

// The PNG text keys shared by writeSplashMark and readSplashMark; renaming one on a single side
// makes every existing mark unreadable.
const QString kMarkCanvasKey = QStringLiteral("KorvoSplashCanvas");
const QString kMarkContentKey = QStringLiteral("KorvoSplashContent");
const QString kMarkSourceKey = QStringLiteral("KorvoSplashSource");

// Hex SHA-256 of the file's bytes, or an empty array when the file cannot be opened; both callers
// treat empty as a failure.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The part of the canvas that holds the mark, with a margin of transparent
// pixels that keeps the smoothing at its edges as it is when the whole canvas
// is scaled; not premultiplied, as the picture file has it.
struct CanvasCut
{
    QSize canvas;
    QRect content;
    QImage part;
};

CanvasCut cutCanvas(const QImage &image)
{
    CanvasCut cut;
    if (image.isNull())
        return cut;
    cut.canvas = image.size();
    // A margin of two pixels on each side, clipped to the image: visible bounds at (100,200) of
    // 50x40 become (98,198) of 54x44, while bounds touching the top-left corner lose the margin
    // there.
    cut.content = splashVisibleBounds(image).adjusted(-2, -2, 2, 2) & image.rect();
    if (!cut.content.isEmpty())
        cut.part = image.copy(cut.content).convertToFormat(QImage::Format_ARGB32);
    return cut;
}

SplashPicture pictureOf(const CanvasCut &cut)
{
    SplashPicture picture;
    picture.canvas = cut.canvas;
    picture.content = cut.content;
    if (!cut.part.isNull())
        picture.image = cut.part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

// Accepts "WxH", such as "1600x1000"; any other count of parts, a non-number, or a zero or
// negative side gives nullopt.
std::optional<QSize> parseSize(const QString &text)
{
    const auto parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool wide = false, high = false;
    const QSize size(parts[0].toInt(&wide), parts[1].toInt(&high));
    if (!wide || !high || size.isEmpty())
        return std::nullopt;
    return size;
}

} // namespace

QRect splashVisibleBounds(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.rect();
    // Indexed pictures are scanned through their colour table and ARGB32 ones as they are; any
    // other format is converted once, so that every pixel reads as a QRgb.
    const bool indexed = image.format() == QImage::Format_Indexed8;
    const QImage scan = indexed || image.format() == QImage::Format_ARGB32 ? image
                                                                            : image.convertToFormat(QImage::Format_ARGB32);
    std::array<bool, 256> visibleIndex{};
    if (indexed) {
        const QList<QRgb> table = scan.colorTable();
        // Entries start false, so an index beyond the table's length counts as transparent.
        for (int i = 0; i < int(table.size()) && i < 256; ++i)
            visibleIndex[std::size_t(i)] = qAlpha(table[i]) != 0;
    }
    const int width = scan.width();
    const int height = scan.height();
    // right stays -1 while no visible pixel has been found, which the return value relies on.
    int left = width, right = -1, top = height, bottom = -1;
    const auto scanRows = [&](auto visible) {
        for (int y = 0; y < height; ++y) {
            const uchar *row = scan.constScanLine(y);
            int first = 0;
            while (first < width && !visible(row, first))
                ++first;
            if (first == width)
                continue;
            int last = width - 1;
            // This walk needs no lower limit: the pixel at first is visible, so it stops there at
            // the latest.
            while (!visible(row, last))
                --last;
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            // Rows are scanned from the top down, so the last row holding a visible pixel ends as
            // bottom.
            bottom = y;
        }
    };
    if (indexed)
        scanRows([&](const uchar *row, int x) { return visibleIndex[row[x]]; });
    else
        scanRows([](const uchar *row, int x) { return qAlpha(reinterpret_cast<const QRgb *>(row)[x]) != 0; });
    // Visible pixels only in columns 10 to 19 of rows 5 to 8 give a rectangle from (10,5) to
    // (19,8), that is 10x4.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QString splashMarkPath(const QString &path)
{
    const QFileInfo picture(path);
    // "images/splash.png" becomes "images/splash_mark.png" in the same folder; only the text after
    // the last dot is replaced.
    return picture.dir().filePath(picture.completeBaseName() + QStringLiteral("_mark.png"));
}

SplashPicture readSplashCanvas(const QString &path)
{
    return pictureOf(cutCanvas(sardel::readImageFile(path)));
}

std::optional<SplashPicture> readSplashMark(const QString &path)
{
    QImageReader reader(splashMarkPath(path), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    // The texts come with the header, before any pixel is decoded.
    const QString source = reader.text(kMarkSourceKey);
    // Any change to the picture's bytes changes its digest, so a mark cut from an earlier picture
    // is refused here.
    if (source.isEmpty() || source.toLatin1() != fileDigest(path))
        return std::nullopt;
    const auto canvas = parseSize(reader.text(kMarkCanvasKey));
    const auto content = reader.text(kMarkContentKey).split(QLatin1Char(','));
    if (!canvas || content.size() != 3)
        return std::nullopt;
    bool atX = false, atY = false;
    const QPoint at(content[0].toInt(&atX), content[1].toInt(&atY));
    const auto size = parseSize(content[2]);
    // A recorded part that does not lie wholly inside the recorded canvas is refused.
    if (!atX || !atY || !size || !QRect(QPoint(), *canvas).contains(QRect(at, *size)))
        return std::nullopt;
    const QImage part = reader.read();
    // The decoded pixels must have exactly the recorded size of the part.
    if (part.isNull() || part.size() != *size)
        return std::nullopt;
    return pictureOf(CanvasCut{*canvas, QRect(at, *size), part.convertToFormat(QImage::Format_ARGB32)});
}

const SplashPicture &splashPicture(const QString &path)
{
    // The splash screen is built again when the language changes.
    static QHash<QString, SplashPicture> read;
    if (const auto found = read.constFind(path); found != read.constEnd())
        return *found;
    // A refused mark gives an empty picture, which falls through to decoding the whole canvas.
    SplashPicture picture = readSplashMark(path).value_or(SplashPicture{});
    if (picture.image.isNull())
        picture = readSplashCanvas(path);
    return *read.insert(path, std::move(picture));
}

bool writeSplashMark(const QString &picturePath, const QString &markPath, QString *why)
{
    // why is optional and is written only on failure.
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QByteArray digest = fileDigest(picturePath);
    const CanvasCut cut = cutCanvas(sardel::readImageFile(picturePath));
    if (digest.isEmpty() || cut.canvas.isEmpty())
        return fail(QStringLiteral("cannot read the picture ") + picturePath);
    if (cut.part.isNull())
        return fail(QStringLiteral("the picture ") + picturePath + QStringLiteral(" has no visible part"));
    // Whole or not at all: a build cut short must not leave half a mark.
    QSaveFile file(markPath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write ") + markPath + QStringLiteral(": ") + file.errorString());
    QImageWriter writer(&file, QByteArrayLiteral("png"));
    writer.setText(kMarkCanvasKey, QStringLiteral("%1x%2").arg(cut.canvas.width()).arg(cut.canvas.height()));
    writer.setText(kMarkContentKey, QStringLiteral("%1,%2,%3x%4")
                                        .arg(cut.content.x())
                                        .arg(cut.content.y())
                                        .arg(cut.content.width())
                                        .arg(cut.content.height()));
    writer.setText(kMarkSourceKey, QString::fromLatin1(digest));
    // The file is committed only after a successful write; without commit, QSaveFile discards its
    // work, so any earlier mark at markPath stays as it was.
    if (!writer.write(cut.part) || !file.commit())
        return fail(QStringLiteral("cannot write ") + markPath + QStringLiteral(": ") + writer.errorString());
    return true;
}

} // namespace korvo
