#pragma once
// The frame's About page: entries for signing in, the privacy policy, help and
// sharing, and the language drop-down.

#include "sardel/ui/view.h"

namespace korvo {

class AppProvider;
class LanguageDropdown;

class AboutScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit AboutScreen(QWidget *parent = nullptr);

    LanguageDropdown *languageDropdown() const { return m_language; }

protected:
    QWidget *build() override;

private:
    void signIn();

    AppProvider &m_app;
    QWidget *m_scroll;
    // Made once: a rebuild (the new language the drop-down itself chose) must
    // not forget its choice, "System Default" among them.
    LanguageDropdown *m_language;
};

} // namespace korvo
