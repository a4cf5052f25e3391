// The bounded JSON reader: the same document as the JSON library's own reader
// within the bounds, refused past either of them, repeated keys merged as a
// map's insertion does.

#include "tests/support/answer_shapes.h"
#include "utils/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace bounded_json {

using Json = nlohmann::ordered_json;

std::string refusal(const QByteArray &text, const korvo::JsonBounds &bounds = {})
{
    std::string why;
    const auto value = korvo::parseBoundedJson(std::string_view(text.constData(), std::size_t(text.size())), bounds, &why);
    return value ? "read" : why;
}

} // namespace bounded_json

} // namespace

TEST(BoundedJson, ReadsWhatTheLibraryReads)
{
    const char *documents[] = {
        R"({"z":1,"a":{"y":true,"b":"x"},"n":null,"l":[1,-2,3.5,1e300,18446744073709551615,"\u00e9\u202e"]})",
        R"([])", R"({})", R"("text")", R"(42)", R"( [ {"a" : [ {} ] } ] )",
        "{\"\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\":\"\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa\"}",
    };
    for (const char *text : documents) {
        SCOPED_TRACE(text);
        const auto value = korvo::parseBoundedJson(text);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->dump(), bounded_json::Json::parse(text).dump());
    }
}

TEST(BoundedJson, RefusesWhatIsNoJson)
{
    for (const char *text : {"", "Error", "<html></html>", "{\"a\":", "[1,]", "{} {}", "\"\xff\"", "[\"\xc3\"]",
                             "{\"a\" 1}", "nul",
                             // a number past what a double holds
                             "[1e400]"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(bounded_json::refusal(text), "is not JSON");
    }
}

TEST(BoundedJson, NestingStopsAtTheBound)
{
    using korvo::test::shapes::deepArrays;
    using korvo::test::shapes::deepObjects;
    const int bound = korvo::JsonBounds{}.depth;
    EXPECT_EQ(bound, 200);
    const std::string past = "nests deeper than 200 levels";
    EXPECT_EQ(bounded_json::refusal(deepArrays(bound)), "read");
    EXPECT_EQ(bounded_json::refusal(deepObjects(bound - 1)), "read"); // its innermost {} is one more level
    EXPECT_EQ(bounded_json::refusal(deepArrays(bound + 1)), past);
    EXPECT_EQ(bounded_json::refusal(deepObjects(bound)), past);
    // Refused as soon as the bound is crossed, however the rest goes on.
    EXPECT_EQ(bounded_json::refusal(QByteArray(bound + 1, '[')), past);
    EXPECT_EQ(bounded_json::refusal(deepArrays(korvo::test::shapes::kCrashingLevels)), past);
    EXPECT_EQ(bounded_json::refusal("{\"a\":" + deepArrays(bound - 1) + "}"), "read");
    EXPECT_EQ(bounded_json::refusal("{\"a\":" + deepArrays(bound) + "}"), past);
}

TEST(BoundedJson, ValuesStopAtTheBound)
{
    korvo::JsonBounds few;
    few.values = 10;
    // The list counts as one of its values.
    EXPECT_EQ(bounded_json::refusal("[1,2,3,4,5,6,7,8,9]", few), "read");
    EXPECT_EQ(bounded_json::refusal("[1,2,3,4,5,6,7,8,9,10]", few), "holds more than 10 values");
    EXPECT_EQ(bounded_json::refusal("{\"a\":[],\"b\":{},\"c\":[[[[[[[]]]]]]]}", few), "read");
    EXPECT_EQ(bounded_json::refusal("{\"a\":[],\"b\":{},\"c\":[[[[[[[[]]]]]]]]}", few), "holds more than 10 values");
    EXPECT_EQ(bounded_json::refusal(korvo::test::shapes::wideObject(1'000'000)), "holds more than 100000 values");
}

TEST(BoundedJson, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue)
{
    const auto merged = korvo::parseBoundedJson(R"({"a":1,"b":{"x":1,"x":[2]},"a":3,"c":4,"a":{"d":5}})");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->dump(), R"({"a":{"d":5},"b":{"x":[2]},"c":4})");
    // Wide, with every key twice: still each key once, in its first place.
    QByteArray wide = korvo::test::shapes::wideObject(5'000);
    wide.chop(1);
    wide += ',' + korvo::test::shapes::wideObject(5'000).mid(1).replace("\":0", "\":1");
    const auto twice = korvo::parseBoundedJson(std::string_view(wide.constData(), std::size_t(wide.size())));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->dump(), bounded_json::Json::parse(wide.toStdString()).dump());
    EXPECT_EQ(twice->size(), 5'000u);
}

TEST(BoundedJson, TextsAndNumbersStopAtTheirLengths)
{
    korvo::JsonBounds small;
    small.textBytes = 8;
    small.numberCharacters = 6;
    EXPECT_EQ(bounded_json::refusal(R"({"12345678":"abcdefgh","n":-1.5e3})", small), "read");
    EXPECT_EQ(bounded_json::refusal(R"({"a":"abcdefghi"})", small), "holds a text longer than 8 bytes");
    EXPECT_EQ(bounded_json::refusal(R"({"123456789":1})", small), "holds a text longer than 8 bytes");
    // Counted as written: an escaped quote neither ends the text nor is one byte.
    EXPECT_EQ(bounded_json::refusal(R"(["ab\"cdef"])", small), "read");
    EXPECT_EQ(bounded_json::refusal(R"(["ab\"cdefg"])", small), "holds a text longer than 8 bytes");
    EXPECT_EQ(bounded_json::refusal(R"(["\u0041\u0042"])", small), "holds a text longer than 8 bytes");
    EXPECT_EQ(bounded_json::refusal("[1234567]", small), "holds a number longer than 6 characters");
    EXPECT_EQ(bounded_json::refusal("[1.5e+10]", small), "holds a number longer than 6 characters");
    // Digits inside a text are no number.
    EXPECT_EQ(bounded_json::refusal(R"(["1234567"])", small), "read");
    // An unterminated text is refused by the reader.
    EXPECT_EQ(bounded_json::refusal(R"(["abc\)", small), "is not JSON");

    const korvo::JsonBounds usual;
    EXPECT_EQ(usual.textBytes, 256u * 1024);
    EXPECT_EQ(usual.numberCharacters, 100u);
    EXPECT_EQ(bounded_json::refusal(korvo::test::shapes::longText(7 << 20)), "holds a text longer than 262144 bytes");
    EXPECT_EQ(bounded_json::refusal(QByteArray(7 << 20, '9')), "holds a number longer than 100 characters");
    EXPECT_EQ(bounded_json::refusal(korvo::test::shapes::longText(256 * 1024)), "read");
    EXPECT_EQ(bounded_json::refusal(QByteArray(100, '9')), "read");
}
