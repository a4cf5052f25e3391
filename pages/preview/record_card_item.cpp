/*
 * Builds one record card: a column with a stretch on top, an icon in a shadowed white circle, the
 * record's label and an "available" line in the brand colour. The label's box is two full-size
 * lines high whatever the language, while non-English labels may wrap to four lines at a smaller
 * size.
 */
#include "pages/preview/record_card_item.h"

#include "pages/preview/fitted_text.h"
#include "pages/preview/preview_style.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/translations.h"
#include "utils/text_style.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvo {

namespace {

// The picture of a record card in a white circle with a soft grey shadow.
class RecordIcon final : public QWidget
{
public:
    explicit RecordIcon(const QString &iconKey)
    {
        setObjectName(QStringLiteral("recordIcon"));
        setFixedSize(70, 68);
        // The icon is looked up as images/icons/<iconKey>.png among the app's assets; a missing
        // file leaves the picture null and only the circle is drawn.
        const QString path = sardel::AppHost::assetPath(QStringLiteral("images/icons/") + iconKey + QStringLiteral(".png"));
        m_picture = sardel::readImageFile(path);
        setAccessibleName(iconKey);
    }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 60-pixel circle centred across the 70-pixel width, 2 pixels down to leave room for the
        // shadow below it.
        const QRectF circle((width() - 60) / 2.0, 2, 60, 60);
        painter.setPen(Qt::NoPen);
        // Four rings widening by one pixel and shifted 2 down stack their 12 alpha into a shadow
        // darkest near the circle's edge.
        for (int i = 4; i >= 1; --i) {
            painter.setBrush(QColor(0, 0, 0, 12));
            painter.drawEllipse(circle.adjusted(-i, -i + 2, i, i + 2));
        }
        painter.setBrush(Qt::white);
        painter.drawEllipse(circle);
        if (m_picture.isNull())
            return;
        const qreal h = 30;
        // The picture is drawn 30 high with its aspect kept: a 64 by 32 image is drawn 60 by 30,
        // centred in the circle.
        const qreal w = h * m_picture.width() / std::max(1, m_picture.height());
        painter.drawImage(QRectF(circle.center().x() - w / 2, circle.center().y() - h / 2, w, h), m_picture);
    }

private:
    QImage m_picture;
};

} // namespace

RecordCardItem::RecordCardItem(const QString &iconKey, const QString &label, const QString &language, QWidget *parent)
    : QWidget(parent)
    , m_iconKey(iconKey)
{
    setObjectName(QStringLiteral("record_") + iconKey);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addStretch(1);
    column->addWidget(new RecordIcon(iconKey), 0, Qt::AlignHCenter);
    // The card's height leaves the label two lines of its full size: a longer
    // translation takes its further lines at a smaller size in that room.
    const int lines = language == QLatin1String("English") ? 2 : 4;
    auto *name = new preview::FittedText(label, styled(17, QFont::Normal, Qt::black), 10, lines, Qt::AlignCenter, 2);
    name->setObjectName(QStringLiteral("recordLabel"));
    column->addWidget(name);
    auto *available = new preview::FittedText(sardel::tr("available"), styled(15, QFont::DemiBold, preview::brand()), 12, 1, Qt::AlignCenter);
    available->setObjectName(QStringLiteral("recordAvailable"));
    column->addWidget(available);
}

} // namespace korvo
