#pragma once
// The confirmation after a classic-vehicle request has been sent: help, and
// the way back to the frame.

#include <QWidget>

namespace korvo {

class SuccessScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SuccessScreen(QWidget *parent = nullptr);
};

} // namespace korvo
