#include "app/splash_screen.h"

#include "sardel/ui/translations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvo {

SplashScreen::SplashScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("SplashScreen"));
}

QWidget *SplashScreen::build()
{
    auto *content = new QWidget();
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(0xFF0071BC));
    palette.setColor(QPalette::WindowText, Qt::white);
    content->setPalette(palette);
    auto *layout = new QVBoxLayout(content);
    layout->addStretch();
    auto *caption = new QLabel(sardel::tr("loading"), content);
    caption->setObjectName(QStringLiteral("loadingCaption"));
    caption->setAlignment(Qt::AlignHCenter);
    layout->addWidget(caption);
    layout->addSpacing(25);
    return content;
}

} // namespace korvo
