/*
 * Helpers the screens share: finding the stack entry a widget belongs to, firing off log lines,
 * filling backgrounds, centring a width-capped column, and building icon-and-text buttons, of
 * which dialogAction is the flat dialog form. screenHolding climbs to the nearest Navigator and
 * matches the widget against that navigator's open routes; isOnShow is built on it. showFrameAlone
 * and openFirstPlanCheckout move between screens through the navigator.
 */
#include "pages/screen_support.h"

#include "pages/checkout_screen.h"
#include "providers/app_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/helpers.h"
#include "utils/routes.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/navigation.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <exception>

namespace korvo {

void openFirstPlanCheckout(QWidget *context, const AppProvider &app)
{
    // front() is reached only when at least one plan is loaded.
    if (app.plans.empty()) {
        Toaster::showToast(sardel::tr(QStringLiteral("The plans could not be loaded. Please try again later.")));
        return;
    }
    navigateTo(context, new CheckoutScreen(app.plans.front()));
}

QWidget *screenHolding(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    sardel::Navigator *navigator = nullptr;
    // Starts at the parent, so the widget itself is never taken as the navigator; the loop stops
    // at the first Navigator above it.
    for (QWidget *w = widget->parentWidget(); w && !navigator; w = w->parentWidget())
        navigator = qobject_cast<sardel::Navigator *>(w);
    if (!navigator)
        return nullptr;
    // The routes are the navigator's children; a closed one is completed at once.
    for (sardel::Route *route : navigator->findChildren<sardel::Route *>(Qt::FindDirectChildrenOnly)) {
        QWidget *content = route->content();
        // An entry counts when it is the widget or one of its ancestors, and only while its route
        // is not completed.
        if (content && !route->isCompleted() && (content == widget || content->isAncestorOf(widget)))
            return content;
    }
    // No open route holds the widget, so isOnShow reports false.
    return nullptr;
}

namespace {

QCoro::Task<> sendLog(AppProvider &app, QString message)
{
    // createLog's failure is caught here because startLog does not await the task; the failure
    // ends as a warning line on the console.
    try {
        co_await app.createLog(std::move(message));
    } catch (const std::exception &failure) {
        printl(QStringLiteral("Log line not sent: ") + QString::fromUtf8(failure.what()), LogType::warning);
    }
}

} // namespace

void startLog(AppProvider &app, QString message)
{
    // The caller goes on at once and never sees how the send ended.
    sendLog(app, std::move(message));
}

void fillBackground(QWidget *widget, const QColor &colour)
{
    // Without autoFillBackground the palette's Window colour is not painted behind the widget.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QWidget *centredColumn(QWidget *column, int maxWidth)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->setMaximumWidth(maxWidth);
    // The column takes the room up to its width; the stretches share the rest.
    row->addStretch();
    // Stretch 100 against the stretches' 0 gives the column all the room up to maxWidth; e.g. a
    // 1000 wide holder with maxWidth 600 gives the column 600 and each stretch 200.
    row->addWidget(column, 100);
    row->addStretch();
    return holder;
}

QPushButton *iconTextButton(const char *iconName, int iconSize, const QString &text, const TextStyle &textStyle,
                            std::optional<QColor> fill, std::function<void()> onPressed)
{
    auto *button = new QPushButton;
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    // Icon and text share the style's colour, black when the style sets none.
    const QColor colour = textStyle.color.value_or(Qt::black);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    if (iconName) {
        // An arrow or a pointing hand shows the way, which a right-to-left layout turns round.
        const QLatin1StringView name(iconName);
        // A name ending in "-left" or "-right" gets the directional label, mirrored in a
        // right-to-left layout; any other icon is drawn as it is.
        const bool directional = name.endsWith(QLatin1StringView("-left")) || name.endsWith(QLatin1StringView("-right"));
        const IconGlyph glyph{glyphs::named(iconName)};
        row->addWidget(directional ? makeDirectionalIconLabel(glyph, iconSize, colour)
                                   : makeIconLabel(glyph, iconSize, colour));
    }
    row->addWidget(new InterText(text, textStyle));
    // The row's hint sets the minimum, so the button never shrinks below its icon and text.
    button->setMinimumSize(row->sizeHint());
    // A fill gives a rounded 4px background of that colour; without one the button is transparent.
    button->setStyleSheet(fill ? QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px; }")
                                     .arg(fill->name())
                               : QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The button is the slot's context, so the connection goes with it; an empty onPressed makes a
    // press do nothing.
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    return button;
}

QPushButton *dialogAction(const char *objectName, const QString &text, const char *iconName, const QColor &colour,
                          std::function<void()> onPressed)
{
    // A 20 icon and medium 16 text in the given colour, never filled.
    QPushButton *button = iconTextButton(iconName, 20, text, styled(16, QFont::Medium, colour), std::nullopt,
                                         std::move(onPressed));
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

void showFrameAlone(QWidget *context)
{
    // Every route is removed as the frame is pushed, so the frame is left as the only screen.
    if (sardel::Navigator *navigator = sardel::Navigator::of(context))
        navigator->pushNamedAndRemoveAll(route::kFrame);
}

} // namespace korvo
