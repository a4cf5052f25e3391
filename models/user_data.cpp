/*
 * Writes an offline-users entry either as a JSON object holding email and uid or as a one-line
 * text.
 */
#include "models/user_data.h"

namespace korvo {

nlohmann::ordered_json UserData::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["email"] = email;
    json["uid"] = uid;
    return json;
}

std::string UserData::toString() const
{
    return "uid: " + uid + ", email: " + email;
}

} // namespace korvo
