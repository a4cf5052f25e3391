#pragma once
// A page link of the frame's top bar: a text button, size 16, in the theme's
// primary colour when selected and black otherwise.

#include <QAbstractButton>

#include <functional>

namespace korvo {

class NavButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavButton)

public:
    NavButton(bool selected, const QString &text, std::function<void()> onTap, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    QColor textColor() const;
    QSize sizeHint() const override;

    static constexpr qreal kTextSize = 16;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

} // namespace korvo
