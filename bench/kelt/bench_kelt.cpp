// The box store against SQLite, one workload: 100,000 small entries (a text key
// "key000123" and a short text value).
//
//   ReadFile        reading the box file into memory: the speed opening should approach
//   FrameCrcOnly    only the checksum of every frame (zlib): the floor of an opening
//   KeltOpen        opening the box: read, check every frame's CRC, build the table
//   SqliteOpen      opening the database and loading every row into a hash map
//   KeltPut         one put per iteration, appended to the file
//   SqlitePut       one INSERT OR REPLACE per iteration, each its own transaction
//                   (WAL, synchronous=NORMAL: no fsync per commit, as the box)
//   KeltCompact     compacting the box after 20,000 of its keys were replaced
//   SqliteVacuum    VACUUM of the database after the same replacements
// *Cold variants drop the file from the page cache first (posix_fadvise).
//
// Files live under $KELT_BENCH_DIR, else the system's temporary folder.

#include "kelt/kelt.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The number of keys in the prepared box and SQLite table; it also appears in the key formula of
// the two put benchmarks.
constexpr int kEntries = 100000;
// Keys i * 5 for i below 20,000 run from 0 to 99,995, so each one replaces an existing entry and
// exactly 20,000 entries become deleted.
constexpr int kReplaced = 20000;

// The six digits are zero-padded: keyOf(123) gives "key000123". Any int, even a negative one, fits
// the 16-byte buffer, since the longest is 14 characters.
std::string keyOf(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "key%06d", i);
    return buf;
}

std::string valueOf(int i)
{
    // Example: valueOf(3) gives "value-23757", since 3 * 7919 = 23757 is below the modulus.
    return "value-" + std::to_string(i * 7919 % 1000003);
}

const fs::path &benchDir()
{
    // Never destroyed, so that the exit handler can still read it.
    static const fs::path *dir = [] {
        const char *env = std::getenv("KELT_BENCH_DIR");
        fs::path base = env && *env ? fs::path(env) : fs::temp_directory_path();
        // mkdtemp replaces the six X characters in place, so pattern then holds the created path.
        std::string pattern = (base / "kelt-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        auto *path = new fs::path(pattern);
        // The handler calls benchDir again. By then the static is initialised, so it gets the same
        // path, and the error_code keeps remove_all from throwing during exit.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(benchDir(), ec);
        });
        return path;
    }();
    return *dir;
}

// Dirty pages are written out before the advice, since the kernel only drops clean pages. A file
// that cannot be opened is left cached without any error.
void dropFromCache(const fs::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Installs a handler that discards every message kelt logs.
void quiet()
{
    kelt::setLogHandler([](std::string_view) {});
}

// ---- Prepared files ----------------------------------------------------------

// A box folder holding "entries": 100,000 keys, one put each.
const fs::path &keltFolder()
{
    // Built once per process, so every benchmark that calls keltFolder shares the same 100,000-put
    // file.
    static const fs::path folder = [] {
        quiet();
        const fs::path dir = benchDir() / "kelt";
        kelt::Store store(dir);
        auto box = store.openBox("entries");
        for (int i = 0; i < kEntries; ++i)
            box->put(keyOf(i), kelt::Value(valueOf(i)));
        // Closing before return means entries.kelt is complete before churnedFile copies it or
        // KeltOpen opens it.
        box->close();
        return dir;
    }();
    return folder;
}

// The churned data file: the 100,000 frames followed by 20,000 replacement
// frames (20,000 deleted entries, ratio 0.2: the next write would compact it).
const fs::path &churnedFile()
{
    // Copies entries.kelt and appends to the copy, so the prepared box itself keeps no deleted
    // entries.
    static const fs::path file = [] {
        const fs::path dir = keltFolder();
        const fs::path out = dir / "churned-source.kelt";
        fs::copy_file(dir / "entries.kelt", out, fs::copy_options::overwrite_existing);
        // Append the replacement frames with the writer, outside any box, so that
        // no compaction runs.
        kelt::Writer writer;
        for (int i = 0; i < kReplaced; ++i) {
            // Each frame holds a 4-byte length, the key, the value and a 4-byte CRC. The length
            // covers the whole frame, hence the added 4 for the CRC that is not yet written.
            const std::size_t start = writer.size();
            writer.writeUint32(0);
            writer.writeKey(kelt::Key(keyOf(i * 5)));
            writer.write(kelt::Value(valueOf(i) + "x"));
            const auto length = static_cast<std::uint32_t>(writer.size() - start + 4);
            // The length is patched in before the CRC is computed, because the checksum covers the
            // length field, the key and the value.
            writer.patchUint32(start, length);
            writer.writeUint32(static_cast<std::uint32_t>(crc32_z(0, writer.data() + start, length - 4)));
        }
        // Append mode keeps the 100,000 original frames first, so each replacement follows the
        // entry it replaces.
        std::FILE *f = std::fopen(out.c_str(), "ab");
        std::fwrite(writer.data(), 1, writer.size(), f);
        std::fclose(f);
        return out;
    }();
    return file;
}

// OK, DONE and ROW all count as success, so the same check can wrap open, exec, prepare and step.
void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

sqlite3 *openSqlite(const fs::path &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db, "pragma");
    check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr), db, "create");
    return db;
}

// The whole range is one transaction, so setup does not pay one commit per row. With replace set,
// it writes the same keys i * 5 and the same values with "x" that churnedFile appends to the box.
void fillSqlite(sqlite3 *db, int from, int to, bool replace)
{
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)", -1, &st, nullptr), db, "prepare");
    for (int i = from; i < to; ++i) {
        const std::string k = keyOf(replace ? i * 5 : i);
        const std::string v = replace ? valueOf(i) + "x" : valueOf(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, since k and v are destroyed at the end of
        // each pass.
        sqlite3_bind_text(st, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, v.data(), int(v.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// "entries.db" with the 100,000 rows and "churned.db" after the replacements,
// both checkpointed into their main file.
const fs::path &sqliteFolder()
{
    static const fs::path folder = [] {
        const fs::path dir = benchDir() / "sqlite";
        fs::create_directories(dir);
        sqlite3 *db = openSqlite(dir / "entries.db");
        fillSqlite(db, 0, kEntries, false);
        // The TRUNCATE checkpoint moves the WAL into the main file and empties the WAL, so copying
        // or measuring the .db alone covers every row.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Copied without overwrite; benchDir is created fresh by mkdtemp and this setup runs once,
        // so the target does not exist yet.
        fs::copy_file(dir / "entries.db", dir / "churned.db");
        db = openSqlite(dir / "churned.db");
        fillSqlite(db, 0, kReplaced, true);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return dir;
    }();
    return folder;
}

// ---- Opening ------------------------------------------------------------------

void readWholeFile(const fs::path &path, std::vector<std::uint8_t> &into)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The vector takes the file's size, and the loop repeats reads because one read may return
    // fewer bytes. It stops at end of file or on an error.
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    into.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, into.data() + done, size - done);
        if (r <= 0)
            break;
        done += std::size_t(r);
    }
    ::close(fd);
}

void ReadFile(benchmark::State &state, bool cold)
{
    const fs::path file = keltFolder() / "entries.kelt";
    std::vector<std::uint8_t> bytes;
    // bytes is reused, so after the first iteration resize does not allocate and only the read is
    // timed.
    for (auto _ : state) {
        if (cold) {
            // The cache eviction runs with timing paused, so only the read of the uncached file is
            // measured.
            state.PauseTiming();
            dropFromCache(file);
            state.ResumeTiming();
        }
        readWholeFile(file, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(file)));
}

// The floor that zlib's CRC sets: the checksum of every frame of the file in
// memory, nothing else (zlib's crc32 goes byte by byte below 47 bytes).
void BM_FrameCrcOnly(benchmark::State &state)
{
    const fs::path file = keltFolder() / "entries.kelt";
    std::vector<std::uint8_t> bytes;
    readWholeFile(file, bytes);
    for (auto _ : state) {
        std::uint32_t bad = 0;
        // Each frame's first four bytes, read in host order, give its length, and its last four
        // give its stored CRC. Counting mismatches gives DoNotOptimize a result that depends on
        // every checksum.
        for (std::size_t p = 0; p + 4 <= bytes.size();) {
            std::uint32_t len, stored;
            std::memcpy(&len, bytes.data() + p, 4);
            std::memcpy(&stored, bytes.data() + p + len - 4, 4);
            bad += static_cast<std::uint32_t>(crc32_z(0, bytes.data() + p, len - 4)) != stored;
            p += len;
        }
        benchmark::DoNotOptimize(bad);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}

void KeltOpen(benchmark::State &state, bool cold)
{
    quiet();
    const fs::path dir = keltFolder();
    const auto size = std::int64_t(fs::file_size(dir / "entries.kelt"));
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromCache(dir / "entries.kelt");
            state.ResumeTiming();
        }
        // The Store is built inside the timed region, so its set-up counts as part of opening.
        kelt::Store store(dir);
        auto box = store.openBox("entries");
        // The count check makes a partial or failed open show as an error rather than as a fast
        // result.
        if (box->size() != std::size_t(kEntries))
            state.SkipWithError("wrong entry count");
        state.PauseTiming();
        box->close(); // releasing 100,000 entries is not part of the opening
        box.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void SqliteOpen(benchmark::State &state, bool cold)
{
    const fs::path file = sqliteFolder() / "entries.db";
    const auto size = std::int64_t(fs::file_size(file));
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromCache(file);
            state.ResumeTiming();
        }
        auto map = std::make_unique<std::unordered_map<std::string, std::string>>();
        // Reserving room for 100,000 entries avoids rehashing while loading, as the box builds its
        // table in one pass.
        map->reserve(kEntries);
        sqlite3 *db = openSqlite(file);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT k, v FROM kv", -1, &st, nullptr), db, "prepare");
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Text is fetched before its byte count, the order SQLite requires for the length to
            // describe that text; the explicit count copies exactly that many bytes.
            map->emplace(std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), std::size_t(sqlite3_column_bytes(st, 0))),
                         std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), std::size_t(sqlite3_column_bytes(st, 1))));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (map->size() != std::size_t(kEntries))
            state.SkipWithError("wrong row count");
        // Freeing the map is untimed, like closing the box in KeltOpen.
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The benchmark library registers functions that take only State, so each warm and cold mode has
// its own wrapper.
void BM_ReadFile(benchmark::State &state) { ReadFile(state, false); }
void BM_KeltOpen(benchmark::State &state) { KeltOpen(state, false); }
void BM_SqliteOpen(benchmark::State &state) { SqliteOpen(state, false); }
void BM_ReadFileCold(benchmark::State &state) { ReadFile(state, true); }
void BM_KeltOpenCold(benchmark::State &state) { KeltOpen(state, true); }
void BM_SqliteOpenCold(benchmark::State &state) { SqliteOpen(state, true); }

// ---- Puts ---------------------------------------------------------------------

void BM_KeltPut(benchmark::State &state)
{
    quiet();
    const fs::path dir = benchDir() / "kelt-put";
    // Removed first because the library may run this function several times; each run starts from
    // an empty box.
    fs::remove_all(dir);
    kelt::Store store(dir);
    auto box = store.openBox("puts");
    int i = 0;
    for (auto _ : state) {
        // The expression equals i, so every put adds a new key. For example, i = 100,123 gives 123
        // + 100,000.
        box->put(keyOf(i % kEntries + (i / kEntries) * kEntries), kelt::Value(valueOf(i)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    // Reports the file size after the run in megabytes of 1,000,000 bytes.
    state.counters["file_MB"] = double(box->fileSize()) / 1e6;
    box->close();
    fs::remove_all(dir);
}

void BM_SqlitePut(benchmark::State &state)
{
    const fs::path dir = benchDir() / "sqlite-put";
    fs::remove_all(dir);
    fs::create_directories(dir);
    sqlite3 *db = openSqlite(dir / "puts.db");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)", -1, &st, nullptr), db, "prepare");
    int i = 0;
    // Same key sequence as BM_KeltPut. Without BEGIN, each step commits as its own transaction.
    for (auto _ : state) {
        const std::string k = keyOf(i % kEntries + (i / kEntries) * kEntries);
        const std::string v = valueOf(i);
        sqlite3_bind_text(st, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, v.data(), int(v.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(st);
    sqlite3_close(db);
    fs::remove_all(dir);
}

// ---- Compaction ---------------------------------------------------------------

void BM_KeltCompact(benchmark::State &state)
{
    quiet();
    const fs::path dir = benchDir() / "kelt-compact";
    fs::create_directories(dir);
    const fs::path source = churnedFile();
    std::uint64_t live = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from a fresh copy, because compaction changes the file; the box
        // name "c" matches the copy c.kelt.
        fs::copy_file(source, dir / "c.kelt", fs::copy_options::overwrite_existing);
        auto store = std::make_unique<kelt::Store>(dir);
        auto box = store->openBox("c");
        // Checks that opening counted all 20,000 replaced entries and did not compact them, so
        // compact still has work to do.
        if (box->deletedEntries() != std::size_t(kReplaced))
            state.SkipWithError("wrong deleted count");
        state.ResumeTiming();
        box->compact();
        state.PauseTiming();
        // The size after compaction is measured untimed; the byte rate uses the size from the last
        // iteration.
        live = box->fileSize();
        box->close();
        // The box is released before the store, both in paused time.
        box.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(live));
}

void BM_SqliteVacuum(benchmark::State &state)
{
    const fs::path dir = benchDir() / "sqlite-vacuum";
    fs::create_directories(dir);
    const fs::path source = sqliteFolder() / "churned.db";
    std::int64_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(source, dir / "c.db", fs::copy_options::overwrite_existing);
        // Removing the WAL and shared-memory files left by the previous iteration keeps them from
        // being applied to the fresh copy; fs::remove on a missing file just returns false.
        fs::remove(dir / "c.db-wal");
        fs::remove(dir / "c.db-shm");
        sqlite3 *db = openSqlite(dir / "c.db");
        state.ResumeTiming();
        check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db, "vacuum");
        state.PauseTiming();
        sqlite3_close(db);
        // Measured after close, once SQLite has folded the WAL back into the main file.
        size = std::int64_t(fs::file_size(dir / "c.db"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

} // namespace

// UseRealTime measures wall-clock time, so time spent waiting on the disk counts.
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameCrcOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeltOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeltOpenCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteOpenCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeltPut)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SqlitePut)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KeltCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteVacuum)->Unit(benchmark::kMillisecond)->UseRealTime();
