#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <fstream>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << "QByteArray(\"" << bytes.toStdString() << "\")";
}

namespace korvo::test {

std::filesystem::path homeDir()
{
    return qEnvironmentVariable("KORVO_TEST_HOME", QDir::homePath()).toStdString();
}

std::filesystem::path sourceDir()
{
    const QString dir = qEnvironmentVariable("KORVO_SOURCE_DIR");
    return dir.isEmpty() ? std::filesystem::path(KORVO_SOURCE_DIR) : std::filesystem::path(dir.toStdString());
}

std::filesystem::path runtreeDir()
{
    const QString dir = qEnvironmentVariable("KORVO_RUNTREE");
    return dir.isEmpty() ? std::filesystem::path(KORVO_RUNTREE_DIR) : std::filesystem::path(dir.toStdString());
}

std::filesystem::path fixturePath(const std::string &relative)
{
    return sourceDir() / "tests" / "fixtures" / relative;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The loop sleeps between events instead of spinning: a spinning wait took
    // a whole core from the worker threads it waited for, and from the tests
    // running beside it. The tick wakes it for what ends without an event (a
    // worker's flag, a file on disk).
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

std::filesystem::path writeDeploymentFile(const std::string &json)
{
    const auto path = homeDir() / "deployment-test.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << json;
    // The program takes a deployment file that its owner alone can write.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    qputenv("KORVO_DEPLOYMENT", QByteArray::fromStdString(path.string()));
    return path;
}

} // namespace korvo::test
