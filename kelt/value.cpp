#include "kelt/value.h"

#include <cxxabi.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace kelt {

namespace {

std::size_t mix(std::size_t h, std::size_t v) noexcept
{
    // boost::hash_combine with a 64-bit constant.
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 12) + (h >> 4));
}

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
    if (isText_)
        throw Error("Key " + toString() + " is not an integer key");
    return number_;
}

const std::string &Key::asText() const
{
    if (!isText_)
        throw Error("Key " + toString() + " is not a text key");
    return text_;
}

std::string Key::toString() const
{
    return isText_ ? "\"" + text_ + "\"" : std::to_string(number_);
}

std::string typeName(std::type_index type)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Drop the namespaces of a plain class name ("korvo::User" -> "User").
    if (name.find('<') == std::string::npos) {
        const auto colon = name.rfind("::");
        if (colon != std::string::npos)
            name.erase(0, colon + 2);
    }
    return name;
}

// ---- Value -----------------------------------------------------------------

Value::Value(Bytes bytes) : data_(std::shared_ptr<const Bytes>(std::make_shared<Bytes>(std::move(bytes)))) {}
Value::Value(IntList numbers) : data_(std::shared_ptr<const IntList>(std::make_shared<IntList>(std::move(numbers)))) {}
Value::Value(RealList numbers) : data_(std::shared_ptr<const RealList>(std::make_shared<RealList>(std::move(numbers)))) {}
Value::Value(BoolList flags) : data_(std::shared_ptr<const BoolList>(std::make_shared<BoolList>(std::move(flags)))) {}
Value::Value(TextList texts) : data_(std::shared_ptr<const TextList>(std::make_shared<TextList>(std::move(texts)))) {}
Value::Value(List values) : data_(std::shared_ptr<const List>(std::make_shared<List>(std::move(values)))) {}
Value::Value(Map map) : data_(std::shared_ptr<const Map>(std::make_shared<Map>(std::move(map)))) {}
Value::Value(BigInt number) : data_(std::shared_ptr<const BigInt>(std::make_shared<BigInt>(std::move(number)))) {}
Value::Value(RefList refs) : data_(std::shared_ptr<const RefList>(std::make_shared<RefList>(std::move(refs)))) {}

const char *Value::kindName(Kind kind) noexcept
{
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
    if (kind() == Kind::Record)
        return typeName(recordType());
    return kindName(kind());
}

void Value::wrongKind(Kind wanted) const
{
    throw Error(std::string("Value is ") + kindName() + ", not " + kindName(wanted));
}

bool Value::asBool() const
{
    if (const auto *v = std::get_if<bool>(&data_))
        return *v;
    wrongKind(Kind::Bool);
}

std::int64_t Value::asInt() const
{
    if (const auto *v = std::get_if<std::int64_t>(&data_))
        return *v;
    wrongKind(Kind::Int);
}

double Value::asReal() const
{
    if (const auto *v = std::get_if<double>(&data_))
        return *v;
    wrongKind(Kind::Real);
}

const std::string &Value::asText() const
{
    if (const auto *v = std::get_if<std::string>(&data_))
        return *v;
    wrongKind(Kind::Text);
}

DateTime Value::asDateTime() const
{
    if (const auto *v = std::get_if<DateTime>(&data_))
        return *v;
    wrongKind(Kind::DateTime);
}

#define KELT_SHARED_ACCESSOR(Type, KindName)                                   \
    const Type &Value::as##Type() const                                        \
    {                                                                          \
        if (const auto *v = std::get_if<std::shared_ptr<const Type>>(&data_)) \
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
    const auto *v = std::get_if<std::shared_ptr<const List>>(&data_);
    return v ? v->get() : nullptr;
}

const Map *Value::ifMap() const noexcept
{
    const auto *v = std::get_if<std::shared_ptr<const Map>>(&data_);
    return v ? v->get() : nullptr;
}

std::type_index Value::recordType() const noexcept
{
    if (const auto *holder = recordHolder())
        return holder->type();
    return typeid(void);
}

const RecordHolder *Value::recordHolder() const noexcept
{
    const auto *v = std::get_if<std::shared_ptr<const RecordHolder>>(&data_);
    return v ? v->get() : nullptr;
}

namespace {

template <class T>
bool sharedEqual(const std::shared_ptr<const T> &a, const std::shared_ptr<const T> &b) noexcept
{
    return a == b || *a == *b;
}

bool sameBits(double a, double b) noexcept
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

bool operator==(const Value &a, const Value &b) noexcept
{
    if (a.data_.index() != b.data_.index())
        return false;
    using K = Value::Kind;
    switch (a.kind()) {
    case K::None: return true;
    case K::Bool: return std::get<bool>(a.data_) == std::get<bool>(b.data_);
    case K::Int: return std::get<std::int64_t>(a.data_) == std::get<std::int64_t>(b.data_);
    case K::Real: return sameBits(std::get<double>(a.data_), std::get<double>(b.data_));
    case K::Text: return std::get<std::string>(a.data_) == std::get<std::string>(b.data_);
    case K::DateTime: return std::get<DateTime>(a.data_) == std::get<DateTime>(b.data_);
    case K::Bytes: return sharedEqual(std::get<std::shared_ptr<const Bytes>>(a.data_), std::get<std::shared_ptr<const Bytes>>(b.data_));
    case K::IntList: return sharedEqual(std::get<std::shared_ptr<const IntList>>(a.data_), std::get<std::shared_ptr<const IntList>>(b.data_));
    case K::RealList: {
        const auto &x = *std::get<std::shared_ptr<const RealList>>(a.data_);
        const auto &y = *std::get<std::shared_ptr<const RealList>>(b.data_);
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!sameBits(x[i], y[i]))
                return false;
        return true;
    }
    case K::BoolList: return sharedEqual(std::get<std::shared_ptr<const BoolList>>(a.data_), std::get<std::shared_ptr<const BoolList>>(b.data_));
    case K::TextList: return sharedEqual(std::get<std::shared_ptr<const TextList>>(a.data_), std::get<std::shared_ptr<const TextList>>(b.data_));
    case K::List: return sharedEqual(std::get<std::shared_ptr<const List>>(a.data_), std::get<std::shared_ptr<const List>>(b.data_));
    case K::Map: return sharedEqual(std::get<std::shared_ptr<const Map>>(a.data_), std::get<std::shared_ptr<const Map>>(b.data_));
    case K::BigInt: return sharedEqual(std::get<std::shared_ptr<const BigInt>>(a.data_), std::get<std::shared_ptr<const BigInt>>(b.data_));
    case K::RefList: return sharedEqual(std::get<std::shared_ptr<const RefList>>(a.data_), std::get<std::shared_ptr<const RefList>>(b.data_));
    case K::Record: {
        const auto &x = std::get<std::shared_ptr<const RecordHolder>>(a.data_);
        const auto &y = std::get<std::shared_ptr<const RecordHolder>>(b.data_);
        return x == y || x->equals(*y);
    }
    }
    return false;
}

std::size_t Value::hash() const noexcept
{
    std::size_t h = hashNumber(data_.index());
    using K = Kind;
    switch (kind()) {
    case K::None: return h;
    case K::Bool: return mix(h, std::get<bool>(data_));
    case K::Int: return mix(h, hashNumber(static_cast<std::uint64_t>(std::get<std::int64_t>(data_))));
    case K::Real: return mix(h, hashNumber(std::bit_cast<std::uint64_t>(std::get<double>(data_))));
    case K::Text: return mix(h, hashBytes(std::get<std::string>(data_)));
    case K::DateTime: {
        const auto d = std::get<DateTime>(data_);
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
    case K::BigInt: return mix(h, hashBytes(asBigInt().text));
    case K::RefList: {
        const auto &r = asRefList();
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
constexpr std::size_t kIndexThreshold = 16;
}

struct Map::Index
{
    std::unordered_multimap<std::size_t, std::uint32_t> positions;
};

Map::Map(std::initializer_list<Entry> entries)
{
    entries_.reserve(entries.size());
    for (const auto &[k, v] : entries)
        set(k, v);
}

Map::Map(const Map &other) : entries_(other.entries_) {}

Map &Map::operator=(const Map &other)
{
    if (this != &other) {
        entries_ = other.entries_;
        index_.reset();
    }
    return *this;
}

Map::Map() noexcept = default;
Map::Map(Map &&other) noexcept = default;
Map &Map::operator=(Map &&other) noexcept = default;
Map::~Map() = default;

void Map::buildIndex() const
{
    index_ = std::make_unique<Index>();
    index_->positions.reserve(entries_.size() * 2);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_->positions.emplace(entries_[i].first.hash(), static_cast<std::uint32_t>(i));
}

std::ptrdiff_t Map::indexOf(const Value &key) const
{
    if (entries_.size() <= kIndexThreshold) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    if (!index_)
        buildIndex();
    const auto [first, last] = index_->positions.equal_range(key.hash());
    for (auto it = first; it != last; ++it)
        if (entries_[it->second].first == key)
            return it->second;
    return -1;
}

void Map::set(Value key, Value value)
{
    const auto at = indexOf(key);
    if (at >= 0) {
        entries_[static_cast<std::size_t>(at)].second = std::move(value);
        return;
    }
    if (index_)
        index_->positions.emplace(key.hash(), static_cast<std::uint32_t>(entries_.size()));
    entries_.emplace_back(std::move(key), std::move(value));
}

bool Map::erase(const Value &key)
{
    const auto at = indexOf(key);
    if (at < 0)
        return false;
    entries_.erase(entries_.begin() + at);
    index_.reset();
    return true;
}

const Value *Map::find(const Value &key) const
{
    const auto at = indexOf(key);
    return at < 0 ? nullptr : &entries_[static_cast<std::size_t>(at)].second;
}

const Value *Map::find(std::string_view textKey) const
{
    if (entries_.size() <= kIndexThreshold) {
        for (const auto &[k, v] : entries_)
            if (const auto *text = k.ifText(); text && *text == textKey)
                return &v;
        return nullptr;
    }
    return find(Value(textKey));
}

} // namespace kelt
