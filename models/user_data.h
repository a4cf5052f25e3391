#pragma once
// An entry of the offline-users list; stored (record type 8, 2 fields). Entries are
// the same user when their uids are equal, whatever their e-mails.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace korvo {

class UserData
{
public:
    static constexpr int kTypeId = 8;
    static constexpr int kFieldCount = 2;

    std::string email; // 1
    std::string uid;   // 2

    // {"email", "uid"}.
    nlohmann::ordered_json toJson() const;
    // "uid: " + uid + ", email: " + email.
    std::string toString() const;

    friend bool operator==(const UserData &a, const UserData &b) { return a.uid == b.uid; }
};

} // namespace korvo

template <>
struct std::hash<korvo::UserData>
{
    std::size_t operator()(const korvo::UserData &entry) const noexcept { return std::hash<std::string>()(entry.uid); }
};
