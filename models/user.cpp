#include "models/user.h"

#include "models/record_error.h"

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;
constexpr std::string_view kRecord = "User";

Json textOrNull(const User::Text &text)
{
    return text ? Json(*text) : Json();
}

} // namespace

User User::fromJson(const Json &json)
{
    record::requireObject(json, kRecord);
    User user;
    user.name = record::optionalTextForm(json, "first").value_or(std::string()) + " "
        + record::optionalTextForm(json, "last").value_or(std::string());
    user.email = record::requireText(json, "email", kRecord);
    user.address = record::textOr(json, "address", kRecord, {});
    user.city = record::textOr(json, "city", kRecord, {});
    user.state = record::textOr(json, "state", kRecord, {});
    user.country = record::textOr(json, "country", kRecord, {});
    user.phone = record::textOr(json, "phone", kRecord, {});
    user.accountGenerated = record::optionalText(json, "cdt", kRecord);
    if (const Json *credits = record::find(json, "credits")) {
        const auto number = record::wholeNumber(*credits);
        if (!number)
            record::fail(kRecord, "\"credits\" holds no whole number");
        user.credits = *number;
    }
    user.uid = record::textOr(json, "uid", kRecord, {});
    return user;
}

Json User::toJson() const
{
    Json json = Json::object();
    json["name"] = textOrNull(name);
    json["email"] = email;
    json["address"] = textOrNull(address);
    json["city"] = textOrNull(city);
    json["country"] = textOrNull(country);
    json["phone"] = textOrNull(phone);
    json["accountGenerated"] = textOrNull(accountGenerated);
    json["credits"] = credits ? Json(*credits) : Json();
    json["uid"] = textOrNull(uid);
    return json;
}

} // namespace korvo
