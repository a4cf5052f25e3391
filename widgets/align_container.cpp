#include "widgets/align_container.h"

#include <QVBoxLayout>

namespace korvo {

namespace {
// Asks for the whole 860 so that, centred, it takes the width it is given up to that.
class CentredBox final : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {AlignContainer::kMaxWidth, QWidget::sizeHint().height()}; }
};
} // namespace

AlignContainer::AlignContainer(QWidget *child, std::optional<QMargins> innerSpace, std::optional<QMargins> outerMargin,
                               QWidget *parent)
    : QWidget(parent)
    , m_box(new CentredBox(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(outerMargin.value_or(QMargins()));
    outer->setSpacing(0);
    m_box->setMaximumWidth(kMaxWidth);
    auto *inner = new QVBoxLayout(m_box);
    inner->setContentsMargins(innerSpace.value_or(QMargins(kSideSpace, 0, kSideSpace, 0)));
    inner->setSpacing(0);
    if (child)
        inner->addWidget(child);
    outer->addWidget(m_box, 0, Qt::AlignTop | Qt::AlignHCenter);
    outer->addStretch(1);
}

} // namespace korvo
