// The app's stored records and the local store: adapters on disk, the store's
// start-up, DBProvider's operations across restarts and DataValidator.

// Plain literals read better in these tables of e-mails and VINs.
#undef QT_NO_CAST_FROM_ASCII

#include "database/database.h"
#include "models/record_adapters.h"
#include "providers/app_provider.h"
#include "providers/data_validator.h"
#include "providers/db_provider.h"
#include "utils/preferences.h"

#include "tests/support/standin.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

#include <zlib.h>

using namespace korvo;

namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes &to, const Bytes &more) { to.insert(to.end(), more.begin(), more.end()); }

// Splits v into four bytes, least significant first: 0x01020304 becomes {4, 3, 2, 1}.
Bytes u32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// A whole frame: length, key, value, CRC-32.
Bytes frame(const Bytes &key, const Bytes &value)
{
    // The stored length covers the whole frame, its own four bytes and the checksum included: a
    // three-byte key with a two-byte value gives 4 + 3 + 2 + 4 = 13.
    Bytes f = u32(std::uint32_t(4 + key.size() + value.size() + 4));
    append(f, key);
    append(f, value);
    // The checksum is zlib's CRC-32, seeded with 0, over the length, key and value, and it is
    // appended in the same little-endian order.
    append(f, u32(std::uint32_t(crc32(0, f.data(), uInt(f.size())))));
    return f;
}

QByteArray asBytes(const Bytes &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())); }

void writeBytes(const QString &path, const Bytes &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(asBytes(bytes));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the asynchronous bootstrap to completion and hands back the opened database.
std::shared_ptr<Database> open(const QString &folder)
{
    return korvo::test::await(Database::bootstrap(folder));
}

Vehicle vehicleOf(const std::string &vin, const std::string &make)
{
    Vehicle vehicle;
    vehicle.vin = vin;
    vehicle.make = make;
    vehicle.model = "Model";
    vehicle.year = "2017";
    // The map mixes an integer, a boolean, a string and a double, so one round trip checks each
    // kind of value.
    vehicle.decodeMap = std::make_shared<nlohmann::ordered_json>(
        nlohmann::ordered_json{{"year", 2017}, {"valid", true}, {"make", make}, {"weight", 1.5}});
    return vehicle;
}

std::shared_ptr<DecodeReport> entryOf(const std::string &email, const std::string &vin, const QDateTime &when)
{
    return std::make_shared<DecodeReport>(DecodeReport::create(email, vin, "2017 Buick Model", vehicleOf(vin, "Buick"), when));
}

OfflineUser waitingAccount()
{
    OfflineUser account;
    account.email = "new@example.com";
    account.password = "s3cret-pass";
    account.phone = "+15550100";
    account.user.email = "new@example.com";
    account.user.phone = "+15550100";
    account.user.credits = 0;
    return account;
}

class LocalStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        restart();
    }
    // A new run: the old boxes are closed and the store is opened again.
    void restart()
    {
        db.reset();
        provider = std::make_unique<DBProvider>();
        db = open(folder);
        provider->setDatabase(db);
    }
    QTemporaryDir dir;
    QString folder;
    std::shared_ptr<Database> db;
    std::unique_ptr<DBProvider> provider;
};

} // namespace

TEST_F(LocalStore, BootstrapOpensTheFiveBoxesInTheFolderItself)
{
    // Each of the five boxes must have both its data file and its lock file directly in the
    // folder, yet toString names only the decoded and users boxes.
    for (const char *name : {"decoded", "app_users", "user_reports", "pre_registred_users", "auctions"}) {
        EXPECT_TRUE(QFile::exists(folder + "/" + name + ".kelt")) << name;
        EXPECT_TRUE(QFile::exists(folder + "/" + name + ".lock")) << name;
    }
    EXPECT_EQ(db->toString(), "Database(decoded: Box(decoded), users: Box(app_users))");
}

TEST(LocalStoreStart, DefaultsToTheDocumentsFolder)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty folder argument falls back to the writable documents location. The files made there
    // are removed afterwards, because that folder is not temporary.
    EXPECT_EQ(defaultStoreFolder(), documents);
    {
        auto db = open(QString());
        EXPECT_TRUE(QFile::exists(documents + "/decoded.kelt"));
    }
    for (const char *name : {"decoded", "app_users", "user_reports", "pre_registred_users", "auctions"}) {
        QFile::remove(documents + "/" + name + ".kelt");
        QFile::remove(documents + "/" + name + ".lock");
    }
}

TEST(LocalStoreStart, ABoxThatCannotBeReadLeavesTheOthersOpenAndItsBytesKept)
{
    // A whole frame (right checksum) holding record code 32 + 99, which no adapter reads.
    const Bytes unknownRecord = frame({1, 1, 'k'}, {131, 0});
    const Bytes notUtf8 = frame({1, 1, 'k'}, {4, 2, 0, 0, 0, 0xC3, 0x28});
    // For each bad content, a first run saves one decode entry, then the user_reports file is
    // overwritten and the folder is reopened.
    for (const Bytes &bytes : {unknownRecord, notUtf8}) {
        QTemporaryDir dir;
        {
            auto db = open(dir.path());
            DBProvider provider;
            provider.setDatabase(db);
            provider.setUserEmail("me@example.com");
            provider.addOrUpdateReport(entryOf("me@example.com", "5GAKRBKD0HJ216562", QDateTime::currentDateTime()),
                                       "me@example.com");
            EXPECT_FALSE(db->somethingUnreadable());
        }
        writeBytes(dir.path() + "/user_reports.kelt", bytes);
        auto db = open(dir.path());
        ASSERT_TRUE(db->userReports);
        // The unreadable box opens empty rather than failing, the database reports it, and its
        // exact bytes are copied to a .damaged file beside it.
        EXPECT_TRUE(db->userReports->empty());
        EXPECT_TRUE(db->somethingUnreadable());
        EXPECT_EQ(fileBytes(dir.path() + "/user_reports.kelt.damaged"), asBytes(bytes));
        DBProvider provider;
        provider.setDatabase(db);
        korvo::test::await(provider.getDecodeReports("me@example.com"));
        // The saved entry is still found, so decode entries come from a box other than
        // user_reports, and that box opened normally.
        EXPECT_EQ(provider.decodeReports.size(), 1u);
    }
}

TEST_F(LocalStore, EveryRecordReadsBackAfterARestart)
{
    // The 250 milliseconds check that sub-second precision survives storage, and the date must
    // come back in local time.
    const QDateTime saved(QDate(2026, 3, 1), QTime(10, 0, 0, 250));
    auto entry = entryOf("me@example.com", "5GAKRBKD0HJ216562", saved);
    entry->auctionImages = nlohmann::ordered_json{{"blured", "https://x/b.png"}, {"numberOfAuctionImages", 3}};
    // An array stands where a map belongs; that field must come back absent while the rest of the
    // entry reads back intact.
    entry->vehicle.spareMap30 = nlohmann::ordered_json::array({1, 2}); // no map: must not poison the box
    provider->setUserEmail("me@example.com");
    provider->addOrUpdateReport(entry, "me@example.com");

    Report report;
    report.vin = "1FTFW1ET5DFC10312";
    report.year = "2013";
    report.make = "Ford";
    report.model = "F-150";
    report.date = "2026-01-02";
    report.link = "https://r/1";
    report.downloadUrl = "https://r/1.pdf";
    report.reportType = "US";
    provider->setHistoryReports({report});

    AppProvider app;
    app.userProfile.email = "me@example.com";
    app.userProfile.name = "Ann Lee";
    app.userProfile.credits = 4;
    provider->setUser(app);

    restart();
    korvo::test::await(provider->getDecodeReports("me@example.com"));
    korvo::test::await(provider->getHistoryReports());
    ASSERT_EQ(provider->decodeReports.size(), 1u);
    const DecodeReport &back = *provider->decodeReports[0];
    EXPECT_EQ(back.vin, entry->vin);
    EXPECT_EQ(back.make, "Buick");
    EXPECT_EQ(back.date, saved);
    EXPECT_EQ(back.date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back.decodeMap, entry->decodeMap);
    EXPECT_EQ(back.auctionImages, entry->auctionImages);
    EXPECT_EQ(back.isEurope, false);
    ASSERT_TRUE(back.vehicle.decodeMap);
    EXPECT_EQ(*back.vehicle.decodeMap, *entry->vehicle.decodeMap);
    EXPECT_EQ(back.vehicle.make, "Buick");
    EXPECT_FALSE(back.vehicle.spareMap30);
    EXPECT_FALSE(back.vehicle.trim);

    ASSERT_EQ(provider->historyReports.size(), 1u);
    EXPECT_EQ(provider->historyReports[0].toJson(), report.toJson());

    const auto user = provider->getUser(" ME@example.com");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name, "Ann Lee");
    EXPECT_EQ(user->credits, 4);
    EXPECT_FALSE(user->city);
}

TEST_F(LocalStore, GetUserGivesTheNewestProfileOfThatEmail)
{
    AppProvider app;
    // Saves profiles for a@x, b@x and a@x again, with credits 1, 2 and 3. The current e-mail
    // follows the last setUser, and after a restart each e-mail yields its newest profile, so a@x
    // gives 3, not 1.
    for (const auto &[email, credits] : std::vector<std::pair<std::string, int>>{{"a@x", 1}, {"b@x", 2}, {"a@x", 3}}) {
        app.userProfile = User();
        app.userProfile.email = email;
        app.userProfile.credits = credits;
        provider->setUser(app);
    }
    EXPECT_EQ(provider->userEmail, "a@x");
    restart();
    EXPECT_EQ(provider->getUser("a@x")->credits, 3);
    EXPECT_EQ(provider->getUser("b@x")->credits, 2);
    EXPECT_FALSE(provider->getUser("c@x"));
    EXPECT_FALSE(provider->getUser(""));
}

TEST_F(LocalStore, SavedEntriesComeBackNewestFirstAndKeepTheirIdentity)
{
    const QString me = "me@example.com";
    // Nothing happens without an e-mail.
    korvo::test::await(provider->getDecodeReports());
    EXPECT_TRUE(provider->userEmail.isEmpty());

    auto ten = entryOf(me.toStdString(), "VIN10", QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
    auto eleven = entryOf(me.toStdString(), "VIN11", QDateTime(QDate(2026, 5, 1), QTime(11, 0)));
    provider->addOrUpdateReport(ten, me);
    provider->addOrUpdateReport(eleven, me);
    // The same pointer added again is recognised as the same entry; identity, not VIN, decides, as
    // the next step shows.
    provider->addOrUpdateReport(ten, me); // the same object again changes nothing
    EXPECT_EQ(provider->decodeReports.size(), 2u);
    auto again = entryOf(me.toStdString(), "VIN10", QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
    provider->addOrUpdateReport(again, me); // a new object for a saved VIN is a second entry
    EXPECT_EQ(provider->decodeReports.size(), 3u);

    // In memory the list is ten, eleven, again, in call order. Deleting VIN10 removes the later
    // match, again, and leaves ten and eleven as the very same pointers.
    provider->deleteReportByVin("VIN10", me); // the later of the two in the list
    ASSERT_EQ(provider->decodeReports.size(), 2u);
    EXPECT_EQ(provider->decodeReports[0], ten);
    EXPECT_EQ(provider->decodeReports[1], eleven);

    restart();
    provider->setUserEmail(me);
    korvo::test::await(provider->getDecodeReports());
    ASSERT_EQ(provider->decodeReports.size(), 2u);
    // After a restart the list is sorted by date, newest first: VIN11 at 11:00 comes before VIN10
    // at 10:00, the reverse of the in-memory order above.
    EXPECT_EQ(provider->decodeReports[0]->vin, "VIN11");
    EXPECT_EQ(provider->decodeReports[1]->vin, "VIN10");

    // Signing out empties the lists but not the box.
    provider->signOut();
    EXPECT_TRUE(provider->decodeReports.empty());
    EXPECT_TRUE(provider->userEmail.isEmpty());
    korvo::test::await(provider->getDecodeReports(me));
    EXPECT_EQ(provider->decodeReports.size(), 2u);
}

TEST_F(LocalStore, WritesOfOneKeyReachTheFileInCallOrder)
{
    const QString me = "me@example.com";
    provider->setUserEmail(me);
    Report first;
    first.vin = "FIRST";
    Report second;
    second.vin = "SECOND";
    // Both writes go to the same key, and after the restart only the second list is found, so the
    // later call's value is the one on disk.
    provider->setHistoryReports({first});
    provider->setHistoryReports({second});
    restart();
    provider->setUserEmail(me);
    korvo::test::await(provider->getHistoryReports());
    ASSERT_EQ(provider->historyReports.size(), 1u);
    EXPECT_EQ(provider->historyReports[0].vin, "SECOND");
}

TEST_F(LocalStore, ValueOfAnotherShapeIsLoggedAndNotified)
{
    // A plain string is stored, past the provider, where a list of entries is expected. Reading it
    // leaves the list empty and emits changed exactly once.
    db->decoded->put(kelt::Key("me@example.com"), kelt::Value("not a list"));
    int notified = 0;
    QObject::connect(provider.get(), &DBProvider::changed, [&] { ++notified; });
    korvo::test::await(provider->getDecodeReports("me@example.com"));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(provider->decodeReports.empty());
}

TEST_F(LocalStore, TheWaitingAccountAndTheEntriesSurviveARestart)
{
    OfflineUser account = waitingAccount();
    // The entry is added for the e-mail first, then the account with its password is saved.
    // offlineUserExists matches whatever the case and with a trailing space.
    korvo::test::await(provider->addOrUpdateOfflineUser(QString::fromStdString(account.email)));
    provider->saveOfflineUser(account);
    EXPECT_TRUE(provider->offlineUserExists("NEW@example.com "));
    EXPECT_FALSE(provider->offlineUserExists("other@example.com"));

    // The password is on disk only in its protected form.
    EXPECT_FALSE(fileBytes(folder + "/pre_registred_users.kelt").contains("s3cret-pass"));

    restart();
    EXPECT_TRUE(provider->offlineUserExists("new@example.com"));
    // After the restart the password reads back as given, so it is unprotected on load.
    const auto back = korvo::test::await(provider->getRegisteredUser());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->email, account.email);
    EXPECT_EQ(back->password, account.password);
    EXPECT_EQ(back->user.phone, account.user.phone);
    ASSERT_EQ(provider->offlineUsers.size(), 1u);
    EXPECT_EQ(provider->offlineUsers[0].email, account.email);

    // Once registered, the account no longer waits; the entries stay.
    provider->removeRegisteredUser();
    restart();
    EXPECT_FALSE(korvo::test::await(provider->getRegisteredUser()));
    EXPECT_EQ(provider->offlineUsers.size(), 1u);
}

TEST_F(LocalStore, EitherEarlierShapeUnderUsersIsRead)
{
    // A list of entries only.
    UserData entry;
    entry.email = "list@example.com";
    // Written straight into the box under the key "users": first a list holding one UserData,
    // later a single OfflineUser record. The provider must read both shapes.
    db->preRegisteredUsers->put(kelt::Key("users"), kelt::Value(kelt::List{kelt::Value::record(entry)}));
    restart();
    // A list alone yields entries but no waiting account.
    EXPECT_FALSE(korvo::test::await(provider->getRegisteredUser()));
    ASSERT_EQ(provider->offlineUsers.size(), 1u);
    EXPECT_TRUE(provider->offlineUserExists("list@example.com"));

    // A single waiting account, its password stored in the clear by an older build.
    OfflineUser account = waitingAccount();
    db->preRegisteredUsers->put(kelt::Key("users"), kelt::Value::record(account));
    restart();
    const auto waiting = korvo::test::await(provider->getRegisteredUser());
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->password, account.password);
    EXPECT_TRUE(provider->offlineUserExists("new@example.com"));
}

TEST(LocalStoreStart, AStoredPasswordThatCannotBeUnprotectedIsThePasswordItself)
{
    // The waiting account as an older build wrote it: the password in the clear.
    // "aHVudGVyMg==" is Base64, but not protected by this user.
    const auto text = [](const std::string &s) {
        Bytes b = {4};
        append(b, u32(std::uint32_t(s.size())));
        b.insert(b.end(), s.begin(), s.end());
        return b;
    };
    Bytes value = {38, 4, 1};
    append(value, text("old@example.com"));
    value.push_back(2);
    append(value, text("aHVudGVyMg=="));
    value.push_back(3);
    append(value, text(""));
    value.insert(value.end(), {4, 37, 1, 2});
    append(value, text("old@example.com"));
    Bytes key = {1, 5, 'u', 's', 'e', 'r', 's'};
    QTemporaryDir dir;
    // The hand-built frame is the box's whole file, so it is the only record read at start-up.
    writeBytes(dir.path() + "/pre_registred_users.kelt", frame(key, value));

    auto db = open(dir.path());
    DBProvider provider;
    provider.setDatabase(db);
    const auto waiting = korvo::test::await(provider.getRegisteredUser());
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->email, "old@example.com");
    // The stored text is valid Base64 but was not sealed by this user, so unprotecting fails and
    // the text itself is taken as the password.
    EXPECT_EQ(waiting->password, "aHVudGVyMg==");
    EXPECT_EQ(waiting->user.email, "old@example.com");
}

TEST_F(LocalStore, TheLookupCounterStopsAtTen)
{
    provider->setUserEmail("me@example.com");
    for (int i = 0; i < 9; ++i)
        provider->incrementLimit();
    EXPECT_EQ(Preferences::instance().getInt("me@example.com-limit"), 9);
    provider->incrementLimit();
    provider->incrementLimit();
    EXPECT_EQ(provider->lookupCount, 10);
    EXPECT_EQ(Preferences::instance().getInt("me@example.com-limit"), 10);

    // A new provider with no store reads the count back from Preferences through getLimit; an
    // e-mail with no stored count gives 0.
    auto fresh = std::make_unique<DBProvider>();
    fresh->setUserEmail("me@example.com");
    korvo::test::await(fresh->getLimit());
    EXPECT_EQ(fresh->lookupCount, 10);
    fresh->setUserEmail("other@example.com");
    korvo::test::await(fresh->getLimit());
    EXPECT_EQ(fresh->lookupCount, 0);
}

TEST_F(LocalStore, WithoutAStoreTheReadersFindNothing)
{
    // This provider is never given a database, so every reader below comes back empty.
    DBProvider bare;
    bare.setUserEmail("me@example.com");
    korvo::test::await(bare.getDecodeReports());
    korvo::test::await(bare.getHistoryReports());
    EXPECT_TRUE(bare.decodeReports.empty());
    EXPECT_TRUE(bare.historyReports.empty());
    EXPECT_FALSE(bare.getUser("me@example.com"));
    EXPECT_FALSE(korvo::test::await(bare.getRegisteredUser()));
    bare.addOrUpdateReport(entryOf("me@example.com", "V", QDateTime::currentDateTime()), "me@example.com");
    EXPECT_EQ(bare.decodeReports.size(), 1u); // memory stays current although nothing is written
}

TEST_F(LocalStore, DecodeEntryCountsOnlyForItsOwnUser)
{
    provider->setUserEmail("me@example.com");
    provider->addOrUpdateReport(entryOf("other@example.com", "VIN1", QDateTime::currentDateTime()), "other@example.com");
    EXPECT_FALSE(DataValidator::checkDecodeReportExists(*provider, "VIN1"));
    provider->addOrUpdateReport(entryOf("me@example.com", "VIN1", QDateTime::currentDateTime()), "me@example.com");
    EXPECT_TRUE(DataValidator::checkDecodeReportExists(*provider, "VIN1"));
    EXPECT_FALSE(DataValidator::checkDecodeReportExists(*provider, "VIN2"));

    Report report;
    report.vin = "VIN9";
    // historyReports is set directly. VIN1 exists as a decode entry yet is not found by the
    // offline check, so decode entries do not count for it.
    provider->historyReports = {report};
    EXPECT_TRUE(korvo::test::await(DataValidator::checkReportExistsOffline(*provider, "VIN9")));
    EXPECT_FALSE(korvo::test::await(DataValidator::checkReportExistsOffline(*provider, "VIN1")));
}

TEST(DataValidatorLive, AsksTheBackEndForTheListFirst)
{
    korvo::test::StandIn backend;
    korvo::test::pointDeploymentAt({&backend});
    backend.on("GET", "//api/report-lists",
               korvo::test::Answer{200,
                                   R"({"report":{"a":{"vin":"1FTFW1ET5DFC10312","cdt":"2026-01-02 10:00:00","download_url":"d","report_type":"US"}}})",
                                   {}, 0, false, false});
    AppProvider app;
    app.firebaseUid = "uid";
    for (const auto &[vin, exists] : std::vector<std::pair<QString, bool>>{{"1FTFW1ET5DFC10312", true}, {"5GAKRBKD0HJ216562", false}}) {
        app.vin = vin;
        EXPECT_EQ(korvo::test::await(DataValidator::checkReportExistsLive(app)), exists) << vin.toStdString();
    }
    // Two checks make two requests, so the list is fetched again for each check rather than kept
    // between calls.
    EXPECT_EQ(backend.requests().size(), 2u);
}
