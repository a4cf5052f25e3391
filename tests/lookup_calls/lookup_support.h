#pragma once
// Shared ground of the lookup-call tests: the back end and the middleware as
// loopback stand-ins, an application root with its screen stack, snackbars and
// toasts, the English texts, a manual clock and a fresh AppProvider.

#include "config/config.h"
#include "models/decode_brain.h"
#include "providers/app_provider.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/support/app_fixture.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"
#include "utils/user_decode_r_parser.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace korvo::test {

using Json = nlohmann::ordered_json;

inline const QString kAgent = QStringLiteral("Korvo test agent");
inline const QString kUid = QStringLiteral("uid-7");
// A VIN the shipped offline decoder knows (valid check digit), and the same VIN
// with a wrong check digit.
inline const QString kVin = QStringLiteral("5GAKRBKD0HJ216562");
inline const QString kBadCheckDigitVin = QStringLiteral("5GAKRBKD1HJ216562");

// The middleware's check and decode of a VIN (followed by the VIN), and a plate lookup.
inline const QByteArray kDecipher = "/api/vindecipher/vin-decode/";
inline const QByteArray kUserReport = "/api/userreport/mobile/vin-decode/";
inline const QByteArray kPlateTarget = "//api/license-plate-decode?plate=AB12CD&state=NY";

inline Answer answer(int status, const QByteArray &body)
{
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

inline Answer answer(const Json &json, int status = 200)
{
    return answer(status, QByteArray::fromStdString(json.dump()));
}

// A back-end answer that carries only its status.
inline Json statusOnly(const char *status)
{
    Json json = Json::object();
    json["status"] = status;
    return json;
}

inline Answer dropped()
{
    Answer a;
    a.drop = true;
    return a;
}

inline Answer hanging()
{
    Answer a;
    a.hang = true;
    return a;
}

// The middleware's sectioned decode answer with the basic facts filled.
inline Json sectionedAnswer(const QString &vin, const Json &year, const std::string &make, const std::string &model)
{
    Json sections = Json::object();
    for (const char *section : UserDecodeRParser::kSections)
        sections[section] = Json::object();
    sections["intro"]["vin"] = vin.toStdString();
    sections["basic"]["year"] = year;
    sections["basic"]["make"] = make;
    sections["basic"]["model"] = model;
    return sections;
}

// An upcoming-services answer with one service item for the Buick.
inline Json upcomingAnswer()
{
    Json report = statusOnly("success");
    report["report"] = Json::object({{"title", "2017 Buick Enclave"},
                                     {"Service Items", Json::array({"Oil change"})},
                                     {"Recalls", Json::array()},
                                     {"Upcoming Issues", Json::array()},
                                     {"Warranty Status", Json::object()}});
    return report;
}

inline std::vector<RecordedRequest> requestsTo(const StandIn &service, const QByteArray &target)
{
    std::vector<RecordedRequest> found;
    for (RecordedRequest &request : service.requests())
        if (request.target == target)
            found.push_back(std::move(request));
    return found;
}

// The value of the one form field `key`, or "<absent>".
inline QString formValue(const RecordedRequest &request, const QString &key)
{
    for (const auto &[name, value] : request.form())
        if (name == key)
            return value;
    return QStringLiteral("<absent>");
}

// The AppProvider of these tests is their own, not the shared one.
class LookupTest : public AppFixture
{
protected:
    LookupTest() : AppFixture(Ground{.sharedState = false}) {}

    void SetUp() override
    {
        AppFixture::SetUp();
        pointDeploymentAt(StandIns{&backend, &middleware});
        freshState();
    }

    void releaseState() override { app.reset(); }

    // A new application state and screen stack (home screen only), signed in.
    void freshState()
    {
        root.reset();
        root = std::make_unique<sardel::AppRoot>(homeOnly());
        root->resize(1280, 900);
        app = std::make_unique<AppProvider>();
        app->userAgent = kAgent;
        app->firebaseUid = kUid;
        backend.clear();
        middleware.clear();
    }

    // Puts a stand-in for the searching screen on top of the home screen.
    // A lookup that has just started gets its searching screen on top, as the
    // home page gives it one: the lookup's screen changes go to that screen.
    template <class Flow>
    Flow searching(Flow flow)
    {
        auto *screen = new QLabel(QStringLiteral("searching"));
        root->navigator()->push(screen);
        app->attachLookupScreen(screen);
        return flow;
    }

    std::optional<sardel::SnackbarOptions> snackbar() const { return root->snackbars()->current(); }

    // Every header of one of our sets arrives as given. The values are compared
    // without being printed: some of them are access keys.
    static void expectHeaders(const RecordedRequest &request, const std::vector<std::pair<QByteArray, QByteArray>> &expected,
                              const std::string &where)
    {
        for (const auto &[name, value] : expected) {
            bool exact = false;
            for (const auto &header : request.headers)
                if (header.first == name && header.second == value)
                    exact = true;
            EXPECT_TRUE(exact) << where << ": header " << name.toStdString() << " missing or not as expected";
        }
        // No header of another set comes along.
        for (const char *other : {"bearer", "x-AuthKey", "userAgent"}) {
            bool wanted = false;
            for (const auto &header : expected)
                wanted = wanted || header.first == other;
            if (!wanted) {
                EXPECT_FALSE(request.hasHeader(other)) << where << ": unexpected header " << other;
            }
        }
    }

    StandIn backend;
    StandIn middleware;
    std::unique_ptr<AppProvider> app;
};

} // namespace korvo::test
