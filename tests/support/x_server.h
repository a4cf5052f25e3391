#pragma once
// An X server of the caller's own (Xvfb on a free display), for runs that read
// what the screen really shows. Stopped when the object goes.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace korvo::test {

struct XServer
{
    QProcess process;
    QString display;

    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        // -displayfd 1: the server picks a free display and writes its number to stdout.
        process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (!out.contains('\n') && timer.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return true;
    }

    ~XServer()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished();
    }
};

} // namespace korvo::test
