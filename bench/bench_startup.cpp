// Start-up bench (KORVO_BENCH_OWN_MAIN): starts the program N times offscreen and
// reports the median time from process start to the first frame of the root
// view and the resident memory at that point.
//
//   bench_startup [runs, default 15]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString program = QStringLiteral(KORVO_RUNTREE_DIR "/korvodesktopapp");
    const QRegularExpression line(QStringLiteral("korvo-first-frame seconds=([0-9.]+) rss_kb=([0-9]+)"));

    std::vector<double> wall, reported, rss;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVO_BENCH_FIRST_FRAME"), QStringLiteral("1"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setReadChannel(QProcess::StandardError);
        QElapsedTimer timer;
        timer.start();
        process.start(program);
        QString err;
        QRegularExpressionMatch match;
        double elapsed = 0;
        for (;;) {
            const bool more = process.waitForReadyRead(30000);
            err += QString::fromUtf8(process.readAllStandardError());
            match = line.match(err);
            if (match.hasMatch()) {
                elapsed = double(timer.nsecsElapsed()) / 1e6;
                break;
            }
            if (!more && process.state() != QProcess::Running)
                break;
        }
        process.waitForFinished(10000);
        if (!match.hasMatch()) {
            std::fprintf(stderr, "run %d: no first frame\n%s\n", i, err.toUtf8().constData());
            return 1;
        }
        wall.push_back(elapsed);
        reported.push_back(match.captured(1).toDouble() * 1000);
        rss.push_back(match.captured(2).toDouble() / 1024);
    }
    std::printf("runs: %d\n", runs);
    std::printf("start to first frame, median: %.1f ms (seen by the parent), %.1f ms (process clock, 10 ms ticks)\n",
                median(wall), median(reported));
    std::printf("resident memory at the first frame, median: %.1f MiB\n", median(rss));
    return 0;
}
