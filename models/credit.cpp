#include "models/credit.h"

#include "models/record_error.h"

namespace korvo {

namespace {
constexpr std::string_view kRecord = "Credit";
}

Credit Credit::fromJson(const nlohmann::ordered_json &json)
{
    record::requireObject(json, kRecord);
    Credit plan;
    if (const auto *price = record::find(json, "price"))
        plan.price = record::realNumber(record::textForm(*price)).value_or(0.0);
    plan.name = record::requireText(json, "name", kRecord);
    plan.credits = record::wholeNumber(std::string_view(record::requireText(json, "nos", kRecord))).value_or(0);
    plan.currencySign = record::requireText(json, "currency_sign", kRecord);
    plan.code = record::requireText(json, "code", kRecord);
    plan.currencyCode = record::textOr(json, "currency_code", kRecord, "usd");
    return plan;
}

std::string Credit::toString() const
{
    return "Credit(credits:" + std::to_string(credits) + ", price: " + record::realText(price) + ", code: " + code + ")";
}

} // namespace korvo
