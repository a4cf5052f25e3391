// The preferences store: visibility, write order, atomic replacement, bad files.

#include "utils/helpers.h"
#include "utils/preferences.h"
#include "utils/user_notices.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

using korvo::Preferences;

namespace {

// The captureless lambda that LogCapture installs can only reach the lines through this accessor.
// The function-local static keeps one vector for the whole test binary.
std::vector<std::string> &capturedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// While alive, sends every log line into the shared vector, after dropping lines from earlier
// captures. The destructor removes the sink by passing nullptr. Since all captures share one
// vector, only one should be alive at a time.
struct LogCapture
{
    LogCapture()
    {
        capturedLines().clear();
        korvo::setLogSink([](const std::string &line) { capturedLines().push_back(line); });
    }
    ~LogCapture() { korvo::setLogSink(nullptr); }
    // A substring match against each captured line, so a check for a prefix such as "Preferences:
    // cannot write" passes whatever detail follows it.
    bool contains(const std::string &part) const
    {
        for (const auto &l : capturedLines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// An unopenable or missing file reads as an empty array, so comparing it with the bytes of an
// existing file fails instead of throwing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text that is not a JSON object gives an empty object, which matches no non-empty expected state.
QJsonObject fileObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// Hidden entries are listed too, so a leftover whose name starts with a dot still shows up in the
// "only p.json" checks.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(Preferences, DefaultFileIsInTheUsersDataFolder)
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/korvo/preferences.json");
    EXPECT_EQ(Preferences::defaultFilePath(), expected);
    // The data location must resolve inside the test home, so flushing here writes under that
    // home.
    EXPECT_TRUE(expected.startsWith(QString::fromStdString(korvo::test::homeDir().string())));
    Preferences &prefs = Preferences::instance();
    EXPECT_EQ(&prefs, &Preferences::instance());
    EXPECT_EQ(prefs.filePath(), expected);
    prefs.setString(QStringLiteral("lang"), QStringLiteral("de"));
    ASSERT_TRUE(prefs.flush());
    EXPECT_EQ(fileObject(expected).value(QStringLiteral("lang")).toString(), QStringLiteral("de"));
}

TEST(Preferences, TheUsersPreferencesAreOnDiskWhenTheProgramQuits)
{
    Preferences &prefs = Preferences::instance();
    // Changed in the program's last turn: the write goes to the writer thread
    // then, and quitting must not leave it on its way.
    QTimer::singleShot(0, [&prefs] {
        prefs.setString(QStringLiteral("lang"), QStringLiteral("Deutsch"));
        prefs.setInt(QStringLiteral("ann@example.com-limit"), 4);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    // After exec returns, nothing may still be queued and both values must already be in the
    // default file.
    EXPECT_FALSE(prefs.hasPendingWrites());
    const QJsonObject file = fileObject(Preferences::defaultFilePath());
    EXPECT_EQ(file.value(QStringLiteral("lang")).toString(), QStringLiteral("Deutsch"));
    EXPECT_EQ(file.value(QStringLiteral("ann@example.com-limit")).toInt(), 4);
}

TEST(Preferences, ReadsSeeWritesAtOnce)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.json")));
    // The getters return something testable as a bool, and false means the key is absent.
    EXPECT_FALSE(prefs.getString(QStringLiteral("email")));
    prefs.setString(QStringLiteral("email"), QStringLiteral("ann@example.com"));
    prefs.setInt(QStringLiteral("ann@example.com-limit"), 3);
    EXPECT_EQ(prefs.getString(QStringLiteral("email")), QStringLiteral("ann@example.com"));
    EXPECT_EQ(prefs.getInt(QStringLiteral("ann@example.com-limit")), 3);
    // Kinds do not mix.
    EXPECT_FALSE(prefs.getInt(QStringLiteral("email")));
    EXPECT_FALSE(prefs.getString(QStringLiteral("ann@example.com-limit")));
    prefs.remove(QStringLiteral("email"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("email")));
    // Large integers stay exact.
    prefs.setInt(QStringLiteral("big"), Q_INT64_C(9007199254740993));
    EXPECT_EQ(prefs.getInt(QStringLiteral("big")), Q_INT64_C(9007199254740993));
    // Writes show in memory at once, but the file write stays deferred until a flush or the event
    // loop.
    EXPECT_TRUE(prefs.hasPendingWrites());
    ASSERT_TRUE(prefs.flush());
    EXPECT_FALSE(prefs.hasPendingWrites());

    // A second store on the same path loads only from disk, so these checks show what the flush
    // put in the file.
    Preferences again(dir.filePath(QStringLiteral("p.json")));
    EXPECT_FALSE(again.contains(QStringLiteral("email")));
    EXPECT_EQ(again.getInt(QStringLiteral("ann@example.com-limit")), 3);
    EXPECT_EQ(again.getInt(QStringLiteral("big")), Q_INT64_C(9007199254740993));
}

TEST(Preferences, WritesReachTheFileInCallOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    Preferences prefs(path);
    // Every state the file takes must be the state after some prefix of the calls.
    std::vector<QJsonObject> snapshots;
    // Each written signal records the file as it stood right after that write. The ASSERT inside
    // the lambda only leaves the lambda, but it still marks the test failed.
    QObject::connect(&prefs, &Preferences::written, &prefs, [&](bool ok) {
        ASSERT_TRUE(ok);
        snapshots.push_back(fileObject(path));
    });
    std::vector<QJsonObject> states; // the in-memory state after each call
    QJsonObject model;
    // Keys cycle through k0..k6. If i % 5 is 4 the key is removed, otherwise an odd i sets an int
    // and an even i sets a string. For example, i=3 sets k3 to 3, i=4 removes k4 and i=6 sets k6
    // to "6".
    for (int i = 0; i < 200; ++i) {
        const QString key = QStringLiteral("k%1").arg(i % 7);
        if (i % 5 == 4) {
            prefs.remove(key);
            model.remove(key);
        } else if (i % 2) {
            prefs.setInt(key, i);
            model.insert(key, i);
        } else {
            prefs.setString(key, QString::number(i));
            model.insert(key, QString::number(i));
        }
        states.push_back(model);
        // At i = 0, 13, 26 and so on, queued writes may run mid-sequence, so snapshots land
        // between calls and not only at the end.
        if (i % 13 == 0)
            QCoreApplication::processEvents(); // let some writes go out between calls
    }
    ASSERT_TRUE(korvo::test::waitUntil([&] { return !prefs.hasPendingWrites(); }));
    ASSERT_FALSE(snapshots.empty());
    // `at` only moves forward, so each snapshot must equal a state at or after the one the
    // previous snapshot matched. A mixed or older state runs `at` past the end. Repeated equal
    // snapshots match the same index.
    std::size_t at = 0;
    for (const auto &snap : snapshots) {
        while (at < states.size() && states[at] != snap)
            ++at;
        ASSERT_LT(at, states.size()) << "a file state that no prefix of the calls gives, or out of order";
    }
    EXPECT_EQ(snapshots.back(), model);
    EXPECT_EQ(fileObject(path), model);
    // Calls of one turn of the event loop share one write.
    EXPECT_LT(snapshots.size(), states.size());
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("p.json")}); // no temporary files left
}

TEST(Preferences, WriteFailureKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    Preferences prefs(path);
    prefs.setString(QStringLiteral("email"), QStringLiteral("old@example.com"));
    ASSERT_TRUE(prefs.flush());
    const QByteArray before = readAll(path);

    // A full disk: the new file cannot be written whole.
    LogCapture log;
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // A 16-byte limit on file size, so the longer JSON can only be written in part.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    prefs.setString(QStringLiteral("email"), QStringLiteral("new-and-much-longer@example.com"));
    const bool ok = prefs.flush();
    // The limit is restored right after the flush, before any check, because a failing ASSERT
    // would return and leave the limit in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(prefs.lastError().isEmpty());
    EXPECT_TRUE(log.contains("Preferences: cannot write"));
    // These checks require the old bytes to stay unchanged and nothing else to be left in the
    // folder after a failed write.
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("p.json")});
    // Memory keeps the change, and the next write delivers it.
    EXPECT_EQ(prefs.getString(QStringLiteral("email")), QStringLiteral("new-and-much-longer@example.com"));
    // The failed write stays pending, so the next flush retries it once the limit is gone.
    EXPECT_TRUE(prefs.hasPendingWrites());
    ASSERT_TRUE(prefs.flush());
    EXPECT_EQ(fileObject(path).value(QStringLiteral("email")).toString(), QStringLiteral("new-and-much-longer@example.com"));
}

TEST(Preferences, ReadOnlyFolderFailsTheWriteWithoutDestroyingTheOldFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/p.json");
    Preferences prefs(path);
    prefs.setInt(QStringLiteral("n"), 1);
    ASSERT_TRUE(prefs.flush());
    const QByteArray before = readAll(path);

    // Root ignores permission bits: make the folder immutable instead.
    const QByteArray folderName = QFile::encodeName(folder);
    int dirFd = -1;
    int flags = 0;
    // Root ignores permission bits, so for root the folder gets the immutable inode flag. Any
    // other user just loses write permission.
    if (::geteuid() == 0) {
        dirFd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dirFd, 0);
        // If the flags cannot be read or set, the descriptor is closed and the test is skipped.
        if (::ioctl(dirFd, FS_IOC_GETFLAGS, &flags) != 0) {
            ::close(dirFd);
            GTEST_SKIP() << "running as root on a file system without the immutable flag";
        }
        // `flags` keeps the original bits, so the restore below drops only the immutable bit.
        const int immutable = flags | FS_IMMUTABLE_FL;
        if (::ioctl(dirFd, FS_IOC_SETFLAGS, &immutable) != 0) {
            ::close(dirFd);
            GTEST_SKIP() << "running as root and the immutable flag cannot be set here";
        }
    } else {
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    LogCapture log;
    prefs.setInt(QStringLiteral("n"), 2);
    const bool ok = prefs.flush();
    // The folder becomes writable again before the checks, so the retry flush below can succeed
    // and the temporary folder can be removed.
    if (dirFd >= 0) {
        ::ioctl(dirFd, FS_IOC_SETFLAGS, &flags);
        ::close(dirFd);
    } else {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains("Preferences: cannot write"));
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("p.json")});
    ASSERT_TRUE(prefs.flush());
    // A fresh store reads the file, showing that the retried write stored 2.
    EXPECT_EQ(Preferences(path).getInt(QStringLiteral("n")), 2);
}

// What cannot be the preferences is kept aside whole, as the store keeps its
// damaged files, and the user is told once; the next write makes a good file.
TEST(Preferences, AnUnreadableFileOrAFolderInItsPlaceIsKeptAsideAndTold)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    // Clears notices left by earlier tests, so take() at the end sees only this test's.
    korvo::usernotices::testing::reset();
    // Earlier copies stay beside the path, so the first goes to p.json.damaged and later ones to
    // p.json.damaged.1, .damaged.2 and so on.
    int copy = 0;
    for (const QByteArray &garbage :
         {QByteArray("{\"email\": \"cut"), QByteArray("[1, 2]"), QByteArray("\xff\xfe"), QByteArray()}) {
        // The empty array stands for a folder at the path instead of a file.
        const bool folder = garbage.isEmpty();
        SCOPED_TRACE(folder ? std::string("a folder") : garbage.toStdString());
        if (folder) {
            // The folder gets a child, so the check below can see that it was set aside with its
            // contents.
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(garbage);
        }
        LogCapture log;
        Preferences prefs(path);
        EXPECT_TRUE(prefs.keys().isEmpty());
        // No parse happens for a folder, so only the prefix is required there.
        EXPECT_TRUE(log.contains(folder ? "Preferences: " : "Preferences: cannot parse"));
        // Setting a bad file aside is not a pending write; the file returns only once a value
        // changes.
        EXPECT_FALSE(prefs.hasPendingWrites());
        const QString aside = path + (copy == 0 ? QStringLiteral(".damaged") : QStringLiteral(".damaged.%1").arg(copy));
        ++copy;
        if (folder) {
            EXPECT_TRUE(QFileInfo(aside + QStringLiteral("/inside")).isDir());
        } else {
            EXPECT_EQ(readAll(aside), garbage);
        }
        // The bad entry was moved away, leaving the path free for the new file.
        EXPECT_FALSE(QFileInfo::exists(path));
        prefs.setString(QStringLiteral("lang"), QStringLiteral("fr"));
        ASSERT_TRUE(prefs.flush());
        EXPECT_EQ(fileObject(path), (QJsonObject{{QStringLiteral("lang"), QStringLiteral("fr")}}));
        // Removes the good file, so the next case writes its own bad content to an empty path.
        QFile::remove(path);
    }
    // Told once, however often it was found.
    EXPECT_EQ(korvo::usernotices::take(), std::vector<std::string>{"preferences_damaged"});
}

TEST(Preferences, OtherKindsInTheFileAreKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only n is a kind the store reads; the bool and the double are kinds it does not.
        f.write(R"({"flag": true, "ratio": 0.5, "n": 4})");
    }
    Preferences prefs(path);
    EXPECT_EQ(prefs.getInt(QStringLiteral("n")), 4);
    EXPECT_FALSE(prefs.getInt(QStringLiteral("ratio")));
    EXPECT_FALSE(prefs.getString(QStringLiteral("flag")));
    prefs.setInt(QStringLiteral("n"), 5);
    ASSERT_TRUE(prefs.flush());
    const QJsonObject o = fileObject(path);
    // Rewriting n must leave the unread values in the file as they were.
    EXPECT_EQ(o.value(QStringLiteral("flag")).toBool(), true);
    EXPECT_EQ(o.value(QStringLiteral("ratio")).toDouble(), 0.5);
    EXPECT_EQ(o.value(QStringLiteral("n")).toInteger(), 5);
}

TEST(Preferences, PendingWritesAreWrittenWhenThePreferencesGo)
{
    QTemporaryDir dir;
    // The sub folder does not exist yet and is created by the write.
    const QString path = dir.filePath(QStringLiteral("sub/p.json")); // the folder is made
    {
        // The scope ends without a flush, so the store's destruction must write the pending value.
        Preferences prefs(path);
        prefs.setString(QStringLiteral("firebase_uid"), QStringLiteral("u1"));
        EXPECT_TRUE(prefs.hasPendingWrites());
    }
    EXPECT_EQ(Preferences(path).getString(QStringLiteral("firebase_uid")), QStringLiteral("u1"));
    const auto perms = QFile::permissions(path);
    // The file must not be readable by its group or by others.
    EXPECT_FALSE(perms & (QFile::ReadOther | QFile::ReadGroup)); // it holds e-mail addresses
}
