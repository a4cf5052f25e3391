#include "app/main_page.h"

#include "utils/bench_hooks.h"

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

void MainPage::showEvent(QShowEvent *event)
{
    sardel::View::showEvent(event);
    reportMainPageShownForBenchmark();
}

} // namespace korvo
