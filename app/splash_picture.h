#pragma once
// The splash picture: a small mark on a wide transparent canvas. Only the part
// that holds the mark is kept, scaled and drawn, at the place that fitting the
// whole canvas into the window gives it: converting, scaling and blending the
// whole canvas took a good part of the time to the first frame.
//
// Decoding the canvas alone (1600x1000) took several milliseconds more, so the
// build writes the kept part beside the picture as a file of its own, with the
// canvas size, the part's place and the digest of the picture it was cut from.
// A mark that does not match the picture beside it is not used.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace korvo {

struct SplashPicture
{
    QSize canvas;
    QRect content; // the kept part, in canvas pixels
    QImage image;  // that part, premultiplied

    bool operator==(const SplashPicture &) const = default;
};

// The smallest rectangle holding every pixel that is not fully transparent.
// An indexed picture is read through its colour table, without converting it.
QRect splashVisibleBounds(const QImage &image);

// The picture at `path` (images/splash.png), read once per path for the run:
// from its mark when the mark matches it, otherwise from the picture itself.
const SplashPicture &splashPicture(const QString &path);

// The picture read from the canvas itself, and from the mark beside it (none
// when the mark is missing, unreadable or cut from another picture).
SplashPicture readSplashCanvas(const QString &path);
std::optional<SplashPicture> readSplashMark(const QString &path);

// Where the mark of the picture at `path` lies, and writing it (the build does).
QString splashMarkPath(const QString &path);
bool writeSplashMark(const QString &picturePath, const QString &markPath, QString *why);

} // namespace korvo
