/*
 * Builds the confirmation page after a manual classic request: the app bar, then a check icon,
 * title and message centred between two stretches, a help button that pushes the support screen,
 * and a home button that opens the frame with the whole stack removed.
 */
#include "pages/classic/success_screen.h"

#include "pages/korvo_support_screen.h"
#include "pages/screen_support.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/translations.h"
#include "utils/routes.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace korvo {

SuccessScreen::SuccessScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("SuccessScreen"));
}

QWidget *SuccessScreen::build()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("success")));

    auto *column = new QVBoxLayout;
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    // This stretch and the last one share the free height, keeping the block centred vertically.
    column->addStretch(1);
    auto *icon = makeIconLabel(IconGlyph{glyphs::named("check-circle")}, 60, brandBlue());
    icon->setObjectName(QStringLiteral("successIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto *title = new InterText(sardel::tr("success"), styled(25, QFont::Bold), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("successTitle"));
    column->addWidget(title);
    column->addSpacing(20);
    auto *message = new InterText(sardel::tr("we_recieved_your_req"), styled(16, QFont::Light), Qt::AlignCenter);
    message->setObjectName(QStringLiteral("successMessage"));
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(10);

    const auto openSupport = [this] {
        // Nothing opens when the page is not held by a navigator.
        if (sardel::Navigator *navigator = sardel::Navigator::of(this))
            navigator->push(new KorvoSupportScreen(true));
    };
    auto *help = iconTextButton("help-circle", 22, sardel::tr("do_you_need_help"), styled(16, QFont::Medium, Qt::white),
                                brandBlue(), openSupport);
    help->setObjectName(QStringLiteral("needHelpButton"));
    column->addWidget(help, 0, Qt::AlignHCenter);
    // The frame keeps the page it showed last.
    const auto goHome = [this] {
        if (sardel::Navigator *navigator = sardel::Navigator::of(this))
            navigator->pushNamedAndRemoveAll(route::kFrame);
    };
    // No background colour, unlike the filled help button above, and brand-blue text instead of
    // white.
    auto *home = iconTextButton("home", 22, sardel::tr("home"), styled(16, QFont::Medium, brandBlue()), std::nullopt, goHome);
    home->setObjectName(QStringLiteral("homeButton"));
    column->addWidget(home, 0, Qt::AlignHCenter);
    column->addStretch(1);
    layout->addLayout(column, 1);
    return content;
}

} // namespace korvo
