#pragma once
// The order history (page 5 of the frame): the signed-in user's past orders,
// one row each, a row unfolding on demand to the order's details; at most one
// row is unfolded at a time.

#include "models/order.h"
#include "sardel/ui/view.h"

#include <QPointer>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace sardel {
class NetworkImage;
}

namespace korvo {

class AppProvider;

// One order: logo, vehicle name over the VIN (or the credit label), the
// "Details"/"Show less" link, and its details while unfolded.
class DetailedOrderItem final : public QWidget
{
    Q_OBJECT
public:
    DetailedOrderItem(const Order &order, int index, int expandedIndex, std::function<void(int)> expand,
                      QWidget *parent = nullptr);

    QString vehicleName() const { return m_vehicleName; }
    bool isExpanded() const { return m_index == m_expandedIndex; }

    // No row has this index: the value folds every row.
    static constexpr int kFoldAll = 100000000;
    // The unfolded details: cells in this many equal columns, this far apart.
    static constexpr int kColumns = 3;
    static constexpr int kColumnGap = 12;

private:
    // The row's parts: the maker's logo, the vehicle's name over its VIN, and
    // the unfolded details.
    QWidget *_buildLogo(bool large);
    QVBoxLayout *_buildNames();
    QWidget *_buildDetails();
    void toggle();
    void orderNewReports();

    QString m_orderDate;
    QString m_name;
    QString m_price;
    std::int64_t m_used;
    std::int64_t m_remaining;
    QString m_vin;
    QString m_vehicleName;
    QString m_logo;
    int m_index;
    int m_expandedIndex;
    std::function<void(int)> m_expand;
};

class OrderHistoryScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit OrderHistoryScreen(QWidget *parent = nullptr);

    int expandedIndex() const { return m_expandedIndex; }
    bool isLoading() const { return m_loading; }

    // The expanded index when the page is made: no row has it.
    static constexpr int kNoneExpanded = 10000000;
    // Space above and below the titled box.
    static constexpr int kBoxSpace = 66;
    // Between the rows and the list's scroll bar.
    static constexpr int kScrollBarGap = 16;

protected:
    QWidget *build() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The load of the orders: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    void opening();
    void setLoading(bool value);
    void setIsExpanded(int index);

    AppProvider &m_app;
    int m_expandedIndex = kNoneExpanded;
    bool m_loading = false;
    // The last load got no usable list: told as such, never as no orders.
    bool m_failed = false;
    std::vector<Order> m_orders;
};

} // namespace korvo
