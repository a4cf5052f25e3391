#include "pages/screen_support.h"

#include "providers/app_provider.h"
#include "sardel/ui/navigator.h"
#include "utils/helpers.h"

#include <exception>

namespace korvo {

QWidget *screenHolding(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    sardel::Navigator *navigator = nullptr;
    for (QWidget *w = widget->parentWidget(); w && !navigator; w = w->parentWidget())
        navigator = qobject_cast<sardel::Navigator *>(w);
    if (!navigator)
        return nullptr;
    // The routes are the navigator's children; a closed one is completed at once.
    for (sardel::Route *route : navigator->findChildren<sardel::Route *>(Qt::FindDirectChildrenOnly)) {
        QWidget *content = route->content();
        if (content && !route->isCompleted() && (content == widget || content->isAncestorOf(widget)))
            return content;
    }
    return nullptr;
}

namespace {

QCoro::Task<> sendLog(AppProvider &app, QString message)
{
    try {
        co_await app.createLog(std::move(message));
    } catch (const std::exception &failure) {
        printl(QStringLiteral("Log line not sent: ") + QString::fromUtf8(failure.what()), LogType::warning);
    }
}

} // namespace

void startLog(AppProvider &app, QString message)
{
    sendLog(app, std::move(message));
}

} // namespace korvo
