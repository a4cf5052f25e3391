#pragma once
// The first route: brand blue with the loading caption while start-up loading runs.

#include "sardel/ui/view.h"

namespace korvo {

class SplashScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
};

} // namespace korvo
