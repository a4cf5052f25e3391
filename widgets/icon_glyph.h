#pragma once
// Icons drawn from an icon font, the glyphs looked up by name.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace korvo {

inline constexpr const char *kMaterialIconsFamily = "Material Design Icons";

struct IconGlyph
{
    char32_t codePoint = 0;
    QString family = QString::fromLatin1(kMaterialIconsFamily);

    QString text() const { return codePoint ? QString::fromUcs4(&codePoint, 1) : QString(); }
    QFont font(int pixelSize) const;
};

// A label showing `glyph` at `pixelSize` in `colour`, inside buttons as well.
QLabel *makeIconLabel(const IconGlyph &glyph, int pixelSize, const QColor &colour, QWidget *parent = nullptr);

// The same for a glyph that points along the reading direction (an arrow, a
// pointing hand): drawn mirrored in a right-to-left layout, where the way
// back and forward are the other way round.
QLabel *makeDirectionalIconLabel(const IconGlyph &glyph, int pixelSize, const QColor &colour,
                                 QWidget *parent = nullptr);

// The glyphs the shared controls use, by their names in Material Design Icons.
namespace glyphs {
char32_t named(const char *name);
inline char32_t arrowLeft() { return named("arrow-left"); }      // the usual back arrow
inline char32_t chevronLeft() { return named("chevron-left"); }  // the thin iOS-style back arrow
inline char32_t chat() { return named("message-text"); }
inline char32_t search() { return named("magnify"); }
inline char32_t menuDown() { return named("menu-down"); }
inline char32_t radioOn() { return named("radiobox-marked"); }
inline char32_t radioOff() { return named("radiobox-blank"); }
} // namespace glyphs

} // namespace korvo
