#include "models/credit.h"

#include "models/record_error.h"

namespace korvo {

namespace {
constexpr std::string_view kCreditRecord = "Credit";
}

Credit Credit::fromJson(const nlohmann::ordered_json &json)
{
    record::requireObject(json, kCreditRecord);
    Credit plan;
    if (const auto *price = record::find(json, "price"))
        plan.price = record::realNumber(record::textForm(*price)).value_or(0.0);
    plan.name = record::requireText(json, "name", kCreditRecord);
    plan.credits = record::wholeNumber(std::string_view(record::requireText(json, "nos", kCreditRecord))).value_or(0);
    plan.currencySign = record::requireText(json, "currency_sign", kCreditRecord);
    plan.code = record::requireText(json, "code", kCreditRecord);
    plan.currencyCode = record::textOr(json, "currency_code", kCreditRecord, "usd");
    return plan;
}

std::string Credit::toString() const
{
    return "Credit(credits:" + std::to_string(credits) + ", price: " + record::realText(price) + ", code: " + code + ")";
}

} // namespace korvo
