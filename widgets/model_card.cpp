/*
 * Builds a card for one model: a radio glyph, the capitalised name and optional detail rows for
 * doors and passengers, painted on a white rounded face with a faint shadow. The selected state is
 * set once from the constructor and presses never flip it, so a different choice needs a rebuilt
 * card.
 */
#include "widgets/model_card.h"

#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/palette.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace korvo {

namespace {

// Blank band around the card face, which leaves room for the shadow drawn one pixel below it.
constexpr int kMargin = 4;
namespace KORVO_UNIT {
constexpr int kPadding = 16;
constexpr qreal kRadius = 4;
} // namespace KORVO_UNIT

// "Doors: 4": the label in w500, the value in the regular weight, both brand blue.
QWidget *detailRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TextStyle labelStyle;
    labelStyle.size = 17;
    labelStyle.weight = QFont::Medium;
    labelStyle.color = brandBlue();
    TextStyle valueStyle = labelStyle;
    valueStyle.weight = QFont::Normal;
    // The ": " is added here, so callers pass only the bare translated word.
    layout->addWidget(new InterText(label + QStringLiteral(": "), labelStyle, std::nullopt, row));
    layout->addWidget(new InterText(value, valueStyle, std::nullopt, row));
    // The stretch keeps the label and value together at the leading edge instead of spreading them
    // across the card.
    layout->addStretch(1);
    return row;
}

} // namespace

ModelCard::ModelCard(const QString &model, const QString &doors, const QString &passengers, bool selected,
                     std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
{
    // Read as a toggle that is on while selected; the state follows the
    // selection it was built with, not the presses.
    setCheckable(true);
    setChecked(selected);
    setText(model);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    // Each side has 4 of margin outside the face plus 16 of padding inside it, so the content
    // starts 20 in.
    row->setContentsMargins(kMargin + KORVO_UNIT::kPadding, kMargin + KORVO_UNIT::kPadding, kMargin + KORVO_UNIT::kPadding, kMargin + KORVO_UNIT::kPadding);
    row->setSpacing(KORVO_UNIT::kPadding);

    // The glyph and its colour are chosen once here: a filled radio in green when selected, an
    // empty one in grey otherwise.
    m_radio = makeIconLabel(IconGlyph{selected ? glyphs::radioOn() : glyphs::radioOff()}, kRadioSize,
                            selected ? successGreen() : grey(), this);
    m_radio->setFixedSize(kRadioSize, kRadioSize);
    row->addWidget(m_radio, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    TextStyle nameStyle;
    nameStyle.size = 20;
    nameStyle.weight = QFont::Bold;
    // Only the shown name is capitalised; the button's text keeps the model as given.
    m_name = new InterText(capitalize(model), nameStyle, std::nullopt, this);
    column->addWidget(m_name);
    // An empty doors or passengers value leaves its row out, and the column then holds just the
    // name.
    if (!doors.isEmpty())
        column->addWidget(detailRow(sardel::tr("Doors"), doors, this));
    if (!passengers.isEmpty())
        column->addWidget(detailRow(sardel::tr("Passengers"), passengers, this));
    row->addLayout(column, 1);

    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [handler = std::move(onTap)] { handler(); });
}

void ModelCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The face is inset by the margin on every side, e.g. a 300 x 100 widget gets a 292 x 92 face
    // at (4, 4).
    const QRectF card = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // A low card: a faint shadow a pixel below the white face.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(card.translated(0, 1), KORVO_UNIT::kRadius, KORVO_UNIT::kRadius);
    // The face turns light grey while the card is pressed.
    painter.setBrush(isDown() ? QColor(0xFFF5F5F5) : QColor(Qt::white));
    painter.drawRoundedRect(card, KORVO_UNIT::kRadius, KORVO_UNIT::kRadius);
}

} // namespace korvo
