#include "pages/auth/login_widget.h"

#include "sardel/ui/translations.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace korvo {

LoginWidget::LoginWidget(OnSuccess onSuccess, QWidget *parent)
    : sardel::View(parent)
    , onSuccess(std::move(onSuccess))
{
    setObjectName(QStringLiteral("LoginWidget"));
}

QWidget *LoginWidget::build()
{
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    auto *title = new QLabel(sardel::tr("signin"), content);
    title->setObjectName(QStringLiteral("loginTitle"));
    layout->addWidget(title);
    layout->addStretch();
    return content;
}

} // namespace korvo
