#pragma once
// An account created while offline, waiting to be registered with the back end;
// stored (record type 6, 4 fields). The password stays inside this record: no JSON
// form, text form or log line carries it, and the store adapter writes it only
// protected by the operating system's per-user data protection.

#include "models/user.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

namespace korvo {

class OfflineUser
{
public:
    static constexpr int kTypeId = 6;
    static constexpr int kFieldCount = 4;

    std::string email;    // 1
    std::string password; // 2: the password chosen at offline sign-up; never shown
    std::string phone;    // 3
    User user;            // 4: the profile made at sign-up

    // Not stored as a field of its own: the stored form of a password that this
    // user's key can no longer unprotect (key file lost, machine id changed,
    // home copied to another computer). `password` is empty then, and the
    // account cannot be registered; writing the record keeps the stored form.
    std::optional<std::string> sealedPassword;

    bool passwordLost() const { return sealedPassword.has_value(); }

    // "email" and "phone" (a single space when the phone is empty); no password.
    nlohmann::ordered_json toJson() const;
    // "OfflineUser(email: …, phone: …)"; no password.
    std::string toString() const;
};

// Streams the text form, so a log line of the record cannot carry the password.
std::ostream &operator<<(std::ostream &out, const OfflineUser &user);

} // namespace korvo
