#pragma once
// The card checkout of a plan. Its own screen comes later; meanwhile it shows
// its title and keeps the plan it was opened with.

#include "models/credit.h"
#include "widgets/page_placeholder.h"

namespace korvo {

class CheckoutScreen final : public PagePlaceholder
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckoutScreen)

public:
    explicit CheckoutScreen(Credit plan, QWidget *parent = nullptr);

    const Credit &plan() const { return m_plan; }

private:
    Credit m_plan;
};

} // namespace korvo
