#pragma once
// The typed values a box holds: keys, values and the containers of values.
//
// Values are immutable once built and cheap to copy: texts and scalars are held
// inline, lists, maps and records are shared. Build containers first, then wrap
// them in a Value:
//
//     kelt::Map decode;
//     decode.set("year", 2019);
//     decode.set("valid", true);
//     kelt::List reports;
//     reports.push_back(kelt::Value::record(myReport));   // needs a registered adapter to be written
//     box.put("someone@example.com", kelt::Value(std::move(reports)));

#include "kelt/error.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace kelt {

// A box key: an unsigned 32-bit integer or a text of at most 255 bytes of UTF-8.
class Key
{
public:
    Key() noexcept = default; // the integer key 0
    Key(std::uint32_t number) noexcept : m_number(number) {}
    // Any other integer type; a value outside 0 to 0xFFFFFFFF is refused.
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, std::uint32_t>)
    Key(I number) : m_number(checkedNumber(number))
    {
    }
    Key(std::string text) noexcept : m_text(std::move(text)), m_isText(true) {}
    Key(std::string_view text) : m_text(text), m_isText(true) {}
    Key(const char *text) : m_text(text), m_isText(true) {}

    bool isInt() const noexcept { return !m_isText; }
    bool isText() const noexcept { return m_isText; }
    // Throw Error when the key is of the other kind.
    std::uint32_t asInt() const;
    const std::string &asText() const;

    // For messages: the number, or the text in double quotes.
    std::string toString() const;
    std::size_t hash() const noexcept { return m_isText ? hashText(m_text) : hashNumber(m_number); }
    // The hashes of a text key and of an integer key.
    static std::size_t hashText(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }
    static std::size_t hashNumber(std::uint64_t x) noexcept
    {
        // The finaliser of MurmurHash3.
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }

    friend bool operator==(const Key &a, const Key &b) noexcept
    {
        return a.m_isText == b.m_isText && (a.m_isText ? a.m_text == b.m_text : a.m_number == b.m_number);
    }
    // Integer keys first, in ascending order, then text keys in byte order.
    friend bool operator<(const Key &a, const Key &b) noexcept
    {
        if (a.m_isText != b.m_isText)
            return !a.m_isText;
        return a.m_isText ? a.m_text < b.m_text : a.m_number < b.m_number;
    }

private:
    template <class I>
    static std::uint32_t checkedNumber(I number)
    {
        if constexpr (std::is_signed_v<I>) {
            if (number < 0)
                throw Error("Integer keys need to be in the range 0 - 0xFFFFFFFF");
        }
        if (static_cast<std::uint64_t>(number) > 0xFFFFFFFFull)
            throw Error("Integer keys need to be in the range 0 - 0xFFFFFFFF");
        return static_cast<std::uint32_t>(number);
    }

    std::string m_text;
    std::uint32_t m_number = 0;
    bool m_isText = false;
};

struct KeyHash
{
    std::size_t operator()(const Key &key) const noexcept { return key.hash(); }
};

class Value;
class Map;

using List = std::vector<Value>;
using Bytes = std::vector<std::uint8_t>;
using IntList = std::vector<std::int64_t>;
using RealList = std::vector<double>;
using BoolList = std::vector<bool>;
using TextList = std::vector<std::string>;

// A point in time: milliseconds since 1970-01-01 UTC, shown in UTC or in local
// time. A box holds one at most 8.64e15 ms (100,000,000 days) either side of
// 1970; one outside that range is refused when written and when read.
struct DateTime
{
    std::int64_t msSinceEpoch = 0;
    bool isUtc = false;
    friend bool operator==(const DateTime &, const DateTime &) = default;
};
inline constexpr std::int64_t kMaxDateTimeMs = 8'640'000'000'000'000;

// A big integer as read from a file (code 17): its decimal or "0x" text, trimmed.
// The system writes none; one read from a file is written back unchanged.
struct BigInt
{
    std::string text;
    friend bool operator==(const BigInt &, const BigInt &) = default;
};

// A list of references into a box (code 12): read only in the system's format;
// one read from a file is written back unchanged. `boxName` holds the stored bytes.
struct RefList
{
    std::string boxName;
    std::vector<Key> keys;
    friend bool operator==(const RefList &, const RefList &) = default;
};

// Type-erased holder of a record object (one of the app's stored records).
class RecordHolder
{
public:
    virtual ~RecordHolder() = default;
    virtual std::type_index type() const noexcept = 0;
    virtual const void *object() const noexcept = 0;
    // Records compare with the record type's operator== when it has one,
    // otherwise only a holder equals itself.
    virtual bool equals(const RecordHolder &other) const noexcept = 0;
};

namespace detail {
template <class T>
class RecordHolderOf final : public RecordHolder
{
public:
    explicit RecordHolderOf(T value) : m_value(std::move(value)) {}
    std::type_index type() const noexcept override { return typeid(T); }
    const void *object() const noexcept override { return &m_value; }
    bool equals(const RecordHolder &other) const noexcept override
    {
        if (&other == this)
            return true;
        if constexpr (std::equality_comparable<T>) {
            return other.type() == type() && *static_cast<const T *>(other.object()) == m_value;
        } else {
            return false;
        }
    }

private:
    T m_value;
};
} // namespace detail

// The name of a C++ type for messages, without its namespaces ("User").
std::string typeName(std::type_index type);

class Value
{
public:
    // Kinds, in the order of the storage below.
    enum class Kind : std::uint8_t {
        None,
        Bool,
        Int,
        Real,
        Text,
        DateTime,
        Bytes,
        IntList,
        RealList,
        BoolList,
        TextList,
        List,
        Map,
        BigInt,
        RefList,
        Record,
    };

    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    template <class B>
        requires std::same_as<B, bool>
    Value(B flag) noexcept : m_data(std::in_place_type<bool>, flag)
    {
    }
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>)
    Value(I number) : m_data(std::in_place_type<std::int64_t>, checkedInt(number))
    {
    }
    template <std::floating_point F>
    Value(F number) noexcept : m_data(std::in_place_type<double>, static_cast<double>(number))
    {
    }
    Value(std::string text) noexcept : m_data(std::in_place_type<std::string>, std::move(text)) {}
    Value(std::string_view text) : m_data(std::in_place_type<std::string>, text) {}
    Value(const char *text) : m_data(std::in_place_type<std::string>, text) {}
    Value(DateTime when) noexcept : m_data(std::in_place_type<DateTime>, when) {}
    Value(Bytes bytes);
    Value(IntList numbers);
    Value(RealList numbers);
    Value(BoolList flags);
    Value(TextList texts);
    Value(List values);
    Value(Map map);
    Value(BigInt number);
    Value(RefList refs);
    // None when empty, else the contained value.
    template <class T>
        requires std::constructible_from<Value, T>
    Value(const std::optional<T> &value) : Value(value ? Value(*value) : Value())
    {
    }

    // A record of the app; writing it needs an adapter registered for T.
    template <class T>
    static Value record(T object)
    {
        Value v;
        v.m_data = std::shared_ptr<const RecordHolder>(std::make_shared<detail::RecordHolderOf<T>>(std::move(object)));
        return v;
    }

    Kind kind() const noexcept { return static_cast<Kind>(m_data.index()); }
    bool isNone() const noexcept { return kind() == Kind::None; }
    bool is(Kind k) const noexcept { return kind() == k; }

    // Accessors; each throws Error when the value is of another kind.
    bool asBool() const;
    std::int64_t asInt() const;
    double asReal() const;
    const std::string &asText() const;
    DateTime asDateTime() const;
    const Bytes &asBytes() const;
    const IntList &asIntList() const;
    const RealList &asRealList() const;
    const BoolList &asBoolList() const;
    const TextList &asTextList() const;
    const List &asList() const;
    const Map &asMap() const;
    const BigInt &asBigInt() const;
    const RefList &asRefList() const;

    // Null when the value is of another kind.
    const std::string *ifText() const noexcept { return std::get_if<std::string>(&m_data); }
    const List *ifList() const noexcept;
    const Map *ifMap() const noexcept;

    // Records: the object when this value holds a record of type T, else null.
    template <class T>
    const T *record() const noexcept
    {
        const auto *holder = std::get_if<std::shared_ptr<const RecordHolder>>(&m_data);
        if (!holder || (*holder)->type() != std::type_index(typeid(T)))
            return nullptr;
        return static_cast<const T *>((*holder)->object());
    }
    template <class T>
    const T &asRecord() const
    {
        if (const T *object = record<T>())
            return *object;
        throw Error("Value is not a record of type " + typeName(typeid(T)));
    }
    // The C++ type of the record held; typeid(void) when the value is no record.
    std::type_index recordType() const noexcept;
    const RecordHolder *recordHolder() const noexcept;

    // Deep equality of kind and content (reals by their bits, so a NaN equals itself).
    friend bool operator==(const Value &a, const Value &b) noexcept;
    std::size_t hash() const noexcept;

    // The kind's name for messages ("text", "map", the record type's name).
    std::string kindName() const;
    static const char *kindName(Kind kind) noexcept;

private:
    template <class I>
    static std::int64_t checkedInt(I number)
    {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw Error("Integer out of range: " + std::to_string(number));
        }
        return static_cast<std::int64_t>(number);
    }
    [[noreturn]] void wrongKind(Kind wanted) const;

    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, DateTime,
                                 std::shared_ptr<const Bytes>, std::shared_ptr<const IntList>,
                                 std::shared_ptr<const RealList>, std::shared_ptr<const BoolList>,
                                 std::shared_ptr<const TextList>, std::shared_ptr<const List>,
                                 std::shared_ptr<const Map>, std::shared_ptr<const BigInt>,
                                 std::shared_ptr<const RefList>, std::shared_ptr<const RecordHolder>>;
    Storage m_data;
};

struct ValueHash
{
    std::size_t operator()(const Value &value) const noexcept { return value.hash(); }
};

// A map of typed keys to typed values that keeps the order in which keys were
// first set. Setting a key that is present replaces its value in its place.
class Map
{
public:
    using Entry = std::pair<Value, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    Map() noexcept;
    Map(std::initializer_list<Entry> entries);
    Map(const Map &other);
    Map(Map &&other) noexcept;
    Map &operator=(const Map &other);
    Map &operator=(Map &&other) noexcept;
    ~Map();

    void set(Value key, Value value);
    // Removes the key; true when it was present.
    bool erase(const Value &key);
    const Value *find(const Value &key) const;
    const Value *find(std::string_view textKey) const;
    const Value *find(const char *textKey) const { return find(std::string_view(textKey)); }
    const Value *find(const std::string &textKey) const { return find(std::string_view(textKey)); }
    bool contains(const Value &key) const { return find(key) != nullptr; }

    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    void reserve(std::size_t n) { m_entries.reserve(n); }
    const_iterator begin() const noexcept { return m_entries.begin(); }
    const_iterator end() const noexcept { return m_entries.end(); }
    const std::vector<Entry> &entries() const noexcept { return m_entries; }

    // Same entries in the same order.
    friend bool operator==(const Map &a, const Map &b) noexcept { return a.m_entries == b.m_entries; }

private:
    std::ptrdiff_t indexOf(const Value &key) const;
    void buildIndex() const;

    std::vector<Entry> m_entries;
    // Hash index of the keys, built once a map grows past a few entries.
    struct Index;
    mutable std::unique_ptr<Index> m_index;
};

} // namespace kelt

template <>
struct std::hash<kelt::Key>
{
    std::size_t operator()(const kelt::Key &key) const noexcept { return key.hash(); }
};
template <>
struct std::hash<kelt::Value>
{
    std::size_t operator()(const kelt::Value &value) const noexcept { return value.hash(); }
};
