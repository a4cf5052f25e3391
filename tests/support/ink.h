#pragma once
// Where a widget's rendering puts its ink: for checks of hand-painted text,
// whose side and order no text property tells.

#include <QColor>
#include <QImage>
#include <QRect>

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

} // namespace korvo::test
