#pragma once
// The reports page (page 1 of the frame): a bar of two tabs above the chosen
// tab's list, the saved decoded VINs or the purchased history reports.

#include "sardel/ui/scroll_area.h"
#include "sardel/ui/view.h"

#include <QPointer>

namespace korvo {

class TabBarButton;

class ReportsMainScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportsMainScreen)

public:
    explicit ReportsMainScreen(QWidget *parent = nullptr);
    ~ReportsMainScreen() override;

    // Shows the decoded tab (true) or the history tab (false); the tab's list is made anew.
    void setShowDecode(bool value);
    bool showDecode() const { return m_showDecode; }
    // The tab's list on show.
    QWidget *tabScreen() const { return m_tab; }

    // Whether the page opens on the decoded tab: only when the history tab was
    // not asked for, no history report is known and decoded VINs are saved.
    static bool opensOnDecoded();

protected:
    QWidget *build() override;

private:
    QWidget *_buildChildren();
    QWidget *buildTabBar();

    bool m_showDecode = false;
    TabBarButton *m_decodedTab;
    TabBarButton *m_historyTab;
    QPointer<QWidget> m_tab;
    // The tab's content scrolls when the window is too short for its cards.
    sardel::ScrollArea *m_scroll = nullptr;
};

} // namespace korvo
