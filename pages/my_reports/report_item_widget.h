#pragma once
// The card of one history report: its VIN and date, year, make and model beside
// the make's picture, and the buttons that open the report and its download in
// the browser.

#include "models/report.h"

#include <QWidget>

namespace korvo {

class ReportItemWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportItemWidget)

public:
    explicit ReportItemWidget(Report report, QWidget *parent = nullptr);

    const Report &report() const { return m_report; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Report m_report;
};

// The opening step both cards share: the saved list is read again and the
// auction images of the last preview are forgotten.
void cardOpening();

// A white rounded card's background.
void paintCard(QWidget *card);

} // namespace korvo
