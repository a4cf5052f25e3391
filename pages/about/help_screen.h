#pragma once
// The help page (route "/help"): the support e-mail address as a button that
// opens the mail program (or copies the address when there is none) and the
// program's version.

#include "sardel/ui/view.h"

#include <QString>

#include <optional>

namespace korvo {

class HelpScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit HelpScreen(QWidget *parent = nullptr);

    std::optional<QString> version() const { return m_version; }

    // "mailto:" + the address + "?subject=Need help".
    static QString mailLink(const QString &address);

protected:
    QWidget *build() override;

private:
    // The loads and the support mail, which wait: coroutines, defined in the unit.
    struct Steps;
    friend struct Steps;

    std::optional<QString> m_version;
};

} // namespace korvo
