#include "app/register_protocol.h"
#include "sardel/ui/app_host.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace korvo;

namespace {
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
QString desktopFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/applications/korvoapp-url-handler.desktop");
}
QString mimeApps()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}
} // namespace

TEST(RegisterProtocol, ExecQuotesTheProgramPathForTheDesktopEntryFormat)
{
    struct Case
    {
        const char *path;
        const char *exec;
    };
    const Case cases[] = {
        {"/opt/korvo/korvodesktopapp", R"("/opt/korvo/korvodesktopapp" %u)"},
        {"/home/a b/korvo", R"("/home/a b/korvo" %u)"},
        {"/x/\"q\"/$HOME/`id`/100%", R"("/x/\\"q\\"/\\$HOME/\\`id\\`/100%%" %u)"},
        {"/back\\slash", R"("/back\\\\slash" %u)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(desktopExecLine(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST(RegisterProtocol, WritesTheEntryAndTheDefaultHandlerAtEveryStart)
{
    QDir().mkpath(QFileInfo(mimeApps()).absolutePath());
    {
        QFile existing(mimeApps());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                       "x-scheme-handler/korvoapp=old.desktop;\ntext/html=browser.desktop;\n");
    }
    ASSERT_TRUE(registerProtocol(QStringLiteral("/opt/korvo/korvodesktopapp")));
    ASSERT_TRUE(registerProtocol(QStringLiteral("/opt/korvo/korvodesktopapp")));

    const QString entry = readAll(desktopFile());
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"/opt/korvo/korvodesktopapp\" %u\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("MimeType=x-scheme-handler/korvoapp;\n")));

    const QString list = readAll(mimeApps());
    EXPECT_TRUE(list.contains(QStringLiteral("text/plain=editor.desktop;")));
    EXPECT_TRUE(list.contains(QStringLiteral("text/html=browser.desktop;")));
    EXPECT_EQ(list.count(QStringLiteral("x-scheme-handler/korvoapp=")), 1);
    EXPECT_TRUE(list.contains(QStringLiteral("x-scheme-handler/korvoapp=korvoapp-url-handler.desktop;")));
    EXPECT_FALSE(list.contains(QStringLiteral("old.desktop")));
}

TEST(RegisterProtocol, TheEntryCarriesTheProgramIcon)
{
    QTemporaryDir assets;
    ASSERT_TRUE(assets.isValid());
    QDir(assets.path()).mkpath(QStringLiteral("images"));
    QFile icon(assets.path() + QStringLiteral("/images/app_icon.png"));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.close();
    sardel::AppHost::initForTests(nullptr, nullptr, assets.path());
    ASSERT_TRUE(registerProtocol(QStringLiteral("/opt/korvo/korvodesktopapp")));
    sardel::AppHost::initForTests(nullptr, nullptr, QString());
    EXPECT_TRUE(readAll(desktopFile()).contains(QStringLiteral("Icon=") + assets.path() + QStringLiteral("/images/app_icon.png\n")));
}
