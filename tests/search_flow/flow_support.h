#pragma once
// Shared ground of the search, report-generation and success-page tests: the
// back end and the middleware as loopback stand-ins, the registered shared
// state, an app root shown with its screen stack and toasts, the English
// texts, a manual clock and an open local store in a temporary folder. The
// answers and the decode are made as in the lookup-call tests.

#include "database/database.h"
#include "models/decode_report.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/lookup_calls/lookup_support.h"
#include "tests/support/app_fixture.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"
#include "utils/preferences.h"
#include "utils/text_styles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

namespace korvo::test {

inline const QString kEmail = QStringLiteral("ann@example.com");
inline const QByteArray kSearchPage = "//api/search-page";

inline Answer delayed(Answer a, int ms)
{
    a.delayMs = ms;
    return a;
}

// The account summary as the back end gives it.
inline Json searchPage(int credits)
{
    Json json = Json::object();
    json["status"] = "success";
    json["data"]["profile"] = {{"first", "Ann"}, {"last", "Lee"}, {"email", kEmail.toStdString()}};
    json["data"]["total_credit"] = credits;
    return json;
}

// The plans answer with one plan, "p1".
inline Json plansJson()
{
    Json plan;
    plan["price"] = "9.99";
    plan["name"] = "Plan p1";
    plan["nos"] = "5";
    plan["currency_sign"] = "$";
    plan["code"] = "p1";
    return Json{{"plans", Json{{"a", plan}}}};
}

// A history report of the back end's list, of a 2017 Buick by default.
inline Json reportJson(const std::string &vin, const std::string &make = "Buick", const std::string &model = "Enclave")
{
    Json report;
    report["vin"] = vin;
    report["cdt"] = "2025-01-02 10:00:00";
    report["download_url"] = "https://reports.invalid/download/" + vin;
    report["url"] = "https://reports.invalid/view/" + vin;
    report["report_type"] = "full";
    report["decode"] = {{"year", "2017"}, {"make", make}, {"model", model}};
    return report;
}

inline Vehicle buick(const QString &vin = kVin)
{
    Vehicle vehicle;
    vehicle.vin = vin.toStdString();
    vehicle.year = "2017";
    vehicle.make = "Buick";
    vehicle.model = "Enclave";
    return vehicle;
}

class FlowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        pointDeploymentAt(StandIns{&backend, &middleware});
        app().userAgent = QStringLiteral("Korvo test agent");
        ASSERT_TRUE(storeDir.isValid());
        openStore();

        sardel::AppRootSettings settings = homeOnly();
        settings.theme.primary = brandBlue();
        settings.theme.accent = brandBlue();
        settings.theme.background = QColor(0xFFEEEEEE);
        ASSERT_TRUE(showRoot(settings));
    }

    // The store of this test, opened (again, as after a restart) for the shared DBProvider.
    void openStore()
    {
        db().database.reset();
        db().decodeReports.clear();
        db().database = await(Database::bootstrap(storeDir.path()));
    }

    void signIn(int credits)
    {
        app().setUserEmail(kEmail);
        app().setFirebaseUid(kUid);
        app().userProfile.email = kEmail.toStdString();
        app().setUserCredits(credits);
        db().userEmail = kEmail;
    }

    // Lets a burst of changes rebuild what shows.
    static void settle()
    {
        QTest::qWait(1);
        QCoreApplication::processEvents();
    }

    // The saved decoded VINs of the signed-in user.
    QStringList savedVins() const
    {
        QStringList vins;
        for (const auto &report : sardel::Providers::instance().lookup<DBProvider>().decodeReports)
            vins << QString::fromStdString(report->vin);
        return vins;
    }

    // What the widget named `name` under `parent` shows, or "<absent>".
    template<class T = QLabel>
    static QString textOf(const QWidget *parent, const char *name)
    {
        const T *widget = parent ? parent->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        return widget ? widget->text() : QStringLiteral("<absent>");
    }

    static void click(QWidget *parent, const char *name)
    {
        auto *button = parent ? parent->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A click through the window at the place where the button shows: what lies
    // above it there (a cover, another layer) gets the click instead.
    void clickWhereItShows(QWidget *parent, const char *name) const
    {
        auto *button = parent ? parent->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
        ASSERT_NE(button, nullptr) << name;
        QWidget *window = root->window();
        const QPoint at = button->mapTo(window, button->rect().center());
        QWidget *under = window->childAt(at);
        EXPECT_TRUE(under == button || button->isAncestorOf(under))
            << name << " lies under " << (under ? under->metaObject()->className() : "nothing");
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    }

    StandIn backend;
    StandIn middleware;
    QTemporaryDir storeDir;
};

} // namespace korvo::test
