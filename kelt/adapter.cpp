/*
 * Reads and checks the fields of stored records and keeps the table of record adapters.
 * Fields::read fills a value vector and a 256-entry slot table from the reader. The typed getters
 * then go through get, present, require and optional, and a field of the wrong kind always ends in
 * fail. Registry keeps each adapter twice: owned by its code byte, and as a plain pointer by its
 * C++ type, so reading looks adapters up by code and writing by type.
 */
#include "kelt/adapter.h"

namespace kelt {

namespace {
// A single shared none value lets value() return a reference for a missing field without
// allocating.
const Value &noneValue()
{
    static const Value none;
    return none;
}
} // namespace

// ---- Fields ----------------------------------------------------------------

Fields Fields::read(Reader &reader, std::string record)
{
    Fields fields;
    fields.m_record = std::move(record);
    const std::uint8_t count = reader.readByte();
    fields.m_values.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i) {
        const std::uint8_t index = reader.readByte();
        Value value = reader.read();
        // A slot holds position + 1, so 0 stays free to mean missing. A repeated index overwrites
        // its earlier value in place and count() does not grow: fields 3, 7, 3 give two values,
        // with slot[3] = 1.
        if (fields.m_slot[index]) {
            fields.m_values[fields.m_slot[index] - 1] = std::move(value);
        } else {
            fields.m_values.push_back(std::move(value));
            fields.m_slot[index] = static_cast<std::uint16_t>(fields.m_values.size());
        }
    }
    return fields;
}

const Value &Fields::value(std::uint8_t index) const noexcept
{
    const Value *v = get(index);
    return v ? *v : noneValue();
}

void Fields::fail(std::uint8_t index, const char *what) const
{
    const Value *v = get(index);
    // The message names the record, the index and what was found, such as "field 2 is missing
    // (expected text)".
    throw Error("Cannot read " + m_record + ": field " + std::to_string(index) + " is "
                + (v ? v->kindName() : std::string("missing")) + " (expected " + what + ").");
}

const Value &Fields::require(std::uint8_t index, Value::Kind kind, const char *what) const
{
    const Value *v = get(index);
    // what overrides the expected name in the message; record<T> passes the C++ type name there.
    if (!v || v->kind() != kind)
        fail(index, what ? what : Value::kindName(kind));
    return *v;
}

const Value *Fields::present(std::uint8_t index) const noexcept
{
    const Value *v = get(index);
    // A field stored as none counts as absent for the optional getters.
    return v && !v->isNone() ? v : nullptr;
}

const Value *Fields::optional(std::uint8_t index, Value::Kind kind) const
{
    const Value *v = present(index);
    if (v && v->kind() != kind)
        fail(index, Value::kindName(kind));
    return v;
}

const std::string &Fields::text(std::uint8_t index) const { return require(index, Value::Kind::Text).asText(); }
std::int64_t Fields::integer(std::uint8_t index) const { return require(index, Value::Kind::Int).asInt(); }
double Fields::real(std::uint8_t index) const { return require(index, Value::Kind::Real).asReal(); }
bool Fields::boolean(std::uint8_t index) const { return require(index, Value::Kind::Bool).asBool(); }
DateTime Fields::dateTime(std::uint8_t index) const { return require(index, Value::Kind::DateTime).asDateTime(); }
const Map &Fields::map(std::uint8_t index) const { return require(index, Value::Kind::Map).asMap(); }
const List &Fields::list(std::uint8_t index) const { return require(index, Value::Kind::List).asList(); }

std::optional<std::string> Fields::optText(std::uint8_t index) const
{
    const Value *v = optional(index, Value::Kind::Text);
    return v ? std::optional<std::string>(v->asText()) : std::nullopt;
}

std::optional<std::int64_t> Fields::optInt(std::uint8_t index) const
{
    const Value *v = optional(index, Value::Kind::Int);
    return v ? std::optional<std::int64_t>(v->asInt()) : std::nullopt;
}

std::optional<double> Fields::optReal(std::uint8_t index) const
{
    const Value *v = optional(index, Value::Kind::Real);
    return v ? std::optional<double>(v->asReal()) : std::nullopt;
}

std::optional<bool> Fields::optBool(std::uint8_t index) const
{
    const Value *v = optional(index, Value::Kind::Bool);
    return v ? std::optional<bool>(v->asBool()) : std::nullopt;
}

std::optional<DateTime> Fields::optDateTime(std::uint8_t index) const
{
    const Value *v = optional(index, Value::Kind::DateTime);
    return v ? std::optional<DateTime>(v->asDateTime()) : std::nullopt;
}

const Map *Fields::optMap(std::uint8_t index) const
{
    const Value *v = optional(index, Value::Kind::Map);
    return v ? &v->asMap() : nullptr;
}

const List *Fields::optList(std::uint8_t index) const
{
    const Value *v = optional(index, Value::Kind::List);
    return v ? &v->asList() : nullptr;
}

// ---- Registry --------------------------------------------------------------

void Registry::registerAdapter(std::shared_ptr<const Adapter> adapter)
{
    if (!adapter)
        throw Error("Cannot register a null adapter.");
    const int id = adapter->typeId();
    // The range keeps RecordBase + id inside m_byCode's 256 entries: with the base of 32 the
    // format uses, id 223 gives code 255.
    if (id < 0 || id > 223)
        throw Error("TypeId " + std::to_string(id) + " not allowed. Type ids must be in the range 0 <= typeId <= 223.");
    const std::size_t c = static_cast<std::size_t>(code::RecordBase + id);
    if (m_byCode[c])
        throw Error("There is already a TypeAdapter for typeId " + std::to_string(id) + ".");
    // Both checks come before either table changes, so a refused adapter leaves the registry as it
    // was.
    const auto type = adapter->recordType();
    if (m_byType.count(type))
        throw Error("There is already a TypeAdapter for type " + typeName(type) + ".");
    // The raw pointer is taken before the shared pointer is moved into m_byCode, which then keeps
    // the adapter alive for m_byType.
    m_byType.emplace(type, adapter.get());
    m_byCode[c] = std::move(adapter);
}

bool Registry::isRegistered(int typeId) const noexcept
{
    return typeId >= 0 && typeId <= 223 && m_byCode[static_cast<std::size_t>(code::RecordBase + typeId)] != nullptr;
}

const Adapter *Registry::forType(std::type_index type) const noexcept
{
    const auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

} // namespace kelt
