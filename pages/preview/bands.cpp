/*
 * Paints the preview's head bands: the header fills its whole rect in the brand colour, the record
 * band in white, both with top corners rounded by the header radius.
 */
#include "pages/preview/bands.h"

#include "pages/preview/preview_style.h"
#include "widgets/rounded_box.h"

#include <QPainter>
#include <QPainterPath>

namespace korvo::preview {

HeaderBand::HeaderBand()
{
    setObjectName(QStringLiteral("header"));
}

void HeaderBand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(topRoundedPath(QRectF(rect()), kHeaderRadius), brand());
}

RecordBand::RecordBand(bool filled)
    : m_filled(filled)
{
    setObjectName(QStringLiteral("recordRow"));
}

void RecordBand::paintEvent(QPaintEvent *)
{
    // Unfilled, the band paints nothing and stays see-through.
    if (!m_filled)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(topRoundedPath(QRectF(rect()), kHeaderRadius), Qt::white);
}

} // namespace korvo::preview
