/*
 * Shrinks a label's font until its text fits: each resize runs fit, which tries pixel sizes
 * downward from the style's size to the minimum and takes the first that fits. The height stays
 * fixed from the full-size font, so smaller sizes gain lines in the same box.
 */
#include "pages/preview/fitted_text.h"

#include "widgets/inter_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace korvo::preview {

FittedText::FittedText(const QString &content, const TextStyle &textStyle, qreal minSize, int maxLines,
                       Qt::Alignment alignment, int boxLines)
    : QLabel(content)
    , m_style(textStyle)
    , m_minSize(minSize)
    , m_maxLines(std::max(1, maxLines))
{
    // The box is boxLines high when given, capped at maxLines; boxLines 2 with maxLines 4 gives
    // two full-size lines of height.
    const int box = boxLines > 0 ? std::min(boxLines, m_maxLines) : m_maxLines;
    setTextFormat(Qt::PlainText);
    setAlignment(alignment);
    setWordWrap(m_maxLines > 1);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_style.color.value_or(Qt::black));
    setPalette(palette);
    setFont(InterText::fontFor(m_style));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(box * QFontMetrics(font()).height());
}

QSize FittedText::sizeHint() const
{
    const QFontMetrics metrics(InterText::fontFor(m_style));
    return {metrics.horizontalAdvance(text()), height()};
}

void FittedText::resizeEvent(QResizeEvent *event)
{
    fit();
    QLabel::resizeEvent(event);
}

bool FittedText::fits(const QFont &candidate, int room) const
{
    const QFontMetrics metrics(candidate);
    if (m_maxLines == 1)
        return metrics.horizontalAdvance(text()) <= room;
    // A single word wider than the room cannot wrap, so it rejects the size outright.
    for (const QString &word : text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > room)
            return false;
    // The very tall rect lets wrapping run freely; the wrapped height must fit both maxLines lines
    // and the widget's height, with one pixel of slack.
    const QRect needed = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text());
    return needed.height() <= std::min(m_maxLines * metrics.lineSpacing(), height()) + 1;
}

void FittedText::fit()
{
    const int room = std::max(1, contentsRect().width());
    TextStyle tried = m_style;
    const int largest = int(std::lround(m_style.size.value_or(InterText::kDefaultSize)));
    const int smallest = std::max(1, int(std::lround(m_minSize)));
    // When no size fits, the smallest is used anyway.
    int chosen = smallest;
    for (int size = largest; size >= smallest; --size) {
        tried.size = size;
        if (fits(InterText::fontFor(tried), room)) {
            chosen = size;
            break;
        }
    }
    tried.size = chosen;
    const QFont wanted = InterText::fontFor(tried);
    if (wanted != font())
        setFont(wanted);
}

} // namespace korvo::preview
