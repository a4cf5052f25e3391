#include "pages/error_vin/error_vin_screen.h"

#include "sardel/ui/translations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvo {

ErrorVinScreen::ErrorVinScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("ErrorVinScreen"));
}

QWidget *ErrorVinScreen::build()
{
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    auto *title = new QLabel(sardel::tr("Incorrect VIN Detected"), content);
    title->setObjectName(QStringLiteral("errorVinTitle"));
    layout->addWidget(title);
    layout->addStretch();
    return content;
}

} // namespace korvo
