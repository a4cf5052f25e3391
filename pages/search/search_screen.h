#pragma once
// The screen every lookup opens on top of the frame: the searching animation
// while AppProvider is loading, then the vehicle-found view.

#include "sardel/ui/view.h"

#include <QPointer>

namespace korvo {

class AppProvider;
class SearchCompleteScreen;
class SearchingAnimation;

class SearchScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit SearchScreen(QWidget *parent = nullptr);

    // The view on show: one of the two is set once the screen has been built.
    SearchingAnimation *searchingAnimation() const;
    SearchCompleteScreen *completeScreen() const;

protected:
    QWidget *build() override;

private:
    AppProvider *m_app;
    // Each view lives as long as it stays on show, so a change from one to the
    // other starts the new one afresh (the found view's 3-second step).
    QPointer<SearchingAnimation> m_searching;
    QPointer<SearchCompleteScreen> m_complete;
};

} // namespace korvo
