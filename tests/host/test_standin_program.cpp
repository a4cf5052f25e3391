// korvo-standin as a program: it answers from its scenario file, points a
// deployment file at itself, prints requests without their values, and the
// real program runs signed in against it with the preferences it seeds.

#include "tests/support/standin_program.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <fstream>

using Json = nlohmann::ordered_json;
using korvo::test::StandInProgram;

namespace {

Json readJson(const QString &path)
{
    std::ifstream in(path.toStdString());
    return Json::parse(in);
}

// Writes the text byte for byte and truncates anything already there, so the scenario file holds
// exactly the literal given; the temporary stream flushes and closes at the end of the statement.
void writeText(const QString &path, const std::string &text)
{
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

} // namespace

TEST(StandInProgram, AnswersFromItsScenarioAndPrintsRequestsWithoutTheirValues)
{
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("scenario.json"));
    // Two routes, one per service, plus an ip_echo fallback; the printed request lines checked
    // near the end show each path exactly as the scenario spells it, including the backend's
    // leading double slash.
    writeText(scenario, R"({
      "routes": [
        {"service": "backend", "method": "POST", "path": "//api/thing", "status": 201, "body": {"ok": true}},
        {"service": "middleware", "method": "GET", "path": "/api/text?vin=1", "body": "plain", "delay_ms": 20}
      ],
      "fallbacks": {"ip_echo": {"status": 200, "body": "203.0.113.7"}}
    })");
    StandInProgram standIn;
    const QString deployment = dir.filePath(QStringLiteral("nested/deployment.json"));
    ASSERT_TRUE(standIn.start(scenario, deployment)) << standIn.out.toStdString();

    const Json settings = readJson(deployment);
    const QString backend = QString::fromStdString(settings["config"]["base_url"].get<std::string>());
    const QString middleware = QString::fromStdString(settings["config"]["middleware"].get<std::string>());
    ASSERT_TRUE(backend.startsWith(QStringLiteral("http://127.0.0.1:"))) << backend.toStdString();
    // What the shipped file holds apart from the addresses stays.
    EXPECT_EQ(settings["default_registration_password"], "00000000");

    korvo::net::Request posted;
    posted.method = "POST";
    posted.url = backend + QStringLiteral("/api/thing");
    posted.headers = {{"bearer", "secret-user-id"}};
    posted.form = {{QStringLiteral("email"), QStringLiteral("ann@example.com")},
                   {QStringLiteral("pass"), QStringLiteral("secret-pass")}};
    // await blocks until the reply arrives; the 201 status and the body come straight from the
    // scenario's first route.
    const auto created = korvo::test::await(korvo::net::send(posted));
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(Json::parse(created.body.toStdString()), Json({{"ok", true}}));

    korvo::net::Request text;
    text.url = middleware + QStringLiteral("/text?vin=1");
    const auto plain = korvo::test::await(korvo::net::send(text));
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, QByteArray("plain"));

    // No route covers this address; the answer comes from the ip_echo fallback, reached through
    // the ip_echo_url that the deployment file names.
    korvo::net::Request echo;
    echo.url = QString::fromStdString(settings["ip_echo_url"].get<std::string>());
    EXPECT_EQ(korvo::test::await(korvo::net::send(echo)).body, QByteArray("203.0.113.7"));
    korvo::net::Request unscripted;
    unscripted.url = backend + QStringLiteral("/api/other");
    EXPECT_EQ(korvo::test::await(korvo::net::send(unscripted)).status, 404);

    // Requests went out one after another, so waiting for the last one's line means the earlier
    // lines are already in out.
    ASSERT_TRUE(standIn.waitFor(QStringLiteral("backend GET //api/other"))) << standIn.out.toStdString();
    EXPECT_TRUE(standIn.out.contains(QStringLiteral("backend POST //api/thing  headers: ")));
    // Form fields are printed by name only, comma-separated, with the line ending right after the
    // last name.
    EXPECT_TRUE(standIn.out.contains(QStringLiteral("form: email, pass\n"))) << standIn.out.toStdString();
    EXPECT_TRUE(standIn.out.contains(QStringLiteral("middleware GET /api/text?vin=1  headers: ")));
    for (const char *secret : {"secret-user-id", "secret-pass", "ann@example.com"})
        EXPECT_FALSE(standIn.out.contains(QString::fromLatin1(secret))) << secret;
}

TEST(StandInProgram, RefusesAScenarioThatNamesAnUnknownService)
{
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("scenario.json"));
    writeText(scenario, R"({"routes": [{"service": "mailer", "method": "GET", "path": "/"}]})");
    QProcess process;
    // Run directly rather than through start, so that its exit code and error output can be read.
    process.start(StandInProgram::path(), {scenario, dir.filePath(QStringLiteral("deployment.json"))});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("unknown service \"mailer\""));
    // A refused scenario leaves no deployment file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("deployment.json"))));
}

TEST(StandInProgram, TheProgramStartsSignedInFromASeededHomeAndReportsItsMainPageOnce)
{
    QTemporaryDir home;
    QProcess seed;
    // The seed mode writes signed-in preferences for the given email and user id under the given
    // home, then exits.
    seed.start(StandInProgram::path(), {QStringLiteral("--seed-signed-in"), QStringLiteral("ann@example.com"),
                                  QStringLiteral("uid-ann-lee"), home.path()});
    ASSERT_TRUE(seed.waitForFinished(10000));
    ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
    // Only the protected form of the user id is on disk.
    QFile preferences(home.filePath(QStringLiteral(".local/share/korvo/preferences.json")));
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    const QByteArray stored = preferences.readAll();
    // The email is stored readable, while the raw user id must not appear anywhere in the file.
    EXPECT_TRUE(stored.contains("ann@example.com"));
    EXPECT_FALSE(stored.contains("uid-ann-lee"));

    StandInProgram standIn;
    ASSERT_TRUE(standIn.start(QString::fromStdString(korvo::test::fixturePath("standin/signed_in.json").string()),
                              home.filePath(QStringLiteral(".config/korvo/deployment.json"))))
        << standIn.out.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // Offscreen platform, so this run needs no X server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A fixture folder stands in for the system's network interfaces, unlike the empty folder an
    // offline start is given.
    env.insert(QStringLiteral("KORVO_SYSFS_NET"),
               QString::fromStdString(korvo::test::fixturePath("net/wired").string()));
    // Asks the program to print a korvo-main-page line on its error output, which the checks below
    // read.
    env.insert(QStringLiteral("KORVO_BENCH_MAIN_PAGE"), QStringLiteral("1"));
    env.remove(QStringLiteral("KORVO_DEPLOYMENT"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString((korvo::test::runtreeDir() / "korvodesktopapp").string()));
    QString err;
    // Error output is collected across polls because each read drains only what has arrived so
    // far.
    ASSERT_TRUE(korvo::test::waitUntil(
        [&] {
            err += QString::fromUtf8(program.readAllStandardError());
            return err.contains(QStringLiteral("korvo-main-page"));
        },
        30000))
        << err.toStdString();
    // The account summary went out with the user id read back from its protected form.
    ASSERT_TRUE(standIn.waitFor(QStringLiteral("backend GET //api/report-lists"))) << standIn.out.toStdString();
    // Header names are listed without their values, so the bearer value read back from its
    // protected form does not appear.
    EXPECT_TRUE(standIn.out.contains(QStringLiteral("backend POST //api/search-page  headers: Host, bearer,")))
        << standIn.out.toStdString();
    EXPECT_FALSE(standIn.out.contains(QStringLiteral("uid-ann-lee")));

    // Terminate first and kill only if the program has not ended within 5 s; the final read then
    // takes in anything printed on the way out, so the count covers the whole run.
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    program.waitForFinished();
    err += QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(err.count(QStringLiteral("korvo-main-page")), 1);
    // The line needs seconds with exactly four decimals and a resident size of at least 1, with no
    // leading zero.
    const QRegularExpression line(QStringLiteral("korvo-main-page seconds=[0-9]+\\.[0-9]{4} rss_kb=[1-9][0-9]*\n"));
    EXPECT_TRUE(line.match(err).hasMatch()) << err.toStdString();
}
