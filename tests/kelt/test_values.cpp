// Golden bytes of every typed value and every stored record.

#include "tests/kelt/kelt_test_util.h"

#include <cmath>
#include <limits>

using namespace kelt_test;
using kelt::Value;

namespace {

void expectRoundTrip(const Value &value, const Bytes &golden, const kelt::Registry *registry = nullptr)
{
    EXPECT_EQ(encode(value, registry), golden);
    EXPECT_EQ(decode(golden, registry), value);
}

std::string readError(const Bytes &bytes, const kelt::Registry *registry = nullptr)
{
    try {
        kelt::Reader r(bytes.data(), bytes.size(), registry);
        r.read();
    } catch (const kelt::Error &e) {
        return e.what();
    }
    return "(no error)";
}

std::string writeError(const Value &value, const kelt::Registry *registry = nullptr)
{
    try {
        encode(value, registry);
    } catch (const kelt::Error &e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(KeltValues, PartExamples)
{
    // An integer 3 is code 1 with the float64 of 3 and reads back as the integer 3.
    const Bytes three{1, 0, 0, 0, 0, 0, 0, 0x08, 0x40};
    EXPECT_EQ(encode(Value(3)), three);
    const Value back = decode(three);
    ASSERT_EQ(back.kind(), Value::Kind::Int);
    EXPECT_EQ(back.asInt(), 3);

    // A map {"a": none} is code 11, count 1, code 4 "a", code 0.
    kelt::Map map;
    map.set("a", Value());
    const Bytes golden{11, 1, 0, 0, 0, 4, 1, 0, 0, 0, 'a', 0};
    expectRoundTrip(Value(map), golden);
}

TEST(KeltValues, Scalars)
{
    expectRoundTrip(Value(), {0});
    expectRoundTrip(Value(-42), cat({{1}, f64(-42)}));
    expectRoundTrip(Value(std::int64_t(1) << 53), cat({{1}, f64(9007199254740992.0)}));
    expectRoundTrip(Value(1.5), {2, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
    expectRoundTrip(Value(true), {3, 1});
    expectRoundTrip(Value(false), {3, 0});
    expectRoundTrip(Value("hé"), {4, 3, 0, 0, 0, 'h', 0xC3, 0xA9});
    expectRoundTrip(Value(""), {4, 0, 0, 0, 0});
}

TEST(KeltValues, IntegersAreReadTruncated)
{
    EXPECT_EQ(decode(tInt(2.9)).asInt(), 2);
    EXPECT_EQ(decode(tInt(-2.9)).asInt(), -2);
    EXPECT_EQ(decode(tInt(1e300)).asInt(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(decode(tInt(-1e300)).asInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_NE(readError(tInt(std::nan(""))), "(no error)");
    EXPECT_NE(readError(tInt(INFINITY)), "(no error)");
}

TEST(KeltValues, AnyNonZeroBoolByteIsTrue)
{
    EXPECT_TRUE(decode({3, 7}).asBool());
    EXPECT_FALSE(decode({3, 0}).asBool());
    EXPECT_EQ(decode({8, 3, 0, 0, 0, 0, 2, 255}), Value(kelt::BoolList{false, true, true}));
}

TEST(KeltValues, DateTimes)
{
    // Code 18: float64 milliseconds and the UTC byte.
    expectRoundTrip(Value(kelt::DateTime{1700000000123, false}), cat({{18}, f64(1700000000123.0), {0}}));
    expectRoundTrip(Value(kelt::DateTime{-5, true}), cat({{18}, f64(-5.0), {1}}));
    // Code 16 (date-time without zone, read only) reads as a local date-time.
    EXPECT_EQ(decode(cat({{16}, f64(1234.0)})), Value(kelt::DateTime{1234, false}));
    // And is written back as code 18 (the writer's code for date-times).
    EXPECT_EQ(encode(decode(cat({{16}, f64(1234.0)}))), cat({{18}, f64(1234.0), {0}}));
    // Outside the valid range.
    EXPECT_NE(readError(cat({{18}, f64(9e15), {0}})), "(no error)");
    EXPECT_NE(writeError(Value(kelt::DateTime{kelt::kMaxDateTimeMs + 1, true})), "(no error)");
}

TEST(KeltValues, PrimitiveLists)
{
    expectRoundTrip(Value(kelt::Bytes{1, 2, 255}), {5, 3, 0, 0, 0, 1, 2, 255});
    expectRoundTrip(Value(kelt::IntList{7, -1}), cat({{6}, u32(2), f64(7), f64(-1)}));
    expectRoundTrip(Value(kelt::RealList{0.5}), cat({{7}, u32(1), f64(0.5)}));
    // Empty lists of fixed-size items (read without a copy from a null buffer).
    expectRoundTrip(Value(kelt::RealList{}), cat({{7}, u32(0)}));
    expectRoundTrip(Value(kelt::IntList{}), cat({{6}, u32(0)}));
    expectRoundTrip(Value(kelt::BoolList{true, false}), {8, 2, 0, 0, 0, 1, 0});
    expectRoundTrip(Value(kelt::TextList{"a", "bc"}), cat({{9}, u32(2), u32(1), raw("a"), u32(2), raw("bc")}));
    expectRoundTrip(Value(kelt::TextList{}), cat({{9}, u32(0)}));
}

TEST(KeltValues, GeneralListsAndMaps)
{
    // A list of mixed values, or one holding none, is code 10.
    expectRoundTrip(Value(kelt::List{Value("a"), Value()}), cat({{10}, u32(2), tText("a"), tNone()}));
    expectRoundTrip(Value(kelt::List{Value(1), Value(2)}), cat({{10}, u32(2), tInt(1), tInt(2)}));
    // Nested containers and map keys of other kinds.
    kelt::Map inner;
    inner.set(Value(1), Value(kelt::List{}));
    kelt::Map outer;
    outer.set("year", Value(2019));
    outer.set("valid", Value(true));
    outer.set("inner", Value(inner));
    expectRoundTrip(Value(outer), cat({{11}, u32(3), tText("year"), tInt(2019), tText("valid"), tBool(true), tText("inner"),
                                       {11}, u32(1), tInt(1), {10}, u32(0)}));
}

TEST(KeltValues, MapsKeepOrderAndLaterDuplicateWins)
{
    const Bytes dup = cat({{11}, u32(3), tText("b"), tInt(1), tText("a"), tInt(2), tText("b"), tInt(3)});
    const Value v = decode(dup);
    const auto &m = v.asMap();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.entries()[0].first.asText(), "b");
    EXPECT_EQ(m.entries()[0].second.asInt(), 3);
    EXPECT_EQ(m.entries()[1].first.asText(), "a");
    EXPECT_EQ(m.find("a")->asInt(), 2);

    // A large map uses its index and still finds every key.
    kelt::Map big;
    for (int i = 0; i < 1000; ++i)
        big.set("k" + std::to_string(i), Value(i));
    big.set("k5", Value(-5));
    EXPECT_EQ(big.size(), 1000u);
    EXPECT_EQ(big.find("k5")->asInt(), -5);
    EXPECT_EQ(big.find("k999")->asInt(), 999);
    EXPECT_EQ(big.find("nope"), nullptr);
    EXPECT_EQ(decode(encode(Value(big))), Value(big));
}

TEST(KeltValues, ReadOnlyCodes)
{
    // 12: list of references into a box: count, one-byte box name, the keys.
    const Bytes refs = cat({{12}, u32(2), {3}, raw("box"), kInt(7), kText("k")});
    const Value r = decode(refs);
    ASSERT_EQ(r.kind(), Value::Kind::RefList);
    EXPECT_EQ(r.asRefList().boxName, "box");
    ASSERT_EQ(r.asRefList().keys.size(), 2u);
    EXPECT_EQ(r.asRefList().keys[0], kelt::Key(7u));
    EXPECT_EQ(r.asRefList().keys[1], kelt::Key("k"));
    EXPECT_EQ(encode(r), refs); // kept as read

    // 17: big integer: one-byte count and the decimal text.
    const Bytes big = cat({{17}, {20}, raw("-1234567890123456789")});
    EXPECT_EQ(decode(big).asBigInt().text, "-1234567890123456789");
    EXPECT_EQ(encode(decode(big)), big);
    EXPECT_NE(readError(cat({{17}, {3}, raw("1x2")})), "(no error)");
}

TEST(KeltValues, UnknownCodes)
{
    for (int c : {13, 14, 15, 19, 31, 32, 37, 255})
        EXPECT_EQ(readError({std::uint8_t(c)}),
                  "Cannot read, unknown typeId: " + std::to_string(c) + ". Did you forget to register an adapter?");
}

TEST(KeltValues, BadPayloads)
{
    EXPECT_EQ(readError({4, 5, 0, 0, 0, 'a'}), "Not enough bytes available.");
    EXPECT_EQ(readError({10, 0xFF, 0xFF, 0xFF, 0xFF}), "Not enough bytes available.");
    EXPECT_EQ(readError({11, 0xFF, 0xFF, 0xFF, 0x7F, 0}), "Not enough bytes available.");
    EXPECT_EQ(readError({6, 0xFF, 0xFF, 0xFF, 0x1F}), "Not enough bytes available.");
    EXPECT_EQ(readError({4, 2, 0, 0, 0, 0xC3, 0x28}), "Cannot read text: it is not valid UTF-8.");
    EXPECT_EQ(readError({4, 3, 0, 0, 0, 0xED, 0xA0, 0x80}), "Cannot read text: it is not valid UTF-8."); // surrogate
    EXPECT_EQ(readError({4, 2, 0, 0, 0, 0xC0, 0x80}), "Cannot read text: it is not valid UTF-8.");       // overlong
    // Nesting beyond the limit is refused, not recursed into.
    Bytes deep;
    for (int i = 0; i < 100000; ++i)
        append(deep, cat({{10}, u32(1)}));
    deep.push_back(0);
    EXPECT_NE(readError(deep).find("nest deeper"), std::string::npos);
}

TEST(KeltValues, WriterRefusesWhatCannotBeReadBack)
{
    EXPECT_EQ(writeError(Value(std::string("\xff"))), "Cannot write text that is not valid UTF-8.");
    EXPECT_NE(writeError(Value(kelt::TextList{"ok", std::string("\xc3")})), "(no error)");
    Value deep;
    for (int i = 0; i < kelt::kMaxDepth + 5; ++i)
        deep = Value(kelt::List{deep});
    EXPECT_NE(writeError(deep).find("nest deeper"), std::string::npos);
}

TEST(KeltValues, UnknownTypeWriteMessage)
{
    struct Unregistered
    {
        int x = 0;
    };
    EXPECT_EQ(writeError(Value::record(Unregistered{})),
              "Cannot write, unknown type: Unregistered. Did you forget to register an adapter?");
}

// ---- Records -----------------------------------------------------------------

namespace {

kelt::Registry &registry()
{
    static kelt::Registry r = [] {
        kelt::Registry reg;
        registerTestAdapters(reg);
        return reg;
    }();
    return r;
}

} // namespace

// How a record is written: code 32 + type id, the field count, then per field
// its index and typed value; a record inside a record the same way.
TEST(KeltRecords, FieldsByIndex)
{
    const TNote note{"title", std::nullopt, 3};
    const Bytes noteBytes = cat({{132, 3}, {1}, tText("title"), {2}, tNone(), {3}, tInt(3)});
    expectRoundTrip(Value::record(note), noteBytes, &registry());
    expectRoundTrip(Value::record(TFolder{"box", note}), cat({{133, 2}, {1}, tText("box"), {2}, noteBytes}), &registry());
}

TEST(KeltRecords, ListsOfRecordsUseCode10)
{
    kelt::List list{Value::record(TNote{"a", "b", std::nullopt})};
    EXPECT_EQ(encode(Value(list), &registry())[0], 10);
}

TEST(KeltRecords, RequiredAndOptionalFields)
{
    // A note without its required title (index 1) cannot be read.
    EXPECT_EQ(readError(cat({{132, 1}, {2}, tText("b")}), &registry()), "Cannot read Note: field 1 is missing (expected text).");
    // A title of another kind cannot either.
    EXPECT_EQ(readError(cat({{132, 1}, {1}, tInt(1)}), &registry()), "Cannot read Note: field 1 is integer (expected text).");
    // Missing optional fields read as none; unknown indexes are ignored.
    const Value n = decode(cat({{132, 2}, {1}, tText("e"), {99}, tText("x")}), &registry());
    EXPECT_EQ(n.asRecord<TNote>(), (TNote{"e", std::nullopt, std::nullopt}));
    // A record shorter than its field count announces.
    EXPECT_EQ(readError(cat({{132, 3}, {1}, tText("e")}), &registry()), "Not enough bytes available.");
    // A record field must hold that record.
    EXPECT_EQ(readError(cat({{133, 2}, {1}, tText("e"), {2}, tText("not a note")}), &registry()),
              "Cannot read Folder: field 2 is text (expected TNote).");
}

TEST(KeltRecords, RegistrationRules)
{
    kelt::Registry r;
    r.registerAdapter(std::make_shared<TNoteAdapter>());
    EXPECT_TRUE(r.isRegistered(100));
    EXPECT_EQ(r.forCode(132)->typeId(), 100);
    try {
        r.registerAdapter(std::make_shared<TNoteAdapter>());
        FAIL();
    } catch (const kelt::Error &e) {
        EXPECT_STREQ(e.what(), "There is already a TypeAdapter for typeId 100.");
    }

    struct Big
    {
    };
    struct BigAdapter final : kelt::RecordAdapter<Big>
    {
        explicit BigAdapter(int id) : m_id(id) {}
        int typeId() const override { return m_id; }
        Big readRecord(kelt::Reader &reader) const override
        {
            kelt::Fields::read(reader, "Big");
            return {};
        }
        void writeRecord(kelt::Writer &w, const Big &) const override { w.writeFieldCount(0); }
        int m_id;
    };
    for (int bad : {-1, 224, 300}) {
        try {
            r.registerAdapter(std::make_shared<BigAdapter>(bad));
            FAIL();
        } catch (const kelt::Error &e) {
            EXPECT_EQ(std::string(e.what()),
                      "TypeId " + std::to_string(bad) + " not allowed. Type ids must be in the range 0 <= typeId <= 223.");
        }
    }
    // Ids 16 to 18 of users are shifted like any other (codes 48 to 50), and 223 is code 255.
    r.registerAdapter(std::make_shared<BigAdapter>(223));
    EXPECT_EQ(decode({255, 0}, &r).recordType(), std::type_index(typeid(Big)));
    // Codes 16 to 18 stay the built-in date-time and big-integer values.
    EXPECT_EQ(decode(cat({{16}, f64(1)}), &r).kind(), Value::Kind::DateTime);

    // Equality and hash of adapters.
    TNoteAdapter a, b;
    TFolderAdapter c;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == static_cast<const kelt::Adapter &>(c));
    EXPECT_EQ(a.hash(), std::hash<int>{}(100));
}

TEST(KeltKeys, KeysAndOrder)
{
    EXPECT_THROW(kelt::Key(-1), kelt::Error);
    EXPECT_THROW(kelt::Key(std::int64_t(1) << 32), kelt::Error);
    EXPECT_EQ(kelt::Key(0), kelt::Key(0u));
    EXPECT_TRUE(kelt::Key(9u) < kelt::Key("a"));
    EXPECT_TRUE(kelt::Key("a") < kelt::Key("b"));
    kelt::Writer w;
    EXPECT_THROW(w.writeKey(kelt::Key(std::string(256, 'x'))), kelt::Error);
    w.writeKey(kelt::Key(std::string(255, 'x')));
    EXPECT_EQ(w.size(), 257u);
}
