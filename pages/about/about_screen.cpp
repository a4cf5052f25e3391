/*
 * Shows the About page: an app bar, then a scrolling list of tappable entries for sign-in, privacy
 * policy, help and share, then a language chooser. build assembles these widgets, and the sign-in
 * entry calls signIn. When offline, signIn shows the offline modal. Online, it replaces the whole
 * navigation stack with the login widget, then resets the shared selected index after a short
 * delay.
 */
#include "pages/about/about_screen.h"

#include "pages/about/help_screen.h"
#include "pages/about/privacy_policy_screen.h"
#include "pages/auth/login_widget.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/text_styles.h"
#include "widgets/align_container.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/language_dropdown.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/navigation.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace korvo {

namespace {

// One entry: the icon in the accent colour, then the title.
QPushButton *entry(const char *name, const char *icon, const QString &title, std::function<void()> onTap)
{
    // The button owns its own row layout, so the icon and the title are laid out inside the flat,
    // borderless button, which stays the single click target.
    auto *button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(title);
    button->setFlat(true);
    button->setMinimumHeight(56);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"
                                         "QPushButton:hover { background: rgba(0, 113, 188, 18); }"));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(20);
    row->addWidget(makeIconLabel(IconGlyph{glyphs::named(icon)}, 26, brandBlue()));
    row->addWidget(new InterText(title, styled(18)), 1);
    // The button is the connection's context, so the handler goes away with the button. An empty
    // onTap leaves a click that does nothing, as with the share entry.
    QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    return button;
}

} // namespace

AboutScreen::AboutScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
    , m_scroll(keep(new sardel::ScrollArea))
    , m_language(keep(new LanguageDropdown))
{
    setObjectName(QStringLiteral("AboutScreen"));
}

void AboutScreen::signIn()
{
    // Offline, sign-in stops here. The modal is shown when there is no snackbar layer or none is
    // showing, and is skipped while one is showing.
    if (!m_app.isOnline) {
        sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root();
        if (!layer || !layer->isShowing())
            showOfflineModal();
        return;
    }
    sardel::Navigator *navigator = sardel::Navigator::root();
    // With no root navigator there is nothing to push onto, so the tap does nothing.
    if (!navigator)
        return;
    // Removes every page beneath, this screen included, before showing the login widget.
    navigator->pushAndRemoveAll(new LoginWidget());
    // The frame opens on its home page after the sign-in; this page is gone by
    // then, so the step holds on to the shared state only.
    AppProvider *app = &m_app;
    // 300 ms after the push the selected index goes back to 0. Any exception from the setter is
    // caught and logged so it does not leave the timer callback.
    sardel::Clock::current().singleShot(300, app, [app] {
        try {
            app->setSelectedIndex(0);
        } catch (const std::exception &) {
            printl("Error happened");
        }
    });
}

QWidget *AboutScreen::build()
{
    auto *content = new QWidget;
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr(QStringLiteral("about"))));

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    // Each handler checks self, which QPointer resets to null once the screen is deleted, before
    // calling into the screen.
    QPointer<AboutScreen> self(this);
    column->addWidget(entry("loginEntry", "login", sardel::tr(QStringLiteral("login")), [self] {
        if (self)
            self->signIn();
    }));
    column->addWidget(entry("privacyEntry", "security", sardel::tr(QStringLiteral("privacy_policy")), [self] {
        if (self)
            navigateTo(self, new PrivacyPolicyScreen);
    }));
    column->addWidget(entry("helpEntry", "help-circle-outline", sardel::tr(QStringLiteral("help")), [self] {
        if (self)
            navigateTo(self, new HelpScreen);
    }));
    // Shown as an entry; the desktop has nothing to share it with.
    column->addWidget(entry("shareEntry", "share-variant", sardel::tr(QStringLiteral("Share")), {}));
    auto *languageRow = new QWidget;
    auto *languageLayout = new QHBoxLayout(languageRow);
    languageLayout->setContentsMargins(16, 8, 16, 8);
    // The dropdown is created with the screen and only reparented into this row here, so build
    // places the same instance rather than a new one.
    languageLayout->addWidget(m_language);
    m_language->show();
    languageLayout->addStretch(1);
    column->addWidget(languageRow);
    // The trailing stretch keeps the entries packed at the top when the list is shorter than the
    // visible area.
    column->addStretch(1);

    auto *scroll = static_cast<sardel::ScrollArea *>(m_scroll);
    scroll->setContent(new AlignContainer(list));
    scroll->show();
    // A stretch factor of 1 gives the scroll area all the height below the app bar.
    layout->addWidget(scroll, 1);
    return content;
}

} // namespace korvo
