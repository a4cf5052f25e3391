// Offline decoder bench (KORVO_BENCH_OWN_MAIN): in fresh processes, the time of
// initialize, of the first and of a warm decodeVIN, the resident memory after
// initialize and the peak during it, the same per model; the medians over the
// runs, then accuracy per fact on the held-out VINs against the database's own
// answers, for all VINs and for the passenger-car and commercial makes apart
// (tests/fixtures/decoder/holdout*.csv). The year is scored where the VIN's 7th
// character gives the cycle.
//
//   bench_decoder [--runs N (default 5)] [held-out rows to decode per set, default all]

#include "config/config.h"
#include "models/decode_brain.h"

#include "predictors/base.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// VmRSS or VmHWM of this process in MiB.
double statusMib(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return -1;
}

// Starts a new peak: VmHWM becomes the present VmRSS.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One measured figure: "figure <name> <value>", read back by the parent.
void figure(const std::string &name, double value)
{
    std::printf("figure %s %.3f\n", name.c_str(), value);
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

    const double before = statusMib("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    co_await korvo::DecodeBrain::initialize();
    const double initMs = double(timer.nsecsElapsed()) / 1e6;
    figure("initialize_ms", initMs);
    figure("rss_before_initialize_mib", before);
    figure("rss_after_initialize_mib", statusMib("VmRSS:"));
    figure("peak_during_initialize_mib", statusMib("VmHWM:"));

    // Each model once more on its own: its time, its lists' size and how far
    // above the resting figure the memory peaks while it is built.
    for (int n = 1; n <= korvo::DecodeBrain::kSlotCount; ++n) {
        const double resting = statusMib("VmRSS:");
        resetPeak();
        timer.restart();
        const auto model = korvo::DecodeBrain::buildClassifier(n);
        const std::string name = "model_" + std::to_string(n);
        figure(name + "_ms", double(timer.nsecsElapsed()) / 1e6);
        figure(name + "_lists_mib", double(model->memoryBytes()) / 1048576.0);
        figure(name + "_peak_above_rest_mib", statusMib("VmHWM:") - resting);
    }

    std::vector<double> times;
    int rows = 0;
    // The held-out sets: drawn as the training VINs were, one VIN per WMI,
    // and the fixed light-vehicle set that successive asset builds compare on.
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
    if (!times.empty()) {
        figure("first_decode_ms", times.front());
        std::vector<double> warm(times.begin() + 1, times.end());
        std::sort(warm.begin(), warm.end());
        if (!warm.empty())
            figure("warm_decode_ms", warm[warm.size() / 2]);
    }
    std::printf("decoded %d held-out VINs\n", rows);
    *status = rows > 0 ? 0 : 1;
}

} // namespace

// Runs this program `runs` times with --one and prints the median of each figure,
// then the last run's accuracy lines.
int parent(int runs, const QStringList &rest)
{
    std::map<std::string, std::vector<double>> figures;
    std::vector<std::string> order;
    QString last;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--one")} + rest);
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_decoder: run %d failed\n", run + 1);
            return 1;
        }
        last = QString::fromUtf8(child.readAllStandardOutput());
        for (const QString &line : last.split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() != 3 || parts[0] != QStringLiteral("figure"))
                continue;
            const std::string name = parts[1].toStdString();
            if (!figures.count(name))
                order.push_back(name);
            figures[name].push_back(parts[2].toDouble());
        }
    }
    std::printf("medians of %d runs (times in ms, memory in MiB):\n", runs);
    for (const auto &name : order) {
        auto values = figures[name];
        std::sort(values.begin(), values.end());
        std::printf("  %-32s %10.2f   (min %.2f, max %.2f)\n", name.c_str(), values[values.size() / 2], values.front(),
                    values.back());
    }
    for (const QString &line : last.split(QLatin1Char('\n')))
        if (!line.startsWith(QStringLiteral("figure ")) && !line.isEmpty())
            std::printf("%s\n", qPrintable(line));
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    if (args.size() >= 2 && args[0] == QStringLiteral("--runs")) {
        runs = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    if (args.isEmpty() || args[0] != QStringLiteral("--one"))
        return parent(runs, args);
    args.removeFirst();
    const int limit = args.isEmpty() ? 0 : args[0].toInt();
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
