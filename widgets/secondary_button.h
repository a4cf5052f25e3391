#pragma once
// The outlined button: a brand-blue text inside a thin brand-blue border, full
// width and at least 70 high.

#include "widgets/inter_text.h"

#include <QAbstractButton>

#include <functional>

namespace korvo {

class SecondaryButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecondaryButton)

public:
    // The text is size 22, weight w500 and brand blue unless `textStyle` gives them.
    SecondaryButton(std::function<void()> onPressed, const QString &text, const TextStyle &textStyle,
                    QWidget *parent = nullptr);

    QColor textColor() const { return m_textColor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kMinHeight = 70;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textColor;
};

} // namespace korvo
