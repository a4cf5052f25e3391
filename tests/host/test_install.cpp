// The program installed as a user installs it: the built tree installed into a
// prefix of its own, its menu entry and metainfo checked by the desktop's own
// validators, the installed program started, and a link opened by the
// desktop's generic opener reaching it.

#include "tests/support/standin.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString kDesktopId = QStringLiteral("com.korvo.KorvoDesktop");

struct Outcome
{
    int exitCode = -1;
    QString said;
};

Outcome run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
            int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        outcome.said = QStringLiteral("timed out");
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.said = QString::fromUtf8(process.readAll());
    return outcome;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(Install, TheInstalledProgramHasAValidMenuEntryAndTakesLinksFromTheGenericOpener)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString prefix = scratch.filePath(QStringLiteral("prefix"));
    const QString home = scratch.filePath(QStringLiteral("home"));
    QDir().mkpath(home);

    // The build folder as it is, installed: no second configure or build.
    const Outcome installed = run(QStringLiteral(KORVO_CMAKE_COMMAND),
                                  {QStringLiteral("--install"), QStringLiteral(KORVO_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(installed.exitCode, 0) << installed.said.toStdString();

    const QString entry = prefix + QStringLiteral("/share/applications/") + kDesktopId + QStringLiteral(".desktop");
    const QString metainfo = prefix + QStringLiteral("/share/metainfo/") + kDesktopId + QStringLiteral(".metainfo.xml");
    for (const QString &file :
         {entry, metainfo, prefix + QStringLiteral("/bin/korvodesktopapp"),
          prefix + QStringLiteral("/share/icons/hicolor/48x48/apps/") + kDesktopId + QStringLiteral(".png"),
          prefix + QStringLiteral("/share/icons/hicolor/256x256/apps/") + kDesktopId + QStringLiteral(".png"),
          prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/") + kDesktopId + QStringLiteral(".svg"),
          prefix + QStringLiteral("/lib/korvo/data/app.so"),
          prefix + QStringLiteral("/lib/korvo/data/sardel_assets/images/app_icon.png")})
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // The deployment file is installed so that the program accepts it.
    EXPECT_EQ(QFileInfo(prefix + QStringLiteral("/lib/korvo/deployment.json")).permissions()
                  & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    const QString menu = readAll(entry);
    EXPECT_TRUE(menu.contains(QStringLiteral("\nExec=") + prefix + QStringLiteral("/bin/korvodesktopapp %u\n")))
        << menu.toStdString();
    EXPECT_TRUE(menu.contains(QStringLiteral("\nIcon=") + kDesktopId + QStringLiteral("\n")));
    EXPECT_FALSE(menu.contains(QStringLiteral("NoDisplay")));

    const Outcome entryChecked = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(entryChecked.exitCode, 0) << entryChecked.said.toStdString();
    EXPECT_TRUE(entryChecked.said.trimmed().isEmpty()) << entryChecked.said.toStdString();
    const Outcome metainfoChecked = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(metainfoChecked.exitCode, 0) << metainfoChecked.said.toStdString();

    // A session with no desktop named: the generic opener, as in i3 or a bare X session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "KORVO_DEPLOYMENT"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The generic opener hands a link on only with a display, and falls back
    // to a browser when the handler ends with a failure: none here.
    if (env.value(QStringLiteral("DISPLAY")).isEmpty())
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    env.insert(QStringLiteral("BROWSER"), QStringLiteral("false"));
    env.insert(QStringLiteral("KORVO_BENCH_MAIN_PAGE"), QStringLiteral("1"));
    // A back end that refuses at once: the start ends on the main page.
    korvo::test::StandIn refusing;
    refusing.setFallback(korvo::test::Answer{500, "no", {}, 0, false, false});
    korvo::test::pointDeploymentAt({&refusing});
    env.insert(QStringLiteral("KORVO_DEPLOYMENT"), QString::fromLocal8Bit(qgetenv("KORVO_DEPLOYMENT")));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(prefix + QStringLiteral("/bin/korvodesktopapp"), {});
    QString said;
    const auto waitFor = [&](const QString &text, int timeoutMs) {
        return korvo::test::waitUntil(
            [&] {
                program.waitForReadyRead(5);
                said += QString::fromUtf8(program.readAll());
                return said.contains(text);
            },
            timeoutMs);
    };
    EXPECT_TRUE(waitFor(QStringLiteral("korvo-main-page"), 60000)) << said.toStdString();

    // The start registered the installed program, by its path, as the link handler.
    const QString handler = home + QStringLiteral("/.local/share/applications/korvoapp-url-handler.desktop");
    ASSERT_TRUE(korvo::test::waitUntil([&] { return QFileInfo::exists(handler); }));
    const QString handlerEntry = readAll(handler);
    const QString installedProgram = QFileInfo(prefix + QStringLiteral("/lib/korvo/korvodesktopapp")).canonicalFilePath();
    EXPECT_TRUE(handlerEntry.contains(QStringLiteral("\nExec=") + installedProgram + QStringLiteral(" %u\n")))
        << handlerEntry.toStdString();
    EXPECT_TRUE(handlerEntry.contains(QStringLiteral("\nIcon=") + kDesktopId + QStringLiteral("\n"))) << handlerEntry.toStdString();

    const QString link = QStringLiteral("korvoapp://open?vin=5GAKRBKD0HJ216562");
    run(QStringLiteral("xdg-open"), {link}, env, 60000);
    EXPECT_TRUE(waitFor(QStringLiteral("got uri: ") + link, 30000)) << said.toStdString();

    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished();
}
