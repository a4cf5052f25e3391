#pragma once
// A titled box: filled with a colour, at most 800 wide, a thin grey border with
// rounded corners and 40 of space around the child. The title sits across the
// top border line on a strip of the box's colour.

#include <QColor>
#include <QWidget>

class QLabel;

namespace korvo {

class CustomContainer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomContainer)

public:
    CustomContainer(const QString &title, QWidget *child, const QColor &colour, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // The bordered box, in this widget's coordinates.
    QRect boxRect() const;
    // As wide as the window allows, up to 800.
    QSize sizeHint() const override;

    static constexpr int kMaxWidth = 800;
    static constexpr int kSpace = 40;
    static constexpr qreal kRadius = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor m_colour;
    QLabel *m_title;
};

} // namespace korvo
