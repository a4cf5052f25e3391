#pragma once
// The signed-in user's profile; stored (record type 5, 10 fields, indexes 1 to 10).
//
// Other builders fill the fields directly: the signed-out profile has email = "" and
// nothing else; the offline sign-up sets empty name, address, city, state and
// country, the e-mail, the phone and credits 0; setUserCredits keeps only credits
// and uid.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace korvo {

class User
{
public:
    using Text = std::optional<std::string>;

    static constexpr int kTypeId = 5;
    static constexpr int kFieldCount = 10;

    // Stored index in the comment.
    Text name;                          // 1
    std::string email;                  // 2 (required)
    Text address;                       // 3
    Text city;                          // 4
    Text state;                         // 5
    Text country;                       // 6
    Text phone;                         // 7
    Text accountGenerated;              // 8
    std::optional<std::int64_t> credits; // 9
    Text uid;                           // 10

    // The "profile" object of the search-page answer. name = "first" + " " + "last",
    // each in its text form and empty when absent; "email" is a required text;
    // address, city, state, country, phone and uid are texts, empty when absent;
    // accountGenerated is "cdt" (a text, none when absent); credits is a whole number
    // or a text holding one (none when absent). Throws RecordError otherwise.
    static User fromJson(const nlohmann::ordered_json &json);

    // "name", "email", "address", "city", "country", "phone", "accountGenerated",
    // "credits", "uid" (no "state"); a none field is null.
    nlohmann::ordered_json toJson() const;
};

} // namespace korvo
