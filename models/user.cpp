/*
 * Builds the signed-in user's profile from the search page's "profile" object and writes it back
 * as JSON. fromJson checks that the input is an object and requires "email". It reads the other
 * texts with empty defaults, keeps "cdt" optional and checks credits as a whole number. toJson
 * passes every optional member through textOrNull, so a none member comes out as JSON null.
 */
#include "models/user.h"

#include "models/record_error.h"

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;
namespace KORVO_UNIT {
constexpr std::string_view kRecord = "User";

Json textOrNull(const User::Text &text)
{
    // A none text becomes JSON null; a set one, even an empty one, becomes a JSON string.
    return text ? Json(*text) : Json();
}
} // namespace KORVO_UNIT

} // namespace

User User::fromJson(const Json &json)
{
    record::requireObject(json, KORVO_UNIT::kRecord);
    User user;
    // name is never none: {"first": "Ann"} with no "last" gives "Ann ", and with neither key the
    // name is a single space.
    user.name = record::optionalTextForm(json, "first").value_or(std::string()) + " "
        + record::optionalTextForm(json, "last").value_or(std::string());
    // The one key with no default, so a profile without it fails as a whole.
    user.email = record::requireText(json, "email", KORVO_UNIT::kRecord);
    user.address = record::textOr(json, "address", KORVO_UNIT::kRecord, {});
    user.city = record::textOr(json, "city", KORVO_UNIT::kRecord, {});
    user.state = record::textOr(json, "state", KORVO_UNIT::kRecord, {});
    user.country = record::textOr(json, "country", KORVO_UNIT::kRecord, {});
    user.phone = record::textOr(json, "phone", KORVO_UNIT::kRecord, {});
    // Unlike the texts above, which default to empty, accountGenerated stays none when "cdt" is
    // absent.
    user.accountGenerated = record::optionalText(json, "cdt", KORVO_UNIT::kRecord);
    // credits stays none when the key is absent. A present value that wholeNumber cannot read
    // fails the whole profile instead of being dropped.
    if (const Json *credits = record::find(json, "credits")) {
        const auto number = record::wholeNumber(*credits);
        if (!number)
            record::fail(KORVO_UNIT::kRecord, "\"credits\" holds no whole number");
        user.credits = *number;
    }
    user.uid = record::textOr(json, "uid", KORVO_UNIT::kRecord, {});
    return user;
}

Json User::toJson() const
{
    // state is read by fromJson but not written here; email is written as a plain string because
    // it is never none.
    Json json = Json::object();
    json["name"] = KORVO_UNIT::textOrNull(name);
    json["email"] = email;
    json["address"] = KORVO_UNIT::textOrNull(address);
    json["city"] = KORVO_UNIT::textOrNull(city);
    json["country"] = KORVO_UNIT::textOrNull(country);
    json["phone"] = KORVO_UNIT::textOrNull(phone);
    json["accountGenerated"] = KORVO_UNIT::textOrNull(accountGenerated);
    json["credits"] = credits ? Json(*credits) : Json();
    json["uid"] = KORVO_UNIT::textOrNull(uid);
    return json;
}

} // namespace korvo
