#pragma once
// The sign-in page. For now a placeholder that keeps the step to run after a
// successful sign-in, so the screens that open it can already hand one over.

#include "sardel/ui/view.h"

#include <functional>

namespace korvo {

class LoginWidget final : public sardel::View
{
    Q_OBJECT
public:
    // Run after a successful sign-in instead of showing the main page; may be empty.
    using OnSuccess = std::function<void()>;

    explicit LoginWidget(OnSuccess onSuccess = {}, QWidget *parent = nullptr);

    const OnSuccess onSuccess;

protected:
    QWidget *build() override;
};

} // namespace korvo
