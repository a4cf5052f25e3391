#pragma once
// One tab of the reports page: a 70-high box with its text centred, dark grey
// with white text when selected, white with black text otherwise; the change
// between the two fades over 160 ms.

#include <QAbstractButton>
#include <QPointer>

#include <functional>

namespace sardel {
class Animation;
}

namespace korvo {

class TabBarButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabBarButton)

public:
    // Which of the box's corners are rounded, in reading order.
    enum class Radius { Leading, Trailing };

    TabBarButton(const QString &text, bool selected, std::function<void()> onTap, Radius radius,
                 QWidget *parent = nullptr);

    bool selected() const { return m_selected; }
    Radius radius() const { return m_radius; }
    // Whether the left-hand corners are the rounded ones, as painted now.
    bool roundsLeft() const;
    void setSelected(bool selected);

    QSize sizeHint() const override;

    static constexpr int kHeight = 70;
    static constexpr int kWidth = 325;
    static constexpr int kFadeMs = 160;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    Radius m_radius;
    qreal m_look; // 0 unselected, 1 selected
    QPointer<sardel::Animation> m_fade;
};

} // namespace korvo
