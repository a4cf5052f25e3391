#pragma once
// The classic-vehicle picker. Its lists are still to come; it names itself
// so the flows that open it already work.

#include "widgets/page_placeholder.h"

namespace korvo {

class ClassicVehicleScreen : public PagePlaceholder
{
    Q_OBJECT
public:
    explicit ClassicVehicleScreen(QWidget *parent = nullptr);
};

} // namespace korvo
