/*
 * Finds the link among a program's arguments and delivers it through a method channel and an event
 * stream. At start, DeepLinks keeps the first link among the process arguments after the program
 * path for getInitialLink. A second launch calls dispatchToRunningInstance, which sends its
 * arguments as a JSON array in a copy-data message to the running window. There, windowProc parses
 * the array back, picks the link by the same rule and sends it on m_events.
 */
#include "plugins/deep_links/deep_links_plugin.h"

#include "sardel/platform/instance_channel.h"
#include "sardel/plugin_channel.h"

#include <QCoreApplication>
#include <QUrl>

namespace korvo::deep_links {

std::string linkFromArguments(const std::vector<std::string> &arguments)
{
    for (const auto &argument : arguments) {
        // A plain file name has no scheme, so its scheme size is 0 and it never counts.
        const QUrl url(QString::fromStdString(argument), QUrl::StrictMode);
        // A drive-letter-like "c:" is no link; a scheme has at least two letters.
        if (url.isValid() && url.scheme().size() > 1)
            return argument;
    }
    return {};
}

bool dispatchToRunningInstance(const std::string &windowClass, const std::string &title,
                               const std::vector<std::string> &arguments)
{
    auto connection = sardel::platform::InstanceConnection::find(windowClass, title);
    if (!connection)
        return false;
    // Compact JSON with non-ASCII text kept as is; invalid UTF-8 is replaced instead of throwing,
    // so an odd argument cannot abort the handoff.
    return connection->send(sardel::platform::kInstanceLinkData, sardel::Json(arguments).dump(-1, ' ', false,
                                                                                               sardel::Json::error_handler_t::replace));
}

namespace {

class DeepLinks
{
public:
    explicit DeepLinks(SardelPluginRegistrarRef registrar)
        : m_channel(SardelPluginRegistrarGetMessenger(registrar), "korvo/deep_links",
                    [this](const std::string &method, const sardel::Json &, sardel::MethodResult result) {
                        if (method == "getInitialLink") {
                            // No link at start answers null, not an empty string.
                            if (m_initial.empty())
                                result.success(nullptr);
                            else
                                result.success(m_initial);
                        } else {
                            result.notImplemented();
                        }
                    })
        , m_events(SardelPluginRegistrarGetMessenger(registrar), "korvo/deep_links")
    {
        std::vector<std::string> arguments;
        const QStringList all = QCoreApplication::arguments();
        // Starting at index 1 skips the program path, matching what a second launch sends.
        for (qsizetype i = 1; i < all.size(); ++i)
            arguments.push_back(all[i].toStdString());
        m_initial = linkFromArguments(arguments);
        SardelPluginRegistrarRegisterTopLevelWindowProcDelegate(registrar, &DeepLinks::windowProc, this);
    }

private:
    static int windowProc(SardelNativeWindow, unsigned message, uintptr_t, intptr_t lparam, void *userData,
                          intptr_t *result)
    {
        // Any other message, or one with no data pointer, is passed over with 0.
        if (message != SARDEL_WM_COPYDATA || !lparam)
            return 0;
        const auto *data = reinterpret_cast<const SardelCopyData *>(lparam);
        if (data->kind != sardel::platform::kInstanceLinkData)
            return 0;
        auto *self = static_cast<DeepLinks *>(userData);
        // With exceptions off, bad input parses to a value that is no array, so malformed data
        // gives no link and no crash.
        const auto parsed = sardel::Json::parse(std::string(static_cast<const char *>(data->data), data->size), nullptr, false);
        std::vector<std::string> arguments;
        if (parsed.is_array())
            for (const auto &item : parsed)
                if (item.is_string())
                    arguments.push_back(item.get<std::string>());
        const std::string link = linkFromArguments(arguments);
        if (!link.empty())
            self->m_events.send(link);
        *result = 1;
        return 1;
    }

    sardel::PlatformChannel m_channel;
    sardel::PlatformEventStream m_events;
    std::string m_initial;
};

} // namespace
} // namespace korvo::deep_links

// Ownership passes to the engine; the window proc keeps a raw pointer to this object as its user
// data.
extern "C" void DeepLinksPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    sardel::ownByEngine(registrar, std::make_unique<korvo::deep_links::DeepLinks>(registrar));
}
