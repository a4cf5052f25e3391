#pragma once
// Icons drawn from an installed icon font by code point.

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

// The glyphs the shared controls use, in Material Design Icons.
namespace glyphs {
inline constexpr char32_t kArrowLeft = 0xF04D;   // the usual back arrow
inline constexpr char32_t kChevronLeft = 0xF141; // the thin iOS-style back arrow
inline constexpr char32_t kChat = 0xF369;        // message-text
inline constexpr char32_t kSearch = 0xF349;      // magnify
inline constexpr char32_t kMenuDown = 0xF35D;
inline constexpr char32_t kRadioOn = 0xF43E;     // radiobox-marked
inline constexpr char32_t kRadioOff = 0xF43D;    // radiobox-blank
} // namespace glyphs

} // namespace korvo
