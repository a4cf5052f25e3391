#pragma once
// Where a widget's rendering puts its ink: for checks of hand-painted text,
// whose side and order no text property tells.

#include "widgets/icon_glyph.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRect>
#include <QString>

#include <functional>

namespace korvo::test {

// The smallest rectangle holding every pixel of `image` that `isInk` takes
// for ink; empty when there is none.
inline QRect inkBounds(const QImage &image, const std::function<bool(const QColor &)> &isInk)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isInk(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Ink that is close to `colour` (each channel within `tolerance`).
inline std::function<bool(const QColor &)> near(const QColor &colour, int tolerance = 60)
{
    return [colour, tolerance](const QColor &pixel) {
        return std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance
               && std::abs(pixel.blue() - colour.blue()) <= tolerance && pixel.alpha() > 100;
    };
}

// The ink of `picture` cut to its bounds, as a mask (white ink on black): a
// pixel is ink when it stands clearly apart from the top-left corner, which
// shows the background. Null when there is no ink.
inline QImage inkMask(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const QColor background = image.pixelColor(0, 0);
    const auto apart = [background](const QColor &pixel) {
        return std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                   + std::abs(pixel.blue() - background.blue()) + std::abs(pixel.alpha() - background.alpha())
               > 160;
    };
    const QRect bounds = inkBounds(image, apart);
    if (bounds.isEmpty())
        return {};
    QImage mask(bounds.size(), QImage::Format_Grayscale8);
    mask.fill(Qt::black);
    for (int y = 0; y < bounds.height(); ++y)
        for (int x = 0; x < bounds.width(); ++x)
            if (apart(image.pixelColor(bounds.left() + x, bounds.top() + y)))
                mask.setPixelColor(x, y, Qt::white);
    return mask;
}

// How a glyph is drawn in `picture`: the pixels in which its ink differs from
// the glyph drawn plainly (`asDrawn`) and drawn turned round left to right
// (`turned`), the plain glyph scaled to the picture's ink box. A glyph that
// points one way, an arrow or a hand, is far from one of the two.
struct GlyphWay
{
    int asDrawn = -1;
    int turned = -1;
};

inline GlyphWay glyphWay(const QImage &picture, const QString &glyph, const QFont &font)
{
    const QImage shown = inkMask(picture);
    const int size = 3 * QFontMetrics(font).height();
    QImage plainPicture(size, size, QImage::Format_ARGB32);
    plainPicture.fill(Qt::white);
    {
        QPainter painter(&plainPicture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(plainPicture.rect(), Qt::AlignCenter, glyph);
    }
    const QImage plainMask = inkMask(plainPicture);
    if (shown.isNull() || plainMask.isNull())
        return {};
    const QImage plain = plainMask.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage turned = plain.mirrored(true, false);
    GlyphWay way{0, 0};
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const bool ink = shown.pixelColor(x, y).value() > 127;
            way.asDrawn += ink != (plain.pixelColor(x, y).value() > 127);
            way.turned += ink != (turned.pixelColor(x, y).value() > 127);
        }
    return way;
}

// Drawn turned round, or as it is: far closer to the one than to the other.
inline bool drawnTurned(const GlyphWay &way)
{
    return way.asDrawn >= 0 && way.turned * 3 < way.asDrawn;
}
inline bool drawnPlain(const GlyphWay &way)
{
    return way.asDrawn >= 0 && way.asDrawn * 3 < way.turned;
}

// The icon of a button that shows an icon and a text: its label in the icon font.
inline QLabel *iconLabelOf(const QWidget *button)
{
    if (!button)
        return nullptr;
    for (QLabel *label : button->findChildren<QLabel *>())
        if (label->font().family() == QLatin1String(kMaterialIconsFamily))
            return label;
    return nullptr;
}

} // namespace korvo::test
