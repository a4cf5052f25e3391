// Hostile files: whatever a file holds, opening either gives every whole frame
// before the damage or fails with a message, never crashes, never allocates
// beyond the file's size and never reads outside it (run under ASan to see).

#include "tests/kelt/kelt_test_util.h"

#include <chrono>
#include <random>

using namespace kelt_test;
using kelt::Key;
using kelt::Value;

namespace {

// A valid box file with frames of every kind of value; `ends` gets each frame's end.
Bytes richFile(std::vector<std::size_t> &ends, kelt::Registry &registry)
{
    // The repeated "text" key and the closing empty value for key 1 make later frames overwrite
    // and remove earlier entries, so a prefix of this file is not simply a subset of the whole
    // box's entries.
    std::vector<std::pair<Bytes, Bytes>> frames = {
        {kText("none"), tNone()},
        {kInt(1), tInt(3)},
        {kText("real"), tReal(-0.25)},
        {kText("bool"), tBool(true)},
        {kText("text"), tText("héllo")},
        {kText("bytes"), Bytes{5, 2, 0, 0, 0, 1, 2}},
        {kText("ints"), cat({{6}, u32(2), f64(1), f64(2)})},
        {kText("reals"), cat({{7}, u32(1), f64(1.5)})},
        {kText("bools"), Bytes{8, 2, 0, 0, 0, 0, 1}},
        {kText("texts"), cat({{9}, u32(1), u32(2), raw("ab")})},
        {kText("list"), cat({{10}, u32(2), tInt(1), tText("x")})},
        {kText("map"), Bytes{11, 1, 0, 0, 0, 4, 1, 0, 0, 0, 'a', 0}},
        {kText("refs"), cat({{12}, u32(1), {1}, raw("b"), kInt(3)})},
        {kText("local"), cat({{16}, f64(5)})},
        {kText("big"), cat({{17}, {3}, raw("123")})},
        {kText("date"), tDate(7, true)},
        {kText("note"), encode(Value::record(TFolder{"n", TNote{"e", std::nullopt, 2}}), &registry)},
        {kText("text"), tText("again")},
        {kInt(1), {}},
    };
    Bytes file;
    for (const auto &[k, v] : frames) {
        append(file, frame(k, v));
        // Each value in ends is the running file length, so ends[n - 1] is the byte length of a
        // file holding exactly the first n frames.
        ends.push_back(file.size());
    }
    return file;
}

// Holds the result of opening a file: opened stays false and error holds the message when the open
// throws kelt::Error.
struct Outcome
{
    bool opened = false;
    std::size_t size = 0;
    std::string error;
    std::vector<std::pair<Key, Value>> entries;
};

// Writes the bytes as h.kelt in a fresh temporary folder and opens box "h"; adapters are
// registered by default so the record frame "note" can be read. Only kelt::Error is caught, so any
// other exception fails the test.
Outcome openBytes(const Bytes &bytes, bool withAdapters = true)
{
    TempDir dir;
    writeFile(dir / "h.kelt", bytes);
    kelt::Store store(dir.path());
    if (withAdapters)
        registerTestAdapters(store);
    Outcome out;
    try {
        auto box = store.openBox("h");
        out.opened = true;
        out.size = box->size();
        out.entries = box->entries();
    } catch (const kelt::Error &e) {
        out.error = e.what();
        // A failed opening leaves the file as it was.
        EXPECT_EQ(readFile(dir / "h.kelt"), bytes);
    }
    return out;
}

} // namespace

TEST(KeltHostile, RandomDamageOfAValidFile)
{
    kelt::setLogHandler([](std::string_view) {});
    kelt::Registry registry;
    registerTestAdapters(registry);
    std::vector<std::size_t> ends;
    const Bytes file = richFile(ends, registry);

    const Outcome whole = openBytes(file);
    ASSERT_TRUE(whole.opened) << whole.error;
    ASSERT_EQ(whole.size, 16u); // 17 keys, one of them removed again

    // The entries a box of the first n whole frames holds.
    std::vector<std::vector<std::pair<Key, Value>>> prefixes;
    for (std::size_t n = 0; n <= ends.size(); ++n) {
        // With n = 0 the file is empty, so prefixes[0] is the entries of an empty box.
        const Outcome o = openBytes(Bytes(file.begin(), file.begin() + std::ptrdiff_t(n ? ends[n - 1] : 0)));
        ASSERT_TRUE(o.opened) << o.error;
        prefixes.push_back(o.entries);
    }

    // A fixed seed makes every round reproducible.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = file;
        // The damaged position is always inside the file, from 0 to size - 1.
        const std::size_t at = rng() % damaged.size();
        // The three cases overwrite one byte, cut the file at that byte, or insert a random byte
        // before it.
        switch (rng() % 3) {
        case 0: damaged[at] = std::uint8_t(rng()); break;
        case 1: damaged.resize(at); break;
        default: damaged.insert(damaged.begin() + std::ptrdiff_t(at), std::uint8_t(rng())); break;
        }
        // Overwriting a byte with its own value leaves the file unchanged, so that round is
        // skipped.
        if (damaged == file)
            continue;
        const Outcome o = openBytes(damaged);
        // The frames before the damaged byte are whole; none after it can be read.
        std::size_t before = 0;
        // Counts the frames that end at or before the damaged byte. For example, with ends {10,
        // 25} and at = 25, both frames cover bytes 0 to 24, so before = 2.
        while (before < ends.size() && ends[before] <= at)
            ++before;
        // Damage must never make the open fail; the box must keep only the frames before it.
        ASSERT_TRUE(o.opened) << "round " << round << ": " << o.error;
        EXPECT_EQ(o.entries, prefixes[before]) << "round " << round << " at " << at;
    }
    kelt::setLogHandler({});
}

TEST(KeltHostile, HugeCountsInSmallFramesFailFast)
{
    kelt::setLogHandler([](std::string_view) {});
    const auto start = std::chrono::steady_clock::now();
    // Each value announces a count or length far larger than the few bytes that follow it. The
    // reader must refuse it with the short-input error rather than reserve memory for it.
    const Bytes cases[] = {
        cat({{4}, u32(0xFFFFFFFF)}),
        cat({{5}, u32(0xFFFFFFFF)}),
        cat({{6}, u32(0xFFFFFFFF)}),
        cat({{7}, u32(0x20000000)}),
        cat({{8}, u32(0xFFFFFFFF)}),
        cat({{9}, u32(0xFFFFFFFF), u32(0)}),
        cat({{10}, u32(0xFFFFFFFF), {0}}),
        cat({{11}, u32(0xFFFFFFFF), {0, 0}}),
        cat({{12}, u32(0xFFFFFFFF), {0}}),
        cat({{17}, {255}}),
        cat({{132, 255}}),
    };
    for (const auto &value : cases) {
        const Outcome o = openBytes(frame(kText("k"), value));
        EXPECT_FALSE(o.opened);
        EXPECT_EQ(o.error, "Not enough bytes available.");
    }
    // The time bound catches readers that loop or allocate according to an announced count.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    kelt::setLogHandler({});
}

TEST(KeltHostile, DeepNestingIsRefused)
{
    Bytes lists;
    // Each step is a list of one item, so this builds 200,000 nested levels.
    for (int i = 0; i < 200000; ++i)
        append(lists, cat({{10}, u32(1)}));
    // The innermost item is a none value (code 0), which closes every level.
    lists.push_back(0);
    Outcome o = openBytes(frame(kText("deep"), lists));
    EXPECT_FALSE(o.opened);
    EXPECT_NE(o.error.find("nest deeper"), std::string::npos);

    // Records nesting records (a folder whose field 2 holds a folder...).
    Bytes records;
    // Each step is code 133 with one field, index 2, whose value is the next step.
    for (int i = 0; i < 100000; ++i)
        append(records, Bytes{133, 1, 2});
    records.push_back(0);
    o = openBytes(frame(kText("deep"), records));
    EXPECT_FALSE(o.opened);
    EXPECT_NE(o.error.find("nest deeper"), std::string::npos);

    // Nesting up to the limit is fine.
    Bytes ok;
    // Exactly kMaxDepth levels must still open, so the limit is not off by one.
    for (int i = 0; i < kelt::kMaxDepth; ++i)
        append(ok, cat({{10}, u32(1)}));
    ok.push_back(0);
    o = openBytes(frame(kText("deep"), ok));
    EXPECT_TRUE(o.opened) << o.error;
}

TEST(KeltHostile, ManyDuplicateMapKeysStayLinear)
{
    // 200,000 entries of two alternating keys and 200,000 distinct keys.
    Bytes dup = cat({{11}, u32(200000)});
    for (int i = 0; i < 200000; ++i)
        append(dup, cat({tInt(i % 2), tNone()}));
    Bytes distinct = cat({{11}, u32(200000)});
    for (int i = 0; i < 200000; ++i)
        append(distinct, cat({tInt(i), tNone()}));
    const auto start = std::chrono::steady_clock::now();
    Outcome o = openBytes(frame(kText("m"), dup));
    ASSERT_TRUE(o.opened) << o.error;
    o = openBytes(frame(kText("m"), distinct));
    ASSERT_TRUE(o.opened) << o.error;
    // The shared bound fails if either map is handled in quadratic time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(KeltHostile, ManyFramesAndManyDeletions)
{
    Bytes file;
    for (std::uint32_t i = 0; i < 20000; ++i)
        append(file, frame(kInt(i), tInt(i)));
    // Removing the even keys leaves the 10,000 odd ones, so the first remaining key is 1 and the
    // last is 19999.
    for (std::uint32_t i = 0; i < 20000; i += 2)
        append(file, frame(kInt(i)));
    for (std::uint32_t i = 0; i < 100; ++i)
        append(file, frame(kText(""))); // deletion of an absent empty key
    const Outcome o = openBytes(file);
    ASSERT_TRUE(o.opened) << o.error;
    EXPECT_EQ(o.size, 10000u);
    EXPECT_EQ(o.entries.front().first, Key(1u));
    EXPECT_EQ(o.entries.back().first, Key(19999u));
}
