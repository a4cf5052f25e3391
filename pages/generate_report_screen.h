#pragma once
// Spends one report credit: asks the back end for the full history report of
// the VIN under work and shows the progress while the request runs.

#include "sardel/ui/view.h"

namespace korvo {

class GenerateReportScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit GenerateReportScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
};

} // namespace korvo
