/*
 * Builds the confirmation screen shown after a help-desk ticket is sent, as one white column with
 * an app bar above and a centred block below. The app bar's back action pops this screen off its
 * navigator. The block holds a check icon, a title, a wrapped message and a home button. The home
 * button resets the shared state's selected index to 0 and replaces the root navigator's whole
 * stack with the frame route.
 */
#include "pages/error_vin/freshdesk_success.h"

#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "utils/routes.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace korvo {

FreshdeskSuccessScreen::FreshdeskSuccessScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("FreshdeskSuccessScreen"));
}

QWidget *FreshdeskSuccessScreen::build()
{
    auto *content = new QWidget;
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A guarded pointer lets the back action skip the navigator lookup once the screen has been
    // destroyed, rather than reach a dangling widget.
    QPointer<FreshdeskSuccessScreen> self(this);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr(QStringLiteral("success")), [self] {
        // The back step: a showing snackbar closes first.
        if (sardel::Navigator *navigator = self ? sardel::Navigator::of(self) : nullptr)
            navigator->goBack();
    }));

    auto *middle = new QWidget;
    auto *column = new QVBoxLayout(middle);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    // This stretch and the closing one split the spare height equally, so the icon, texts and
    // button sit in the vertical middle.
    column->addStretch(1);
    auto *check = makeIconLabel(IconGlyph{glyphs::named("check-circle")}, 90, brandBlue());
    check->setObjectName(QStringLiteral("successIcon"));
    check->setAlignment(Qt::AlignCenter);
    column->addWidget(check);
    auto *title = new InterText(sardel::tr(QStringLiteral("success")), styled(28, QFont::Bold, darkGrey()), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("successTitle"));
    column->addWidget(title);
    auto *message = new InterText(sardel::tr(QStringLiteral("sent_successfully")), styled(18), Qt::AlignCenter);
    message->setObjectName(QStringLiteral("successMessage"));
    message->setWordWrap(true);
    column->addWidget(message);
    QPushButton *home = iconTextButton("home", 22, sardel::tr(QStringLiteral("home")), styled(18, QFont::DemiBold, brandBlue()),
                                       std::nullopt, [] {
                                           // The index is set before navigating, so the frame is
                                           // built on index 0. Removing every route means back
                                           // cannot return to this screen.
                                           sardel::Providers::instance().lookup<AppProvider>().setSelectedIndex(0);
                                           if (sardel::Navigator *navigator = sardel::Navigator::root())
                                               navigator->pushNamedAndRemoveAll(route::kFrame);
                                       });
    home->setObjectName(QStringLiteral("homeButton"));
    // Stretches on both sides keep the button at its own width and centre it horizontally.
    auto *homeRow = new QHBoxLayout;
    homeRow->addStretch(1);
    homeRow->addWidget(home);
    homeRow->addStretch(1);
    column->addLayout(homeRow);
    column->addStretch(1);
    // Stretch factor 1 gives the middle block all height left under the app bar.
    layout->addWidget(middle, 1);
    return content;
}

} // namespace korvo
