#pragma once
// The home page, page 0 of the app frame: title, subtitle, the two mode
// buttons and under them the VIN form or the licence-plate form. A form keeps
// its state while it stays on show; switching modes starts the other afresh.

#include "pages/search/license_form.h"
#include "pages/search/vin_form.h"
#include "sardel/ui/view.h"

#include <QPointer>

namespace sardel {
class ScrollArea;
}

namespace korvo {

class AppProvider;

class Home final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Home)

public:
    explicit Home(QWidget *parent = nullptr);

    bool isVin() const { return m_isVin; }
    // The mode buttons: true for the VIN form, false for the plate form.
    void setIsVin(bool isVin);

    VinForm *vinForm() const { return m_vinForm; }
    LicenseForm *licenseForm() const { return m_licenseForm; }

protected:
    QWidget *build() override;

private:
    QWidget *buildFormSection();

    AppProvider *m_app;
    bool m_isVin = true;
    sardel::ScrollArea *m_scroll;
    QPointer<VinForm> m_vinForm;
    QPointer<LicenseForm> m_licenseForm;
};

} // namespace korvo
