#pragma once
// Shared ground of the account-page tests: the search-flow ground (back end and
// middleware stand-ins, shared state, shown app root, store, manual clock)
// plus the help desk as a stand-in, a URL-opening stand-in on the messenger
// that records what it was asked, and access to the snackbars.

#include "config/config.h"
#include "sardel/messenger_internal.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/snackbar.h"
#include "tests/search_flow/flow_support.h"

#include <QUrl>

#include <string>
#include <vector>

namespace korvo::test {

// What the URL-opening stand-in was asked ("canLaunch <url>", "launch <url>"),
// and whether it says it can open a URL.
struct UrlLauncherLog
{
    std::vector<std::string> calls;
    bool canLaunch = true;
};

inline UrlLauncherLog &urlLauncherLog()
{
    static UrlLauncherLog log;
    return log;
}

inline void urlLauncherStandIn(SardelMessengerRef messenger, const char *, const uint8_t *message, size_t size,
                               SardelReplyHandleRef reply, void *)
{
    const auto call = nlohmann::json::parse(std::string(reinterpret_cast<const char *>(message), size));
    const std::string method = call.at("method").get<std::string>();
    urlLauncherLog().calls.push_back(method + " " + call.at("args").at("url").get<std::string>());
    const std::string result = urlLauncherLog().canLaunch ? R"({"result":true})" : R"({"result":false})";
    SardelMessengerSendResponse(messenger, reply, reinterpret_cast<const uint8_t *>(result.data()), result.size());
}

class AccountTest : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        pointDeploymentAt(StandIns{&backend, &middleware, &helpdesk});
        helpdeskTarget = QUrl(QString::fromStdString(decryptFreshdeskUrl())).path(QUrl::FullyEncoded).toUtf8();
        urlLauncherLog() = UrlLauncherLog{};
        backend.on("POST", "//api/logs", answer(Json{{"status", "success"}}));
    }

    // URL opening answers through the stand-in instead of the desktop.
    void withUrlLauncher()
    {
        SardelMessengerSetPlatformHandler(&messenger, "korvo/url_launcher", &urlLauncherStandIn, nullptr);
        initHost(&messenger);
    }

    std::optional<sardel::SnackbarOptions> snackbar() const { return root->snackbars()->current(); }
    QString snackbarText() const
    {
        const auto shown = snackbar();
        return shown ? shown->title + QStringLiteral(" | ") + shown->message : QStringLiteral("<none>");
    }

    StandIn helpdesk;
    QByteArray helpdeskTarget;
    SardelMessenger messenger;
};

} // namespace korvo::test
