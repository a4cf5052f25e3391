#pragma once
// The confirmation of a ticket the help desk accepted, on top of the form.

#include "sardel/ui/view.h"

namespace korvo {

class FreshdeskSuccessScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit FreshdeskSuccessScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
};

} // namespace korvo
