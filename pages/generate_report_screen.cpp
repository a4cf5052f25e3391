#include "pages/generate_report_screen.h"

#include "widgets/page_placeholder.h"

namespace korvo {

GenerateReportScreen::GenerateReportScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("GenerateReportScreen"));
}

QWidget *GenerateReportScreen::build()
{
    return new PagePlaceholder(QStringLiteral("Generating Report"), true);
}

} // namespace korvo
