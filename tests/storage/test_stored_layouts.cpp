// The stored layouts of the six records, byte for byte, on the app's own
// adapters: every field holds a value of its own, so two indexes swapped in an
// adapter (alike in its read and its write) change the bytes.

#include "models/decode_report.h"
#include "models/offline_user.h"
#include "models/record_adapters.h"
#include "models/report.h"
#include "models/user.h"
#include "models/user_data.h"
#include "models/vehicle.h"
#include "utils/data_protection.h"

#include "tests/kelt/kelt_test_util.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace kt = kelt_test;
using kt::Bytes;
using kt::cat;
using kt::tText;

namespace {

using namespace korvo;

// Builds the registry on the first call only; a function-local static is initialised once, so
// every encode and decode in these tests resolves the six record types through this same set of
// adapters.
const kelt::Registry &adapters()
{
    static const kelt::Registry registry = [] {
        kelt::Registry r;
        r.registerAdapter(std::make_shared<store::VehicleAdapter>());
        r.registerAdapter(std::make_shared<store::OfflineUserAdapter>());
        r.registerAdapter(std::make_shared<store::DecodeReportAdapter>());
        r.registerAdapter(std::make_shared<store::ReportAdapter>());
        r.registerAdapter(std::make_shared<store::UserDataAdapter>());
        r.registerAdapter(std::make_shared<store::UserAdapter>());
        return r;
    }();
    return registry;
}

// Wraps the record as a kelt::Value and encodes it through the app's adapters. The tests compare
// the result against golden bytes built by hand, so an index that is wrong in both the adapter's
// read and its write still shows up here.
template <class Record>
Bytes written(const Record &record)
{
    return kt::encode(kelt::Value::record(record), &adapters());
}

// The golden bytes read and written again are the golden bytes.
void expectReadBackAlike(const Bytes &golden)
{
    // Decoding and encoding again only proves that read and write agree with each other. A pair of
    // indexes swapped in both directions would pass this check, which is why each test also
    // compares the output of written() against the golden bytes.
    EXPECT_EQ(kt::encode(kt::decode(golden, &adapters()), &adapters()), golden);
}

// Builds a map as a leading byte, the entry count 1 as a u32, the key as text, and then the value
// bytes already encoded by the caller. For example, oneEntryMap("thirty", kt::tInt(30)) gives
// Vehicle's index 30.
Bytes oneEntryMap(const std::string &key, const Bytes &value)
{
    return cat({{11}, kt::u32(1), tText(key), value});
}

// Every text field differs from the others, so swapping any two indexes changes the bytes. uid is
// left unset, so field 10 is written as none.
User sampleUser()
{
    User user;
    user.name = "Ann Lee";
    user.email = "ann@example.com";
    user.address = "1 Main St";
    user.city = "Springfield";
    user.state = "IL";
    user.country = "US";
    user.phone = "+15550100";
    user.accountGenerated = "2024-01-01";
    user.credits = 3;
    return user;
}

Bytes sampleUserBytes()
{
    // Each index byte comes right before its value. The User test cuts only the final byte to
    // reach index 10, so this none must stay last and stay one byte long.
    return cat({{37, 10}, {1}, tText("Ann Lee"), {2}, tText("ann@example.com"), {3}, tText("1 Main St"), {4},
                tText("Springfield"), {5}, tText("IL"), {6}, tText("US"), {7}, tText("+15550100"), {8}, tText("2024-01-01"),
                {9}, kt::tInt(3), {10}, kt::tNone()});
}

// The 40 text fields of a vehicle in their stored order (30, 42 and 43 are maps).
const std::vector<Vehicle::Text Vehicle::*> &vehicleTexts()
{
    // Position i in this list maps to stored index storedIndexOfText(i). There are 29 members
    // before the gap at 30 and 11 after it, 40 in all.
    static const std::vector<Vehicle::Text Vehicle::*> fields = {
        &Vehicle::vin, &Vehicle::spare2, &Vehicle::curbWeight, &Vehicle::drivenWheels, &Vehicle::cylinders,
        &Vehicle::fuelCapacity, &Vehicle::fuelTypePrimary, &Vehicle::spare8, &Vehicle::spare9, &Vehicle::spare10,
        &Vehicle::spare11, &Vehicle::trimText12, &Vehicle::standardSeating, &Vehicle::steeringType,
        &Vehicle::transmissionGears, &Vehicle::transmissionStyle, &Vehicle::trim, &Vehicle::trimText18, &Vehicle::make,
        &Vehicle::year, &Vehicle::engine, &Vehicle::engineSize, &Vehicle::vehicleType, &Vehicle::vehicleSize,
        &Vehicle::bodyClass, &Vehicle::plantCountry, &Vehicle::doors, &Vehicle::manufacturer, &Vehicle::model,
        /* 30 */ &Vehicle::logoUrl, &Vehicle::spare32, &Vehicle::spare33, &Vehicle::spare34, &Vehicle::spare35,
        &Vehicle::spare36, &Vehicle::spare37, &Vehicle::spare38, &Vehicle::spare39, &Vehicle::spare40, &Vehicle::spare41};
    return fields;
}

// Turns a list position into its stored index and skips the map at 30. Position 0 gives 1, 28
// gives 29, 29 gives 31 and 39 gives 41. The maps at 42 and 43 come after every text, so they need
// no skip.
int storedIndexOfText(std::size_t position)
{
    const int index = int(position) + 1;
    return index < 30 ? index : index + 1;
}

Vehicle sampleVehicle()
{
    // Each text holds "field N", where N is its own stored index, so the bytes show which index
    // each member was written at.
    Vehicle vehicle;
    for (std::size_t i = 0; i < vehicleTexts().size(); ++i)
        vehicle.*vehicleTexts()[i] = "field " + std::to_string(storedIndexOfText(i));
    // The three maps have distinct keys and value kinds (int, int, bool), so swapping any two of
    // them changes the bytes too.
    vehicle.spareMap30 = nlohmann::ordered_json{{"thirty", 30}};
    vehicle.decodeMap = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json{{"year", 2003}});
    vehicle.spareMap43 = nlohmann::ordered_json{{"forty-three", true}};
    return vehicle;
}

Bytes sampleVehicleBytes()
{
    // In every golden here the second header byte equals the number of fields that follow: 43 for
    // Vehicle.
    Bytes bytes{34, 43};
    // Writes index 1 to 43 in ascending order, each followed by its value, so the adapter must
    // write its fields in this order for the comparison to hold.
    for (int index = 1; index <= 43; ++index) {
        bytes.push_back(std::uint8_t(index));
        if (index == 30)
            kt::append(bytes, oneEntryMap("thirty", kt::tInt(30)));
        else if (index == 42)
            kt::append(bytes, oneEntryMap("year", kt::tInt(2003)));
        else if (index == 43)
            kt::append(bytes, oneEntryMap("forty-three", kt::tBool(true)));
        else
            kt::append(bytes, tText("field " + std::to_string(index)));
    }
    return bytes;
}

} // namespace

TEST(StoredLayouts, UserData)
{
    UserData entry;
    entry.email = "a@b";
    entry.uid = "u1";
    // Two fields, at indexes 1 and 2, after a header whose second byte is the field count 2.
    const Bytes golden = cat({{40, 2}, {1}, tText("a@b"), {2}, tText("u1")});
    EXPECT_EQ(written(entry), golden);
    expectReadBackAlike(golden);
}

TEST(StoredLayouts, User)
{
    EXPECT_EQ(written(sampleUser()), sampleUserBytes());
    expectReadBackAlike(sampleUserBytes());

    // Field 10, the user id, is a text holding the id's protected form.
    User withId = sampleUser();
    // With uid set, field 10 carries a text in place of the none.
    withId.uid = "uid-1";
    const Bytes bytes = written(withId);
    const Bytes withoutId = sampleUserBytes();
    const Bytes head(withoutId.begin(), withoutId.end() - 1); // up to index 10, before its none
    // Everything up to and including the index byte 10 must match the unset case; only the value
    // after it may differ.
    ASSERT_EQ(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(head.size())), head);
    // Reading through the adapters gives back the plain id.
    const kelt::Value back = kt::decode(bytes, &adapters());
    EXPECT_EQ(back.asRecord<User>().uid, "uid-1");
    // The bare value, decoded without the registry, is a text that unprotectUserId turns back into
    // "uid-1". This shows the stored text is the protected form, not the plain id.
    const kelt::Value field = kt::decode(Bytes(bytes.begin() + std::ptrdiff_t(head.size()), bytes.end()));
    EXPECT_EQ(dataprotection::unprotectUserId(field.asText()), "uid-1");
}

TEST(StoredLayouts, OfflineUser)
{
    OfflineUser account;
    account.email = "new@example.com";
    account.password = "s3cret-pass";
    account.phone = "+15550199";
    account.user = sampleUser();
    const Bytes bytes = written(account);
    // Field 2 holds the protected password, which differs at every write.
    const Bytes head = cat({{38, 4}, {1}, tText("new@example.com"), {2}});
    // Index 4 embeds the nested user exactly as that user's own bytes, header included.
    const Bytes tail = cat({{3}, tText("+15550199"), {4}, sampleUserBytes()});
    // Requires at least one byte between head and tail for field 2's value, and keeps the slices
    // below inside the buffer.
    ASSERT_GT(bytes.size(), head.size() + tail.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(head.size())), head);
    EXPECT_EQ(Bytes(bytes.end() - std::ptrdiff_t(tail.size()), bytes.end()), tail);
    // The slice between head and tail is exactly field 2's encoded value.
    const kelt::Value password =
        kt::decode(Bytes(bytes.begin() + std::ptrdiff_t(head.size()), bytes.end() - std::ptrdiff_t(tail.size())));
    EXPECT_EQ(dataprotection::unprotectFromBase64(password.asText()), "s3cret-pass");

    // A full read through the adapters gives back the plain password, and the nested user encodes
    // again to the same bytes.
    const OfflineUser back = kt::decode(bytes, &adapters()).asRecord<OfflineUser>();
    EXPECT_EQ(back.email, "new@example.com");
    EXPECT_EQ(back.password, "s3cret-pass");
    EXPECT_EQ(back.phone, "+15550199");
    EXPECT_EQ(written(back.user), sampleUserBytes());
}

TEST(StoredLayouts, Report)
{
    Report report;
    report.vin = "1HGCM82633A004352";
    report.year = "2003";
    report.make = "Honda";
    report.model = "Accord";
    report.date = "2024-01-02";
    report.link = "https://r/1";
    report.downloadUrl = "https://r/1.pdf";
    report.reportType = "US";
    // Report's indexes run from 0 to 7, unlike User and UserData, which start at 1; the header
    // count is 8.
    const Bytes golden = cat({{43, 8}, {0}, tText("1HGCM82633A004352"), {1}, tText("2003"), {2}, tText("Honda"), {3},
                              tText("Accord"), {4}, tText("2024-01-02"), {5}, tText("https://r/1"), {6},
                              tText("https://r/1.pdf"), {7}, tText("US")});
    EXPECT_EQ(written(report), golden);
    expectReadBackAlike(golden);
}

TEST(StoredLayouts, Vehicle)
{
    EXPECT_EQ(written(sampleVehicle()), sampleVehicleBytes());
    expectReadBackAlike(sampleVehicleBytes());
    // Each name reads back from its own index.
    const Vehicle back = kt::decode(sampleVehicleBytes(), &adapters()).asRecord<Vehicle>();
    for (std::size_t i = 0; i < vehicleTexts().size(); ++i)
        EXPECT_EQ(back.*vehicleTexts()[i], "field " + std::to_string(storedIndexOfText(i))) << i;
}

TEST(StoredLayouts, DecodeReport)
{
    DecodeReport entry;
    entry.userEmail = "ann@example.com";
    entry.vin = "1HGCM82633A004352";
    entry.year = "2003";
    entry.make = "Honda";
    entry.model = "Accord";
    entry.vname = "2003 Honda Accord";
    entry.date = QDateTime::fromMSecsSinceEpoch(1700000000000); // saved today: local time
    entry.source = "offline";
    entry.vehicle = sampleVehicle();
    entry.auctionImages = nlohmann::ordered_json{{"blured", "b"}};
    entry.isEurope = true;
    entry.isIncorrect = false;
    entry.decodeMap = nlohmann::ordered_json{{"make", "Honda"}};
    // Index 8 embeds the whole vehicle record, and index 6 holds the date in milliseconds with the
    // flag false as this date writes it.
    const Bytes golden = cat({{44, 13}, {0}, tText("ann@example.com"), {1}, tText("1HGCM82633A004352"), {2}, tText("2003"), {3},
                              tText("Honda"), {4}, tText("Accord"), {5}, tText("2003 Honda Accord"), {6},
                              kt::tDate(1700000000000.0, false), {7}, tText("offline"), {8}, sampleVehicleBytes(), {9},
                              oneEntryMap("blured", tText("b")), {10}, kt::tBool(true), {11}, kt::tBool(false), {12},
                              oneEntryMap("make", tText("Honda"))});
    EXPECT_EQ(written(entry), golden);
    expectReadBackAlike(golden);
    const DecodeReport back = kt::decode(golden, &adapters()).asRecord<DecodeReport>();
    // The date read back keeps local time and the same instant.
    EXPECT_EQ(back.date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back.date.toMSecsSinceEpoch(), 1700000000000);
}
