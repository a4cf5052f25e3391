/*
 * Gives the record's JSON and text forms and streams the text form; both carry only email and
 * phone, and the JSON form writes an empty phone as a single space.
 */
#include "models/offline_user.h"

namespace korvo {

nlohmann::ordered_json OfflineUser::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["email"] = email;
    json["phone"] = phone.empty() ? std::string(" ") : phone;
    return json;
}

std::string OfflineUser::toString() const
{
    return "OfflineUser(email: " + email + ", phone: " + phone + ")";
}

std::ostream &operator<<(std::ostream &out, const OfflineUser &user)
{
    return out << user.toString();
}

} // namespace korvo
