/*
 * Builds the fixtures the kelt tests share: a temporary folder that deletes itself, whole-file
 * reads and writes, and little-endian byte builders that put together typed values, keys and
 * CRC-checked frames by hand, so tests can compare them with what the store writes. encode and
 * decode run a value through the library's Writer and Reader, optionally with a registry of record
 * adapters. LogCapture swaps in a console handler for its lifetime and collects the lines. Two
 * test records, one nesting the other, come with adapters that registerTestAdapters adds to either
 * a registry or a store.
 */
#pragma once
// Helpers of the kelt tests: temporary folders, file bytes, hand-built frames,
// captured console lines and test-only record adapters with the layouts of
// the stored records (the app's real adapters live with its records).

#include "kelt/kelt.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelt_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Creates a unique folder under the system temp directory on construction, and deletes it with
// everything inside on destruction.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "kelt-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable and end in
        // exactly that pattern.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // Owner permissions are added back first, so folders a test left without them can still be
        // listed and removed. The error_code overloads keep the destructor from throwing if
        // removal fails.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path &path() const { return m_path; }
    fs::path operator/(const std::string &name) const { return m_path / name; }

private:
    fs::path m_path;
};

inline Bytes readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads to the end of the stream in binary mode; a file that cannot be opened yields no bytes
    // rather than an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- Byte builders ---------------------------------------------------------

inline void append(Bytes &to, const Bytes &more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        append(out, p);
    return out;
}

inline Bytes u32(std::uint32_t v)
{
    // Little-endian, so 0x01020304 becomes the bytes 04 03 02 01.
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

inline Bytes f64(double d)
{
    // The double's IEEE bit pattern is copied with memcpy rather than cast, then written low byte
    // first.
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Bytes out;
    for (int i = 0; i < 8; ++i)
        out.push_back(std::uint8_t(bits >> (8 * i)));
    return out;
}

inline Bytes raw(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Typed values as bytes, built by hand after the table.
inline Bytes tNone() { return {0}; }
// Each typed value is one code byte followed by its payload; tInt and tReal differ only in that
// code, and both carry an eight-byte double.
inline Bytes tInt(double v) { return cat({{1}, f64(v)}); }
inline Bytes tReal(double v) { return cat({{2}, f64(v)}); }
inline Bytes tBool(bool v) { return {3, std::uint8_t(v ? 1 : 0)}; }
// Text is code 4, then a four-byte length, then the raw bytes.
inline Bytes tText(const std::string &s) { return cat({{4}, u32(std::uint32_t(s.size())), raw(s)}); }
inline Bytes tDate(double ms, bool utc) { return cat({{18}, f64(ms), {std::uint8_t(utc ? 1 : 0)}}); }

// Keys.
inline Bytes kInt(std::uint32_t k) { return cat({{0}, u32(k)}); }
// A text key is kind 1, then a one-byte length, then the bytes; an int key is kind 0 followed by
// four bytes.
inline Bytes kText(const std::string &s) { return cat({{1, std::uint8_t(s.size())}, raw(s)}); }

// zlib's crc32 seeded with 0 is the standard CRC-32, whose check value the first box test pins.
inline std::uint32_t crc(const Bytes &b) { return std::uint32_t(crc32(0, b.data(), uInt(b.size()))); }

// A whole frame: length, key, value (absent for a deletion), CRC-32.
inline Bytes frame(const Bytes &key, const Bytes &value = {})
{
    // The length counts itself and the CRC too: a text key "k" (3 bytes) with the value true (2
    // bytes) gives 4 + 3 + 2 + 4 = 13.
    Bytes f = u32(std::uint32_t(4 + key.size() + value.size() + 4));
    append(f, key);
    append(f, value);
    // The CRC covers everything in the frame before it: the length, the key and the value.
    append(f, u32(crc(f)));
    return f;
}

// What the writer makes of a value.
inline Bytes encode(const kelt::Value &v, const kelt::Registry *registry = nullptr)
{
    kelt::Writer w(registry);
    w.write(v);
    // The writer's buffer is copied, so the result outlives the writer.
    return Bytes(w.data(), w.data() + w.size());
}

inline kelt::Value decode(const Bytes &b, const kelt::Registry *registry = nullptr)
{
    kelt::Reader r(b.data(), b.size(), registry);
    kelt::Value v = r.read();
    // EXPECT rather than ASSERT, so leftover bytes are reported and the decoded value is still
    // returned.
    EXPECT_EQ(r.available(), 0u) << "bytes left after the value";
    return v;
}

// ---- Console lines ---------------------------------------------------------

class LogCapture
{
public:
    LogCapture()
    {
        // The handler captures this, so the capture must stay alive while the handler is
        // installed; a newer LogCapture replaces an older one's handler.
        kelt::setLogHandler([this](std::string_view line) {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(line);
        });
    }
    // Installing an empty handler detaches this object before it is destroyed.
    ~LogCapture() { kelt::setLogHandler({}); }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy taken under the lock, so callers can iterate over it while new lines keep
        // arriving.
        return m_lines;
    }
    int count(const std::string &line) const
    {
        int n = 0;
        // Counts only lines equal to the whole given string.
        for (const auto &l : lines())
            n += l == line;
        return n;
    }

private:
    // Mutable, so the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// ---- Test-only records -----------------------------------------------------
// Records of the library's own tests, with type ids no layout of the app uses.
// The app's stored layouts are pinned, byte for byte, on the app's own adapters
// (tests/storage).

struct TNote
{
    // The trailing numbers are the field numbers the adapter uses; only the title is read with a
    // non-optional accessor.
    std::string title;                // 1, required
    std::optional<std::string> body;  // 2
    std::optional<std::int64_t> count; // 3
    friend bool operator==(const TNote &, const TNote &) = default;
};

class TNoteAdapter final : public kelt::RecordAdapter<TNote>
{
public:
    static constexpr int kTypeId = 100; // code 132
    int typeId() const override { return kTypeId; }
    TNote readRecord(kelt::Reader &reader) const override
    {
        // Fields are looked up by number once Fields::read has taken them from the reader, so
        // readRecord and writeRecord must agree on the numbers 1 to 3.
        const auto f = kelt::Fields::read(reader, "Note");
        return {f.text(1), f.optText(2), f.optInt(3)};
    }
    void writeRecord(kelt::Writer &w, const TNote &n) const override
    {
        // The count written first must match the number of writeField calls that follow.
        w.writeFieldCount(3);
        w.writeField(1, n.title);
        w.writeField(2, n.body);
        w.writeField(3, n.count);
    }
};

// A record holding a record.
struct TFolder
{
    std::string name; // 1, required
    TNote note;       // 2, required
    friend bool operator==(const TFolder &, const TFolder &) = default;
};

class TFolderAdapter final : public kelt::RecordAdapter<TFolder>
{
public:
    static constexpr int kTypeId = 101; // code 133
    int typeId() const override { return kTypeId; }
    TFolder readRecord(kelt::Reader &reader) const override
    {
        const auto f = kelt::Fields::read(reader, "Folder");
        return {f.text(1), f.record<TNote>(2)};
    }
    void writeRecord(kelt::Writer &w, const TFolder &d) const override
    {
        w.writeFieldCount(2);
        w.writeField(1, d.name);
        // The nested note is written as a record value, so reading a folder back also needs the
        // note adapter registered.
        w.writeField(2, kelt::Value::record(d.note));
    }
};

// Works for any target with a registerAdapter that takes a shared adapter; the tests pass both a
// Registry and a Store.
template <class Target>
void registerTestAdapters(Target &target)
{
    target.registerAdapter(std::make_shared<TNoteAdapter>());
    target.registerAdapter(std::make_shared<TFolderAdapter>());
}

} // namespace kelt_test
