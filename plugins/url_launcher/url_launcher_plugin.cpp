#include "plugins/url_launcher/url_launcher_plugin.h"

#include "sardel/plugin_channel.h"

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace korvo::url_launcher {

namespace {

// The desktop's answer to "which program opens this scheme" is quick; one that
// takes longer than this counts as none.
constexpr int kQueryLimitMs = 5000;
// The generic xdg-open runs the program it chose in the foreground: an opener
// still running after this long has found a program and started it.
constexpr int kLaunchSettleMs = 3000;

// How a desktop tool's run went.
struct Outcome
{
    enum Kind
    {
        Ended,        // within the limit, with `code` and `output`
        StillRunning, // past the limit; it goes on, and ends with its owner
        NotRun,       // missing, or it could not start
    } kind;
    int code = -1;
    QByteArray output;
};
using Done = std::function<void(const Outcome &)>;

// Runs a desktop tool and calls done once.
void runTool(QObject *owner, const QString &tool, const QStringList &arguments, int limitMs, bool keepOutput,
             Done done)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        done({Outcome::NotRun, -1, {}});
        return;
    }
    auto *process = new QProcess(owner);
    auto once = std::make_shared<Done>(std::move(done));
    const auto finish = [once](const Outcome &outcome) {
        if (*once)
            std::exchange(*once, Done())(outcome);
    };
    process->setStandardInputFile(QProcess::nullDevice());
    if (keepOutput) {
        process->setProcessChannelMode(QProcess::SeparateChannels);
    } else {
        // A program the opener starts inherits these: no pipe that could break
        // under it when this program ends before it.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit)
            finish({Outcome::Ended, code, process->readAllStandardOutput()});
        else
            finish({Outcome::NotRun, -1, {}});
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            finish({Outcome::NotRun, -1, {}});
            process->deleteLater();
        }
    });
    QTimer::singleShot(limitMs, process, [finish] { finish({Outcome::StillRunning, -1, {}}); });
    process->start(program, arguments);
}

bool isWeb(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The browser the generic xdg-open falls back to when no program is named for
// the scheme: $BROWSER, or Debian's choice of graphical browser.
bool hasFallbackBrowser()
{
    return !qEnvironmentVariableIsEmpty("BROWSER")
           || !QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).isEmpty();
}

class UrlLauncher final : public QObject
{
public:
    explicit UrlLauncher(SardelMessengerRef messenger)
        : m_channel(messenger, "korvo/url_launcher",
                    [this](const std::string &method, const sardel::Json &args, sardel::MethodResult result) {
                        handle(method, args, std::move(result));
                    })
    {
    }
    ~UrlLauncher() override
    {
        // Before the channel goes: a tool ended now must call back into nothing.
        // An opener still running is ended; the program it started goes on.
        const auto running = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
        for (QProcess *process : running) {
            process->disconnect();
            delete process;
        }
    }
    UrlLauncher(const UrlLauncher &) = delete;
    UrlLauncher &operator=(const UrlLauncher &) = delete;

private:
    using Answer = std::function<void(bool)>;

    void handle(const std::string &method, const sardel::Json &args, sardel::MethodResult result)
    {
        if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) {
            result.error("bad_arguments", "a url is needed");
            return;
        }
        const QUrl url(QString::fromStdString(args["url"].get<std::string>()), QUrl::StrictMode);
        auto reply = std::make_shared<sardel::MethodResult>(std::move(result));
        if (method == "canLaunch") {
            canLaunch(url, [reply](bool can) { reply->success(can); });
        } else if (method == "launch") {
            canLaunch(url, [this, url, reply](bool can) {
                if (!can) {
                    // Said in the console, not only answered: the caller may
                    // have nobody to tell.
                    std::cerr << "No program on this desktop opens " << url.scheme().toStdString() << " links"
                              << std::endl;
                    reply->success(false);
                    return;
                }
                launch(url, [reply](bool opened) { reply->success(opened); });
            });
        } else {
            reply->notImplemented();
        }
    }

    void canLaunch(const QUrl &url, Answer answer)
    {
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || scheme.size() < 2 || (isWeb(scheme) && url.host().isEmpty())) {
            answer(false);
            return;
        }
        // A local file opens with the program for its type, which the opener finds.
        if (scheme == QLatin1String("file")) {
            answer(true);
            return;
        }
        // xdg-mime names the desktop entry that handles the scheme, or nothing.
        runTool(this, QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme},
                kQueryLimitMs, true, [scheme, answer](const Outcome &outcome) {
                    const bool named = outcome.kind == Outcome::Ended && outcome.code == 0
                                       && !outcome.output.trimmed().isEmpty();
                    answer(named || (isWeb(scheme) && hasFallbackBrowser()));
                });
    }

    void launch(const QUrl &url, Answer answer)
    {
        const QString address = url.toString(QUrl::FullyEncoded);
        runTool(this, QStringLiteral("xdg-open"), {address}, kLaunchSettleMs, false,
                [answer, scheme = url.scheme().toStdString()](const Outcome &outcome) {
                    // Still running: it has started a program and waits for it.
                    const bool opened = outcome.kind == Outcome::StillRunning
                                        || (outcome.kind == Outcome::Ended && outcome.code == 0);
                    if (!opened)
                        std::cerr << "The desktop could not open the " << scheme << " link ("
                                  << (outcome.kind == Outcome::NotRun ? std::string("xdg-open did not run")
                                                                      : "xdg-open ended with " + std::to_string(outcome.code))
                                  << ")" << std::endl;
                    answer(opened);
                });
    }

    sardel::PlatformChannel m_channel;
};

} // namespace

std::unique_ptr<QObject> registerOn(SardelMessengerRef messenger)
{
    return std::make_unique<UrlLauncher>(messenger);
}

} // namespace korvo::url_launcher

extern "C" void UrlLauncherPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    sardel::ownByEngine(registrar, korvo::url_launcher::registerOn(SardelPluginRegistrarGetMessenger(registrar)));
}
