// Offline decoder bench (KORVO_BENCH_OWN_MAIN): initialize time, the median time
// of one decodeVIN, and accuracy per fact on the held-out VINs against the
// database's own answers (tests/fixtures/decoder/holdout.csv).
//
//   bench_decoder [held-out rows to decode, default all]

#include "config/config.h"
#include "models/decode_brain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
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

    std::ifstream holdout(source + "/tests/fixtures/decoder/holdout.csv");
    std::string line;
    std::getline(holdout, line);
    const auto header = splitCsv(line);
    std::map<std::string, std::pair<int, int>> scores; // fact -> (right, all)
    std::vector<double> times;
    int rows = 0;
    while (std::getline(holdout, line) && (limit <= 0 || rows < limit)) {
        const auto cells = splitCsv(line);
        if (cells.size() != header.size())
            continue;
        ++rows;
        timer.restart();
        const auto decoded = co_await korvo::DecodeBrain::decodeVIN(cells[0]);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        for (std::size_t i = 1; i < header.size(); ++i) {
            if (!decoded.contains(header[i]))
                continue;
            auto &score = scores[header[i]];
            ++score.second;
            if (text(decoded[header[i]]) == cells[i])
                ++score.first;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("initialize: %.0f ms\n", initMs);
    if (!times.empty()) {
        std::printf("decodeVIN over %d held-out VINs: median %.2f ms, first %.2f ms\n", rows, times[times.size() / 2],
                    times.front());
    }
    for (const auto &name : header) {
        const auto it = scores.find(name);
        if (it != scores.end() && it->second.second > 0)
            std::printf("  %-20s %6.2f %%\n", name.c_str(), 100.0 * it->second.first / it->second.second);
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
