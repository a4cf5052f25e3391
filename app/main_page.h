#pragma once
// The app frame the user lives in: a top bar with the logo, the page links,
// the credits and the account menu; one of eight pages as its body, chosen by
// AppProvider's selected index; and a bottom bar with help, the privacy policy
// and the language choice. Other screens open on top of it.

#include "sardel/ui/view.h"

#include <QPoint>
#include <QPointer>
#include <QSize>

class QHBoxLayout;
class QWidget;

namespace sardel {
class OverlayEntry;
}

namespace korvo {

class AppProvider;
class LanguageDropdown;

class MainPage final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainPage)

public:
    explicit MainPage(QWidget *parent = nullptr);
    ~MainPage() override;

    // The initials shown in the avatar; an empty name takes the e-mail's first letter.
    static QString shortNameFor(const QString &name, const QString &email);
    QString getShortName(const QString &name) const;

    bool isMenuOpen() const { return m_isMenuOpen; }
    // The account menu's panel while it is open.
    QWidget *menuPanel() const;
    // The footer's language drop-down, made once and kept across rebuilds.
    LanguageDropdown *languageDropdown() const;
    void openMenu();
    void closeMenu();

    // Only wider windows show the logo.
    static constexpr int kLogoMinWidth = 800;

protected:
    QWidget *build() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTopBar();
    // The top bar's parts, in reading order: the wide window's logo, the page
    // links, and the account's credits and menu or the sign-in button.
    void _addLogo(QHBoxLayout *row);
    QWidget *_buildPageLinks();
    void _addAccountControls(QHBoxLayout *row);
    QWidget *buildBody();
    QWidget *buildBottomBar();
    void toggleMenu();
    void fillMenuPanel();
    // Puts the open menu beside the arrow as it stands now, inside the window.
    void placeMenu();
    // What the menu's entries are made from: they are made anew only when it changes.
    QString menuContentKey() const;
    bool wide() const;

    AppProvider *m_appProvider = nullptr;
    QPointer<sardel::OverlayEntry> m_menu;
    QPointer<QWidget> m_menuPanel;
    QSize m_buttonSize;
    QPoint m_buttonPosition;
    bool m_isMenuOpen = false;
    QString m_menuFilledFor;
    // The menu arrow of the current content, measured when the menu opens.
    QPointer<QWidget> m_menuButtonKey;
    bool m_builtWide = false;
    // Made once, placed by every build: an open list or a choice in them survives
    // the rebuilds that every change of the shared state brings.
    QPointer<LanguageDropdown> m_language;
    QPointer<QWidget> m_logo;
    // The page on show and the index it was made for.
    QPointer<QWidget> m_page;
    int m_pageIndex = -1;
    bool m_shownOnce = false;
};

} // namespace korvo
