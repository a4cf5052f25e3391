#pragma once
// The filled brand-blue button with white text. While loading, a spinner on a
// white track stands in place of the text and the button still takes presses.

#include "widgets/inter_text.h"

#include <QAbstractButton>
#include <QElapsedTimer>

#include <functional>
#include <optional>

class QTimer;

namespace korvo {

class PrimaryButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrimaryButton)

public:
    // Without `width` the button fills the width it is given; without `height`
    // it is 70 high. Of `textStyle` only the size and the weight are used.
    PrimaryButton(std::function<void()> onPressed, std::optional<int> width, std::optional<int> height,
                  const QString &text, bool loading = false, const std::optional<TextStyle> &textStyle = std::nullopt,
                  QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kDefaultHeight = 70;
    static constexpr qreal kDefaultTextSize = 22;
    static constexpr int kSpinnerSize = 36;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QSize contentSize() const;

    std::optional<int> m_width;
    int m_height;
    bool m_loading;
    QTimer *m_ticker = nullptr;
    QElapsedTimer m_clock;
};

} // namespace korvo
