#pragma once
// The help page (route "/help"): the support e-mail address as a button that
// opens the mail program (or copies the address when there is none) and the
// program's version.

#include "sardel/ui/view.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace korvo {

class HelpScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit HelpScreen(QWidget *parent = nullptr);

    // Reads the program's version; the version line shows it once known.
    QCoro::Task<> getAppDetails();
    std::optional<QString> version() const { return m_version; }

    // "mailto:" + the address + "?subject=Need help".
    static QString mailLink(const QString &address);

protected:
    QWidget *build() override;

private:
    QCoro::Task<> contactSupport();

    std::optional<QString> m_version;
};

} // namespace korvo
