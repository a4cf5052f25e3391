#pragma once
// One choice of a row of mode buttons: an equal share of the row, 70 high.
// The selected one is dark with a down-arrow hanging under it; the arrow keeps
// its place under the others so the row does not jump.

#include <QAbstractButton>

#include <functional>

namespace korvo {

class FeatureButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeatureButton)

public:
    FeatureButton(const QString &text, std::function<void()> onTap, bool selected, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    // The text size after shrinking the text to fit one line.
    qreal fittedTextSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kButtonHeight = 70;
    static constexpr int kArrowWidth = 20;
    static constexpr int kArrowHeight = 10;
    static constexpr qreal kTextSize = 22;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;
    // The arrow's strip below the button takes no taps.
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_selected;
};

} // namespace korvo
