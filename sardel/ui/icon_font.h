#pragma once
// Icons drawn from icon fonts and looked up by glyph name ("search", "wifi-off"),
// so screens say which icon they mean instead of carrying code points. The
// fonts and their name maps are asset files, read on first use.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringView>

class QLabel;
class QWidget;

namespace sardel {

enum class IconSet {
    FontAwesome, // Font Awesome 4.7
    AntDesign,
    Ionicons,    // Ionicons 7
    // Material Design Icons 1.6.50: the font Debian installs (family
    // "Material Design Icons"), so code points already in use keep their icons.
    MaterialCommunityIcons,
};

class IconFont
{
public:
    // The set's font at `pixelSize`, with the family its file really registers.
    static QFont font(IconSet set, int pixelSize);
    static QString family(IconSet set);
    // The glyph's code point; 0 for a name the set does not have.
    static char32_t codePoint(IconSet set, QStringView name);
    // The text that draws the glyph in font(); empty (and one console warning
    // per name) for a name the set does not have.
    static QString glyph(IconSet set, QStringView name);
    // A label showing the icon in `color`.
    static QLabel *label(IconSet set, QStringView name, int pixelSize, const QColor &color, QWidget *parent = nullptr);
    // The icon drawn into a transparent square of `pixelSize` logical pixels.
    static QPixmap pixmap(IconSet set, QStringView name, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);
};

} // namespace sardel
