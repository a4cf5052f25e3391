#pragma once
// The view of a running lookup: a grey barcode with a magnifying glass that
// slides over it back and forth (it stands still while the device is
// offline), "Hold on!", "Searching records" and the plate or VIN looked up.

#include "sardel/ui/view.h"

#include <QPoint>
#include <QPointer>
#include <QString>

class QLabel;

namespace sardel {
class Animation;
}

namespace korvo {

class SearchingAnimation final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchingAnimation)

public:
    SearchingAnimation(QString vin, QString plate, QString stateName, QWidget *parent = nullptr);

    // The values of the lookup on show; a change rebuilds the view.
    void setValues(const QString &vin, const QString &plate, const QString &stateName);

    // Whether the glass is sliding, and where it is inside the barcode's square.
    bool isGlassMoving() const;
    QPoint glassPosition() const;

    static constexpr int kBarcodeSize = 120;
    static constexpr int kGlassSize = 60;
    // Where the glass stands while the device is offline.
    static constexpr int kStillOffset = 35;
    static constexpr int kCycleMs = 1000;

protected:
    QWidget *build() override;

private:
    void placeGlass(double progress);

    QString m_vin;
    QString m_plate;
    QString m_stateName;
    // The barcode with the glass over it, kept so the running slide survives rebuilds.
    QWidget *m_picture;
    QLabel *m_glass;
    QPointer<sardel::Animation> m_slide;
};

} // namespace korvo
