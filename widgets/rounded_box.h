#pragma once
// A plain box with rounded corners: a fill and, when given, a 1-pixel border.
// The lookup fields and the tips sit in one.

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace korvo {

class RoundedBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoundedBox)

public:
    // An invalid `border` draws none.
    RoundedBox(const QColor &fill, const QColor &border = QColor(), qreal radius = 10, QWidget *parent = nullptr);

    void setBorder(const QColor &border);
    QColor border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_radius;
};

// A band whose top corners only are round, its lower part square.
QPainterPath topRoundedPath(const QRectF &rect, qreal radius);

// Gives `widget` a soft drop shadow `dy` pixels below it.
void addDropShadow(QWidget *widget, qreal blur, const QColor &colour, qreal dy = 2);

} // namespace korvo
