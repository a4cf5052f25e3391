#pragma once
// The vehicle a lookup has just published: who makes it, its photo, the kinds
// of records a history report holds and the decoded specifications, with Save
// (or Delete) and "Check records" at its foot.

#include "sardel/ui/view.h"

namespace korvo {

class VehiclePreviewScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit VehiclePreviewScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
};

} // namespace korvo
