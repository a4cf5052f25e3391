#pragma once
// "Incorrect VIN Detected": shown in place of the searching screen when a VIN
// fails validation. For now it only names itself; the VIN correction, typing
// tips, live chat and suggestions come later.

#include "sardel/ui/view.h"

namespace korvo {

class ErrorVinScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorVinScreen)
public:
    explicit ErrorVinScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
};

} // namespace korvo
