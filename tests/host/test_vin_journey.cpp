// The product's main road as a user walks it: the real program on its own X
// server against the stand-in services, signed in; a VIN typed into the field
// with real key presses, "Check VIN" clicked, and the vehicle preview read off
// the screen.

#include "tests/support/standin_program.h"
#include "tests/support/test_support.h"
#include "tests/support/x_display.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>

using korvo::test::ScreenWord;
using korvo::test::XDisplay;

namespace {

// Reads the screen again and again until `found` accepts what it shows.
std::optional<std::vector<ScreenWord>> waitForScreen(const XDisplay &x,
                                                     const std::function<bool(const std::vector<ScreenWord> &)> &found,
                                                     int timeoutMs, QString *last)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const std::vector<ScreenWord> words = XDisplay::read(x.screenshot());
        *last = XDisplay::joined(words);
        if (found(words))
            return words;
        QThread::msleep(300);
    }
    return std::nullopt;
}

// The word "Check" of the "Check VIN" button: the one followed by "VIN".
std::optional<ScreenWord> checkVinButton(const std::vector<ScreenWord> &words)
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].text == QLatin1String("Check") && words[i + 1].text == QLatin1String("VIN"))
            return words[i];
    return std::nullopt;
}

// From the centre of the button's text to the centre of the VIN field.
constexpr int kFieldAboveButton = 90;

} // namespace

TEST(VinJourney, TypingAVinAndCheckingItShowsTheVehiclePreview)
{
    ASSERT_TRUE(XDisplay::haveOcr()) << "tesseract is needed (scripts/setup-deps.sh installs it)";
    korvo::test::XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb is needed (scripts/setup-deps.sh installs it)";
    XDisplay x(server.display);
    ASSERT_TRUE(x.ok());

    QTemporaryDir home;
    ASSERT_TRUE(korvo::test::StandInProgram::seedSignedIn(QStringLiteral("ann@example.com"),
                                                          QStringLiteral("uid-ann-lee"), home.path()));
    korvo::test::StandInProgram standIn;
    ASSERT_TRUE(standIn.start(QString::fromStdString(korvo::test::fixturePath("standin/vin_lookup.json").string()),
                              home.filePath(QStringLiteral(".config/korvo/deployment.json"))))
        << standIn.out.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("KORVO_SYSFS_NET"),
               QString::fromStdString(korvo::test::fixturePath("net/wired").string()));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.remove(QStringLiteral("KORVO_DEPLOYMENT"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess program;
    // Stopped however the test ends.
    const auto stop = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished();
    });
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString((korvo::test::runtreeDir() / "korvodesktopapp").string()));
    ASSERT_TRUE(program.waitForStarted());

    QString seen;
    // The home page, once the start-up loading has ended on the frame.
    const auto homePage = waitForScreen(
        x, [](const auto &words) { return checkVinButton(words).has_value(); }, 150000, &seen);
    ASSERT_TRUE(homePage) << "the home page did not show; the screen read: " << seen.toStdString()
                          << "\n" << program.readAllStandardError().toStdString();

    // The field stands right above the button (its hint is too light to be read).
    const QRect check = checkVinButton(*homePage)->box;
    x.click(QPoint(check.center().x(), check.center().y() - kFieldAboveButton));
    QThread::msleep(300);
    ASSERT_TRUE(x.type("1hgcm82633a004352"));
    // The field shows the VIN upper-cased.
    const auto typed = waitForScreen(
        x, [](const auto &words) { return XDisplay::joined(words).remove(QLatin1Char(' ')).contains(
                                          QStringLiteral("1HGCM82633A004352")); },
        60000, &seen);
    ASSERT_TRUE(typed) << "the typed VIN did not show; the screen read: " << seen.toStdString();

    x.click(check.center());

    // The searching screen's three seconds, then the preview of the decoded vehicle.
    const auto preview = waitForScreen(
        x, [](const auto &words) {
            const QString text = XDisplay::joined(words);
            return text.contains(QStringLiteral("Decoded VIN")) && text.contains(QStringLiteral("Accord"));
        },
        80000, &seen);
    EXPECT_TRUE(preview) << "the preview did not show; the screen read: " << seen.toStdString();
    if (preview) {
        const QString text = XDisplay::joined(*preview);
        EXPECT_TRUE(text.contains(QStringLiteral("Honda"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Title Records"))) << text.toStdString();
    }
    EXPECT_TRUE(standIn.waitFor(QStringLiteral("middleware GET /api/userreport/mobile/vin-decode/1HGCM82633A004352")))
        << standIn.out.toStdString();
}
