/*
 * Pins down the readers that take texts out of a parsed answer. One table runs every reader over
 * each kind of JSON value, and further tests cover answers that are not objects, the wording of a
 * refusal, the QString converters and shownText. The second half checks realText, the text form of
 * a double, against fixed cases and against twenty thousand generated values that must read back
 * bit for bit. Every reader test reads the same answer object, built once.
 */
#include "models/record_error.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using korvo::RecordError;
using Json = nlohmann::ordered_json;
namespace record = korvo::record;

namespace {

// Record name passed to the strict readers; every refusal message begins with it.
constexpr std::string_view kAnswer = "Answer";

// What the checked readers make of a value: a text, nothing, or a refusal.
enum class Kind { text, absent, refused };

// One row of the reader table: the key to read, what textAt and textAtOr should give, and which
// outcome the strict readers should have.
struct ReaderCase
{
    const char *key;
    const char *text; // what the lenient readers give; nullptr for none
    Kind kind;
};

const Json &answer()
{
    // Built on first use and kept for the whole run. It holds one value of each JSON kind, and
    // null and a missing key both stand for absence.
    static const Json json = Json::parse(R"({"text": "Škoda", "empty": "", "number": 1, "real": 2.5,
                                             "list": ["a"], "map": {"a": "b"}, "flag": true, "null": null})");
    return json;
}

TEST(AnswerReadingTest, EachReaderKeepsItsFailureBehaviour)
{
    // Only strings count as text, and the empty string still counts. Numbers, reals, lists, maps
    // and booleans are refused, while null behaves like a missing key.
    const ReaderCase cases[] = {
        {"text", "Škoda", Kind::text}, {"empty", "", Kind::text},      {"number", nullptr, Kind::refused},
        {"real", nullptr, Kind::refused}, {"list", nullptr, Kind::refused}, {"map", nullptr, Kind::refused},
        {"flag", nullptr, Kind::refused}, {"null", nullptr, Kind::absent},  {"missing", nullptr, Kind::absent},
    };
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.key);
        const std::string key = c.key; // the readers take std::string keys as well as literals
        const std::string *lenient = record::textAt(answer(), key);
        ASSERT_EQ(lenient != nullptr, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(*lenient, c.text);
        }
        // textAtOr falls back for anything that is not a text, refused kinds included, whereas
        // textOr below throws on those.
        EXPECT_EQ(record::textAtOr(answer(), c.key, "fallback"), c.text ? c.text : "fallback");
        // textIs holds only for the one key whose value equals the compared text exactly.
        EXPECT_EQ(record::textIs(answer(), key, "Škoda"), std::strcmp(c.key, "text") == 0);

        switch (c.kind) {
        case Kind::text:
            EXPECT_EQ(record::requireText(answer(), key, kAnswer), c.text);
            EXPECT_EQ(record::optionalText(answer(), c.key, kAnswer), std::optional<std::string>(c.text));
            EXPECT_EQ(record::textOr(answer(), key, kAnswer, "fallback"), c.text);
            break;
        case Kind::absent:
            EXPECT_THROW(record::requireText(answer(), key, kAnswer), RecordError);
            EXPECT_EQ(record::optionalText(answer(), c.key, kAnswer), std::nullopt);
            EXPECT_EQ(record::textOr(answer(), key, kAnswer, "fallback"), "fallback");
            EXPECT_EQ(record::optionalTextForm(answer(), key), std::nullopt);
            break;
        case Kind::refused:
            EXPECT_THROW(record::requireText(answer(), key, kAnswer), RecordError);
            EXPECT_THROW(record::optionalText(answer(), c.key, kAnswer), RecordError);
            EXPECT_THROW(record::textOr(answer(), key, kAnswer, "fallback"), RecordError);
            break;
        }
    }
}

TEST(AnswerReadingTest, AnswerThatIsNoObjectHoldsNoKeys)
{
    // An array, a bare string, a null json and a number all count as holding no keys.
    for (const Json &notAnObject : {Json::parse(R"(["text"])"), Json("text"), Json(), Json(5)}) {
        SCOPED_TRACE(notAnObject.dump());
        EXPECT_EQ(record::find(notAnObject, "text"), nullptr);
        EXPECT_EQ(record::textAt(notAnObject, "text"), nullptr);
        EXPECT_FALSE(record::textIs(notAnObject, "text", "text"));
        // optionalText treats a non-object as absence, not as a refusal.
        EXPECT_EQ(record::optionalText(notAnObject, "text", kAnswer), std::nullopt);
        EXPECT_THROW(record::requireText(notAnObject, "text", kAnswer), RecordError);
    }
}

TEST(AnswerReadingTest, RefusalNamesTheRecordAndTheKeyNeverTheValue)
{
    // Returns the refusal text, or a marker text so that a missing throw shows up as a mismatch.
    const auto messageOf = [](const char *key) {
        try {
            record::requireText(answer(), key, kAnswer);
        } catch (const RecordError &error) {
            return std::string(error.what());
        }
        return std::string("no refusal");
    };
    // The message quotes the key and never the value. A present value of the wrong kind is "not a
    // text", while null and a missing key both read as "is missing".
    EXPECT_EQ(messageOf("number"), "Answer: \"number\" is not a text");
    EXPECT_EQ(messageOf("missing"), "Answer: \"missing\" is missing");
    EXPECT_EQ(messageOf("null"), "Answer: \"null\" is missing");
}

TEST(AnswerReadingTest, QStringFormsOnlyConvert)
{
    // qText only converts to QString, and it keeps an empty optional empty.
    EXPECT_EQ(record::qText(record::textAtOr(answer(), "text")), QStringLiteral("Škoda"));
    EXPECT_EQ(record::qText(record::optionalText(answer(), "text", kAnswer)), std::optional<QString>(QStringLiteral("Škoda")));
    EXPECT_EQ(record::qText(record::optionalText(answer(), "missing", kAnswer)), std::nullopt);
}

TEST(AnswerReadingTest, ShownTextIsTheTextOrTheJsonItCameAs)
{
    // A text is shown unchanged and null as the empty string; any other value is shown as its
    // compact JSON dump, without spaces.
    const std::pair<const char *, const char *> cases[] = {
        {"text", "Škoda"}, {"empty", ""}, {"number", "1"}, {"real", "2.5"},
        {"list", R"(["a"])"}, {"map", R"({"a":"b"})"}, {"flag", "true"}, {"null", ""},
    };
    for (const auto &[key, shown] : cases)
        EXPECT_EQ(record::shownText(answer().at(key)), shown) << key;
}

TEST(RealTextTest, ShortestDigitsPaddedWithZerosUpTo1e21)
{
    const double belowMicro = std::nextafter(1e-6, 0.0);
    const double below1e21 = std::nextafter(1e21, 0.0);
    // Fixed notation with the shortest digits that read back is used from 1e-6 up to just below
    // 1e21. Whole numbers get '.0', and zeros pad past the digits, so 1e20 is twenty-one digits
    // then '.0'. Outside that range the exponent form is used, such as 1e-7 or 1e+21, and NaN and
    // the infinities get words.
    const std::pair<double, const char *> cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {20.0, "20.0"},
        {-3.0, "-3.0"},
        {123456789.0, "123456789.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {19.99, "19.99"},
        {14.9925, "14.9925"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.000123, "0.000123"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {belowMicro, "9.999999999999997e-7"},
        {1e-7, "1e-7"},
        {-1e-7, "-1e-7"},
        {1e20, "100000000000000000000.0"},
        {1.2345678901234568e20, "123456789012345680000.0"},
        {below1e21, "999999999999999900000.0"},
        {1e21, "1e+21"},
        {-1e21, "-1e+21"},
        {1.5e21, "1.5e+21"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(record::realText(value), text) << "for " << value;
}

TEST(RealTextTest, ReadsBackAsTheSameNumber)
{
    // Fixed seed, so any failing value comes back on the next run.
    std::mt19937_64 random(20240611);
    // Exponents from -8 to 23 place half the values around both edges of the fixed-notation range.
    std::uniform_int_distribution<int> decade(-8, 23);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
        // Half any bit pattern, half of the magnitudes answers carry, around the fixed range.
        double value = 0;
        if (i % 2 == 0) {
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            // Non-finite patterns are skipped; their texts are fixed in the table above.
            if (!std::isfinite(value))
                continue;
        } else {
            value = mantissa(random) * std::pow(10.0, decade(random)) * (random() % 2 ? 1 : -1);
        }
        const std::string text = record::realText(value);
        double back = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ec, std::errc()) << text;
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        // Compared bytewise, so the sign of zero and every last bit must survive the round trip.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
        // Every text carries a point or an exponent, so a real never reads back as an integer.
        ASSERT_TRUE(text.find('.') != std::string::npos || text.find('e') != std::string::npos) << text;
    }
}

TEST(RealTextTest, TextFormOfARealIsItsRealText)
{
    // A real is shown through realText, but an integer JSON value is shown without '.0', so 25 and
    // 25.0 stay distinct.
    EXPECT_EQ(record::textForm(Json(1.2345678901234568e20)), "123456789012345680000.0");
    EXPECT_EQ(record::textForm(Json(25.0)), "25.0");
    EXPECT_EQ(record::textForm(Json(25)), "25");
}

} // namespace
