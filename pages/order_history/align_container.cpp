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

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(box, 1, Qt::AlignTop | Qt::AlignHCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addStretch(1);
}

} // namespace korvo::order_history
