/*
 * Keeps items in a vector in insertion order; the parent is sized through heightForWidth and the
 * items placed through setGeometry, both running the same arrange pass.
 */
#pragma once
// A layout that puts its items in rows, as many to a row as fit, each row
// centred, and mirrored in right-to-left screens (plan cards, store products).

#include <QLayout>

#include <vector>

namespace korvo {

class WrapLayout final : public QLayout
{
public:
    explicit WrapLayout(int gap, QWidget *parent = nullptr)
        : QLayout(parent)
        , m_gap(gap)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~WrapLayout() override
    {
        // The layout owns its items, so it takes and deletes each.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.push_back(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override
    {
        // Out of range gives null.
        return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
    }
    QLayoutItem *takeAt(int index) override
    {
        // Taking removes the item from the list without deleting it.
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem *item = m_items[std::size_t(index)];
        m_items.erase(m_items.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Measured with a zero-height rect: only the width decides the rows.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The largest item minimum in each direction, narrow enough for one item a row.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int arrange(const QRect &rect, bool place) const;

    std::vector<QLayoutItem *> m_items;
    int m_gap;
};

} // namespace korvo
