#include "widgets/lookup_line_edit.h"

#include "utils/text_style.h"
#include "utils/text_styles.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace korvo {

namespace {
// Montserrat has no Arabic letters: an Arabic hint takes the face every other
// Arabic text is drawn in instead of whatever stands in for Montserrat.
QFont hintFontFor(const TextStyle &style, const QString &hint)
{
    TextStyle used = style;
    if (hasJoiningScript(hint))
        used.family.reset();
    return InterText::fontFor(used, hint);
}
} // namespace

LookupLineEdit::LookupLineEdit(const QString &hint, const TextStyle &hintStyle, const TextStyle &textStyle, QWidget *parent)
    : QLineEdit(parent)
    , m_hint(hint)
    , m_hintStyle(hintStyle)
    , m_hintFont(hintFontFor(hintStyle, hint))
    , m_hintColour(hintStyle.color.value_or(QColor(0xFF9E9E9E)))
{
    setFrame(false);
    // What is typed here is a VIN, a plate or a number: its spacing stays.
    setFont(InterText::latinFontFor(textStyle));
    QPalette palette = this->palette();
    // The cursor takes the text colour.
    palette.setColor(QPalette::Text, textStyle.color.value_or(QColor(Qt::black)));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The hint is painted here, not the placeholder: it is the field's name too.
    setAccessibleName(m_hint);
    alignToDirection();
}

LookupLineEdit::LookupLineEdit(const QString &hint, QWidget *parent)
    : LookupLineEdit(hint, hintStyle(), lookupTextStyle(), parent)
{
}

TextStyle LookupLineEdit::lookupTextStyle()
{
    TextStyle style = hintStyle();
    style.letterSpacing = 3;
    style.color = QColor(Qt::black);
    return style;
}

void LookupLineEdit::alignToDirection()
{
    // A line edit lays a VIN or a plate out from the left, as Latin text goes,
    // even in a right-to-left window; the field starts at the window's leading
    // edge instead, where its hint stands too.
    setAlignment((isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void LookupLineEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToDirection();
}

void LookupLineEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // In a right-to-left window the Latin text stands at the right, and the
    // empty part of the field on its left comes after it in reading order:
    // a click there puts the cursor at the text's end, as a click in the
    // empty part of a left-to-right field does, not before its first letter.
    if (event->button() != Qt::LeftButton || !isRightToLeft() || text().isEmpty() || text().isRightToLeft()
        || cursorPosition() != 0 || hasSelectedText())
        return;
    if (event->position().x() < cursorRect().center().x())
        setCursorPosition(int(text().size()));
}

void LookupLineEdit::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    m_hintFont = hintFontFor(m_hintStyle, m_hint);
    setAccessibleName(m_hint);
    update();
}

void LookupLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || m_hint.isEmpty())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Where the line edit puts its own text (it keeps 2 pixels on each side).
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                           .marginsRemoved(textMargins())
                           .adjusted(2, 0, -2, 0);
    QPainter painter(this);
    painter.setFont(m_hintFont);
    painter.setPen(m_hintColour);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    painter.drawText(area, int(align), QFontMetrics(m_hintFont).elidedText(m_hint, Qt::ElideRight, area.width()));
}

} // namespace korvo
