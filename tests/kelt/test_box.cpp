// Boxes: the file format read back, opening rules, recovery, writes, compaction.

#include "tests/kelt/kelt_test_util.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace kelt_test;
using kelt::Key;
using kelt::Value;

namespace {

// Opens the box and returns the message of the kelt::Error thrown, or "(no error)" when opening
// succeeds, so tests can compare messages as strings.
std::string openError(kelt::Store &store, const std::string &name)
{
    try {
        store.openBox(name);
    } catch (const kelt::Error &e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(KeltBox, ReadsAFileBuiltByteByByte)
{
    // The standard CRC-32 check value.
    EXPECT_EQ(crc(raw("123456789")), 0xCBF43926u);

    TempDir dir;
    Bytes file;
    // Frames are replayed in file order: a later frame for the same key replaces an earlier one,
    // and a frame with no value removes the key.
    append(file, frame(kText("name"), tText("Ann")));
    append(file, frame(kInt(7), tInt(3)));
    append(file, frame(kText("map"), Bytes{11, 1, 0, 0, 0, 4, 1, 0, 0, 0, 'a', 0}));
    append(file, frame(kInt(2), tBool(true)));
    append(file, frame(kText("name"), tText("Bob")));  // replaces
    append(file, frame(kInt(2)));                       // deletion frame
    append(file, frame(kText("gone"), tNone()));       // a none value, not a deletion
    // One hand-checked frame: length 13, text key "k", code 3 true, CRC.
    const Bytes handmade{13, 0, 0, 0, 1, 1, 'k', 3, 1};
    Bytes withCrc = handmade;
    append(withCrc, u32(crc(handmade)));
    append(file, withCrc);
    writeFile(dir / "people.kelt", file);

    LogCapture log;
    kelt::Store store(dir.path());
    auto box = store.openBox("People"); // the name is lower-cased
    // The file name is the lower-cased box name with the .kelt extension.
    EXPECT_EQ(box->path(), dir / "people.kelt");
    // Five live keys: name, 7, map, gone and k. Key 2 was set and then removed.
    EXPECT_EQ(box->size(), 5u);
    EXPECT_EQ(box->get("name"), Value("Bob"));
    EXPECT_EQ(box->get(7).asInt(), 3);
    EXPECT_EQ(box->get("map").asMap().size(), 1u);
    EXPECT_FALSE(box->contains(2));
    EXPECT_TRUE(box->contains("gone"));
    EXPECT_TRUE(box->get("gone").isNone());
    EXPECT_TRUE(box->get("absent").isNone());
    EXPECT_EQ(box->get("k"), Value(true));
    EXPECT_EQ(box->deletedEntries(), 2u); // one replacement, one removal
    // One more than the highest int key the file has held: keys 2 and 7 give 8.
    EXPECT_EQ(box->nextIntKey(), 8u);
    // A file whose frames all check out opens without a log line and is left byte for byte as it
    // was.
    EXPECT_EQ(log.lines().size(), 0u);
    EXPECT_EQ(readFile(dir / "people.kelt"), file);

    const auto keys = box->keys();
    ASSERT_EQ(keys.size(), 5u);
    // Int key 7 sorts ahead of every text key, and "gone" is the first of the text keys.
    EXPECT_EQ(keys[0], Key(7u));
    EXPECT_EQ(keys[1], Key("gone"));

    // Writes append frames of exactly this format.
    box->put("z", Value(1.5));
    EXPECT_EQ(readFile(dir / "people.kelt"), cat({file, frame(kText("z"), tReal(1.5))}));
    // add takes the next int key, 8, and appends its frame.
    EXPECT_EQ(box->add(Value("x")), 8u);
    EXPECT_TRUE(box->erase("z"));
    // Erasing an absent key returns false and appends nothing; the file check below shows a single
    // deletion frame for "z".
    EXPECT_FALSE(box->erase("z"));
    EXPECT_EQ(readFile(dir / "people.kelt"),
              cat({file, frame(kText("z"), tReal(1.5)), frame(kInt(8), tText("x")), frame(kText("z"))}));
}

TEST(KeltBox, TrailingBytesInsideAFrameAreSkipped)
{
    TempDir dir;
    // The CRC covers the three extra bytes, so the frame is whole. Reading stops after the int,
    // and the rest of the frame is ignored.
    writeFile(dir / "b.kelt", cat({frame(kText("a"), cat({tInt(1), {9, 9, 9}})), frame(kText("b"), tInt(2))}));
    kelt::Store store(dir.path());
    auto box = store.openBox("b");
    EXPECT_EQ(box->get("a").asInt(), 1);
    EXPECT_EQ(box->get("b").asInt(), 2);
}

TEST(KeltBox, PutAllIsOneAppendAndAddUsesTheNextKey)
{
    TempDir dir;
    kelt::Store store(dir.path());
    auto box = store.openBox("b");
    EXPECT_EQ(box->nextIntKey(), 0u);
    EXPECT_EQ(box->add(Value("first")), 0u);
    box->put(41, Value("x"));
    // put(41) raised the counter to 42, so add goes on from there, not from 1.
    EXPECT_EQ(box->add(Value("next")), 42u);
    box->erase(42);
    // The counter is the highest key this file has held, not the highest present.
    EXPECT_EQ(box->add(Value("again")), 43u);
    // Duplicates inside one putAll are applied in order, so the last value for "a" wins.
    box->putAll({{Key("a"), Value(1)}, {Key("b"), Value(2)}, {Key("a"), Value(3)}});
    EXPECT_EQ(box->get("a").asInt(), 3);
    // addAll hands out consecutive keys from the counter.
    EXPECT_EQ(box->addAll({Value(1), Value(2)}), (std::vector<std::uint32_t>{44, 45}));
    box->close();
    auto again = store.openBox("b");
    EXPECT_EQ(again->get("a").asInt(), 3);
    // Reopening rebuilds the counter by replaying the frames: the highest int key written, 45,
    // gives 46.
    EXPECT_EQ(again->nextIntKey(), 46u);
    EXPECT_EQ(again->add(Value()), 46u);
}

TEST(KeltBox, OpeningTwiceGivesTheSameBox)
{
    TempDir dir;
    kelt::Store store(dir.path());
    auto a = store.openBox("Same");
    // Names are lower-cased before lookup, so both calls reach the same open box object.
    auto b = store.openBox("same");
    EXPECT_EQ(a.get(), b.get());
    // Through another store of the same folder (written with a trailing slash) too.
    kelt::Store other(dir.path().string() + "/");
    // The folder path is normalised, so a store given a trailing slash still finds the box the
    // first store opened.
    EXPECT_EQ(other.openBox("same").get(), a.get());
    a->close();
    // After close the name is free again, and a new box object is opened from the file.
    auto c = store.openBox("same");
    EXPECT_NE(c.get(), a.get());
    EXPECT_TRUE(c->isOpen());
    EXPECT_FALSE(a->isOpen());
    // A closed box refuses both reads and writes with kelt::Error.
    EXPECT_THROW(a->get("x"), kelt::Error);
    EXPECT_THROW(a->put("x", Value(1)), kelt::Error);
}

TEST(KeltBox, OpeningRulesForTheCompactionFile)
{
    TempDir dir;
    LogCapture log;
    // Only N.keltc present: it becomes N.kelt and its content is read.
    writeFile(dir / "only.keltc", frame(kText("k"), tText("v")));
    // Both present: N.keltc is deleted, N.kelt is read.
    writeFile(dir / "both.kelt", frame(kText("k"), tText("data")));
    writeFile(dir / "both.keltc", frame(kText("k"), tText("compact")));
    kelt::Store store(dir.path() / "sub" / "folder"); // created with its parents
    kelt::Store flat(dir.path());
    auto only = flat.openBox("only");
    EXPECT_EQ(only->get("k"), Value("v"));
    EXPECT_TRUE(fs::exists(dir / "only.kelt"));
    EXPECT_FALSE(fs::exists(dir / "only.keltc"));
    // Restoring from N.keltc logs exactly one line; the case with both files present is checked
    // only by its outcome.
    EXPECT_EQ(log.count("Restoring compacted file."), 1);
    auto both = flat.openBox("both");
    EXPECT_EQ(both->get("k"), Value("data"));
    EXPECT_FALSE(fs::exists(dir / "both.keltc"));
    // Neither: an empty N.kelt is created, and the lock file beside it.
    auto fresh = store.openBox("fresh");
    EXPECT_TRUE(fs::exists(dir / "sub" / "folder" / "fresh.kelt"));
    EXPECT_TRUE(fs::exists(dir / "sub" / "folder" / "fresh.lock"));
    // A new box starts with an empty data file.
    EXPECT_EQ(fs::file_size(dir / "sub" / "folder" / "fresh.kelt"), 0u);
}

TEST(KeltBox, TheFilesAndTheFoldersItMakesAreForTheOwnerOnly)
{
    TempDir dir;
    // Keeps only the permission bits, dropping special bits such as set-uid.
    const auto mode = [](const fs::path &path) { return fs::status(path).permissions() & fs::perms::mask; };
    constexpr fs::perms kFile = fs::perms::owner_read | fs::perms::owner_write;
    // A data file an earlier build left readable by everyone.
    fs::create_directories(dir / "old");
    writeFile(dir / "old" / "users.kelt", frame(kText("k"), tText("v")));
    // Gives the old file group and other read access, so the test can see the store tighten it.
    fs::permissions(dir / "old" / "users.kelt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir / "old", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    kelt::Store old(dir.path() / "old");
    EXPECT_EQ(old.openBox("users")->get("k"), Value("v"));
    // Opening tightens an existing data file to owner read and write, and the lock file gets the
    // same mode.
    EXPECT_EQ(mode(dir / "old" / "users.kelt"), kFile);
    EXPECT_EQ(mode(dir / "old" / "users.lock"), kFile);
    // A folder that was there keeps its mode: it may be the user's documents folder.
    EXPECT_EQ(mode(dir / "old"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    kelt::Store fresh(dir.path() / "new" / "store");
    auto box = fresh.openBox("box");
    // Seventy replacements of one key cross the compaction threshold, so the mode is also checked
    // on a file rewritten through N.keltc.
    for (int i = 0; i < 70; ++i)
        box->put("k", Value(i)); // compacts through N.keltc
    // Folders the store creates, missing parents included, are owner-only.
    EXPECT_EQ(mode(dir / "new"), fs::perms::owner_all);
    EXPECT_EQ(mode(dir / "new" / "store"), fs::perms::owner_all);
    EXPECT_EQ(mode(dir / "new" / "store" / "box.kelt"), kFile);
    // Fewer than seventy deleted entries shows that a compaction ran.
    EXPECT_EQ(box->deletedEntries() < 70u, true);

    writeFile(dir / "file", {});
    // A folder cannot be created under a regular file, and createPrivateFolder reports this with
    // kelt::Error.
    EXPECT_THROW(kelt::createPrivateFolder(dir / "file" / "under"), kelt::Error);
}

TEST(KeltBox, BadNamesAndUninitialisedStore)
{
    TempDir dir;
    // A default-constructed store has no folder and refuses to open boxes.
    kelt::Store none;
    EXPECT_THROW(none.openBox("x"), kelt::Error);
    kelt::Store store(dir.path());
    // Empty names, dot names and names containing either slash are refused.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_THROW(store.openBox(bad), kelt::Error) << bad;
}

// ---- Recovery --------------------------------------------------------------

namespace {

Bytes threeFrames()
{
    // Three frames of 17, 18 and 19 bytes: each one-byte text key takes 3 bytes, and the text
    // values take 6, 7 and 8.
    return cat({frame(kText("a"), tText("1")), frame(kText("b"), tText("22")), frame(kText("c"), tText("333"))});
}

} // namespace

TEST(KeltRecovery, EveryCutOpensWithTheWholeFramesBeforeIt)
{
    const Bytes whole = threeFrames();
    // End offsets of the three frames: 17, 35 and 54.
    const std::size_t ends[] = {frame(kText("a"), tText("1")).size(),
                                frame(kText("a"), tText("1")).size() + frame(kText("b"), tText("22")).size(), whole.size()};
    // Tries every proper prefix of the file, from empty up to one byte short of whole.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        TempDir dir;
        writeFile(dir / "b.kelt", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
        LogCapture log;
        kelt::Store store(dir.path());
        auto box = store.openBox("b");
        std::size_t whole_frames = 0;
        // whole_frames counts the frames that end at or before the cut, and keep is where the last
        // of them ends. A cut at 20 keeps one frame and 17 bytes, and logs one recovery line
        // because 3 bytes of the next frame are dropped.
        while (whole_frames < 3 && ends[whole_frames] <= cut)
            ++whole_frames;
        const std::size_t keep = whole_frames ? ends[whole_frames - 1] : 0;
        EXPECT_EQ(box->size(), whole_frames) << "cut at " << cut;
        // A cut exactly on a frame boundary leaves a whole file and logs nothing.
        EXPECT_EQ(log.count("Recovering corrupted box."), cut == keep ? 0 : 1) << "cut at " << cut;
        EXPECT_EQ(fs::file_size(dir / "b.kelt"), keep) << "cut at " << cut;
        // Writing continues at the cut.
        box->put("d", Value(4));
        box->close();
        auto again = store.openBox("b");
        // The reopened box holds the kept frames plus "d", appended at the truncated end.
        EXPECT_EQ(again->size(), whole_frames + 1);
        EXPECT_EQ(again->get("d").asInt(), 4);
    }
}

TEST(KeltRecovery, OneChangedByteDropsThatFrameAndEveryLaterOne)
{
    const Bytes whole = threeFrames();
    const std::size_t first = frame(kText("a"), tText("1")).size();
    const std::size_t second = frame(kText("b"), tText("22")).size();
    for (std::size_t at = 0; at < whole.size(); ++at) {
        Bytes damaged = whole;
        // XOR with 0x5A changes the byte it is applied to, so each position in the file is damaged
        // once, in its own run.
        damaged[at] ^= 0x5A;
        TempDir dir;
        writeFile(dir / "b.kelt", damaged);
        LogCapture log;
        kelt::Store store(dir.path());
        std::shared_ptr<kelt::Box> box;
        // Damage is recovered and never thrown, so any exception fails the test and names the byte
        // position.
        try {
            box = store.openBox("b");
        } catch (const kelt::Error &e) {
            FAIL() << "byte " << at << ": " << e.what();
        }
        // The index of the damaged frame equals the number of frames that should survive.
        const std::size_t frameOfByte = at < first ? 0 : at < first + second ? 1 : 2;
        // Whatever byte changed (length, key, value or checksum), the checksum
        // no longer matches: no frame at or after the damage survives.
        EXPECT_EQ(box->size(), frameOfByte) << "byte " << at;
        EXPECT_EQ(log.count("Recovering corrupted box."), 1) << "byte " << at;
    }
}

TEST(KeltRecovery, BadLengths)
{
    // Each length follows one good frame and is followed by 20 zero bytes. None of them leads to a
    // whole frame with a matching CRC, so the tail is handled as a broken frame.
    for (std::uint32_t len : {0u, 1u, 7u, 1000u, 0xFFFFFFFFu}) {
        TempDir dir;
        writeFile(dir / "b.kelt", cat({frame(kText("a"), tInt(1)), u32(len), Bytes(20, 0)}));
        LogCapture log;
        kelt::Store store(dir.path());
        auto box = store.openBox("b");
        EXPECT_EQ(box->size(), 1u);
        EXPECT_EQ(log.count("Recovering corrupted box."), 1);
        // The file is cut back to the first frame, 4 + 3 + 9 + 4 = 20 bytes.
        EXPECT_EQ(fs::file_size(dir / "b.kelt"), frame(kText("a"), tInt(1)).size());
    }
}

TEST(KeltRecovery, UnknownCodeOrKeyKindFailsAndLeavesTheFile)
{
    struct Case
    {
        Bytes frame;
        std::string message;
    };
    // Each bad frame has a correct CRC, so its content, not damage, is at fault: value codes 13
    // and 37, key kind 2, a text longer than its frame, a key that is not UTF-8, and a key length
    // of 200 with only one byte present.
    const Case cases[] = {
        {frame(kText("x"), Bytes{13}), "Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
        {frame(kText("x"), Bytes{37, 0}), "Cannot read, unknown typeId: 37. Did you forget to register an adapter?"},
        {frame(Bytes{2, 0, 0, 0, 0}, tInt(1)), "Unsupported key type. Frame might be corrupted."},
        {frame(kText("x"), Bytes{4, 9, 0, 0, 0, 'a'}), "Not enough bytes available."},
        {frame(Bytes{1, 2, 0xC3, 0x28}, tInt(1)), "Cannot read text: it is not valid UTF-8."},
        {frame(Bytes{1, 200, 'a'}), "Not enough bytes available."},
    };
    for (const auto &c : cases) {
        TempDir dir;
        // The bad frame sits between good ones, and a cut tail follows.
        const Bytes file = cat({frame(kText("a"), tInt(1)), c.frame, frame(kText("b"), tInt(2)), Bytes{5, 0}});
        // The bad frame sits between good ones, and the trailing {5, 0} would be a cut tail if
        // reading ever got that far.
        writeFile(dir / "b.kelt", file);
        LogCapture log;
        kelt::Store store(dir.path());
        try {
            store.openBox("b");
            ADD_FAILURE() << "opened: " << c.message;
        } catch (const kelt::FormatError &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.frameOffset(), frame(kText("a"), tInt(1)).size());
            EXPECT_EQ(e.box(), "b");
        }
        // Nothing is truncated or logged, and the box is left closed.
        EXPECT_EQ(readFile(dir / "b.kelt"), file) << c.message;
        EXPECT_EQ(log.lines().size(), 0u);
        EXPECT_FALSE(store.isBoxOpen("b"));
        // The lock was released: once the frame is readable the box opens.
        writeFile(dir / "b.kelt", frame(kText("a"), tInt(1)));
        // This second opening only works if the failed attempt released the lock.
        EXPECT_EQ(store.openBox("b")->size(), 1u);
    }
}

// With damaged copies kept, what cannot be read is cut off like a broken
// tail, after the whole file has been copied beside the box.
TEST(KeltRecovery, KeptCopiesTakeTheWholeFileBeforeTheCut)
{
    const Bytes good = frame(kText("a"), tInt(1));
    const Bytes later = frame(kText("b"), tInt(2));
    // The first four frames have valid CRCs but unreadable content; the last has a correct layout
    // with one byte of its key flipped, so its CRC fails.
    const Bytes damages[] = {
        frame(kText("x"), Bytes{13}),                // a value code without a meaning
        frame(Bytes{1, 2, 0xC3, 0x28}, tInt(1)),    // a key that is not UTF-8
        frame(kText("x"), Bytes{4, 2, 0, 0, 0, 0xFF, 0xFE}), // a text that is not UTF-8
        frame(kText("x"), Bytes{37, 0}),             // a record no adapter reads
        [&] { Bytes f = frame(kText("x"), tInt(3)); f[6] ^= 1; return f; }(), // a changed byte
    };
    for (const Bytes &damage : damages) {
        TempDir dir;
        const Bytes file = cat({good, damage, later});
        writeFile(dir / "b.kelt", file);
        // A copy made by an earlier damage is kept as it is.
        writeFile(dir / "b.kelt.damaged", Bytes{1, 2, 3});
        LogCapture log;
        kelt::Store store(dir.path());
        // The plain .damaged name is already taken, so the copy must go to the first numbered
        // name. With copies kept, both unreadable content and a CRC mismatch are cut off instead
        // of throwing.
        store.setKeepDamagedCopies(true);
        auto box = store.openBox("b");
        EXPECT_EQ(box->keys(), std::vector<Key>{Key("a")});
        EXPECT_EQ(log.count("Recovering corrupted box."), 1);
        EXPECT_EQ(readFile(dir / "b.kelt"), good);
        EXPECT_EQ(box->damagedCopy(), dir / "b.kelt.damaged.1");
        // The copy holds the whole file as it was before the cut, including the later good frame
        // that the cut drops.
        EXPECT_EQ(readFile(dir / "b.kelt.damaged.1"), file);
        EXPECT_EQ(readFile(dir / "b.kelt.damaged"), (Bytes{1, 2, 3}));
        EXPECT_EQ(fs::status(dir / "b.kelt.damaged.1").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // Writing goes on at the cut, and the next opening finds nothing wrong.
        box->put("c", Value(3));
        box->close();
        auto again = store.openBox("b");
        EXPECT_EQ(again->size(), 2u);
        // damagedCopy names only a copy made by this opening, so a clean reopen reports an empty
        // path.
        EXPECT_TRUE(again->damagedCopy().empty());
    }
    // A whole file keeps no copy.
    TempDir dir;
    writeFile(dir / "b.kelt", good);
    kelt::Store store(dir.path());
    store.setKeepDamagedCopies(true);
    EXPECT_TRUE(store.openBox("b")->damagedCopy().empty());
    EXPECT_FALSE(fs::exists(dir / "b.kelt.damaged"));
}

// A copy that cannot be made leaves the file whole and the box closed.
TEST(KeltRecovery, NoCopyNoCut)
{
    TempDir dir;
    const Bytes file = cat({frame(kText("a"), tInt(1)), frame(kText("x"), Bytes{13})});
    writeFile(dir / "b.kelt", file);
    // Folders take the plain copy name and every numbered name from 1 to 999, so no copy can be
    // written under any of them.
    fs::create_directory(dir / "b.kelt.damaged");
    for (int n = 1; n < 1000; ++n)
        fs::create_directory(dir / ("b.kelt.damaged." + std::to_string(n)));
    kelt::Store store(dir.path());
    store.setKeepDamagedCopies(true);
    // With no copy made, no cut is made either: opening throws, the file stays untouched and the
    // box stays closed.
    EXPECT_THROW(store.openBox("b"), kelt::Error);
    EXPECT_EQ(readFile(dir / "b.kelt"), file);
    EXPECT_FALSE(store.isBoxOpen("b"));
}

TEST(KeltRecovery, ARecordCodeIsReadOnlyWithItsAdapter)
{
    TempDir dir;
    kelt::Writer w;
    kelt::Registry reg;
    registerTestAdapters(reg);
    // The record is encoded with the registry, so its frame carries the record code for the
    // adapter's type id.
    const Bytes user = encode(Value::record(TNote{"e", "u", std::nullopt}), &reg);
    writeFile(dir / "u.kelt", frame(kText("users"), user));
    {
        kelt::Store store(dir.path());
        // A store with no adapters cannot read that record code, and opening fails with the
        // registration hint.
        EXPECT_EQ(openError(store, "u"), "Cannot read, unknown typeId: 132. Did you forget to register an adapter?");
    }
    kelt::Store store(dir.path());
    // Registering the adapters before opening lets the same file decode into a TNote.
    registerTestAdapters(store);
    auto box = store.openBox("u");
    EXPECT_EQ(box->get("users").asRecord<TNote>().title, "e");
}

// ---- Writes ----------------------------------------------------------------

TEST(KeltWrites, AFailedWriteChangesNothing)
{
    TempDir dir;
    kelt::Store store(dir.path());
    auto box = store.openBox("b");
    box->put("keep", Value("old"));
    box->put(5, Value(1));
    const Bytes before = readFile(dir / "b.kelt");

    // Unknown type: refused before anything is touched.
    struct Unknown
    {
    };
    // The unknown record type is found while encoding, before any frame is appended, so neither
    // entry of the putAll is applied.
    EXPECT_THROW(box->putAll({{Key("keep"), Value("new")}, {Key("x"), Value::record(Unknown{})}}), kelt::Error);
    EXPECT_EQ(box->get("keep"), Value("old"));
    EXPECT_FALSE(box->contains("x"));
    EXPECT_EQ(readFile(dir / "b.kelt"), before);
    // A 300-byte text key does not fit the one-byte key length, so the write is refused.
    EXPECT_THROW(box->put(Key(std::string(300, 'k')), Value(1)), kelt::Error);

    // A write the file refuses (size limit): the file is cut back and the table undone.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, writing past the file size limit fails with an error instead of ending
    // the process.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The limit lets the file grow by only 10 bytes, fewer than the two frames need, since the
    // second value alone is 100 bytes.
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::size_t deletedBefore = box->deletedEntries();
    std::string message;
    try {
        box->putAll({{Key("keep"), Value("new")}, {Key(9u), Value(std::string(100, 'x'))}});
    } catch (const kelt::Error &e) {
        message = e.what();
    }
    // The old limit is restored before the checks, so the later writes and the reopening run under
    // the normal limit.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(message.find("Cannot write to box \"b\""), std::string::npos) << message;
    EXPECT_EQ(box->get("keep"), Value("old"));
    EXPECT_FALSE(box->contains(9));
    // The counter stays at 6, set by key 5; the failed key 9 did not raise it.
    EXPECT_EQ(box->nextIntKey(), 6u);
    // No replacement was counted for "keep" either.
    EXPECT_EQ(box->deletedEntries(), deletedBefore);
    // Any partly written frames were cut back, leaving the file exactly as it was.
    EXPECT_EQ(readFile(dir / "b.kelt"), before);

    // And the box goes on working.
    box->put("keep", Value("newer"));
    box->close();
    EXPECT_EQ(store.openBox("b")->get("keep"), Value("newer"));
}

TEST(KeltWrites, RecordsThroughAdapters)
{
    TempDir dir;
    {
        kelt::Store store(dir.path());
        registerTestAdapters(store);
        auto box = store.openBox("decoded");
        // A list of two records is stored as one value, and each element goes through the TNote
        // adapter.
        kelt::List reports;
        TNote r{"V", "Y", 3};
        reports.push_back(Value::record(r));
        reports.push_back(Value::record(r));
        box->put("a@b.c", Value(std::move(reports)));
        // The first add in a new box gets key 0, and the folder record nests a TNote.
        EXPECT_EQ(store.openBox("app_users")->add(Value::record(TFolder{"a@b.c", r})), 0u);
    }
    // A second store, opened after the first went out of scope, reads the files back from disk
    // with its own adapters.
    kelt::Store store(dir.path());
    registerTestAdapters(store);
    auto box = store.openBox("decoded");
    const auto &list = box->get("a@b.c").asList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].asRecord<TNote>(), (TNote{"V", "Y", 3}));
    EXPECT_EQ(store.openBox("app_users")->get(0).asRecord<TFolder>().name, "a@b.c");
}

// ---- Compaction ------------------------------------------------------------

namespace {

void fillKeys(kelt::Box &box, int n)
{
    // All n entries are written by a single putAll call.
    std::vector<std::pair<Key, Value>> entries;
    for (int i = 0; i < n; ++i)
        entries.emplace_back(Key("key" + std::to_string(i)), Value(i));
    box.putAll(std::move(entries));
}

} // namespace

TEST(KeltCompaction, SixtyOneReplacementsCompactSixtyDoNot)
{
    // With 399 keys, the 61st replacement gives 61 / 399 ≈ 0.153, just above 0.15, so all three
    // sizes compact on the 61st replacement and none on the 60th.
    for (const int keys : {1, 100, 399}) {
        TempDir dir;
        kelt::Store store(dir.path());
        auto box = store.openBox("b");
        fillKeys(*box, keys);
        const auto sizeAfterFill = fs::file_size(dir / "b.kelt");
        // Sixty replacements stay below the count threshold even with one key, where the ratio is
        // 60.
        for (int i = 1; i <= 60; ++i)
            box->put("key0", Value(1000 + i));
        EXPECT_EQ(box->deletedEntries(), 60u);
        const auto grown = fs::file_size(dir / "b.kelt");
        EXPECT_GT(grown, sizeAfterFill);
        box->put("key0", Value(2000)); // the 61st replacement
        EXPECT_EQ(box->deletedEntries(), 0u) << keys << " keys";
        // Value(2000) encodes to the same size as Value(0), so the compacted file is exactly as
        // long as it was after the fill.
        EXPECT_EQ(fs::file_size(dir / "b.kelt"), sizeAfterFill) << keys << " keys";
        // The temporary N.keltc is gone once compaction completes.
        EXPECT_FALSE(fs::exists(dir / "b.keltc"));
        // Frames keep their order of offsets: key0's new frame is now last.
        const Bytes file = readFile(dir / "b.kelt");
        const Bytes last = frame(kText("key0"), tInt(2000));
        ASSERT_GE(file.size(), last.size());
        EXPECT_TRUE(std::equal(last.begin(), last.end(), file.end() - std::ptrdiff_t(last.size())));
        // Writes after the compaction land at the new end.
        box->put("after", Value(true));
        box->close();
        // Reopening replays the compacted file and finds no replaced frames.
        auto again = store.openBox("b");
        EXPECT_EQ(again->size(), std::size_t(keys) + 1);
        EXPECT_EQ(again->get("key0").asInt(), 2000);
        EXPECT_EQ(again->get("after"), Value(true));
        EXPECT_EQ(again->deletedEntries(), 0u);
    }
}

TEST(KeltCompaction, RatioMustBeAboveFifteenPercent)
{
    TempDir dir;
    kelt::Store store(dir.path());
    auto box = store.openBox("b");
    fillKeys(*box, 500); // 61 / 500 = 0.122
    for (int i = 1; i <= 61; ++i)
        box->put("key0", Value(i));
    EXPECT_EQ(box->deletedEntries(), 61u);
    // 75 / 500 = 0.15 is not above; 76 / 500 is.
    for (int i = 62; i <= 75; ++i)
        box->put("key0", Value(i));
    EXPECT_EQ(box->deletedEntries(), 75u);
    // The 76th deleted entry is the first one above the ratio, and the compaction resets the count
    // to zero.
    box->put("key0", Value(76));
    EXPECT_EQ(box->deletedEntries(), 0u);
}

TEST(KeltCompaction, RemovalsCountAndAnEmptyBoxCompacts)
{
    TempDir dir;
    kelt::Store store(dir.path());
    auto box = store.openBox("b");
    fillKeys(*box, 61);
    std::vector<Key> all;
    for (int i = 0; i < 61; ++i)
        all.emplace_back("key" + std::to_string(i));
    // Erasing 61 keys leaves 61 deleted entries and no live ones, which compacts the file down to
    // zero bytes.
    EXPECT_EQ(box->eraseAll(all), 61u);
    EXPECT_EQ(box->deletedEntries(), 0u);
    EXPECT_EQ(fs::file_size(dir / "b.kelt"), 0u);
    EXPECT_EQ(box->size(), 0u);
}

TEST(KeltCompaction, DeletedCountIsReplayedAtOpen)
{
    TempDir dir;
    Bytes file;
    for (int i = 0; i < 60; ++i)
        append(file, frame(kText("k"), tInt(i)));
    writeFile(dir / "b.kelt", file);
    kelt::Store store(dir.path());
    auto box = store.openBox("b");
    // Sixty frames of one key replay as one live entry and 59 replaced frames.
    EXPECT_EQ(box->deletedEntries(), 59u);
    box->put("other", Value(1));
    // Adding a new key replaces nothing.
    EXPECT_EQ(box->deletedEntries(), 59u);
    box->put("k", Value(60));
    box->put("k", Value(61)); // 61 deleted, 61/2 > 0.15
    EXPECT_EQ(box->deletedEntries(), 0u);
    // The compacted file keeps frames in offset order: "other" was written before k's last frame.
    EXPECT_EQ(readFile(dir / "b.kelt"), cat({frame(kText("other"), tInt(1)), frame(kText("k"), tInt(61))}));
}

TEST(KeltCompaction, ExplicitCompactAndLargeFrames)
{
    TempDir dir;
    kelt::Store store(dir.path());
    auto box = store.openBox("b");
    const std::string big(200000, 'x'); // larger than the 64,000-byte buffers
    box->put("big", Value(big));
    // 5000 writes over 50 keys replace 4950 frames, so automatic compactions also run during the
    // loop.
    for (int i = 0; i < 5000; ++i)
        box->put("k" + std::to_string(i % 50), Value(i));
    box->put("big2", Value(big + "y"));
    // An explicit compact leaves no deleted entries, whatever their count.
    box->compact();
    EXPECT_EQ(box->deletedEntries(), 0u);
    box->close();
    auto again = store.openBox("b");
    EXPECT_EQ(again->get("big").asText(), big);
    EXPECT_EQ(again->get("big2").asText(), big + "y");
    // k49's last write is i = 4999, since 4999 % 50 = 49.
    EXPECT_EQ(again->get("k49").asInt(), 4999);
    // 52 keys in all: big, big2 and k0 to k49.
    EXPECT_EQ(again->size(), 52u);
}

TEST(KeltCompaction, FailureMessageWhenAFrameCannotBeReadWhole)
{
    TempDir dir;
    kelt::Store store(dir.path());
    auto box = store.openBox("b");
    fillKeys(*box, 10);
    // Thirty replacements on ten keys stay under the count of more than 60, so no compaction has
    // run yet.
    for (int i = 0; i < 30; ++i)
        box->put("key9", Value(i));
    const Bytes before = readFile(dir / "b.kelt");
    // Someone cuts the data file behind the store's back; the frames it holds
    // in memory can no longer be read whole.
    fs::resize_file(dir / "b.kelt", before.size() / 2);
    try {
        box->compact();
        FAIL() << "no compaction error";
    } catch (const kelt::CompactionError &e) {
        // Compaction copies the live frames from the data file, and the cut leaves some of them
        // past its end, so it fails with CompactionError.
        EXPECT_STREQ(e.what(), "Could not compact box: Unexpected EOF.");
    }
    // A failed compaction leaves no partial N.keltc behind.
    EXPECT_FALSE(fs::exists(dir / "b.keltc"));
    EXPECT_EQ(fs::file_size(dir / "b.kelt"), before.size() / 2); // left as it was
    // The in-memory value is still served after the failed compaction.
    EXPECT_EQ(box->get("key9").asInt(), 29);
}
