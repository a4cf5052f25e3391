#include "sardel/ui/app_host.h"

#include <QDir>
#include <QWidget>

namespace sardel {

namespace {
const SardelAppContext *s_context = nullptr;
SardelMessengerRef s_messenger = nullptr;
QWidget *s_view = nullptr;
QString s_assets;
} // namespace

void AppHost::init(const SardelAppContext *context)
{
    s_context = context;
    s_messenger = context ? context->messenger : nullptr;
    s_view = context ? static_cast<QWidget *>(context->view) : nullptr;
    s_assets = context && context->assets_path ? QString::fromUtf8(context->assets_path) : QString();
    // The engine and its messenger go with the view: nothing may reach them after.
    if (s_view)
        QObject::connect(s_view, &QObject::destroyed, s_view, [] {
            s_messenger = nullptr;
            s_view = nullptr;
            s_context = nullptr;
        });
}

void AppHost::initForTests(SardelMessengerRef messenger, QWidget *view, const QString &assetsPath)
{
    s_context = nullptr;
    s_messenger = messenger;
    s_view = view;
    s_assets = assetsPath;
}

SardelMessengerRef AppHost::messenger()
{
    return s_messenger;
}

QWidget *AppHost::view()
{
    return s_view;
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
