#include "pages/order_history/align_container.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace korvo::order_history {

AlignContainer::AlignContainer(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("orderHistoryAlign"));
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("orderHistoryAlignBox"));
    box->setMaximumWidth(kMaxWidth);
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(kSideSpace, 0, kSideSpace, 0);
    inner->addWidget(child);

    // A child that sets its height hint aside takes the page's whole height
    // from the top; any other keeps its own height, at the top.
    const bool fills = child->sizePolicy().verticalPolicy() & QSizePolicy::IgnoreFlag;
    box->setSizePolicy(QSizePolicy::Preferred, child->sizePolicy().verticalPolicy());
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(box, 1, fills ? Qt::AlignHCenter : Qt::AlignTop | Qt::AlignHCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row, 1);
    if (!fills)
        column->addStretch(1);
}

} // namespace korvo::order_history
