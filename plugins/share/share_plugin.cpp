/*
 * Registers a channel whose only method, share, copies the given text to the system clipboard and
 * answers "clipboard". Every other method answers not implemented.
 */
#include "plugins/share/share_plugin.h"

#include "sardel/plugin_channel.h"

#include <QClipboard>
#include <QGuiApplication>

extern "C" void SharePluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    sardel::ownByEngine(registrar, std::make_unique<sardel::PlatformChannel>(
        SardelPluginRegistrarGetMessenger(registrar), "korvo/share",
        [](const std::string &method, const sardel::Json &args, sardel::MethodResult result) {
            if (method != "share") {
                result.notImplemented();
                return;
            }
            // Only text is checked and used. A subject is accepted and ignored, and a missing or
            // non-string text is an error rather than an empty clipboard.
            if (!args.is_object() || !args.contains("text") || !args["text"].is_string()) {
                result.error("bad_arguments", "share needs a text");
                return;
            }
            QGuiApplication::clipboard()->setText(QString::fromStdString(args["text"].get<std::string>()));
            result.success("clipboard");
        }));
}
