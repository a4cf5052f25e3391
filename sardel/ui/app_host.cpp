/*
 * Holds the engine's context, messenger and asset folder in file-level statics that the widget
 * half of AppHost sets and clears, and answers the queries that need no widgets.
 */
#include "sardel/ui/app_host.h"

#include <QDir>

namespace sardel {

namespace {
const SardelAppContext *s_context = nullptr;
SardelMessengerRef s_messenger = nullptr;
QString s_assets;
} // namespace

void AppHost::setEngine(const SardelAppContext *context, SardelMessengerRef messenger, const QString &assetsPath)
{
    s_context = context;
    s_messenger = messenger;
    s_assets = assetsPath;
}

// The asset folder is kept; only the engine's side is dropped, so contentReady does nothing after
// this.
void AppHost::forgetEngine()
{
    s_messenger = nullptr;
    s_context = nullptr;
}

SardelMessengerRef AppHost::messenger()
{
    return s_messenger;
}

QString AppHost::assetsPath()
{
    return s_assets;
}

QString AppHost::assetPath(const QString &name)
{
    return QDir(s_assets).filePath(name);
}

void AppHost::contentReady()
{
    if (s_context)
        SardelAppContentReady(s_context);
}

} // namespace sardel
