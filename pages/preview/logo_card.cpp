/*
 * Puts the logo, 10 pixels in from each edge, on a fixed-size white rounded card.
 */
#include "pages/preview/logo_card.h"

#include "pages/preview/preview_style.h"
#include "sardel/ui/network_image.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvo::preview {

LogoCard::LogoCard(sardel::NetworkImage *logo)
{
    setObjectName(QStringLiteral("logoCard"));
    setFixedSize(kLogoWidth - 20, 90);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(logo);
    // Once in the layout the logo is reparented to the card; show makes sure it is visible there.
    logo->show();
}

void LogoCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace korvo::preview
