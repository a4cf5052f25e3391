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

class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "kelt-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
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
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

inline Bytes f64(double d)
{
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
inline Bytes tInt(double v) { return cat({{1}, f64(v)}); }
inline Bytes tReal(double v) { return cat({{2}, f64(v)}); }
inline Bytes tBool(bool v) { return {3, std::uint8_t(v ? 1 : 0)}; }
inline Bytes tText(const std::string &s) { return cat({{4}, u32(std::uint32_t(s.size())), raw(s)}); }
inline Bytes tDate(double ms, bool utc) { return cat({{18}, f64(ms), {std::uint8_t(utc ? 1 : 0)}}); }

// Keys.
inline Bytes kInt(std::uint32_t k) { return cat({{0}, u32(k)}); }
inline Bytes kText(const std::string &s) { return cat({{1, std::uint8_t(s.size())}, raw(s)}); }

inline std::uint32_t crc(const Bytes &b) { return std::uint32_t(crc32(0, b.data(), uInt(b.size()))); }

// A whole frame: length, key, value (absent for a deletion), CRC-32.
inline Bytes frame(const Bytes &key, const Bytes &value = {})
{
    Bytes f = u32(std::uint32_t(4 + key.size() + value.size() + 4));
    append(f, key);
    append(f, value);
    append(f, u32(crc(f)));
    return f;
}

// What the writer makes of a value.
inline Bytes encode(const kelt::Value &v, const kelt::Registry *registry = nullptr)
{
    kelt::Writer w(registry);
    w.write(v);
    return Bytes(w.data(), w.data() + w.size());
}

inline kelt::Value decode(const Bytes &b, const kelt::Registry *registry = nullptr)
{
    kelt::Reader r(b.data(), b.size(), registry);
    kelt::Value v = r.read();
    EXPECT_EQ(r.available(), 0u) << "bytes left after the value";
    return v;
}

// ---- Console lines ---------------------------------------------------------

class LogCapture
{
public:
    LogCapture()
    {
        kelt::setLogHandler([this](std::string_view line) {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(line);
        });
    }
    ~LogCapture() { kelt::setLogHandler({}); }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int count(const std::string &line) const
    {
        int n = 0;
        for (const auto &l : lines())
            n += l == line;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// ---- Test-only records with the stored layouts -----------------

struct TUser
{
    std::optional<std::string> name;
    std::string email;
    std::optional<std::string> address, city, state, country, phone, accountGenerated;
    std::optional<std::int64_t> credits;
    std::optional<std::string> uid;
    friend bool operator==(const TUser &, const TUser &) = default;
};

inline TUser makeUser(std::optional<std::string> name, std::string email)
{
    TUser u;
    u.name = std::move(name);
    u.email = std::move(email);
    return u;
}

class TUserAdapter final : public kelt::RecordAdapter<TUser>
{
public:
    int typeId() const override { return 5; }
    TUser readRecord(kelt::Reader &reader) const override
    {
        const auto f = kelt::Fields::read(reader, "User");
        TUser u;
        u.name = f.optText(1);
        u.email = f.text(2);
        u.address = f.optText(3);
        u.city = f.optText(4);
        u.state = f.optText(5);
        u.country = f.optText(6);
        u.phone = f.optText(7);
        u.accountGenerated = f.optText(8);
        u.credits = f.optInt(9);
        u.uid = f.optText(10);
        return u;
    }
    void writeRecord(kelt::Writer &w, const TUser &u) const override
    {
        w.writeFieldCount(10);
        w.writeField(1, u.name);
        w.writeField(2, u.email);
        w.writeField(3, u.address);
        w.writeField(4, u.city);
        w.writeField(5, u.state);
        w.writeField(6, u.country);
        w.writeField(7, u.phone);
        w.writeField(8, u.accountGenerated);
        w.writeField(9, u.credits);
        w.writeField(10, u.uid);
    }
};

struct TUserData
{
    std::string email, uid;
    friend bool operator==(const TUserData &, const TUserData &) = default;
};

class TUserDataAdapter final : public kelt::RecordAdapter<TUserData>
{
public:
    int typeId() const override { return 8; }
    TUserData readRecord(kelt::Reader &reader) const override
    {
        const auto f = kelt::Fields::read(reader, "UserData");
        return {f.text(1), f.text(2)};
    }
    void writeRecord(kelt::Writer &w, const TUserData &d) const override
    {
        w.writeFieldCount(2);
        w.writeField(1, d.email);
        w.writeField(2, d.uid);
    }
};

struct TOfflineUser
{
    std::string email, password, phone;
    TUser user;
    friend bool operator==(const TOfflineUser &, const TOfflineUser &) = default;
};

class TOfflineUserAdapter final : public kelt::RecordAdapter<TOfflineUser>
{
public:
    int typeId() const override { return 6; }
    TOfflineUser readRecord(kelt::Reader &reader) const override
    {
        const auto f = kelt::Fields::read(reader, "OfflineUser");
        return {f.text(1), f.text(2), f.text(3), f.record<TUser>(4)};
    }
    void writeRecord(kelt::Writer &w, const TOfflineUser &o) const override
    {
        w.writeFieldCount(4);
        w.writeField(1, o.email);
        w.writeField(2, o.password);
        w.writeField(3, o.phone);
        w.writeField(4, kelt::Value::record(o.user));
    }
};

struct TReport
{
    std::string vin, year, make, model, date, link, downloadUrl, reportType;
    friend bool operator==(const TReport &, const TReport &) = default;
};

class TReportAdapter final : public kelt::RecordAdapter<TReport>
{
public:
    int typeId() const override { return 11; }
    TReport readRecord(kelt::Reader &reader) const override
    {
        const auto f = kelt::Fields::read(reader, "Report");
        return {f.text(0), f.text(1), f.text(2), f.text(3), f.text(4), f.text(5), f.text(6), f.text(7)};
    }
    void writeRecord(kelt::Writer &w, const TReport &r) const override
    {
        w.writeFieldCount(8);
        w.writeField(0, r.vin);
        w.writeField(1, r.year);
        w.writeField(2, r.make);
        w.writeField(3, r.model);
        w.writeField(4, r.date);
        w.writeField(5, r.link);
        w.writeField(6, r.downloadUrl);
        w.writeField(7, r.reportType);
    }
};

// The vehicle's 43 fields, held as plain values (texts or none; 30, 42, 43 maps or none).
struct TVehicle
{
    std::array<kelt::Value, 43> fields;
    friend bool operator==(const TVehicle &, const TVehicle &) = default;
};

class TVehicleAdapter final : public kelt::RecordAdapter<TVehicle>
{
public:
    int typeId() const override { return 2; }
    TVehicle readRecord(kelt::Reader &reader) const override
    {
        const auto f = kelt::Fields::read(reader, "Vehicle");
        TVehicle v;
        for (int i = 1; i <= 43; ++i) {
            const bool isMap = i == 30 || i == 42 || i == 43;
            const auto kind = isMap ? kelt::Value::Kind::Map : kelt::Value::Kind::Text;
            if (const kelt::Value *x = f.optional(std::uint8_t(i), kind))
                v.fields[std::size_t(i - 1)] = *x;
        }
        return v;
    }
    void writeRecord(kelt::Writer &w, const TVehicle &v) const override
    {
        w.writeFieldCount(43);
        for (int i = 1; i <= 43; ++i)
            w.writeField(std::uint8_t(i), v.fields[std::size_t(i - 1)]);
    }
};

struct TDecodeReport
{
    std::string userEmail, vin, year, make, model, vname;
    kelt::DateTime date;
    std::string source;
    TVehicle vehicle;
    std::optional<kelt::Map> auctionImages;
    std::optional<bool> isEurope, isIncorrect;
    kelt::Map decodeMap;
    friend bool operator==(const TDecodeReport &, const TDecodeReport &) = default;
};

class TDecodeReportAdapter final : public kelt::RecordAdapter<TDecodeReport>
{
public:
    int typeId() const override { return 12; }
    TDecodeReport readRecord(kelt::Reader &reader) const override
    {
        const auto f = kelt::Fields::read(reader, "DecodeReport");
        TDecodeReport d;
        d.userEmail = f.text(0);
        d.vin = f.text(1);
        d.year = f.text(2);
        d.make = f.text(3);
        d.model = f.text(4);
        d.vname = f.text(5);
        d.date = f.dateTime(6);
        d.source = f.text(7);
        d.vehicle = f.record<TVehicle>(8);
        if (const kelt::Map *m = f.optMap(9))
            d.auctionImages = *m;
        d.isEurope = f.optBool(10);
        d.isIncorrect = f.optBool(11);
        d.decodeMap = f.map(12);
        return d;
    }
    void writeRecord(kelt::Writer &w, const TDecodeReport &d) const override
    {
        w.writeFieldCount(13);
        w.writeField(0, d.userEmail);
        w.writeField(1, d.vin);
        w.writeField(2, d.year);
        w.writeField(3, d.make);
        w.writeField(4, d.model);
        w.writeField(5, d.vname);
        w.writeField(6, d.date);
        w.writeField(7, d.source);
        w.writeField(8, kelt::Value::record(d.vehicle));
        w.writeField(9, d.auctionImages ? kelt::Value(*d.auctionImages) : kelt::Value());
        w.writeField(10, d.isEurope);
        w.writeField(11, d.isIncorrect);
        w.writeField(12, d.decodeMap);
    }
};

// The six adapters in the order Database.bootstrap registers them.
inline void registerTestAdapters(kelt::Store &store)
{
    store.registerAdapter(std::make_shared<TVehicleAdapter>());
    store.registerAdapter(std::make_shared<TOfflineUserAdapter>());
    store.registerAdapter(std::make_shared<TDecodeReportAdapter>());
    store.registerAdapter(std::make_shared<TReportAdapter>());
    store.registerAdapter(std::make_shared<TUserDataAdapter>());
    store.registerAdapter(std::make_shared<TUserAdapter>());
}

inline void registerTestAdapters(kelt::Registry &registry)
{
    registry.registerAdapter(std::make_shared<TVehicleAdapter>());
    registry.registerAdapter(std::make_shared<TOfflineUserAdapter>());
    registry.registerAdapter(std::make_shared<TDecodeReportAdapter>());
    registry.registerAdapter(std::make_shared<TReportAdapter>());
    registry.registerAdapter(std::make_shared<TUserDataAdapter>());
    registry.registerAdapter(std::make_shared<TUserAdapter>());
}

} // namespace kelt_test
