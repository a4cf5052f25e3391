#pragma once
// The privacy policy: the asset "assets/privacy-policy.html" shown as HTML
// text, "Loading" until it has been read. Its links open as link_opener.h says.

#include "sardel/ui/view.h"

#include <QPointer>
#include <QString>
#include <QTextDocument>

class QTextBrowser;

namespace korvo {

class PrivacyPolicyScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit PrivacyPolicyScreen(QWidget *parent = nullptr);

    bool isLoaded() const { return m_document != nullptr; }

    static constexpr const char *kAsset = "privacy-policy.html";

protected:
    QWidget *build() override;

private:
    // The load of the page: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    // Owned by the text browser that shows it.
    QPointer<QTextDocument> m_document;
    QTextBrowser *m_browser;
};

} // namespace korvo
