#include "app/main_page.h"

#include <QVBoxLayout>
#include <QWidget>

namespace korvo {

MainPage::MainPage(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("MainPage"));
}

QWidget *MainPage::build()
{
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    layout->addStretch();
    return content;
}

} // namespace korvo
