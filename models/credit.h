#pragma once
// A purchasable plan from the plans answer.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace korvo {

class Credit
{
public:
    double price = 0;           // "price" in its text form read as a real number; 0 when it holds none
    std::string name;           // "name" (required text)
    std::int64_t credits = 0;   // "nos" (required text): its whole number, 0 when it holds none
    std::string currencySign;   // "currency_sign" (required text)
    std::string code;           // "code" (required text)
    std::string currencyCode = "usd"; // "currency_code", "usd" when absent

    // One value of the plans answer; throws RecordError on a missing required text or
    // a value of the wrong kind.
    static Credit fromJson(const nlohmann::ordered_json &json);

    // "Credit(credits:<n>, price: <price>, code: <code>)".
    std::string toString() const;

    // Plans are the same when code, name and price are; the credits do not count.
    friend bool operator==(const Credit &a, const Credit &b)
    {
        return a.code == b.code && a.name == b.name && a.price == b.price;
    }
};

} // namespace korvo

template <>
struct std::hash<korvo::Credit>
{
    std::size_t operator()(const korvo::Credit &plan) const noexcept
    {
        // 0.0 and -0.0 compare equal, so they must hash alike.
        const double price = plan.price == 0 ? 0.0 : plan.price;
        std::size_t seed = std::hash<std::string>()(plan.code);
        seed ^= std::hash<std::string>()(plan.name) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= std::hash<double>()(price) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
