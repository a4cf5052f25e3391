/*
 * Converts between JSON and the store's typed values, and reads and writes each stored record
 * field by field through the adapters that registerAdapters gives the store. toValue and toJson
 * map kinds both ways, and date-times go through toStored and fromStored. Each reader and writer
 * pair uses the same field indexes and count: Vehicle, User, OfflineUser and UserData number from
 * 1, Report and DecodeReport from 0. The User and OfflineUser writers protect the id and password
 * before writing any field.
 */
#include "models/record_adapters.h"

#include "utils/data_protection.h"

#include <cmath>
#include <limits>

namespace korvo::store {

namespace {

using Json = nlohmann::ordered_json;

// An absent map field gives nullopt; a present one goes through toJson as a Map value, so its keys
// become object keys by mapKeyText.
std::optional<Json> optJson(const kelt::Map *map)
{
    if (!map)
        return std::nullopt;
    return toJson(kelt::Value(*map));
}

// Map fields hold a map or none: anything else would make the record, and so
// its whole box, unreadable at the next start.
kelt::Value mapOrNone(const Json *json)
{
    if (!json || !json->is_object())
        return {};
    return toValue(*json);
}

kelt::Value mapOrNone(const std::optional<Json> &json)
{
    return mapOrNone(json ? &*json : nullptr);
}

// Text keys are taken as they are; other keys use their JSON form, a string one unquoted and
// anything else dumped, so an Int key 7 becomes "7".
std::string mapKeyText(const kelt::Value &key)
{
    if (const std::string *text = key.ifText())
        return *text;
    const Json json = toJson(key);
    return json.is_string() ? json.get<std::string>() : json.dump();
}

} // namespace

// ---- JSON and typed values -------------------------------------------------

kelt::Value toValue(const Json &json)
{
    switch (json.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return kelt::Value(json.get<bool>());
    case Json::value_t::number_integer:
        return kelt::Value(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto n = json.get<std::uint64_t>();
        // Values above INT64_MAX would not fit the signed cast, so they become a Real, which may
        // round them.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return kelt::Value(static_cast<double>(n));
        return kelt::Value(static_cast<std::int64_t>(n));
    }
    case Json::value_t::number_float:
        return kelt::Value(json.get<double>());
    case Json::value_t::string:
        return kelt::Value(json.get<std::string>());
    case Json::value_t::array: {
        kelt::List list;
        list.reserve(json.size());
        for (const auto &element : json)
            list.push_back(toValue(element));
        return kelt::Value(std::move(list));
    }
    case Json::value_t::object: {
        kelt::Map map;
        map.reserve(json.size());
        // Each JSON key becomes a Text key, taken in the object's own order.
        for (const auto &[key, element] : json.items())
            map.set(kelt::Value(key), toValue(element));
        return kelt::Value(std::move(map));
    }
    case Json::value_t::binary: {
        const auto &bytes = json.get_binary();
        // Binary JSON becomes Bytes, but toJson turns Bytes back into an array of numbers, not
        // binary.
        return kelt::Value(kelt::Bytes(bytes.begin(), bytes.end()));
    }
    }
    // Reached only for a type outside the listed cases; gives None like null.
    return {};
}

Json toJson(const kelt::Value &value)
{
    using Kind = kelt::Value::Kind;
    switch (value.kind()) {
    case Kind::None:
    case Kind::RefList:
    case Kind::Record:
        // Kinds with no JSON form become null, so they do not come back through toValue.
        return nullptr;
    case Kind::Bool:
        return value.asBool();
    case Kind::Int:
        return value.asInt();
    case Kind::Real: {
        const double d = value.asReal();
        // JSON has no NaN or infinity, so non-finite reals become null; RealList elements are
        // treated the same way.
        return std::isfinite(d) ? Json(d) : Json();
    }
    case Kind::Text:
        return value.asText();
    case Kind::DateTime:
        // A date-time becomes ISO 8601 text with milliseconds, which toValue reads back as Text,
        // not DateTime.
        return fromStored(value.asDateTime()).toString(Qt::ISODateWithMs).toStdString();
    case Kind::Bytes: {
        Json array = Json::array();
        for (auto b : value.asBytes())
            array.push_back(int(b));
        return array;
    }
    case Kind::IntList:
        return Json(value.asIntList());
    case Kind::RealList: {
        Json array = Json::array();
        for (double d : value.asRealList())
            array.push_back(std::isfinite(d) ? Json(d) : Json());
        return array;
    }
    case Kind::BoolList: {
        Json array = Json::array();
        for (bool b : value.asBoolList())
            array.push_back(b);
        return array;
    }
    case Kind::TextList:
        return Json(value.asTextList());
    case Kind::List: {
        Json array = Json::array();
        for (const auto &element : value.asList())
            array.push_back(toJson(element));
        return array;
    }
    case Kind::Map: {
        Json object = Json::object();
        for (const auto &[key, element] : value.asMap())
            object[mapKeyText(key)] = toJson(element);
        return object;
    }
    case Kind::BigInt:
        // A BigInt is given as its text, so it comes back through toValue as Text.
        return value.asBigInt().text;
    }
    return nullptr;
}

kelt::DateTime toStored(const QDateTime &time)
{
    // An invalid time is stored as 0 ms and not UTC, so fromStored gives back the epoch in local
    // time rather than an invalid time.
    if (!time.isValid())
        return {0, false};
    // Only a Qt::UTC spec is flagged; the instant is kept, but an offset or zone time comes back
    // as local time.
    return {time.toMSecsSinceEpoch(), time.timeSpec() == Qt::UTC};
}

QDateTime fromStored(const kelt::DateTime &time)
{
    // The stored milliseconds are an instant, read as UTC and then turned to local time unless the
    // UTC flag was set.
    QDateTime when = QDateTime::fromMSecsSinceEpoch(time.msSinceEpoch, Qt::UTC);
    return time.isUtc ? when : when.toLocalTime();
}

// ---- Vehicle ----------------------------------------------------------------

Vehicle VehicleAdapter::readRecord(kelt::Reader &reader) const
{
    const auto fields = kelt::Fields::read(reader, "Vehicle");
    Vehicle vehicle;
    // Indexes for which textField gives a slot are read as optional text; fields 30, 42 and 43 are
    // read as maps below.
    for (int index = 1; index <= Vehicle::kFieldCount; ++index) {
        if (Vehicle::Text *text = vehicle.textField(index))
            *text = fields.optText(std::uint8_t(index));
    }
    vehicle.spareMap30 = optJson(fields.optMap(30));
    // decodeMap stays null when the field is absent, and the writer then stores none for it.
    if (const kelt::Map *map = fields.optMap(42))
        vehicle.decodeMap = std::make_shared<Json>(toJson(kelt::Value(*map)));
    vehicle.spareMap43 = optJson(fields.optMap(43));
    return vehicle;
}

void VehicleAdapter::writeRecord(kelt::Writer &writer, const Vehicle &vehicle) const
{
    // Every index from 1 to kFieldCount is written, with maps stored as none when absent or not an
    // object, so the count matches the fields written.
    writer.writeFieldCount(Vehicle::kFieldCount);
    for (int index = 1; index <= Vehicle::kFieldCount; ++index) {
        const auto i = std::uint8_t(index);
        if (const Vehicle::Text *text = vehicle.textField(index))
            writer.writeField(i, *text);
        else if (index == 30)
            writer.writeField(i, mapOrNone(vehicle.spareMap30));
        else if (index == 42)
            writer.writeField(i, mapOrNone(vehicle.decodeMap.get()));
        else
            writer.writeField(i, mapOrNone(vehicle.spareMap43));
    }
}

// ---- User ---------------------------------------------------------------------

User UserAdapter::readRecord(kelt::Reader &reader) const
{
    const auto fields = kelt::Fields::read(reader, "User");
    User user;
    user.name = fields.optText(1);
    // Only the email uses the non-optional text reader; every other field may be missing.
    user.email = fields.text(2);
    user.address = fields.optText(3);
    user.city = fields.optText(4);
    user.state = fields.optText(5);
    user.country = fields.optText(6);
    user.phone = fields.optText(7);
    user.accountGenerated = fields.optText(8);
    user.credits = fields.optInt(9);
    // Kept protected; an id in the clear is one an earlier build wrote, and one
    // protected under a lost key is no id.
    if (const std::optional<std::string> stored = fields.optText(10))
        user.uid = dataprotection::unprotectUserId(*stored);
    return user;
}

void UserAdapter::writeRecord(kelt::Writer &writer, const User &user) const
{
    // The user id is the back end's bearer credential: the field stays a text,
    // holding the protected form. Protected before the first byte is written,
    // so a failure leaves the write undone instead of storing it in the clear.
    std::optional<std::string> uid;
    if (user.uid) {
        try {
            uid = dataprotection::protectUserId(*user.uid);
        } catch (const dataprotection::DataProtectionError &error) {
            throw kelt::Error(std::string("Cannot protect the user id: ") + error.what());
        }
    }
    // Fields 1 to 10 are written in the order the reader takes them; field 10 holds the protected
    // id, or none when there is no id.
    writer.writeFieldCount(User::kFieldCount);
    writer.writeField(1, user.name);
    writer.writeField(2, user.email);
    writer.writeField(3, user.address);
    writer.writeField(4, user.city);
    writer.writeField(5, user.state);
    writer.writeField(6, user.country);
    writer.writeField(7, user.phone);
    writer.writeField(8, user.accountGenerated);
    writer.writeField(9, user.credits);
    writer.writeField(10, uid);
}

// ---- OfflineUser --------------------------------------------------------------

OfflineUser OfflineUserAdapter::readRecord(kelt::Reader &reader) const
{
    const auto fields = kelt::Fields::read(reader, "OfflineUser");
    OfflineUser user;
    user.email = fields.text(1);
    const std::string &stored = fields.text(2);
    // The cases are tried in order: a protected text that unprotects gives the password, one that
    // only looks protected is kept sealed, and anything else is taken as the password itself.
    if (auto plain = dataprotection::unprotectFromBase64(stored))
        user.password = std::move(*plain);
    else if (dataprotection::looksProtectedBase64(stored))
        user.sealedPassword = stored; // protected under a key this user no longer has: no password
    else
        user.password = stored; // written in the clear before the protection
    user.phone = fields.text(3);
    user.user = fields.record<User>(4);
    return user;
}

void OfflineUserAdapter::writeRecord(kelt::Writer &writer, const OfflineUser &user) const
{
    // Protect before the first byte is written: a failure then leaves the
    // write undone instead of storing the password in the clear.
    std::string protectedPassword;
    try {
        // A sealed password is written back as it was stored; protecting the empty password it
        // leaves would lose the stored form for good.
        protectedPassword = user.sealedPassword ? *user.sealedPassword : dataprotection::protectToBase64(user.password);
    } catch (const dataprotection::DataProtectionError &error) {
        throw kelt::Error(std::string("Cannot protect the offline password: ") + error.what());
    }
    writer.writeFieldCount(OfflineUser::kFieldCount);
    writer.writeField(1, user.email);
    writer.writeField(2, protectedPassword);
    writer.writeField(3, user.phone);
    // The profile is written as a nested record, matching fields.record<User>(4) in the reader.
    writer.writeField(4, kelt::Value::record(user.user));
}

// ---- UserData -----------------------------------------------------------------

UserData UserDataAdapter::readRecord(kelt::Reader &reader) const
{
    const auto fields = kelt::Fields::read(reader, "UserData");
    UserData entry;
    entry.email = fields.text(1);
    // Both fields use the non-optional text reader.
    entry.uid = fields.text(2);
    return entry;
}

void UserDataAdapter::writeRecord(kelt::Writer &writer, const UserData &entry) const
{
    writer.writeFieldCount(UserData::kFieldCount);
    writer.writeField(1, entry.email);
    writer.writeField(2, entry.uid);
}

// ---- Report -------------------------------------------------------------------

Report ReportAdapter::readRecord(kelt::Reader &reader) const
{
    const auto fields = kelt::Fields::read(reader, "Report");
    Report report;
    // Report fields are numbered from 0, and the writer below uses the same indexes.
    report.vin = fields.text(0);
    report.year = fields.text(1);
    report.make = fields.text(2);
    report.model = fields.text(3);
    report.date = fields.text(4);
    report.link = fields.text(5);
    report.downloadUrl = fields.text(6);
    report.reportType = fields.text(7);
    return report;
}

void ReportAdapter::writeRecord(kelt::Writer &writer, const Report &report) const
{
    writer.writeFieldCount(Report::kFieldCount);
    writer.writeField(0, report.vin);
    writer.writeField(1, report.year);
    writer.writeField(2, report.make);
    writer.writeField(3, report.model);
    writer.writeField(4, report.date);
    writer.writeField(5, report.link);
    writer.writeField(6, report.downloadUrl);
    writer.writeField(7, report.reportType);
}

// ---- DecodeReport -------------------------------------------------------------

DecodeReport DecodeReportAdapter::readRecord(kelt::Reader &reader) const
{
    const auto fields = kelt::Fields::read(reader, "DecodeReport");
    DecodeReport report;
    report.userEmail = fields.text(0);
    report.vin = fields.text(1);
    report.year = fields.text(2);
    report.make = fields.text(3);
    report.model = fields.text(4);
    report.vname = fields.text(5);
    // Field 6 is a stored date-time, which fromStored turns to local time unless it was saved as
    // UTC.
    report.date = fromStored(fields.dateTime(6));
    report.source = fields.text(7);
    report.vehicle = fields.record<Vehicle>(8);
    // This map is optional: absent gives nullopt, and the writer stores none for nullopt or a
    // value that is not an object.
    report.auctionImages = optJson(fields.optMap(9));
    report.isEurope = fields.optBool(10);
    report.isIncorrect = fields.optBool(11);
    // Field 12 uses the non-optional map reader; the writer always stores a map there.
    report.decodeMap = toJson(kelt::Value(fields.map(12)));
    return report;
}

void DecodeReportAdapter::writeRecord(kelt::Writer &writer, const DecodeReport &report) const
{
    writer.writeFieldCount(DecodeReport::kFieldCount);
    writer.writeField(0, report.userEmail);
    writer.writeField(1, report.vin);
    writer.writeField(2, report.year);
    writer.writeField(3, report.make);
    writer.writeField(4, report.model);
    writer.writeField(5, report.vname);
    // toStored keeps the instant and a UTC flag; an invalid date is stored as 0 and comes back as
    // the epoch.
    writer.writeField(6, toStored(report.date));
    writer.writeField(7, report.source);
    writer.writeField(8, kelt::Value::record(report.vehicle));
    writer.writeField(9, mapOrNone(report.auctionImages));
    writer.writeField(10, report.isEurope);
    writer.writeField(11, report.isIncorrect);
    // The field is required: a decode map that is no object is kept as an empty map.
    writer.writeField(12, report.decodeMap.is_object() ? toValue(report.decodeMap) : kelt::Value(kelt::Map()));
}

void registerAdapters(kelt::Store &store)
{
    // OfflineUser field 4 and DecodeReport field 8 nest User and Vehicle records, and those
    // adapters are registered here as well.
    store.registerAdapter(std::make_shared<VehicleAdapter>());
    store.registerAdapter(std::make_shared<OfflineUserAdapter>());
    store.registerAdapter(std::make_shared<DecodeReportAdapter>());
    store.registerAdapter(std::make_shared<ReportAdapter>());
    store.registerAdapter(std::make_shared<UserDataAdapter>());
    store.registerAdapter(std::make_shared<UserAdapter>());
}

} // namespace korvo::store
