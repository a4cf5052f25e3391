#pragma once
// The binary reader and writer of typed values, used by the box and
// by record adapters.
//
// Codes on disk: 0 none, 1 integer (as float64), 2 real, 3 bool, 4 text,
// 5 byte list, 6 integer list, 7 real list, 8 bool list, 9 text list, 10 list,
// 11 map, 12 list of references (read; written back only as read),
// 16 date-time without zone (read only), 17 big integer (read; written back only
// as read), 18 date-time, 32 + type id a record written by its adapter.
// All integers little-endian.

#include "kelt/value.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace kelt {

class Registry;

namespace code {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t Int = 1;
inline constexpr std::uint8_t Real = 2;
inline constexpr std::uint8_t Bool = 3;
inline constexpr std::uint8_t Text = 4;
inline constexpr std::uint8_t ByteList = 5;
inline constexpr std::uint8_t IntList = 6;
inline constexpr std::uint8_t RealList = 7;
inline constexpr std::uint8_t BoolList = 8;
inline constexpr std::uint8_t TextList = 9;
inline constexpr std::uint8_t List = 10;
inline constexpr std::uint8_t Map = 11;
inline constexpr std::uint8_t RefList = 12;
inline constexpr std::uint8_t DateTimeWithoutZone = 16;
inline constexpr std::uint8_t BigInt = 17;
inline constexpr std::uint8_t DateTime = 18;
// Records: kRecordBase + the adapter's type id (0 to 223).
inline constexpr std::uint8_t RecordBase = 32;
} // namespace code

namespace keykind {
inline constexpr std::uint8_t Int = 0;
inline constexpr std::uint8_t Text = 1;
} // namespace keykind

// How deeply lists, maps and records may nest, in files and in values written.
inline constexpr int kMaxDepth = 256;

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes) noexcept;

// Reads typed values from a byte range. Every read checks the bounds and throws
// Error("Not enough bytes available.") past the end; no read allocates more than
// the bytes that are left could describe.
class Reader
{
public:
    Reader(const std::uint8_t *data, std::size_t size, const Registry *registry = nullptr) noexcept
        : m_data(data), m_size(size), m_registry(registry)
    {
    }

    std::size_t available() const noexcept { return m_size - m_pos; }
    std::size_t position() const noexcept { return m_pos; }
    const Registry *registry() const noexcept { return m_registry; }

    std::uint8_t readByte()
    {
        need(1);
        return m_data[m_pos++];
    }
    std::uint32_t readUint32()
    {
        need(4);
        std::uint32_t v;
        std::memcpy(&v, m_data + m_pos, 4);
        m_pos += 4;
        return v;
    }
    double readDouble()
    {
        need(8);
        double v;
        std::memcpy(&v, m_data + m_pos, 8);
        m_pos += 8;
        return v;
    }
    // A float64 truncated toward zero (clamped to the 64-bit range); NaN and
    // infinities are refused.
    std::int64_t readInt();
    bool readBool() { return readByte() != 0; }
    // A u32 byte count, then that many bytes of UTF-8.
    std::string readString();
    // `byteCount` bytes of UTF-8.
    std::string readString(std::size_t byteCount);
    // A view of the next `n` bytes (valid as long as the underlying bytes).
    std::span<const std::uint8_t> readBytes(std::size_t n)
    {
        need(n);
        std::span<const std::uint8_t> view(m_data + m_pos, n);
        m_pos += n;
        return view;
    }
    void skip(std::size_t n)
    {
        need(n);
        m_pos += n;
    }

    // A frame key: kind byte 0 and u32, or kind byte 1, a count byte and UTF-8.
    Key readKey();
    // A typed value: its code byte, then its payload.
    Value read();
    // The payload of a value whose code byte has been read already.
    Value read(std::uint8_t code);

private:
    void need(std::size_t n) const
    {
        if (n > m_size - m_pos) [[unlikely]]
            notEnoughBytes();
    }
    [[noreturn]] static void notEnoughBytes();
    std::string_view readTextView(std::size_t byteCount);
    Value readRecord(std::uint8_t code);
    // The payloads of the kinds that hold more than one scalar.
    Value readByteList();
    Value readIntList();
    Value readRealList();
    Value readBoolList();
    Value readTextList();
    Value readList();
    Value readMap();
    Value readRefList();
    Value readBigInt();
    std::int64_t readDateTimeMs();

    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    const Registry *m_registry;
    int m_depth = 0;
};

// Encodes typed values into a growing buffer (4,096 bytes at first).
class Writer
{
public:
    explicit Writer(const Registry *registry = nullptr);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    const Registry *registry() const noexcept { return m_registry; }
    const std::uint8_t *data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    void clear() noexcept { m_size = 0; }

    void writeByte(std::uint8_t v) { *grow(1) = v; }
    void writeUint32(std::uint32_t v) { std::memcpy(grow(4), &v, 4); }
    void writeDouble(double v) { std::memcpy(grow(8), &v, 8); }
    // An integer as its float64 (exact up to 2^53).
    void writeInt(std::int64_t v) { writeDouble(static_cast<double>(v)); }
    void writeBool(bool v) { writeByte(v ? 1 : 0); }
    // UTF-8 text, with its u32 byte count first unless told otherwise. Text that
    // is not valid UTF-8 is refused (the reader could not read it back).
    void writeString(std::string_view text, bool withByteCount = true);
    void writeBytes(const void *bytes, std::size_t n) { if (n) std::memcpy(grow(n), bytes, n); }
    // A frame key; a text key longer than 255 bytes is refused.
    void writeKey(const Key &key);
    // A typed value: the code the writer uses for its kind, then its payload.
    void write(const Value &value);

    // Record adapters: the field count, then per field its index and typed value.
    void writeFieldCount(std::uint8_t count) { writeByte(count); }
    void writeField(std::uint8_t index, const Value &value)
    {
        writeByte(index);
        write(value);
    }

    // Overwrites four bytes at `offset` (frame lengths and checksums).
    void patchUint32(std::size_t offset, std::uint32_t v) { std::memcpy(m_data + offset, &v, 4); }

private:
    std::uint8_t *grow(std::size_t n)
    {
        if (n > m_capacity - m_size) [[unlikely]]
            reserveMore(n);
        std::uint8_t *at = m_data + m_size;
        m_size += n;
        return at;
    }
    void reserveMore(std::size_t n);
    void writeCount(std::size_t n);
    void writeRecord(const Value &value);
    // The kinds that hold more than one scalar, their code byte first.
    void writeDateTime(const Value &value);
    void writeByteList(const Value &value);
    void writeIntList(const Value &value);
    void writeRealList(const Value &value);
    void writeBoolList(const Value &value);
    void writeTextList(const Value &value);
    void writeList(const Value &value);
    void writeMap(const Value &value);
    void writeBigInt(const Value &value);
    void writeRefList(const Value &value);

    std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    const Registry *m_registry;
    int m_depth = 0;
};

} // namespace kelt
