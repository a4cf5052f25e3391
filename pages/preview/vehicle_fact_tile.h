#pragma once
// Built by the vehicle preview; its unit is pages/preview/vehicle_fact_tile.cpp, and it has
// a header of its own for the tests that look for it.

#include <QString>
#include <QWidget>

namespace korvo {

// One tile of the vehicle's facts grid: a white card with a brand-blue strip on
// the leading side, the title over the value.
class SpecItem final : public QWidget
{
    Q_OBJECT
public:
    SpecItem(const QString &title, const QString &value, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace korvo
