// The language names in non-Latin scripts draw with real glyphs from the
// installed fonts, not with the boxes of missing characters.

#include "services/localization_service.h"
#include "widgets/language_dropdown.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStyleOptionViewItem>
#include <QTextLayout>

#include <functional>

using namespace korvo;

namespace {

// Supplementary private use: no installed font has a glyph for it.
constexpr char32_t kMissing = 0xF0000;

QString missingLike(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.toUcs4().size(); ++i)
        out += QString::fromUcs4(&kMissing, 1);
    return out;
}

std::vector<QGlyphRun> glyphRuns(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine().setLineWidth(10000);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return {runs.begin(), runs.end()};
}

int inkPixels(const QImage &image)
{
    const QRgb background = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != background;
    return count;
}

// The item as the opened menu paints it.
QImage paintMenuItem(QComboBox &combo, int index)
{
    QStyleOptionViewItem option;
    option.initFrom(combo.view());
    option.rect = QRect(0, 0, 240, 48);
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    combo.itemDelegate()->paint(&painter, option, combo.model()->index(index, 0));
    painter.end();
    return image;
}

// The closed drop-down showing the item.
QImage paintSelected(QComboBox &combo, int index)
{
    combo.setCurrentIndex(index);
    return combo.grab().toImage();
}

class LanguageGlyphs : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(LanguageGlyphs, NameDrawsWithRealGlyphs)
{
    const QString name = LocalizationService::langs()[std::size_t(GetParam())];
    LanguageDropdown dropdown;
    dropdown.resize(200, 50);
    dropdown.rebuild();
    QComboBox *combo = dropdown.comboBox();
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(name);
    ASSERT_GE(index, 0);
    const QFont font = combo->itemData(index, Qt::FontRole).value<QFont>();

    // Every character resolves, through the item font and its fallbacks, to a
    // font that has it, and shaping yields no missing-glyph index.
    const QFontMetrics metrics(font);
    const auto runs = glyphRuns(name, font);
    ASSERT_FALSE(runs.empty());
    QStringList families;
    for (const QGlyphRun &run : runs) {
        families << run.rawFont().familyName();
        ASSERT_FALSE(run.glyphIndexes().isEmpty());
        for (quint32 glyph : run.glyphIndexes())
            EXPECT_NE(glyph, 0u) << families.join(u',').toStdString();
    }
    for (char32_t ch : name.toUcs4()) {
        EXPECT_TRUE(metrics.inFontUcs4(ch)) << std::hex << quint32(ch);
        bool supported = false;
        for (const QGlyphRun &run : runs)
            supported = supported || run.rawFont().supportsCharacter(ch);
        EXPECT_TRUE(supported) << std::hex << quint32(ch) << " in " << families.join(u',').toStdString();
    }

    // The reference really is missing, so its drawing is the box.
    EXPECT_FALSE(metrics.inFontUcs4(kMissing));
    combo->addItem(missingLike(name));
    const int missingIndex = combo->count() - 1;
    combo->setItemData(missingIndex, font, Qt::FontRole);

    const std::pair<const char *, std::function<QImage(int)>> painters[] = {
        {"menu item", [&](int i) { return paintMenuItem(*combo, i); }},
        {"selected", [&](int i) { return paintSelected(*combo, i); }},
    };
    for (const auto &[what, paint] : painters) {
        SCOPED_TRACE(what);
        const QImage drawn = paint(index);
        const QImage boxes = paint(missingIndex);
        EXPECT_GT(inkPixels(drawn), 0);
        EXPECT_NE(drawn, boxes);
    }
}

// Arabic (ending in U+06CC), Chinese and Thai.
INSTANTIATE_TEST_SUITE_P(NonLatinNames, LanguageGlyphs, ::testing::Values(4, 5, 7));
