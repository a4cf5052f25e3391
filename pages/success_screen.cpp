/*
 * Builds the confirmation page shown once a request has gone out: an app bar, then a centred check
 * icon, title and message, and two icon buttons beneath them. The raised button pushes the support
 * screen onto the current navigator. The flat button starts a new main page with pushAndRemoveAll.
 * Each button finds its navigator from the page only when it is pressed, so a press on a page with
 * no navigator above it does nothing.
 */
#include "pages/success_screen.h"

#include "app/main_page.h"
#include "pages/korvo_support_screen.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/translations.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvo {

namespace {

// A button with an icon before its text; `raised` fills it in the brand blue.
QPushButton *iconButton(const char *iconName, const QString &text, bool raised, std::function<void()> onPressed)
{
    // The icon and the label are child widgets in a row layout inside the button, not the button's
    // own icon and text, so the stylesheet below only paints the background.
    auto *button = new QPushButton;
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    const QColor foreground = raised ? QColor(Qt::white) : brandBlue();
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(8);
    row->addWidget(makeIconLabel(IconGlyph{glyphs::named(iconName)}, 22, foreground));
    TextStyle style;
    style.size = 16;
    style.weight = QFont::Medium;
    style.color = foreground;
    auto *label = new InterText(text, style);
    row->addWidget(label);
    // The minimum width is the row's size hint: 16 + 16 of margins, the 22-pixel icon, 8 of
    // spacing and the label's own width. A narrow layout slot therefore cannot clip the text.
    button->setMinimumWidth(row->sizeHint().width());
    button->setStyleSheet(raised ? QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px; }")
                                       .arg(brandBlue().name())
                                 : QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The visible text sits in a child label, not on the button, so it is also set as the button's
    // accessible name.
    button->setAccessibleName(text);
    // The callback is moved into the lambda. The button is the connection's context, so the
    // connection goes when the button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
    return button;
}

} // namespace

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
    // The app bar takes the full width with no margins. Only the column below gets the 20-pixel
    // side margins.
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("success")));

    auto *column = new QVBoxLayout;
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto *icon = makeIconLabel(IconGlyph{glyphs::named("check-circle")}, 60, brandBlue());
    icon->setObjectName(QStringLiteral("successIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    TextStyle titleStyle;
    titleStyle.size = 25;
    titleStyle.weight = QFont::Bold;
    auto *title = new InterText(sardel::tr("success"), titleStyle, Qt::AlignCenter);
    title->setObjectName(QStringLiteral("successTitle"));
    column->addWidget(title);
    column->addSpacing(20);
    TextStyle messageStyle;
    messageStyle.size = 16;
    messageStyle.weight = QFont::Light;
    auto *message = new InterText(sardel::tr("we_recieved_your_req"), messageStyle, Qt::AlignCenter);
    message->setObjectName(QStringLiteral("successMessage"));
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(10);

    // The navigator is looked up at click time, not at build time, so a rebuilt or moved page
    // still finds the right one.
    auto *help = iconButton("help-circle", sardel::tr("do_you_need_help"), true, [this] {
        if (sardel::Navigator *navigator = sardel::Navigator::of(this))
            navigator->push(new KorvoSupportScreen(true));
    });
    help->setObjectName(QStringLiteral("needHelpButton"));
    column->addWidget(help, 0, Qt::AlignHCenter);
    // The frame keeps the page it showed last.
    auto *home = iconButton("home", sardel::tr("home"), false, [this] {
        if (sardel::Navigator *navigator = sardel::Navigator::of(this))
            navigator->pushAndRemoveAll(new MainPage);
    });
    home->setObjectName(QStringLiteral("homeButton"));
    column->addWidget(home, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Stretch factor 1 gives the column all the height under the app bar. Its two addStretch(1)
    // calls split the spare height evenly, which keeps the icon, texts and buttons vertically
    // centred.
    layout->addLayout(column, 1);
    return content;
}

} // namespace korvo
