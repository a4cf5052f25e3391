/*
 * Shows a title centred both ways in a large grey semibold style, with equal stretches above and
 * below it.
 */
#include "widgets/page_placeholder.h"

#include "widgets/inter_text.h"

#include <QVBoxLayout>

namespace korvo {

PagePlaceholder::PagePlaceholder(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    // The object names let the page and its label be found by name, e.g. with findChild.
    setObjectName(QStringLiteral("PagePlaceholder"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    TextStyle style;
    style.size = 27;
    style.weight = QFont::DemiBold;
    style.color = QColor(0xFF424242);
    auto *label = new InterText(title, style, Qt::AlignCenter);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    layout->addWidget(label);
    layout->addStretch();
}

} // namespace korvo
