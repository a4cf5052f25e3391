/*
 * Implements Key's accessors, Value's typed access, equality and hashing, and Map's ordered
 * lookup. Scalars sit directly in Value's variant, while the larger kinds sit behind a shared
 * pointer to const. Equality compares content per kind, with doubles compared bit for bit, and
 * hash() follows the same per-kind rules. Map keeps its entries in insertion order in a vector.
 * Above 16 entries it also builds, on first lookup, a multimap from key hash to position. set()
 * extends that index, while erase() and copy-assignment drop it so that the next lookup rebuilds
 * it.
 */
#include "kelt/value.h"

#include <cxxabi.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace kelt {

namespace {

// The result depends on order: mixing a then b generally differs from b then a, so list hashes
// follow element order.
std::size_t mix(std::size_t h, std::size_t v) noexcept
{
    // boost::hash_combine with a 64-bit constant.
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 12) + (h >> 4));
}

// Uses the same byte hash as Key does for text keys.
std::size_t hashBytes(std::string_view bytes) noexcept
{
    return Key::hashText(bytes);
}

std::size_t hashNumber(std::uint64_t x) noexcept
{
    return Key::hashNumber(x);
}

} // namespace

// ---- Key -------------------------------------------------------------------

std::uint32_t Key::asInt() const
{
    // The message goes through toString(), so a text key shows up quoted.
    if (m_isText)
        throw Error("Key " + toString() + " is not an integer key");
    return m_number;
}

const std::string &Key::asText() const
{
    if (!m_isText)
        throw Error("Key " + toString() + " is not a text key");
    return m_text;
}

std::string Key::toString() const
{
    // Text keys are quoted and integer keys are bare, e.g. "\"42\"" versus "42", so the two kinds
    // stay apart in messages.
    return m_isText ? "\"" + m_text + "\"" : std::to_string(m_number);
}

std::string typeName(std::type_index type)
{
    int status = 0;
    // On failure status is nonzero and the mangled name from type.name() is used as it stands.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    // The demangled buffer is malloc'd, so it is released with free; free(nullptr) does nothing.
    std::free(demangled);
    // Drop the namespaces of a plain class name ("korvo::User" -> "User").
    if (name.find('<') == std::string::npos) {
        // Names containing '<' are left whole, because their last "::" may lie inside the template
        // arguments, as in "std::vector<a::B>".
        const auto colon = name.rfind("::");
        if (colon != std::string::npos)
            name.erase(0, colon + 2);
    }
    return name;
}

// ---- Value -----------------------------------------------------------------

Value::Value(Bytes bytes) : m_data(std::shared_ptr<const Bytes>(std::make_shared<Bytes>(std::move(bytes)))) {}
// The payload is moved into a shared pointer to const, so it cannot be changed through any Value
// that holds it.
Value::Value(IntList numbers) : m_data(std::shared_ptr<const IntList>(std::make_shared<IntList>(std::move(numbers)))) {}
Value::Value(RealList numbers) : m_data(std::shared_ptr<const RealList>(std::make_shared<RealList>(std::move(numbers)))) {}
Value::Value(BoolList flags) : m_data(std::shared_ptr<const BoolList>(std::make_shared<BoolList>(std::move(flags)))) {}
Value::Value(TextList texts) : m_data(std::shared_ptr<const TextList>(std::make_shared<TextList>(std::move(texts)))) {}
Value::Value(List values) : m_data(std::shared_ptr<const List>(std::make_shared<List>(std::move(values)))) {}
Value::Value(Map map) : m_data(std::shared_ptr<const Map>(std::make_shared<Map>(std::move(map)))) {}
Value::Value(BigInt number) : m_data(std::shared_ptr<const BigInt>(std::make_shared<BigInt>(std::move(number)))) {}
Value::Value(RefList refs) : m_data(std::shared_ptr<const RefList>(std::make_shared<RefList>(std::move(refs)))) {}

const char *Value::kindName(Kind kind) noexcept
{
    // Every Kind has a case here; the return after the switch only covers a value outside the
    // enumerators.
    switch (kind) {
    case Kind::None: return "none";
    case Kind::Bool: return "bool";
    case Kind::Int: return "integer";
    case Kind::Real: return "real number";
    case Kind::Text: return "text";
    case Kind::DateTime: return "date-time";
    case Kind::Bytes: return "byte list";
    case Kind::IntList: return "integer list";
    case Kind::RealList: return "real list";
    case Kind::BoolList: return "bool list";
    case Kind::TextList: return "text list";
    case Kind::List: return "list";
    case Kind::Map: return "map";
    case Kind::BigInt: return "big integer";
    case Kind::RefList: return "list of references";
    case Kind::Record: return "record";
    }
    return "unknown";
}

std::string Value::kindName() const
{
    // Records are named by their C++ type through typeName() (e.g. "User") rather than by
    // "record".
    if (kind() == Kind::Record)
        return typeName(recordType());
    return kindName(kind());
}

void Value::wrongKind(Kind wanted) const
{
    // Produces messages such as "Value is text, not integer".
    throw Error(std::string("Value is ") + kindName() + ", not " + kindName(wanted));
}

bool Value::asBool() const
{
    // Each accessor succeeds only on the exact alternative and does no conversion: asReal() on an
    // Int value throws. wrongKind() always throws, so no value is returned after it.
    if (const auto *v = std::get_if<bool>(&m_data))
        return *v;
    wrongKind(Kind::Bool);
}

std::int64_t Value::asInt() const
{
    if (const auto *v = std::get_if<std::int64_t>(&m_data))
        return *v;
    wrongKind(Kind::Int);
}

double Value::asReal() const
{
    if (const auto *v = std::get_if<double>(&m_data))
        return *v;
    wrongKind(Kind::Real);
}

const std::string &Value::asText() const
{
    if (const auto *v = std::get_if<std::string>(&m_data))
        return *v;
    wrongKind(Kind::Text);
}

DateTime Value::asDateTime() const
{
    if (const auto *v = std::get_if<DateTime>(&m_data))
        return *v;
    wrongKind(Kind::DateTime);
}

// Expands to asBytes(), asIntList() and the others. Each returns a reference into the shared
// payload, not a copy.
#define KELT_SHARED_ACCESSOR(Type, KindName)                                   \
    const Type &Value::as##Type() const                                        \
    {                                                                          \
        if (const auto *v = std::get_if<std::shared_ptr<const Type>>(&m_data)) \
            return **v;                                                        \
        wrongKind(Kind::KindName);                                             \
    }
KELT_SHARED_ACCESSOR(Bytes, Bytes)
KELT_SHARED_ACCESSOR(IntList, IntList)
KELT_SHARED_ACCESSOR(RealList, RealList)
KELT_SHARED_ACCESSOR(BoolList, BoolList)
KELT_SHARED_ACCESSOR(TextList, TextList)
KELT_SHARED_ACCESSOR(List, List)
KELT_SHARED_ACCESSOR(Map, Map)
KELT_SHARED_ACCESSOR(BigInt, BigInt)
KELT_SHARED_ACCESSOR(RefList, RefList)
#undef KELT_SHARED_ACCESSOR

const List *Value::ifList() const noexcept
{
    // Unlike asList(), this returns null for another kind instead of throwing.
    const auto *v = std::get_if<std::shared_ptr<const List>>(&m_data);
    return v ? v->get() : nullptr;
}

const Map *Value::ifMap() const noexcept
{
    const auto *v = std::get_if<std::shared_ptr<const Map>>(&m_data);
    return v ? v->get() : nullptr;
}

std::type_index Value::recordType() const noexcept
{
    if (const auto *holder = recordHolder())
        return holder->type();
    // A value that is not a record reports typeid(void).
    return typeid(void);
}

const RecordHolder *Value::recordHolder() const noexcept
{
    const auto *v = std::get_if<std::shared_ptr<const RecordHolder>>(&m_data);
    return v ? v->get() : nullptr;
}

namespace {

template <class T>
bool sharedEqual(const std::shared_ptr<const T> &a, const std::shared_ptr<const T> &b) noexcept
{
    // The same pointer short-circuits; otherwise the pointed-to contents are compared.
    return a == b || *a == *b;
}

bool sameBits(double a, double b) noexcept
{
    // Comparing bits makes a NaN equal to itself and keeps 0.0 and -0.0 apart, matching hash(),
    // which hashes the same bits.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

bool operator==(const Value &a, const Value &b) noexcept
{
    // Different alternatives are never equal, so Int 1 and Real 1.0 differ.
    if (a.m_data.index() != b.m_data.index())
        return false;
    using K = Value::Kind;
    switch (a.kind()) {
    case K::None: return true;
    case K::Bool: return std::get<bool>(a.m_data) == std::get<bool>(b.m_data);
    case K::Int: return std::get<std::int64_t>(a.m_data) == std::get<std::int64_t>(b.m_data);
    case K::Real: return sameBits(std::get<double>(a.m_data), std::get<double>(b.m_data));
    case K::Text: return std::get<std::string>(a.m_data) == std::get<std::string>(b.m_data);
    case K::DateTime: return std::get<DateTime>(a.m_data) == std::get<DateTime>(b.m_data);
    case K::Bytes: return sharedEqual(std::get<std::shared_ptr<const Bytes>>(a.m_data), std::get<std::shared_ptr<const Bytes>>(b.m_data));
    case K::IntList: return sharedEqual(std::get<std::shared_ptr<const IntList>>(a.m_data), std::get<std::shared_ptr<const IntList>>(b.m_data));
    // Real lists are compared element by element on bits, because vector's operator== would use
    // double comparison.
    case K::RealList: {
        const auto &x = *std::get<std::shared_ptr<const RealList>>(a.m_data);
        const auto &y = *std::get<std::shared_ptr<const RealList>>(b.m_data);
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!sameBits(x[i], y[i]))
                return false;
        return true;
    }
    case K::BoolList: return sharedEqual(std::get<std::shared_ptr<const BoolList>>(a.m_data), std::get<std::shared_ptr<const BoolList>>(b.m_data));
    case K::TextList: return sharedEqual(std::get<std::shared_ptr<const TextList>>(a.m_data), std::get<std::shared_ptr<const TextList>>(b.m_data));
    case K::List: return sharedEqual(std::get<std::shared_ptr<const List>>(a.m_data), std::get<std::shared_ptr<const List>>(b.m_data));
    case K::Map: return sharedEqual(std::get<std::shared_ptr<const Map>>(a.m_data), std::get<std::shared_ptr<const Map>>(b.m_data));
    case K::BigInt: return sharedEqual(std::get<std::shared_ptr<const BigInt>>(a.m_data), std::get<std::shared_ptr<const BigInt>>(b.m_data));
    case K::RefList: return sharedEqual(std::get<std::shared_ptr<const RefList>>(a.m_data), std::get<std::shared_ptr<const RefList>>(b.m_data));
    case K::Record: {
        const auto &x = std::get<std::shared_ptr<const RecordHolder>>(a.m_data);
        const auto &y = std::get<std::shared_ptr<const RecordHolder>>(b.m_data);
        // Two records are equal when they share a holder, or else as the holder's equals()
        // decides.
        return x == y || x->equals(*y);
    }
    }
    return false;
}

std::size_t Value::hash() const noexcept
{
    // Seeding with the alternative's index keeps equal payloads of different kinds apart, e.g. Int
    // 0 and Bool false.
    std::size_t h = hashNumber(m_data.index());
    using K = Kind;
    switch (kind()) {
    case K::None: return h;
    case K::Bool: return mix(h, std::get<bool>(m_data));
    case K::Int: return mix(h, hashNumber(static_cast<std::uint64_t>(std::get<std::int64_t>(m_data))));
    case K::Real: return mix(h, hashNumber(std::bit_cast<std::uint64_t>(std::get<double>(m_data))));
    case K::Text: return mix(h, hashBytes(std::get<std::string>(m_data)));
    case K::DateTime: {
        const auto d = std::get<DateTime>(m_data);
        // Both the millisecond count and the UTC flag are mixed in.
        return mix(mix(h, hashNumber(static_cast<std::uint64_t>(d.msSinceEpoch))), d.isUtc);
    }
    case K::Bytes: {
        const auto &v = asBytes();
        return mix(h, hashBytes(std::string_view(reinterpret_cast<const char *>(v.data()), v.size())));
    }
    case K::IntList:
        for (auto x : asIntList())
            h = mix(h, hashNumber(static_cast<std::uint64_t>(x)));
        return h;
    case K::RealList:
        for (auto x : asRealList())
            h = mix(h, hashNumber(std::bit_cast<std::uint64_t>(x)));
        return h;
    case K::BoolList:
        for (bool x : asBoolList())
            h = mix(h, x);
        return h;
    case K::TextList:
        for (const auto &x : asTextList())
            h = mix(h, hashBytes(x));
        return h;
    case K::List:
        for (const auto &x : asList())
            h = mix(h, x.hash());
        return h;
    case K::Map:
        for (const auto &[k, v] : asMap())
            h = mix(mix(h, k.hash()), v.hash());
        return h;
    // Big integers are hashed by their text form.
    case K::BigInt: return mix(h, hashBytes(asBigInt().text));
    case K::RefList: {
        const auto &r = asRefList();
        // A reference list hashes its box name first, then each key in order.
        h = mix(h, hashBytes(r.boxName));
        for (const auto &k : r.keys)
            h = mix(h, k.hash());
        return h;
    }
    case K::Record:
        // Records equal by their operator== may be different objects: hash the type only.
        return mix(h, recordType().hash_code());
    }
    return h;
}

// ---- Map -------------------------------------------------------------------

namespace {
// Maps of up to this many entries are searched by a linear scan; larger ones use the lazily built
// index.
constexpr std::size_t kIndexThreshold = 16;
}

struct Map::Index
{
    // A multimap is needed because different keys can share a hash. The mapped values are
    // positions in m_entries.
    std::unordered_multimap<std::size_t, std::uint32_t> positions;
};

Map::Map(std::initializer_list<Entry> entries)
{
    // Entries go through set(), so a repeated key keeps its first position and takes the last
    // value: {a:1, b:2, a:3} gives [a:3, b:2].
    m_entries.reserve(entries.size());
    for (const auto &[k, v] : entries)
        set(k, v);
}

// Only the entries are copied; the index is rebuilt on demand.
Map::Map(const Map &other) : m_entries(other.m_entries) {}

Map &Map::operator=(const Map &other)
{
    if (this != &other) {
        m_entries = other.m_entries;
        // The old index holds positions of the replaced entries, so it is dropped.
        m_index.reset();
    }
    return *this;
}

Map::Map() noexcept = default;
Map::Map(Map &&other) noexcept = default;
Map &Map::operator=(Map &&other) noexcept = default;
Map::~Map() = default;

void Map::buildIndex() const
{
    m_index = std::make_unique<Index>();
    // Reserves buckets for twice the entry count before inserting one position per entry.
    m_index->positions.reserve(m_entries.size() * 2);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_index->positions.emplace(m_entries[i].first.hash(), static_cast<std::uint32_t>(i));
}

std::ptrdiff_t Map::indexOf(const Value &key) const
{
    // Small maps compare every key in order and return the first match.
    if (m_entries.size() <= kIndexThreshold) {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].first == key)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    // The index is created inside a const lookup the first time the map is past the threshold.
    if (!m_index)
        buildIndex();
    const auto [first, last] = m_index->positions.equal_range(key.hash());
    for (auto it = first; it != last; ++it)
        if (m_entries[it->second].first == key)
            return it->second;
    return -1;
}

void Map::set(Value key, Value value)
{
    const auto at = indexOf(key);
    if (at >= 0) {
        // Replacing the value of an existing key keeps its position and leaves the index valid.
        m_entries[static_cast<std::size_t>(at)].second = std::move(value);
        return;
    }
    // A new entry's position is the current size, taken before emplace_back, so the index stays in
    // step.
    if (m_index)
        m_index->positions.emplace(key.hash(), static_cast<std::uint32_t>(m_entries.size()));
    m_entries.emplace_back(std::move(key), std::move(value));
}

bool Map::erase(const Value &key)
{
    const auto at = indexOf(key);
    if (at < 0)
        return false;
    // Erasing shifts every later position down by one, so the index is discarded rather than
    // patched and is rebuilt on the next large lookup.
    m_entries.erase(m_entries.begin() + at);
    m_index.reset();
    return true;
}

const Value *Map::find(const Value &key) const
{
    const auto at = indexOf(key);
    return at < 0 ? nullptr : &m_entries[static_cast<std::size_t>(at)].second;
}

const Value *Map::find(std::string_view textKey) const
{
    // For small maps this matches text keys directly, without building a Value.
    if (m_entries.size() <= kIndexThreshold) {
        for (const auto &[k, v] : m_entries)
            if (const auto *text = k.ifText(); text && *text == textKey)
                return &v;
        return nullptr;
    }
    // Larger maps build a Value from textKey and look it up through the hash index.
    return find(Value(textKey));
}

} // namespace kelt
