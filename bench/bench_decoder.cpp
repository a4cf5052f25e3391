// Offline decoder bench (KORVO_BENCH_OWN_MAIN): initialize time, the median time
// of one decodeVIN, and accuracy per fact on the held-out VINs against the
// database's own answers, for all VINs and for the passenger-car and
// commercial makes apart (tests/fixtures/decoder/holdout*.csv). The year is
// scored where the VIN's 7th character gives the cycle.
//
//   bench_decoder [held-out rows to decode per set, default all]

#include "config/config.h"
#include "models/decode_brain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> splitCsv(const std::string &line)
{
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

std::string text(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<long long>());
    return value.dump();
}

QCoro::Task<> run(int limit, int *status)
{
    const std::string source = KORVO_SOURCE_DIR;
    qputenv("KORVO_DEPLOYMENT", QByteArray::fromStdString(source + "/deploy/deployment.json"));
    korvo::reloadConfig();
    korvo::DecodeBrain::setAssetRoot(source + "/assets");

    QElapsedTimer timer;
    timer.start();
    co_await korvo::DecodeBrain::initialize();
    const double initMs = double(timer.nsecsElapsed()) / 1e6;

    std::vector<double> times;
    int rows = 0;
    // The held-out sets: drawn as the training VINs were, one VIN per WMI,
    // and the light-vehicle set kept from the earlier asset files.
    for (const char *name : {"holdout.csv", "holdout_wmi.csv", "holdout_light.csv"}) {
        std::ifstream holdout(source + "/tests/fixtures/decoder/" + name);
        std::string line;
        if (!std::getline(holdout, line))
            continue;
        const auto header = splitCsv(line);
        const auto column = [&](const std::string &key) {
            return std::size_t(std::find(header.begin(), header.end(), key) - header.begin());
        };
        const std::size_t groupColumn = column("group");
        const std::size_t yearColumn = column("year");
        // group -> fact -> (right, all)
        std::map<std::string, std::map<std::string, std::pair<int, int>>> scores;
        int setRows = 0;
        while (std::getline(holdout, line) && (limit <= 0 || setRows < limit)) {
            const auto cells = splitCsv(line);
            if (cells.size() != header.size())
                continue;
            ++setRows;
            ++rows;
            timer.restart();
            const auto decoded = co_await korvo::DecodeBrain::decodeVIN(cells[0]);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            const std::string group = groupColumn < cells.size() ? cells[groupColumn] : "passenger";
            // The VIN gives its model year when the 7th character picks the
            // cycle the way the rule says (a letter from 2010 on).
            const bool yearGiven = yearColumn < cells.size() && cells[0].size() >= 7 &&
                                   (std::isdigit(static_cast<unsigned char>(cells[0][6])) != 0) ==
                                       (std::atoi(cells[yearColumn].c_str()) < 2010);
            for (std::size_t i = 1; i < header.size(); ++i) {
                if (!decoded.contains(header[i]) || (i == yearColumn && !yearGiven))
                    continue;
                const bool right = text(decoded[header[i]]) == cells[i];
                for (const std::string &g : {std::string("all"), group}) {
                    auto &score = scores[g][header[i]];
                    ++score.second;
                    score.first += right ? 1 : 0;
                }
            }
            auto &valid = scores["all"]["check digit"];
            ++valid.second;
            valid.first += decoded.value("valid", false) ? 1 : 0;
        }
        std::printf("%s: %d VINs\n", name, setRows);
        std::printf("  %-20s", "");
        for (const auto &[group, facts] : scores)
            std::printf(" %10s", group.c_str());
        std::printf("\n");
        std::vector<std::string> facts(header.begin() + 1, header.end());
        facts.push_back("check digit");
        for (const auto &fact : facts) {
            if (scores["all"].count(fact) == 0)
                continue;
            std::printf("  %-20s", fact.c_str());
            for (auto &[group, byFact] : scores) {
                const auto it = byFact.find(fact);
                if (it == byFact.end() || it->second.second == 0)
                    std::printf(" %10s", "-");
                else
                    std::printf(" %8.2f %%", 100.0 * it->second.first / it->second.second);
            }
            std::printf("\n");
        }
    }
    std::printf("initialize: %.0f ms\n", initMs);
    if (!times.empty()) {
        const double first = times.front();
        std::sort(times.begin(), times.end());
        std::printf("decodeVIN over %d held-out VINs: median %.2f ms, first %.2f ms\n", rows, times[times.size() / 2],
                    first);
    }
    *status = rows > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int limit = argc > 1 ? std::atoi(argv[1]) : 0;
    int status = 2;
    QTimer::singleShot(0, &app, [&] {
        auto wrap = [](int limit, int *status) -> QCoro::Task<> {
            try {
                co_await run(limit, status);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "bench_decoder: %s\n", error.what());
                *status = 1;
            }
            QCoreApplication::exit(0);
        };
        wrap(limit, &status);
    });
    QCoreApplication::exec();
    return status;
}
