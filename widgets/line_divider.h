#pragma once
// A 1-high grey line with 10 of space above it and 20 below.

#include <QWidget>

namespace korvo {

class LineDivider final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineDivider)

public:
    explicit LineDivider(QWidget *parent = nullptr);

    static constexpr int kSpaceAbove = 10;
    static constexpr int kSpaceBelow = 20;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace korvo
