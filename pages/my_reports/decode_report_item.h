#pragma once
// The card of one saved decoded VIN: its VIN and saved date, year, make and
// model beside the make's logo, "Check history" (orders its history report)
// and "View specifications" (reopens its vehicle preview).

#include "models/decode_report.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace korvo {

class AppProvider;
class ClassicVehicle;

class DecodeReportItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DecodeReportItem)

public:
    explicit DecodeReportItem(std::shared_ptr<DecodeReport> report, QWidget *parent = nullptr);

    const DecodeReport &report() const { return *m_report; }

    void viewSpecifications();

    // The model year of a text: 2000 when it is not a whole number.
    static int modelYear(const std::string &year);
    // The classic vehicle of a saved entry: the saved vehicle's vin, year, make
    // and model, each taken from the entry itself when the vehicle lacks it.
    static ClassicVehicle classicOf(const DecodeReport &report);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The order of the history report, which waits: a coroutine, defined in
    // the unit.
    struct Steps;
    friend struct Steps;

    // Opens the checkout with the first plan, or says that no plan could be loaded.
    void openCheckout(AppProvider &app);

    std::shared_ptr<DecodeReport> m_report;
};

} // namespace korvo
