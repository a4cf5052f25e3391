#include "pages/preview/vehicle_fact_tile.h"

#include "pages/preview/preview_style.h"
#include "utils/text_style.h"
#include "widgets/inter_text.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvo {

SpecItem::SpecItem(const QString &title, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("specItem"));
    // 90 high, taller where the value takes more lines than that holds (a
    // value of several ";" parts): its row grows with it, and no line is cut.
    setMinimumHeight(preview::kSpecRowHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *column = new QVBoxLayout(this);
    // Room for the shadow, the strip and some air on the leading side.
    const int leadingRoom = 4 + 10 + 14;
    const int trailingRoom = 14;
    if (QGuiApplication::isRightToLeft())
        column->setContentsMargins(trailingRoom, 10, leadingRoom, 10);
    else
        column->setContentsMargins(leadingRoom, 10, trailingRoom, 10);
    column->setSpacing(2);
    auto *titleLabel = new InterText(title, styled(18, QFont::Bold, Qt::black), preview::leadingText());
    titleLabel->setObjectName(QStringLiteral("specTitle"));
    auto *valueLabel = new InterText(value, styled(16, QFont::Normal, Qt::black), preview::leadingText(Qt::AlignTop));
    valueLabel->setObjectName(QStringLiteral("specValue"));
    valueLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addWidget(valueLabel, 1, Qt::AlignTop);
}

void SpecItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(4, 3, -4, -5);
    preview::paintSoftShadow(painter, card, 5);
    QPainterPath shape;
    shape.addRoundedRect(card, 5, 5);
    painter.fillPath(shape, Qt::white);
    painter.save();
    painter.setClipPath(shape);
    const QRectF strip = preview::rightToLeft(this) ? QRectF(card.right() - 10, card.top(), 10, card.height())
                                           : QRectF(card.left(), card.top(), 10, card.height());
    painter.fillRect(strip, preview::brand());
    painter.restore();
}

} // namespace korvo
