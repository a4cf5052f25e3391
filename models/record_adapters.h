#pragma once
// The store adapters of the six stored records, and the conversion between the
// JSON maps the records carry and the store's typed values.
//
// Layouts (index: field). Vehicle (type 2): 1 to 43 in its field order, texts or
// none, 30, 42 and 43 maps or none, nothing required. User (5): 1 name, 2 email
// (required), 3 address, 4 city, 5 state, 6 country, 7 phone, 8 accountGenerated,
// 10 uid, texts or none; 9 credits, an integer or none. OfflineUser (6): 1 email,
// 2 password (protected, Base64), 3 phone, 4 user; all required. UserData (8):
// 1 email, 2 uid; both required. Report (11): 0 vin, 1 year, 2 make, 3 model,
// 4 date, 5 link, 6 downloadUrl, 7 reportType; all required texts.
// DecodeReport (12): 0 userEmail, 1 vin, 2 year, 3 make, 4 model, 5 vname,
// 6 date (date-time), 7 source, 8 vehicle, 9 auctionImages (map or none),
// 10 isEurope and 11 isIncorrect (bool or none), 12 decodeMap; 0 to 8 and 12
// required.

#include "kelt/kelt.h"
#include "models/decode_report.h"
#include "models/offline_user.h"
#include "models/report.h"
#include "models/user.h"
#include "models/user_data.h"
#include "models/vehicle.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

namespace korvo::store {

class VehicleAdapter final : public kelt::RecordAdapter<Vehicle>
{
public:
    int typeId() const override { return Vehicle::kTypeId; }
    Vehicle readRecord(kelt::Reader &reader) const override;
    void writeRecord(kelt::Writer &writer, const Vehicle &vehicle) const override;
};

class UserAdapter final : public kelt::RecordAdapter<User>
{
public:
    int typeId() const override { return User::kTypeId; }
    User readRecord(kelt::Reader &reader) const override;
    void writeRecord(kelt::Writer &writer, const User &user) const override;
};

// The password is written protected by the per-user data protection (Base64
// text) and read back in the clear. A stored value that is no protected text
// is the password itself, as records written before the protection hold it;
// a protected one this user's key cannot unprotect is no password at all
// (`OfflineUser::sealedPassword`).
class OfflineUserAdapter final : public kelt::RecordAdapter<OfflineUser>
{
public:
    int typeId() const override { return OfflineUser::kTypeId; }
    OfflineUser readRecord(kelt::Reader &reader) const override;
    void writeRecord(kelt::Writer &writer, const OfflineUser &user) const override;
};

class UserDataAdapter final : public kelt::RecordAdapter<UserData>
{
public:
    int typeId() const override { return UserData::kTypeId; }
    UserData readRecord(kelt::Reader &reader) const override;
    void writeRecord(kelt::Writer &writer, const UserData &entry) const override;
};

class ReportAdapter final : public kelt::RecordAdapter<Report>
{
public:
    int typeId() const override { return Report::kTypeId; }
    Report readRecord(kelt::Reader &reader) const override;
    void writeRecord(kelt::Writer &writer, const Report &report) const override;
};

class DecodeReportAdapter final : public kelt::RecordAdapter<DecodeReport>
{
public:
    int typeId() const override { return DecodeReport::kTypeId; }
    DecodeReport readRecord(kelt::Reader &reader) const override;
    void writeRecord(kelt::Writer &writer, const DecodeReport &report) const override;
};

// Registers the six adapters in the order the store's start-up uses: Vehicle,
// OfflineUser, DecodeReport, Report, UserData, User.
void registerAdapters(kelt::Store &store);

// A JSON value as a typed value: objects become maps (code 11), arrays lists
// (code 10), whole numbers integers, other numbers reals.
kelt::Value toValue(const nlohmann::ordered_json &json);
// A typed value as JSON: map keys in their text form, date-times as ISO text,
// reals that JSON cannot hold (NaN, infinities) and references as null.
nlohmann::ordered_json toJson(const kelt::Value &value);

// Date-times between the store and Qt: the store keeps milliseconds since 1970
// and whether the time is shown in UTC; a stored time comes back in local time.
kelt::DateTime toStored(const QDateTime &time);
QDateTime fromStored(const kelt::DateTime &time);

} // namespace korvo::store
