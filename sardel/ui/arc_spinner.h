#pragma once
// A turning arc, three quarters of a circle, one turn a second: the small
// progress indicator of the screens and of the snackbars that wait on work.

#include <QColor>
#include <QWidget>

namespace sardel {

class ArcSpinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArcSpinner)

public:
    // `size` square; the arc is drawn `penWidth` wide, `inset` inside the edges.
    ArcSpinner(int size, const QColor &colour, qreal penWidth, qreal inset, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    qreal m_penWidth;
    qreal m_inset;
    double m_angle = 0;
};

} // namespace sardel
