#pragma once
// korvo-standin run as a child process: started on a scenario file, waited for
// until it is ready, stopped when the object goes. Its standard output lists
// every request it received (without values).

#include "tests/support/test_support.h"

#include <QProcess>
#include <QString>

namespace korvo::test {

struct StandInProgram
{
    QProcess process;
    QString out;

    // The program as the build placed it (tests that use this define KORVO_STANDIN_PROGRAM).
    static QString path() { return QStringLiteral(KORVO_STANDIN_PROGRAM); }

    bool start(const QString &scenario, const QString &deployment)
    {
        process.start(path(), {scenario, deployment});
        return waitFor(QStringLiteral("korvo-standin ready"));
    }
    bool waitFor(const QString &text, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                out += QString::fromUtf8(process.readAllStandardOutput());
                return out.contains(text);
            },
            timeoutMs);
    }
    // Writes the preferences of a signed-in user into `home`.
    static bool seedSignedIn(const QString &email, const QString &uid, const QString &home)
    {
        QProcess seed;
        seed.start(path(), {QStringLiteral("--seed-signed-in"), email, uid, home});
        return seed.waitForFinished(10000) && seed.exitCode() == 0;
    }
    ~StandInProgram()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished();
    }
};

} // namespace korvo::test
