/*
 * Builds one purchasable plan from an object of the plans answer, reading its numbers from text,
 * and renders a short text form of it.
 */
#include "models/credit.h"

#include "models/record_error.h"

namespace korvo {

namespace {
namespace KORVO_UNIT {
constexpr std::string_view kRecord = "Credit";
} // namespace KORVO_UNIT
}

Credit Credit::fromJson(const nlohmann::ordered_json &json)
{
    record::requireObject(json, KORVO_UNIT::kRecord);
    Credit plan;
    if (const auto *price = record::find(json, "price"))
        plan.price = record::realNumber(record::textForm(*price)).value_or(0.0);
    plan.name = record::requireText(json, "name", KORVO_UNIT::kRecord);
    // "nos" must be text, but a text holding no whole number, such as "ten", gives 0 credits
    // instead of failing.
    plan.credits = record::wholeNumber(std::string_view(record::requireText(json, "nos", KORVO_UNIT::kRecord))).value_or(0);
    plan.currencySign = record::requireText(json, "currency_sign", KORVO_UNIT::kRecord);
    plan.code = record::requireText(json, "code", KORVO_UNIT::kRecord);
    plan.currencyCode = record::textOr(json, "currency_code", KORVO_UNIT::kRecord, "usd");
    return plan;
}

std::string Credit::toString() const
{
    return "Credit(credits:" + std::to_string(credits) + ", price: " + record::realText(price) + ", code: " + code + ")";
}

} // namespace korvo
