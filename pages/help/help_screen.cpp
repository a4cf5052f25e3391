/*
 * Help page: build returns a column with the translated "Help" title at the top, held there by a
 * stretch below it.
 */
#include "pages/help/help_screen.h"

#include "sardel/ui/translations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvo {

HelpScreen::HelpScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("HelpScreen"));
}

QWidget *HelpScreen::build()
{
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    auto *title = new QLabel(sardel::tr("Help"), content);
    title->setObjectName(QStringLiteral("helpTitle"));
    layout->addWidget(title);
    layout->addStretch();
    return content;
}

} // namespace korvo
