#pragma once
// Record adapters: one per stored record type, with its type id,
// `read` (from a reader placed after the code byte) and `write` (to a writer,
// after the code byte). A record is stored as code 32 + type id, a one-byte
// field count, then per field a one-byte index and a typed value.
//
// An adapter for a record type T derives from RecordAdapter<T>:
//
//     class UserAdapter final : public kelt::RecordAdapter<User> {
//     public:
//         int typeId() const override { return 5; }
//         User readRecord(kelt::Reader &reader) const override {
//             const auto fields = kelt::Fields::read(reader, "User");
//             User u;
//             u.name = fields.optText(1);          // none when missing
//             u.email = fields.text(2);            // required: throws when missing or not a text
//             u.credits = fields.optInt(9);
//             ...
//             return u;
//         }
//         void writeRecord(kelt::Writer &writer, const User &u) const override {
//             writer.writeFieldCount(10);
//             writer.writeField(1, u.name);         // std::optional<std::string> -> text or none
//             writer.writeField(2, u.email);
//             ...
//         }
//     };
//     store.registerAdapter(std::make_shared<UserAdapter>());
//
// Values hold records as kelt::Value::record(User{...}); value.record<User>()
// gives the object back.

#include "kelt/binary.h"
#include "kelt/value.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kelt {

class Adapter
{
public:
    virtual ~Adapter() = default;
    // 0 to 223; stored as the code byte 32 + type id.
    virtual int typeId() const = 0;
    // The C++ type of the records this adapter reads and writes.
    virtual std::type_index recordType() const noexcept = 0;
    // Reads a record whose code byte has been read; throws Error when the record
    // cannot be read (which makes the opening of its box fail).
    virtual Value read(Reader &reader) const = 0;
    // Writes `value` (a record of recordType()) after its code byte.
    virtual void write(Writer &writer, const Value &value) const = 0;

    // Two adapters are equal when they are of the same record type.
    friend bool operator==(const Adapter &a, const Adapter &b) noexcept { return a.recordType() == b.recordType(); }
    // An adapter's hash is that of its type id.
    std::size_t hash() const { return std::hash<int>{}(typeId()); }
};

template <class T>
class RecordAdapter : public Adapter
{
public:
    using RecordType = T;
    virtual T readRecord(Reader &reader) const = 0;
    virtual void writeRecord(Writer &writer, const T &record) const = 0;

    std::type_index recordType() const noexcept final { return typeid(T); }
    Value read(Reader &reader) const final { return Value::record<T>(readRecord(reader)); }
    void write(Writer &writer, const Value &value) const final { writeRecord(writer, value.asRecord<T>()); }
};

// The index-tagged fields of a record as read: a later field of the same index
// replaces an earlier one. The typed getters make a field "required" (missing or
// of another kind throws Error, so the record and its box cannot be read) or
// optional (missing or none gives nothing; another kind throws Error too: a
// field of another kind is not what the record's adapter wrote).
class Fields
{
public:
    // Reads the field count and the fields. `record` names the record in messages.
    static Fields read(Reader &reader, std::string record = "record");

    std::size_t count() const noexcept { return m_values.size(); }
    bool has(std::uint8_t index) const noexcept { return m_slot[index] != 0; }
    // Null when the index is missing.
    const Value *get(std::uint8_t index) const noexcept
    {
        return m_slot[index] ? &m_values[m_slot[index] - 1] : nullptr;
    }
    // The field or none when missing.
    const Value &value(std::uint8_t index) const noexcept;

    // Required fields.
    const std::string &text(std::uint8_t index) const;
    std::int64_t integer(std::uint8_t index) const;
    double real(std::uint8_t index) const;
    bool boolean(std::uint8_t index) const;
    DateTime dateTime(std::uint8_t index) const;
    const Map &map(std::uint8_t index) const;
    const List &list(std::uint8_t index) const;
    template <class T>
    const T &record(std::uint8_t index) const
    {
        const Value &v = require(index, Value::Kind::Record, typeName(typeid(T)).c_str());
        if (const T *object = v.record<T>())
            return *object;
        fail(index, typeName(typeid(T)).c_str());
    }

    // Optional fields.
    std::optional<std::string> optText(std::uint8_t index) const;
    std::optional<std::int64_t> optInt(std::uint8_t index) const;
    std::optional<double> optReal(std::uint8_t index) const;
    std::optional<bool> optBool(std::uint8_t index) const;
    std::optional<DateTime> optDateTime(std::uint8_t index) const;
    const Map *optMap(std::uint8_t index) const;
    const List *optList(std::uint8_t index) const;
    template <class T>
    const T *optRecord(std::uint8_t index) const
    {
        const Value *v = present(index);
        if (!v)
            return nullptr;
        if (const T *object = v->record<T>())
            return object;
        fail(index, typeName(typeid(T)).c_str());
    }

    // The field as a value of `kind`; throws Error when missing or of another kind.
    const Value &require(std::uint8_t index, Value::Kind kind, const char *what = nullptr) const;
    // The field, or null when missing or none; throws Error when of a kind other than `kind`.
    const Value *optional(std::uint8_t index, Value::Kind kind) const;

private:
    const Value *present(std::uint8_t index) const noexcept;
    [[noreturn]] void fail(std::uint8_t index, const char *what) const;

    std::string m_record;
    std::vector<Value> m_values;
    std::array<std::uint16_t, 256> m_slot{}; // index -> position in m_values + 1
};

// Type ids to adapters and record types to adapters.
class Registry
{
public:
    // Registers `adapter` for its type id (0 to 223). Refused with Error when the
    // id is outside that range, when an adapter is registered for it already, or
    // when another adapter is registered for the same record type.
    void registerAdapter(std::shared_ptr<const Adapter> adapter);
    bool isRegistered(int typeId) const noexcept;
    // By the code byte on disk (32 + type id); null when none is registered.
    const Adapter *forCode(std::uint8_t code) const noexcept { return m_byCode[code].get(); }
    // By the C++ record type; null when none is registered.
    const Adapter *forType(std::type_index type) const noexcept;

private:
    std::array<std::shared_ptr<const Adapter>, 256> m_byCode{};
    std::unordered_map<std::type_index, const Adapter *> m_byType;
};

} // namespace kelt
