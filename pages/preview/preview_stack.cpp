/*
 * Lays out the preview's head by hand: the constructor reparents the given parts and raises the
 * photo card over the header it overlaps, and place sets every geometry from the current width,
 * rerun on each resize and layout direction change, mirroring photo and record row in
 * right-to-left layouts.
 */
#include "pages/preview/preview_stack.h"

#include "pages/preview/preview_style.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace korvo::preview {

PreviewStack::PreviewStack(Parts parts, int shift, bool withPhoto)
    : m_parts(parts)
    , m_shift(shift)
    , m_withPhoto(withPhoto)
{
    setObjectName(QStringLiteral("mainView"));
    for (QWidget *part : {m_parts.header, m_parts.records, m_parts.grid, m_parts.photo})
        if (part)
            part->setParent(this);
    // Drawn in this order: the photo card over everything.
    if (m_parts.photo)
        m_parts.photo->raise();
    place();
}

void PreviewStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void PreviewStack::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
}

void PreviewStack::place()
{
    const int w = width();
    const bool rtl = rightToLeft(this);
    // The header grows by the shift: with a photo and a shift of 30 it is 258 + 30 = 288 high.
    const int header = (m_withPhoto ? kHeaderWithPhoto : kHeaderWithoutPhoto) + m_shift;
    m_parts.header->setGeometry(0, 0, w, header);
    if (m_parts.name)
        m_parts.name->setMaximumWidth(int(w * 0.65));
    int recordsBottom;
    if (m_withPhoto) {
        // The card starts 120 above the header's bottom: with a 258 header its top is at 138, and
        // being 170 high it hangs 50 below.
        const QRect photo(kPhotoInset, header - kPhotoIntoHeader, kPhotoWidth, kPhotoHeight);
        m_parts.photo->setGeometry(leading(photo, w, rtl));
        const QRect records(kBesidePhoto, header + 5, std::max(0, w - kBesidePhoto - kPhotoInset), kRecordRowHeight);
        m_parts.records->setGeometry(leading(records, w, rtl));
        recordsBottom = records.bottom() + 1;
    } else {
        // The white band overlaps the header's foot with its round corners.
        const QRect records(0, header - kHeaderRadius, w, kRecordRowHeight + kHeaderRadius);
        m_parts.records->setGeometry(records);
        recordsBottom = records.bottom() + 1;
    }
    // The grid takes whatever height is left below the records, never negative.
    const int gridTop = recordsBottom + 10;
    m_parts.grid->setGeometry(0, gridTop, w, std::max(0, height() - gridTop));
}

} // namespace korvo::preview
