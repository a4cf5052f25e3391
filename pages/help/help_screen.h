/*
 * Declares the help page, a view that only builds its content.
 */
#pragma once

#include "sardel/ui/view.h"

namespace korvo {

class HelpScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit HelpScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
};

} // namespace korvo
