#pragma once
// The confirmation after a classic-vehicle request has been sent (SuccessPage,
// in pages/, is the one after a purchase or a report): help, and
// the way back to the frame.

#include "sardel/ui/view.h"

namespace korvo {

class SuccessScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit SuccessScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
};

} // namespace korvo
