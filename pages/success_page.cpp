#include "pages/success_page.h"

#include "widgets/page_placeholder.h"

namespace korvo {

SuccessPage::SuccessPage(QString message, QString title, std::function<QWidget *()> nextScreen, bool replaceAll,
                         std::function<void()> afterRedirect, QWidget *parent)
    : sardel::View(parent)
    , m_message(std::move(message))
    , m_title(std::move(title))
    , m_nextScreen(std::move(nextScreen))
    , m_replaceAll(replaceAll)
    , m_afterRedirect(std::move(afterRedirect))
{
    setObjectName(QStringLiteral("SuccessPage"));
}

QWidget *SuccessPage::build()
{
    return new PagePlaceholder(m_title);
}

} // namespace korvo
