/*
 * Encodes and decodes values in the store's binary format. Reader walks a byte buffer with a
 * position that each read first checks through need; it reads a code byte and dispatches on it.
 * Codes outside the fixed set are record codes, handed to the registry's adapter, which calls back
 * into the same reader. Writer appends to a malloc'd buffer that doubles as needed, and writes
 * each kind in the layout its Reader counterpart expects. Both sides check text as UTF-8 and count
 * the nesting of lists, maps and records against kMaxDepth.
 */
#include "kelt/binary.h"

#include "kelt/adapter.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kelt {

// ---- UTF-8 -----------------------------------------------------------------

bool isValidUtf8(std::string_view text) noexcept
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s + i, 8);
            // The mask tests the high bit of each of the eight bytes; any set bit stops the fast
            // path and that byte is decoded singly.
            if (chunk & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // The lead byte fixes the length and its payload bits; C0 and C1 are excluded because they
        // could only start an overlong two-byte form.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false; // continuation byte, overlong lead (C0, C1) or above F4
        }
        // A sequence that runs past the end is invalid.
        if (n - i < len)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits; after E2 82 AC, cp is 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, code points above U+10FFFF and the UTF-16
        // surrogates; E0 80 80 decodes to 0 and fails the first test.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// ---- Reader ----------------------------------------------------------------

namespace {

[[noreturn]] void invalidUtf8()
{
    throw Error("Cannot read text: it is not valid UTF-8.");
}

// Guards the nesting of lists, maps and records.
struct DepthGuard
{
    explicit DepthGuard(int &depth) : m_depth(depth)
    {
        // The guard raises the depth on entry and its destructor lowers it on leaving scope, so
        // each list, map or record counts one level while its contents are read.
        if (++m_depth > kMaxDepth)
            throw Error("Cannot read value: lists, maps and records nest deeper than " + std::to_string(kMaxDepth) + " levels.");
    }
    ~DepthGuard() { --m_depth; }
    int &m_depth;
};

struct WriteDepthGuard
{
    explicit WriteDepthGuard(int &depth) : m_depth(depth)
    {
        if (++m_depth > kMaxDepth)
            throw Error("Cannot write value: lists, maps and records nest deeper than " + std::to_string(kMaxDepth) + " levels.");
    }
    ~WriteDepthGuard() { --m_depth; }
    int &m_depth;
};

std::int64_t truncateToInt(double d)
{
    if (!std::isfinite(d)) [[unlikely]]
        throw Error("Cannot read integer: Infinity or NaN.");
    // Integers are stored as float64: a fraction reads as its whole part, and a
    // value past the 64-bit range as the nearest limit (the bare cast would be
    // undefined there).
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    // The cast truncates toward zero: 3.7 gives 3 and -3.7 gives -3; 1e19 has already been clamped
    // to the maximum above.
    return static_cast<std::int64_t>(d);
}

bool isBigIntText(std::string_view t)
{
    // What a stored big integer may hold: optional blanks, an optional sign,
    // decimal digits or "0x" and hexadecimal digits, optional blanks.
    std::size_t i = 0;
    // Blanks are the space and the characters tab through carriage return, the same set readBigInt
    // trims.
    const auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < t.size() && blank(static_cast<unsigned char>(t[i])))
        ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    bool hex = false;
    // A 0x prefix switches the digit test to hexadecimal; a bare 0 with no x after it is read as a
    // decimal digit.
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    const std::size_t digitsStart = i;
    while (i < t.size() && (hex ? std::isxdigit(static_cast<unsigned char>(t[i])) : std::isdigit(static_cast<unsigned char>(t[i]))))
        ++i;
    // At least one digit is required: "-" and "0x" are refused, while " -0x1F " is accepted.
    if (i == digitsStart)
        return false;
    while (i < t.size() && blank(static_cast<unsigned char>(t[i])))
        ++i;
    return i == t.size();
}

} // namespace

void Reader::notEnoughBytes()
{
    throw Error("Not enough bytes available.");
}

std::int64_t Reader::readInt()
{
    // Integers travel as float64, so the stored value passes through truncateToInt.
    return truncateToInt(readDouble());
}

std::string Reader::readString()
{
    const std::uint32_t n = readUint32();
    return readString(n);
}

std::string_view Reader::readTextView(std::size_t byteCount)
{
    need(byteCount);
    // The view points into the reader's buffer and is checked before the position moves, so
    // invalid text leaves the position unchanged.
    std::string_view view(reinterpret_cast<const char *>(m_data + m_pos), byteCount);
    if (!isValidUtf8(view))
        invalidUtf8();
    m_pos += byteCount;
    return view;
}

std::string Reader::readString(std::size_t byteCount)
{
    return std::string(readTextView(byteCount));
}

Key Reader::readKey()
{
    const std::uint8_t kind = readByte();
    // Integer keys are four-byte unsigned numbers; text keys carry a one-byte length, so at most
    // 255 bytes, mirroring writeKey.
    if (kind == keykind::Int)
        return Key(readUint32());
    if (kind == keykind::Text) {
        const std::uint8_t n = readByte();
        return Key(readTextView(n));
    }
    throw Error("Unsupported key type. Frame might be corrupted.");
}

std::int64_t Reader::readDateTimeMs()
{
    const std::int64_t ms = readInt();
    // The bound applies to both signs and is checked on the value after truncation.
    if (ms > kMaxDateTimeMs || ms < -kMaxDateTimeMs)
        throw Error("Cannot read date-time: it is outside the valid range.");
    return ms;
}

Value Reader::read()
{
    return read(readByte());
}

Value Reader::read(std::uint8_t c)
{
    switch (c) {
    case code::None:
        return Value();
    case code::Int:
        return Value(readInt());
    case code::Real:
        return Value(readDouble());
    case code::Bool:
        return Value(readBool());
    case code::Text: {
        const std::uint32_t n = readUint32();
        return Value(readTextView(n));
    }
    case code::ByteList:
        return readByteList();
    case code::IntList:
        return readIntList();
    case code::RealList:
        return readRealList();
    case code::BoolList:
        return readBoolList();
    case code::TextList:
        return readTextList();
    case code::List:
        return readList();
    case code::Map:
        return readMap();
    case code::RefList:
        return readRefList();
    // A date-time without zone carries no flag and always reads as not UTC; writeDateTime always
    // writes code::DateTime with its flag.
    case code::DateTimeWithoutZone:
        return Value(DateTime{readDateTimeMs(), false});
    case code::BigInt:
        return readBigInt();
    case code::DateTime: {
        const std::int64_t ms = readDateTimeMs();
        const bool utc = readBool();
        return Value(DateTime{ms, utc});
    }
    // Any code not listed above is taken as a record code.
    default:
        return readRecord(c);
    }
}

Value Reader::readByteList()
{
    const std::uint32_t n = readUint32();
    const auto bytes = readBytes(n);
    return Value(Bytes(bytes.begin(), bytes.end()));
}

Value Reader::readIntList()
{
    const std::uint32_t n = readUint32();
    // Checking eight bytes per element before sizing the list stops a corrupt count from
    // allocating more than the buffer could hold.
    need(std::size_t(n) * 8);
    IntList list(n);
    for (auto &x : list)
        x = readInt();
    return Value(std::move(list));
}

Value Reader::readRealList()
{
    const std::uint32_t n = readUint32();
    need(std::size_t(n) * 8);
    RealList list(n);
    // An empty vector may hand out a null pointer, which memcpy must never get.
    if (n > 0)
        std::memcpy(list.data(), m_data + m_pos, std::size_t(n) * 8);
    // The doubles are copied as raw bytes in host byte order, as writeRealList wrote them.
    m_pos += std::size_t(n) * 8;
    return Value(std::move(list));
}

Value Reader::readBoolList()
{
    const std::uint32_t n = readUint32();
    need(n);
    BoolList list(n);
    // Any non-zero byte reads as true.
    for (std::uint32_t i = 0; i < n; ++i)
        list[i] = m_data[m_pos + i] != 0;
    m_pos += n;
    return Value(std::move(list));
}

Value Reader::readTextList()
{
    const std::uint32_t n = readUint32();
    need(std::size_t(n) * 4); // every element has at least its byte count
    TextList list;
    list.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        list.push_back(readString());
    return Value(std::move(list));
}

Value Reader::readList()
{
    const std::uint32_t n = readUint32();
    need(n); // every element has at least its code byte
    // The depth is raised only after the size check, and held while each element is read,
    // including nested records.
    DepthGuard guard(m_depth);
    List list;
    list.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        list.push_back(read());
    return Value(std::move(list));
}

Value Reader::readMap()
{
    const std::uint32_t n = readUint32();
    need(std::size_t(n) * 2); // a key code and a value code per entry
    DepthGuard guard(m_depth);
    Map map;
    map.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Key and value each go through read, so a key can be any value kind; their order matches
        // writeMap.
        Value key = read();
        Value value = read();
        map.set(std::move(key), std::move(value));
    }
    return Value(std::move(map));
}

Value Reader::readRefList()
{
    // Layout: key count, one-byte name length, the name, then the keys, the order writeRefList
    // writes.
    const std::uint32_t n = readUint32();
    const std::uint8_t nameLength = readByte();
    const auto name = readBytes(nameLength);
    need(std::size_t(n) * 2); // a kind byte and at least one more per key
    RefList refs;
    refs.boxName.assign(reinterpret_cast<const char *>(name.data()), name.size());
    refs.keys.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        refs.keys.push_back(readKey());
    return Value(std::move(refs));
}

Value Reader::readBigInt()
{
    const std::uint8_t n = readByte();
    std::string text = readString(n);
    if (!isBigIntText(text))
        throw Error("Cannot read big integer: \"" + text + "\" is no integer.");
    // Keep the trimmed text.
    const auto first = text.find_first_not_of(" \t\n\v\f\r");
    const auto last = text.find_last_not_of(" \t\n\v\f\r");
    // isBigIntText guarantees a digit, so first and last always exist; "  42 " becomes "42".
    return Value(BigInt{text.substr(first, last - first + 1)});
}

Value Reader::readRecord(std::uint8_t c)
{
    // A reader without a registry can read no record at all.
    const Adapter *adapter = m_registry ? m_registry->forCode(c) : nullptr;
    if (!adapter)
        throw Error("Cannot read, unknown typeId: " + std::to_string(c) + ". Did you forget to register an adapter?");
    DepthGuard guard(m_depth);
    // For a RecordAdapter, read calls readRecord, which reads the record's fields from this same
    // reader.
    return adapter->read(*this);
}

// ---- Writer ----------------------------------------------------------------

Writer::Writer(const Registry *registry) : m_registry(registry)
{
    // The buffer starts at 4096 bytes; the destructor releases it with free, so it must come from
    // malloc or realloc.
    m_capacity = 4096;
    m_data = static_cast<std::uint8_t *>(std::malloc(m_capacity));
    if (!m_data)
        throw std::bad_alloc();
}

Writer::~Writer()
{
    std::free(m_data);
}

void Writer::reserveMore(std::size_t n)
{
    std::size_t cap = m_capacity ? m_capacity : 4096;
    // The capacity doubles until the free space covers n: with 4096 bytes, 4000 used and n = 200,
    // it grows once to 8192.
    while (cap - m_size < n) {
        // Refusing to double past half of size_t keeps cap from wrapping to a smaller value.
        if (cap > std::numeric_limits<std::size_t>::max() / 2)
            throw std::bad_alloc();
        cap *= 2;
    }
    auto *grown = static_cast<std::uint8_t *>(std::realloc(m_data, cap));
    if (!grown)
        throw std::bad_alloc();
    m_data = grown;
    m_capacity = cap;
}

void Writer::writeCount(std::size_t n)
{
    // Counts are stored as four-byte unsigned numbers, so larger sizes cannot be represented.
    if (n > 0xFFFFFFFFull)
        throw Error("Cannot write: more than 4294967295 elements or bytes.");
    writeUint32(static_cast<std::uint32_t>(n));
}

void Writer::writeString(std::string_view text, bool withByteCount)
{
    if (!isValidUtf8(text))
        throw Error("Cannot write text that is not valid UTF-8.");
    if (withByteCount)
        writeCount(text.size());
    writeBytes(text.data(), text.size());
}

void Writer::writeKey(const Key &key)
{
    // Length and UTF-8 are checked before the kind byte is written, so a refused text key adds
    // nothing from this call.
    if (key.isInt()) {
        writeByte(keykind::Int);
        writeUint32(key.asInt());
        return;
    }
    const std::string &text = key.asText();
    if (text.size() > 255)
        throw Error("Cannot write key: a text key is at most 255 bytes of UTF-8.");
    if (!isValidUtf8(text))
        throw Error("Cannot write key: it is not valid UTF-8.");
    writeByte(keykind::Text);
    writeByte(static_cast<std::uint8_t>(text.size()));
    writeBytes(text.data(), text.size());
}

void Writer::write(const Value &value)
{
    using K = Value::Kind;
    // Each kind writes its code byte followed by the layout Reader::read expects for that code.
    switch (value.kind()) {
    case K::None:
        writeByte(code::None);
        return;
    case K::Bool:
        writeByte(code::Bool);
        writeBool(value.asBool());
        return;
    case K::Int:
        writeByte(code::Int);
        writeInt(value.asInt());
        return;
    case K::Real:
        writeByte(code::Real);
        writeDouble(value.asReal());
        return;
    case K::Text:
        writeByte(code::Text);
        writeString(value.asText());
        return;
    case K::DateTime:
        writeDateTime(value);
        return;
    case K::Bytes:
        writeByteList(value);
        return;
    case K::IntList:
        writeIntList(value);
        return;
    case K::RealList:
        writeRealList(value);
        return;
    case K::BoolList:
        writeBoolList(value);
        return;
    case K::TextList:
        writeTextList(value);
        return;
    case K::List:
        writeList(value);
        return;
    case K::Map:
        writeMap(value);
        return;
    case K::BigInt:
        writeBigInt(value);
        return;
    case K::RefList:
        writeRefList(value);
        return;
    case K::Record:
        writeRecord(value);
        return;
    }
}

void Writer::writeDateTime(const Value &value)
{
    const DateTime d = value.asDateTime();
    // The same range as readDateTimeMs, so a written date-time can be read back.
    if (d.msSinceEpoch > kMaxDateTimeMs || d.msSinceEpoch < -kMaxDateTimeMs)
        throw Error("Cannot write date-time: it is outside the valid range.");
    writeByte(code::DateTime);
    writeInt(d.msSinceEpoch);
    writeBool(d.isUtc);
}

void Writer::writeByteList(const Value &value)
{
    const auto &bytes = value.asBytes();
    writeByte(code::ByteList);
    writeCount(bytes.size());
    writeBytes(bytes.data(), bytes.size());
}

void Writer::writeIntList(const Value &value)
{
    const auto &list = value.asIntList();
    writeByte(code::IntList);
    writeCount(list.size());
    for (auto x : list)
        writeInt(x);
}

void Writer::writeRealList(const Value &value)
{
    const auto &list = value.asRealList();
    writeByte(code::RealList);
    writeCount(list.size());
    // The doubles go out as raw bytes in host order, which readRealList copies straight back.
    writeBytes(list.data(), list.size() * 8);
}

void Writer::writeBoolList(const Value &value)
{
    const auto &list = value.asBoolList();
    writeByte(code::BoolList);
    writeCount(list.size());
    for (bool x : list)
        writeBool(x);
}

void Writer::writeTextList(const Value &value)
{
    const auto &list = value.asTextList();
    writeByte(code::TextList);
    writeCount(list.size());
    for (const auto &x : list)
        writeString(x);
}

void Writer::writeList(const Value &value)
{
    // Each list counts one level, as in readList.
    WriteDepthGuard guard(m_depth);
    const auto &list = value.asList();
    writeByte(code::List);
    writeCount(list.size());
    for (const auto &x : list)
        write(x);
}

void Writer::writeMap(const Value &value)
{
    WriteDepthGuard guard(m_depth);
    const auto &map = value.asMap();
    writeByte(code::Map);
    writeCount(map.size());
    // Keys and values go through write alternately; readMap reads them back pairwise.
    for (const auto &[k, v] : map) {
        write(k);
        write(v);
    }
}

void Writer::writeBigInt(const Value &value)
{
    const auto &text = value.asBigInt().text;
    // The one-byte length limits the text to 255 bytes. The text is written untrimmed; the reader
    // trims blanks, so " 7" comes back as "7".
    if (text.size() > 255 || !isBigIntText(text))
        throw Error("Cannot write big integer \"" + text + "\".");
    writeByte(code::BigInt);
    writeByte(static_cast<std::uint8_t>(text.size()));
    writeBytes(text.data(), text.size());
}

void Writer::writeRefList(const Value &value)
{
    const auto &refs = value.asRefList();
    // The box name's length is stored in one byte and is checked before anything is written.
    if (refs.boxName.size() > 255)
        throw Error("Cannot write list of references: the box name is longer than 255 bytes.");
    writeByte(code::RefList);
    writeCount(refs.keys.size());
    writeByte(static_cast<std::uint8_t>(refs.boxName.size()));
    writeBytes(refs.boxName.data(), refs.boxName.size());
    for (const auto &k : refs.keys)
        writeKey(k);
}

void Writer::writeRecord(const Value &value)
{
    // Records are found by their C++ type; the code byte written is RecordBase plus the adapter's
    // type id, which forCode maps back when reading.
    const Adapter *adapter = m_registry ? m_registry->forType(value.recordType()) : nullptr;
    if (!adapter)
        throw Error("Cannot write, unknown type: " + value.kindName() + ". Did you forget to register an adapter?");
    WriteDepthGuard guard(m_depth);
    writeByte(static_cast<std::uint8_t>(code::RecordBase + adapter->typeId()));
    // RecordAdapter::write casts the value to its record type and calls writeRecord, which writes
    // the field count and fields.
    adapter->write(*this, value);
}

} // namespace kelt
