#pragma once

#include "pages/preview/preview_style.h"
#include "utils/text_style.h"

#include <QLabel>

namespace korvo::preview {

// A text that shrinks from its style's size down to `minSize` until it fits its
// width in at most `maxLines` lines and its box: `boxLines` lines of the
// style's size high (all of `maxLines` unless given), so that a smaller font
// may take more lines inside the same box without spilling over its neighbours.
class FittedText final : public QLabel
{
public:
    FittedText(const QString &content, const TextStyle &textStyle, qreal minSize, int maxLines,
               Qt::Alignment alignment = leadingText(), int boxLines = 0);

    int fittedSize() const { return font().pixelSize(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool fits(const QFont &candidate, int room) const;
    void fit();

    TextStyle m_style;
    qreal m_minSize;
    int m_maxLines;
};

} // namespace korvo::preview
