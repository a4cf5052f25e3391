#include "sardel/ui/icon_font.h"

#include "sardel/ui/app_host.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QSet>

#include <array>

namespace sardel {

namespace {

struct SetFiles
{
    const char *name;
    // An asset font file, or null for a font the system provides under `systemFamily`.
    const char *fontAsset;
    const char *systemFamily;
    const char *glyphMap;
};

constexpr std::array<SetFiles, 4> kSets = {{
    {"FontAwesome", "fonts/icons/FontAwesome.ttf", nullptr, "fonts/icons/FontAwesome.json"},
    {"AntDesign", "fonts/icons/AntDesign.ttf", nullptr, "fonts/icons/AntDesign.json"},
    {"Ionicons", "fonts/icons/Ionicons.ttf", nullptr, "fonts/icons/Ionicons.json"},
    {"MaterialCommunityIcons", nullptr, "Material Design Icons", "fonts/icons/MaterialDesignIcons.json"},
}};

struct SetState
{
    bool fontTried = false;
    QString family;
    bool mapTried = false;
    bool mapMissingWarned = false;
    QByteArray map;                  // the glyph map file, a JSON object of names and code points
    QHash<QString, char32_t> glyphs; // the names looked up so far; 0 for a name not in the map
    QSet<QString> warned;
};

SetState &state(IconSet set)
{
    static std::array<SetState, kSets.size()> states;
    return states[size_t(set)];
}

const SetFiles &files(IconSet set)
{
    return kSets[size_t(set)];
}

// The glyph map as read, or null when it cannot be read (again at the next
// lookup: the asset folder may not be known yet) or is no JSON object.
const QByteArray *glyphMap(IconSet set)
{
    SetState &s = state(set);
    if (s.mapTried)
        return s.map.isEmpty() ? nullptr : &s.map;
    const QString path = AppHost::assetPath(QString::fromLatin1(files(set).glyphMap));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!s.mapMissingWarned)
            qWarning("The %s icon names cannot be read from %s", files(set).name, qPrintable(path));
        s.mapMissingWarned = true;
        return nullptr;
    }
    s.mapTried = true;
    const QByteArray text = file.readAll().trimmed();
    if (!text.startsWith('{') || !text.endsWith('}')) {
        qWarning("The %s icon names in %s are not a JSON object", files(set).name, qPrintable(path));
        return nullptr;
    }
    s.map = text;
    return &s.map;
}

// A screen asks for a handful of names, so each is found in the map's text
// when first asked for: parsing the whole map (thousands of names) took a
// good millisecond of the main page's first showing. A name is a key: quoted,
// then a colon and the code point.
char32_t findInMap(const QByteArray &map, QStringView name)
{
    const QByteArray key = '"' + name.toUtf8() + '"';
    if (name.isEmpty() || key.count('"') != 2 || key.contains('\\'))
        return 0;
    const auto skipSpace = [&map](qsizetype at) {
        while (at < map.size() && (map[at] == ' ' || map[at] == '\n' || map[at] == '\r' || map[at] == '\t'))
            ++at;
        return at;
    };
    for (qsizetype at = map.indexOf(key); at >= 0; at = map.indexOf(key, at + key.size())) {
        qsizetype next = skipSpace(at + key.size());
        if (next >= map.size() || map[next] != ':')
            continue; // the text of a value, not a key
        next = skipSpace(next + 1);
        char32_t code = 0;
        qsizetype digits = 0;
        for (; next < map.size() && map[next] >= '0' && map[next] <= '9'; ++next, ++digits)
            code = digits < 8 ? code * 10 + char32_t(map[next] - '0') : 0x110000;
        return digits > 0 && code <= 0x10FFFF ? code : 0;
    }
    return 0;
}

} // namespace

QString IconFont::family(IconSet set)
{
    SetState &s = state(set);
    if (s.fontTried)
        return s.family;
    s.fontTried = true;
    const SetFiles &f = files(set);
    if (!f.fontAsset) {
        s.family = QString::fromLatin1(f.systemFamily);
        return s.family;
    }
    const QString path = AppHost::assetPath(QString::fromLatin1(f.fontAsset));
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qWarning("The %s icon font cannot be loaded from %s", f.name, qPrintable(path));
        s.family = QString::fromLatin1(f.name);
    } else {
        // Not always the set's name: the AntDesign file calls itself "anticon".
        s.family = families.first();
    }
    return s.family;
}

QFont IconFont::font(IconSet set, int pixelSize)
{
    QFont font(family(set));
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    // A name the font lacks should show nothing rather than a letter from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

char32_t IconFont::codePoint(IconSet set, QStringView name)
{
    SetState &s = state(set);
    const QString key = name.toString();
    if (const auto found = s.glyphs.constFind(key); found != s.glyphs.constEnd())
        return *found;
    const QByteArray *map = glyphMap(set);
    if (!map)
        return 0;
    return *s.glyphs.insert(key, findInMap(*map, name));
}

QString IconFont::glyph(IconSet set, QStringView name)
{
    const char32_t code = codePoint(set, name);
    if (code == 0) {
        SetState &s = state(set);
        const QString key = name.toString();
        if (!s.warned.contains(key)) {
            s.warned.insert(key);
            qWarning("There is no icon \"%s\" in %s", qPrintable(key), files(set).name);
        }
        return {};
    }
    return QString::fromUcs4(&code, 1);
}

QLabel *IconFont::label(IconSet set, QStringView name, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(glyph(set, name), parent);
    label->setFont(font(set, pixelSize));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QPixmap IconFont::pixmap(IconSet set, QStringView name, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    const QString text = glyph(set, name);
    if (!text.isEmpty()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font(set, pixelSize));
        painter.setPen(color);
        painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, text);
    }
    return pixmap;
}

} // namespace sardel
