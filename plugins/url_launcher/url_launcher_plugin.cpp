#include "plugins/url_launcher/url_launcher_plugin.h"

#include "sardel/plugin_channel.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace korvo::url_launcher {

namespace {
Opener testOpener = nullptr;

bool hasDesktopHandler(const QString &scheme)
{
    // xdg-mime answers with the desktop entry that handles the scheme, or nothing.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return false;
    QProcess process;
    process.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    if (!process.waitForFinished(2000))
        return false;
    return process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty();
}
} // namespace

bool canLaunch(const std::string &url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !parsed.host().isEmpty();
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("file"))
        return true;
    return hasDesktopHandler(scheme);
}

void setOpenerForTests(Opener opener)
{
    testOpener = opener;
}

} // namespace korvo::url_launcher

extern "C" void UrlLauncherPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    using namespace korvo::url_launcher;
    sardel::ownByEngine(registrar, std::make_unique<sardel::PlatformChannel>(
        SardelPluginRegistrarGetMessenger(registrar), "korvo/url_launcher",
        [](const std::string &method, const sardel::Json &args, sardel::MethodResult result) {
            if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) {
                result.error("bad_arguments", "a url is needed");
                return;
            }
            const std::string url = args["url"].get<std::string>();
            if (method == "canLaunch") {
                result.success(canLaunch(url));
            } else if (method == "launch") {
                if (!canLaunch(url)) {
                    result.success(false);
                    return;
                }
                const bool opened = testOpener ? testOpener(url)
                                               : QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
                result.success(opened);
            } else {
                result.notImplemented();
            }
        }));
}
