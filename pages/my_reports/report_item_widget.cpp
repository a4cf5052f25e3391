/*
 * Builds the card for one purchased history report, plus cardOpening and paintCard, which the
 * decoded-VIN cards also use. The card keeps its own Report and shows its VIN, date, year, make,
 * model and picture. Its two buttons open the report link and the download URL in the browser.
 * cardOpening merges all calls made within one event-loop turn into a single deferred reload of
 * the saved decoded list and reset of the auction images.
 */
#include "pages/my_reports/report_item_widget.h"

#include "pages/my_reports/report_paging.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/url_opener.h"
#include "widgets/inter_text.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace korvo {

// The first card sets the static flag and queues a zero-delay task on qApp; the other cards of the
// same page return here. The task clears the flag, so the next page's cards queue a new one. The
// task is owned by qApp, so it runs even when the cards are gone.
void cardOpening()
{
    // The cards of one page open together: one reading of the saved list serves them all.
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, qApp, [] {
        pending = false;
        // An exception from either provider call is logged, not passed out of the event loop; if
        // getDecodeReports throws, resetAuction is skipped.
        try {
            auto &providers = sardel::Providers::instance();
            providers.lookup<DBProvider>().getDecodeReports();
            providers.lookup<AppProvider>().resetAuction();
        } catch (const std::exception &error) {
            printl(std::string("A report card could not reset the auction images: ") + error.what(), LogType::error);
        }
    });
}

void paintCard(QWidget *card)
{
    QPainter painter(card);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rectangle is shrunk by half a pixel on each side so the antialiased edge of the 12-pixel
    // rounded corners stays inside the widget.
    path.addRoundedRect(QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, Qt::white);
}

ReportItemWidget::ReportItemWidget(Report report, QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(report))
{
    setObjectName(QStringLiteral("reportCard"));
    cardOpening();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto *top = new QHBoxLayout();
    auto *vin = new InterText(QString::fromStdString(m_report.vin), styled(18, QFont::Bold));
    vin->setObjectName(QStringLiteral("cardVin"));
    top->addWidget(vin);
    top->addStretch();
    auto *date = new InterText(QString::fromStdString(m_report.date), styled(14));
    date->setObjectName(QStringLiteral("cardDate"));
    top->addWidget(date);
    column->addLayout(top);

    auto *middle = new QHBoxLayout();
    auto *facts = new QVBoxLayout();
    facts->setSpacing(2);
    for (const std::string *value : {&m_report.year, &m_report.make, &m_report.model})
        facts->addWidget(new InterText(QString::fromStdString(*value), styled(16)));
    middle->addLayout(facts, 1);
    auto *picture = new sardel::NetworkImage();
    picture->setObjectName(QStringLiteral("cardPicture"));
    picture->setFixedSize(cardPictureSize());
    picture->setPlaceholder(QStringLiteral("images/mainLogo.png"));
    picture->setFallback(QStringLiteral("images/mainLogo.png"));
    picture->setUrl(QString::fromStdString(m_report.imageUrl()));
    middle->addWidget(picture, 0, Qt::AlignVCenter);
    column->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // The URLs are copied into the lambdas below, so the buttons need nothing from the card when
    // clicked.
    const QString link = QString::fromStdString(m_report.link);
    const QString download = QString::fromStdString(m_report.downloadUrl);
    auto *view = new PrimaryButton([link] { openInBrowser(link); }, std::nullopt, 50,
                                   sardel::tr(QStringLiteral("view_report")), false, styled(16, QFont::DemiBold));
    view->setObjectName(QStringLiteral("viewReport"));
    auto *save = new SecondaryButton([download] { openInBrowser(download); }, sardel::tr(QStringLiteral("download")),
                                     styled(16, QFont::DemiBold));
    save->setObjectName(QStringLiteral("downloadReport"));
    save->setFixedHeight(50);
    buttons->addWidget(view, 1);
    buttons->addWidget(save, 1);
    column->addLayout(buttons);
}

void ReportItemWidget::paintEvent(QPaintEvent *)
{
    // Only the rounded white background is painted; the child widgets draw themselves.
    paintCard(this);
}

} // namespace korvo
