#pragma once
// Shared ground of the sign-in and sign-up tests: the back end as a loopback
// stand-in, a local store in a temporary folder, the two state objects, an
// application root with its screen stack, snackbars and toasts, the English
// texts and a manual clock. The per-user protection is bound to a machine id of
// the test's own.

#include "config/config.h"
#include "database/database.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/support/app_fixture.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/data_protection.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/preferences.h"
#include "utils/preload_initializations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace korvo::test {

using Json = nlohmann::ordered_json;

inline const QString kAgent = QStringLiteral("Korvo test agent");

inline Answer answer(const Json &json, int status = 200)
{
    Answer a;
    a.status = status;
    a.body = QByteArray::fromStdString(json.dump());
    return a;
}

inline Answer slow(const Json &json, int delayMs)
{
    Answer a = answer(json);
    a.delayMs = delayMs;
    return a;
}

inline Json searchPage(const char *email, int credits)
{
    return Json{{"status", "success"},
                {"data", {{"profile", {{"first", "Ann"}, {"last", "Lee"}, {"email", email}}}, {"total_credit", credits}}}};
}

// The value of the one form field `key`, or "<absent>".
inline QString formValue(const RecordedRequest &request, const QString &key)
{
    for (const auto &[name, value] : request.form())
        if (name == key)
            return value;
    return QStringLiteral("<absent>");
}

inline QByteArray headerOf(const RecordedRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArrayLiteral("<absent>");
}

class AuthTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        captureConsole();
        ASSERT_TRUE(storeDir.isValid());
        machineIdFile = storeDir.filePath(QStringLiteral("machine-id")).toStdString();
        std::ofstream(machineIdFile, std::ios::trunc) << "5b0c8e1f2a3d4c6e8f9a0b1c2d3e4f50\n";
        dataprotection::testing::setMachineIdFile(machineIdFile);
        pointDeploymentAt(StandIns{&backend, &backend});
        MyHttpOverrides::install();

        // What the screens send besides their own requests.
        backend.on("POST", "//landing/app-home-collection", answer(Json{{"status", "success"}}));
        backend.on("POST", "//api/logs", answer(Json{{"status", "success"}}));
        backend.on("POST", "//api/search-page", answer(searchPage("ann@example.com", 3)));
        backend.on("POST", "//api/update-profile", answer(Json{{"status", "success"}}));

        openProviders();
        ASSERT_TRUE(showRoot());
    }

    void TearDown() override
    {
        AppFixture::TearDown();
        dataprotection::testing::setMachineIdFile("");
    }

    // New state objects over the store in storeDir, as at a start of the program.
    void openProviders()
    {
        sardel::Providers::instance().clear();
        database.reset();
        dataprotection::testing::forgetCachedKey();
        resetSharedState();
        database = await(Database::bootstrap(storeDir.path()));
        db().setDatabase(database);
        app().userAgent = kAgent;
    }

    void signInAs(const QString &email, const QString &uid)
    {
        app().userEmail = email;
        app().firebaseUid = uid;
        app().userProfile.email = email.toStdString();
        db().setUserEmail(email);
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(1);
            QCoreApplication::processEvents();
        }
    }

    template <class T = QWidget>
    T *find(const char *name) const
    {
        QWidget *screen = current();
        return screen ? screen->findChild<T *>(QString::fromUtf8(name)) : nullptr;
    }
    QString textOf(const char *name) const
    {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    void typeInto(const char *name, const QString &text)
    {
        auto *edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    // Clicks a button and lets what it started run until `done`.
    bool tap(const char *name, const std::function<bool()> &done = [] { return true; })
    {
        auto *button = find<QAbstractButton>(name);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        const bool reached = waitUntil(done);
        settle();
        return reached;
    }
    std::vector<RecordedRequest> requestsTo(const QByteArray &target) const
    {
        std::vector<RecordedRequest> found;
        for (RecordedRequest &request : backend.requests())
            if (request.target == target)
                found.push_back(std::move(request));
        return found;
    }
    // Every text a log line could have carried: the console and the log requests.
    std::string everythingLogged() const
    {
        std::string all;
        for (const std::string &line : consoleLines())
            all += line + "\n";
        for (const RecordedRequest &request : backend.requests())
            if (request.target == "//api/logs" || request.target == "//api/crash_logs")
                all += request.body.toStdString() + "\n";
        return all;
    }

    StandIn backend;
    QTemporaryDir storeDir;
    std::string machineIdFile;
};

} // namespace korvo::test
