// korvo-standin: the loopback stand-in services as a program, for running the
// real program against them by hand or from a bench.
//
//   korvo-standin SCENARIO.json DEPLOYMENT.json
//       Runs every stand-in (back end, middleware, help desk, card token, IP
//       echo, IP location) on 127.0.0.1 over plain HTTP until it is killed,
//       answering from SCENARIO, writes DEPLOYMENT pointing at them, and prints
//       one line per request received: service, method, target, header names
//       and form keys (never header values or bodies: they hold credentials).
//
//   korvo-standin --seed-signed-in EMAIL UID HOME
//       Writes the preferences of a signed-in user into HOME (HOME/.local/share
//       and HOME/.config), with the user id protected as the program keeps it.
//
//   korvo-standin --seed-decoded EMAIL COUNT HOME
//       Saves COUNT decoded VINs for EMAIL in the local store under HOME, as
//       the vehicle preview's Save would (for looking at long saved lists).
//
// Scenario file:
//   {"routes": [{"service": "backend", "method": "POST", "path": "//api/search-page",
//                "status": 200, "body": {...} or "text", "delay_ms": 0}, ...],
//                (or "body_file": a file beside the scenario, served as it is)
//    "fallbacks": {"backend": {"status": 404, "body": "not scripted"}, ...}}
// "path" is the request target exactly as it arrives, query included (the
// printed lines show it); "status" defaults to 200, "body" to empty,
// "delay_ms" to 0; "drop": true closes the connection without a whole
// answer; "hang": true never answers; "drip_ms" sends the body a byte at a
// time; "cut_after_bytes" closes after that much of the body; "huge_bytes"
// streams a body of that size (with its Content-Length unless "huge_length"
// is false). A service without a fallback answers 404 "not scripted".
// "{{backend}}" in a body stands for the back end's own address, so an answer
// can point at a picture the stand-in serves.

#include "database/database.h"
#include "models/decode_report.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "tests/support/test_support.h"
#include "tests/support/standin.h"
#include "utils/preferences.h"

#include <QCoreApplication>
#include <QDir>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

using korvo::test::Answer;
using korvo::test::RecordedRequest;
using korvo::test::StandIn;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char *kServices[] = {"backend", "middleware", "helpdesk", "card_token", "ip_echo", "ip_location"};

int usage()
{
    std::fprintf(stderr, "usage: korvo-standin SCENARIO.json DEPLOYMENT.json\n"
                         "       korvo-standin --seed-signed-in EMAIL UID HOME\n"
                         "       korvo-standin --seed-decoded EMAIL COUNT HOME\n");
    return 2;
}

QByteArray contentTypeOf(const std::filesystem::path &file)
{
    const std::string ext = file.extension().string();
    if (ext == ".png")
        return "image/png";
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".json")
        return "application/json";
    return "application/octet-stream";
}

Answer answerOf(const Json &row, const std::filesystem::path &scenarioDir, const QByteArray &backendUrl)
{
    Answer answer;
    answer.status = row.value("status", 200);
    answer.delayMs = row.value("delay_ms", 0);
    answer.drop = row.value("drop", false);
    answer.hang = row.value("hang", false);
    answer.dripMs = row.value("drip_ms", 0);
    answer.cutAfterBytes = row.value("cut_after_bytes", qint64(-1));
    answer.hugeBytes = row.value("huge_bytes", qint64(0));
    answer.hugeLength = row.value("huge_length", true);
    if (const auto file = row.find("body_file"); file != row.end()) {
        const std::filesystem::path path = scenarioDir / file->get<std::string>();
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + path.string());
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        answer.body = QByteArray::fromStdString(bytes);
        answer.headers.emplace_back("Content-Type", contentTypeOf(path));
    } else if (const auto body = row.find("body"); body != row.end()) {
        if (body->is_string()) {
            answer.body = QByteArray::fromStdString(body->get<std::string>());
            answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        } else {
            answer.body = QByteArray::fromStdString(body->dump());
            answer.headers.emplace_back("Content-Type", "application/json");
        }
        answer.body.replace("{{backend}}", backendUrl);
    }
    return answer;
}

int serviceIndex(const std::string &name)
{
    for (int i = 0; i < int(std::size(kServices)); ++i)
        if (name == kServices[i])
            return i;
    throw std::runtime_error("unknown service \"" + name + "\"");
}

// What may be shown of a request: no header values, no body content.
std::string describe(const char *service, const RecordedRequest &request)
{
    std::string line = std::string(service) + ' ' + request.method.toStdString() + ' ' + request.target.toStdString();
    std::string names;
    for (const auto &[name, value] : request.headers)
        names += (names.empty() ? "" : ", ") + name.toStdString();
    line += "  headers: " + names;
    if (request.body.isEmpty())
        return line;
    if (request.header("Content-Type").startsWith("application/x-www-form-urlencoded")) {
        std::string keys;
        for (const auto &[key, value] : request.form())
            keys += (keys.empty() ? "" : ", ") + key.toStdString();
        return line + "  form: " + keys;
    }
    return line + "  body: " + std::to_string(request.body.size()) + " bytes";
}

int serve(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::filesystem::path scenarioPath = argv[1];
    const std::filesystem::path deploymentPath = argv[2];

    Json scenario;
    try {
        std::ifstream in(scenarioPath, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + scenarioPath.string());
        scenario = Json::parse(in);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "korvo-standin: %s\n", error.what());
        return 2;
    }

    std::array<std::unique_ptr<StandIn>, std::size(kServices)> services;
    try {
        for (std::size_t i = 0; i < services.size(); ++i) {
            services[i] = std::make_unique<StandIn>();
            services[i]->setRequestListener([name = kServices[i]](const RecordedRequest &request) {
                std::printf("%s\n", describe(name, request).c_str());
                std::fflush(stdout);
            });
        }
        const std::filesystem::path scenarioDir = scenarioPath.parent_path();
        QByteArray backendUrl = services[0]->url().toUtf8();
        while (backendUrl.endsWith('/'))
            backendUrl.chop(1);
        const auto answerOf = [&](const Json &row) { return ::answerOf(row, scenarioDir, backendUrl); };
        const Json routes = scenario.value("routes", Json::array());
        const Json fallbacks = scenario.value("fallbacks", Json::object());
        for (const auto &row : routes)
            services[serviceIndex(row.at("service").get<std::string>())]->on(
                QByteArray::fromStdString(row.at("method").get<std::string>()),
                QByteArray::fromStdString(row.at("path").get<std::string>()), answerOf(row));
        for (const auto &[name, row] : fallbacks.items())
            services[serviceIndex(name)]->setFallback(answerOf(row));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "korvo-standin: %s: %s\n", scenarioPath.string().c_str(), error.what());
        return 2;
    }

    const korvo::test::StandIns all{services[0].get(), services[1].get(), services[2].get(),
                                    services[3].get(), services[4].get(), services[5].get()};
    try {
        if (deploymentPath.has_parent_path())
            std::filesystem::create_directories(deploymentPath.parent_path());
        std::ofstream out(deploymentPath, std::ios::binary | std::ios::trunc);
        out << korvo::test::deploymentFor(all);
        if (!out.flush())
            throw std::runtime_error("cannot write " + deploymentPath.string());
        // The program takes a deployment file that its owner alone can write.
        std::filesystem::permissions(deploymentPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "korvo-standin: %s\n", error.what());
        return 2;
    }
    for (std::size_t i = 0; i < std::size(kServices); ++i)
        std::printf("%s %s\n", kServices[i], services[i]->url().toStdString().c_str());
    std::printf("korvo-standin ready: %s\n", deploymentPath.string().c_str());
    std::fflush(stdout);
    return app.exec();
}

int seedSignedIn(int argc, char **argv)
{
    const QString email = QString::fromLocal8Bit(argv[2]);
    const QString uid = QString::fromLocal8Bit(argv[3]);
    const QByteArray home = QDir(QString::fromLocal8Bit(argv[4])).absolutePath().toLocal8Bit();
    // The program finds its preferences and its protection key through these.
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    QCoreApplication app(argc, argv);

    korvo::AppProvider provider;
    provider.setUserEmail(email);
    provider.setFirebaseUid(uid);
    auto &preferences = korvo::Preferences::instance();
    if (!preferences.flush()) {
        std::fprintf(stderr, "korvo-standin: %s\n", preferences.lastError().toStdString().c_str());
        return 1;
    }
    if (korvo::AppProvider::storedFirebaseUid() != uid) {
        std::fprintf(stderr, "korvo-standin: the user id could not be stored protected\n");
        return 1;
    }
    std::printf("signed in as %s: %s\n", email.toStdString().c_str(), preferences.filePath().toStdString().c_str());
    return 0;
}

int seedDecoded(int argc, char **argv)
{
    const QString email = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    const QByteArray home = QDir(QString::fromLocal8Bit(argv[4])).absolutePath().toLocal8Bit();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    QCoreApplication app(argc, argv);
    if (count <= 0) {
        std::fprintf(stderr, "korvo-standin: COUNT must be a positive number\n");
        return 2;
    }
    struct Known
    {
        const char *vin, *year, *make, *model;
    };
    static const Known known[] = {
        {"1HGCM82633A004352", "2003", "Honda", "Accord"},   {"5GAKRBKD0HJ216562", "2017", "Buick", "Enclave"},
        {"1FTFW1ET5DFC10312", "2013", "Ford", "F-150"},     {"2T1BURHE0JC034512", "2018", "Toyota", "Corolla"},
        {"3VWDX7AJ5BM339496", "2011", "Volkswagen", "Jetta"}, {"1C4RJFAG0FC625797", "2015", "Jeep", "Grand Cherokee"},
        {"WBA3A5C51CF256651", "2012", "BMW", "328i"},       {"JN1AZ4EH7DM430111", "2013", "Nissan", "370Z"},
        {"KNDJP3A57H7891234", "2017", "Kia", "Soul"},       {"1G1ZD5ST0JF123456", "2018", "Chevrolet", "Malibu"},
    };
    korvo::DBProvider store;
    try {
        store.setDatabase(korvo::test::await(korvo::Database::bootstrap()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "korvo-standin: the store cannot be opened: %s\n", error.what());
        return 1;
    }
    store.setUserEmail(email);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const Known &entry = known[i % std::size(known)];
        // Past the table's end the same vehicles come back under serials of their own.
        std::string vin = entry.vin;
        if (i >= int(std::size(known)))
            vin.replace(11, 6, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')).toStdString());
        korvo::Vehicle vehicle;
        vehicle.vin = vin;
        vehicle.year = entry.year;
        vehicle.make = entry.make;
        vehicle.model = entry.model;
        const std::string name = std::string(entry.year) + " " + entry.make + " " + entry.model;
        auto report = std::make_shared<korvo::DecodeReport>(
            korvo::DecodeReport::create(email.toStdString(), vin, name, vehicle, now.addSecs(-60 * i)));
        if (i + 1 < count)
            store.decodeReports.push_back(std::move(report));
        else
            store.addOrUpdateReport(report, email);
    }
    std::printf("saved %d decoded VINs for %s\n", count, email.toStdString().c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--seed-signed-in")
        return seedSignedIn(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--seed-decoded")
        return seedDecoded(argc, argv);
    if (argc == 3 && argv[1][0] != '-')
        return serve(argc, argv);
    return usage();
}
