/*
 * Checks how the program registers itself as the handler of its URL scheme. registerProtocol
 * writes a desktop entry under the user's data location and a default-handler line into
 * mimeapps.list under the config location, and desktopExecLine builds that entry's Exec line. The
 * helpers resolve both paths through QStandardPaths, so each test reads back exactly the files the
 * code wrote, or hands the entry to desktop-file-validate. The unreadable-list test drops the
 * capabilities that override file modes while it runs, so a root run still cannot read a mode-0
 * file.
 */
#include "app/register_protocol.h"
#include "sardel/platform/desktop_entry.h"
#include "sardel/ui/app_host.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

using namespace korvo;

namespace {
// A file that cannot be opened reads as empty text, so a missing entry fails the contains checks
// instead of stopping the test.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
// The file name has to match the one the default-handler line names, korvoapp-url-handler.desktop,
// which a later test checks in the list.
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

// A path with only letters, digits, slashes and "+-_." stays unquoted. Any other character wraps
// the whole path in double quotes, and "%" doubles to "%%" either way. For example, "/home/a
// b/korvo" becomes "\"/home/a b/korvo\" %u".
TEST(RegisterProtocol, ExecQuotesTheProgramPathOnlyWhereTheDesktopEntryFormatNeedsIt)
{
    struct Case
    {
        const char *path;
        const char *exec;
    };
    // Unquoted, a plain path reaches every launcher, the generic xdg-open too,
    // which takes the line's first word as the program as it stands.
    const Case cases[] = {
        {"/opt/korvo/korvodesktopapp", "/opt/korvo/korvodesktopapp %u"},
        {"/usr/lib/korvo-1.0/korvo_desktop+app", "/usr/lib/korvo-1.0/korvo_desktop+app %u"},
        {"/opt/100%/korvo", "/opt/100%%/korvo %u"},
        {"/home/a b/korvo", R"("/home/a b/korvo" %u)"},
        {"/home/o'neil/korvo", R"("/home/o'neil/korvo" %u)"},
        {"/x/\"q\"/$HOME/`id`/100%", R"("/x/\\"q\\"/\\$HOME/\\`id\\`/100%%" %u)"},
        {"/back\\slash", R"("/back\\\\slash" %u)"},
        {"/a;b&c|d", R"("/a;b&c|d" %u)"},
    };
    // Inside quotes, each double quote, dollar sign and backtick gets two backslashes before it,
    // and each backslash becomes four, because the entry's quoting escape passes once more through
    // the key-file string escaping.
    for (const auto &c : cases)
        EXPECT_EQ(desktopExecLine(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST(RegisterProtocol, TheEntryIsValidForAnyProgramPath)
{
    // The test fails, rather than skips, when the validator is not installed.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing (scripts/setup-deps.sh installs it)";
    for (const char *path : {"/opt/korvo/korvodesktopapp", "/opt/100%/korvo", "/home/a b/korvo", "/x/\"q\"/$HOME/`id`/100%",
                             "/back\\slash", "/home/o'neil/k\xc3\xb6rvo"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(registerProtocol(QString::fromUtf8(path)));
        QProcess validate;
        validate.start(validator, {desktopFile()});
        // A validator that hangs for more than 30 seconds fails the case instead of blocking the
        // run.
        ASSERT_TRUE(validate.waitForFinished(30000));
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        EXPECT_EQ(validate.exitCode(), 0) << said.constData();
        // A zero exit still allows warnings to be printed, so the combined output must also be
        // empty.
        EXPECT_TRUE(said.trimmed().isEmpty()) << said.constData();
    }
}

TEST(RegisterProtocol, TheIconGoesByNameWhereAnInstalledThemeHoldsIt)
{
    const QString themed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/icons/hicolor/256x256/apps/") + QLatin1String(sardel::platform::kDesktopId)
                           + QStringLiteral(".png");
    // An empty file at the hicolor 256x256 path, named by the desktop id, is enough for the entry
    // to give the icon by that name.
    QDir().mkpath(QFileInfo(themed).absolutePath());
    QFile icon(themed);
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.close();
    ASSERT_TRUE(registerProtocol(QStringLiteral("/usr/lib/korvo/korvodesktopapp")));
    // The themed file is removed right after registering, so only its presence during the call
    // matters to the result.
    QFile::remove(themed);
    EXPECT_TRUE(readAll(desktopFile()).contains(QStringLiteral("\nIcon=") + QLatin1String(sardel::platform::kDesktopId)
                                                + QStringLiteral("\n")));
}

TEST(RegisterProtocol, WritesTheEntryAndTheDefaultHandlerAtEveryStart)
{
    // The existing list holds an unrelated association, a foreign default and an older handler for
    // this scheme. Registering twice must leave one line for the scheme, keep the other lines, and
    // drop old.desktop.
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
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=/opt/korvo/korvodesktopapp %u\n")));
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
    // With an assets directory holding images/app_icon.png, the entry's Icon line is that file's
    // absolute path.
    sardel::AppHost::initForTests(nullptr, nullptr, assets.path());
    ASSERT_TRUE(registerProtocol(QStringLiteral("/opt/korvo/korvodesktopapp")));
    // Resets the assets path before the temporary directory is deleted, so later tests do not
    // point at a directory that is gone.
    sardel::AppHost::initForTests(nullptr, nullptr, QString());
    EXPECT_TRUE(readAll(desktopFile()).contains(QStringLiteral("Icon=") + assets.path() + QStringLiteral("/images/app_icon.png\n")));
}

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A failed read returns a marker text that no expected content equals.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Creates the parent directories and truncates, so each case starts from exactly the given
    // bytes.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// While it lives, file modes bind this thread even when it runs as root: the
// capabilities that override them leave its effective set.
class FileModesBind
{
public:
    FileModesBind()
    {
        // Reads this thread's capabilities (version 3, pid 0, two data words). If that fails,
        // nothing is changed and the destructor restores nothing.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct fewer[2];
        std::memcpy(fewer, m_saved, sizeof fewer);
        // Both capability numbers are below 32, so clearing them in the first word's effective set
        // is enough. The permitted set is kept, which is what lets the destructor raise them
        // again.
        fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = ::syscall(SYS_capset, &m_header, fewer) == 0;
    }
    ~FileModesBind()
    {
        // Restores the saved set only when the lowering succeeded.
        if (m_changed)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // Copying is deleted so the saved set is restored only once.
    FileModesBind(const FileModesBind &) = delete;
    FileModesBind &operator=(const FileModesBind &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

} // namespace

TEST(RegisterProtocol, AListThatCannotBeReadIsLeftAsItIs)
{
    const QByteArray before = "[Default Applications]\ntext/html=browser.desktop;\n";
    writeBytes(mimeApps(), before);
    // Mode 0 means no permission bits at all; only a capability override could still read the
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(mimeApps()).constData(), 0), 0);
    {
        FileModesBind binding;
        // If the file still opens, the guard did not take effect, and the test stops here instead
        // of checking nothing.
        ASSERT_FALSE(QFile(mimeApps()).open(QIODevice::ReadOnly)) << "the test cannot make the file unreadable";
        EXPECT_FALSE(registerProtocol(QStringLiteral("/opt/korvo/korvodesktopapp")));
    }
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(mimeApps()).constData(), &st), 0);
    // The failed registration must neither change the file's mode nor replace the file.
    EXPECT_EQ(st.st_mode & 07777, 0u);
    ::chmod(QFile::encodeName(mimeApps()).constData(), 0600);
    EXPECT_EQ(readBytes(mimeApps()), before);
    QFile::remove(mimeApps());
}

TEST(RegisterProtocol, OnlyTheProgramsOwnLineOfTheListChanges)
{
    const QByteArray entry = "x-scheme-handler/korvoapp=korvoapp-url-handler.desktop;";
    struct Case
    {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    // Names in Latin-1 and stray bytes are another program's business.
    const QByteArray latin1 = "[Added Associations]\ntext/plain=caf\xe9-editor.desktop;\n# \xff\xfe\x80 kept\n";
    // Every case compares raw bytes. CRLF endings, Latin-1 names and stray bytes must come back
    // unchanged, and the new line is inserted before the blank line that ends the section. A
    // section that is missing is appended after one blank line.
    const Case cases[] = {
        {"an older line of this program is replaced in place",
         latin1 + "\n[Default Applications]\r\nx-scheme-handler/korvoapp=old.desktop;\r\ntext/html=br\xc3\xa9.desktop;",
         latin1 + "\n[Default Applications]\r\n" + entry + "\r\ntext/html=br\xc3\xa9.desktop;"},
        {"the line is added after the section's last line",
         latin1 + "\n[Default Applications]\ntext/html=b\xe9.desktop;\n\n[Removed Associations]\nx=y;\n",
         latin1 + "\n[Default Applications]\ntext/html=b\xe9.desktop;\n" + entry + "\n\n[Removed Associations]\nx=y;\n"},
        {"the section is added at the end", latin1, latin1 + "\n[Default Applications]\n" + entry + "\n"},
        {"a new list", QByteArray(), "[Default Applications]\n" + entry + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own bytes. An empty "before" means there is no file at all.
        QFile::remove(mimeApps());
        if (!c.before.isEmpty())
            writeBytes(mimeApps(), c.before);
        ASSERT_TRUE(registerProtocol(QStringLiteral("/opt/korvo/korvodesktopapp")));
        EXPECT_EQ(readBytes(mimeApps()), c.after);
        // A second start finds its line in place and changes nothing.
        ASSERT_TRUE(registerProtocol(QStringLiteral("/opt/korvo/korvodesktopapp")));
        EXPECT_EQ(readBytes(mimeApps()), c.after);
    }
    QFile::remove(mimeApps());
}
