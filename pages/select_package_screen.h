#pragma once
// The plans page (page 4 of the app frame): one card per purchasable plan that
// AppProvider holds, each starting the card checkout of its plan. A purchase
// started here always buys credits: the VIN and the vehicles under work are
// cleared before the checkout opens.

#include "models/credit.h"
#include "sardel/ui/view.h"

namespace sardel {
class ScrollArea;
}

namespace korvo {

class AppProvider;

class PlanItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlanItem)

public:
    explicit PlanItem(Credit plan, QWidget *parent = nullptr);

    const Credit &plan() const { return m_plan; }
    // "5 Report credits", the singular for exactly one credit.
    static QString creditLine(const Credit &plan);
    // The price as the shortest text of its real number ("20.0", "19.99").
    static QString priceText(const Credit &plan);

    static constexpr int kWidth = 300;

private:
    void buyNow();

    Credit m_plan;
};

class SelectPackageScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectPackageScreen)

public:
    explicit SelectPackageScreen(QWidget *parent = nullptr);
    ~SelectPackageScreen() override;

    bool isLoading() const { return m_loading; }

    static constexpr int kCardGap = 33;
    static constexpr int kMaxWidth = 1800;

protected:
    QWidget *build() override;

private:
    // The load of the plans: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    void opening();
    void setLoading(bool value);

    AppProvider &m_app;
    bool m_loading = false;
    // The plans were asked for: none now means they could not be had.
    bool m_asked = false;
    sardel::ScrollArea *m_scroll;
};

} // namespace korvo
