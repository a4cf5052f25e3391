#include "models/user.h"

#include "models/record_error.h"

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;
constexpr std::string_view kUserRecord = "User";

Json userTextOrNull(const User::Text &text)
{
    return text ? Json(*text) : Json();
}

} // namespace

User User::fromJson(const Json &json)
{
    record::requireObject(json, kUserRecord);
    User user;
    user.name = record::optionalTextForm(json, "first").value_or(std::string()) + " "
        + record::optionalTextForm(json, "last").value_or(std::string());
    user.email = record::requireText(json, "email", kUserRecord);
    user.address = record::textOr(json, "address", kUserRecord, {});
    user.city = record::textOr(json, "city", kUserRecord, {});
    user.state = record::textOr(json, "state", kUserRecord, {});
    user.country = record::textOr(json, "country", kUserRecord, {});
    user.phone = record::textOr(json, "phone", kUserRecord, {});
    user.accountGenerated = record::optionalText(json, "cdt", kUserRecord);
    if (const Json *credits = record::find(json, "credits")) {
        const auto number = record::wholeNumber(*credits);
        if (!number)
            record::fail(kUserRecord, "\"credits\" holds no whole number");
        user.credits = *number;
    }
    user.uid = record::textOr(json, "uid", kUserRecord, {});
    return user;
}

Json User::toJson() const
{
    Json json = Json::object();
    json["name"] = userTextOrNull(name);
    json["email"] = email;
    json["address"] = userTextOrNull(address);
    json["city"] = userTextOrNull(city);
    json["country"] = userTextOrNull(country);
    json["phone"] = userTextOrNull(phone);
    json["accountGenerated"] = userTextOrNull(accountGenerated);
    json["credits"] = credits ? Json(*credits) : Json();
    json["uid"] = userTextOrNull(uid);
    return json;
}

} // namespace korvo
