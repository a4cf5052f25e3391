// libFuzzer target: the input is written as a box file and opened. An opening
// either fails with kelt::Error or gives a box whose content survives being
// written back, compacted and read again; anything else aborts.

#include "kelt/kelt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A record type per stored type id of the app, holding its fields as read.
template <int Id>
struct AnyRecord
{
    std::vector<std::pair<std::uint8_t, kelt::Value>> fields;
    friend bool operator==(const AnyRecord &, const AnyRecord &) = default;
};

template <int Id>
class AnyRecordAdapter final : public kelt::RecordAdapter<AnyRecord<Id>>
{
public:
    int typeId() const override { return Id; }
    AnyRecord<Id> readRecord(kelt::Reader &reader) const override
    {
        const auto fields = kelt::Fields::read(reader, "record");
        AnyRecord<Id> r;
        for (int i = 0; i < 256; ++i)
            if (const kelt::Value *v = fields.get(static_cast<std::uint8_t>(i)))
                r.fields.emplace_back(static_cast<std::uint8_t>(i), *v);
        // Like the app's adapters, some fields are required.
        if (Id == 8)
            fields.text(1);
        return r;
    }
    void writeRecord(kelt::Writer &writer, const AnyRecord<Id> &r) const override
    {
        writer.writeFieldCount(static_cast<std::uint8_t>(r.fields.size()));
        for (const auto &[index, value] : r.fields)
            writer.writeField(index, value);
    }
};

void registerAdapters(kelt::Store &store)
{
    store.registerAdapter(std::make_shared<AnyRecordAdapter<2>>());
    store.registerAdapter(std::make_shared<AnyRecordAdapter<5>>());
    store.registerAdapter(std::make_shared<AnyRecordAdapter<6>>());
    store.registerAdapter(std::make_shared<AnyRecordAdapter<8>>());
    store.registerAdapter(std::make_shared<AnyRecordAdapter<11>>());
    store.registerAdapter(std::make_shared<AnyRecordAdapter<12>>());
}

// A fresh folder per input, removed after it (libFuzzer leaves without running
// exit handlers). A memory file system when there is one: twenty times the runs.
class Folder
{
public:
    Folder()
    {
        const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "kelt-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_kelt_box: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kelt::setLogHandler([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Folder folder;
    const fs::path file = folder.path() / "f.kelt";
    if (FILE *out = std::fopen(file.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        std::abort();
    }

    kelt::Store store(folder.path());
    registerAdapters(store);
    std::vector<std::pair<kelt::Key, kelt::Value>> before;
    try {
        auto box = store.openBox("f");
        before = box->entries();
        check(box->fileSize() <= size, "the box grew on opening");
        // Everything read can be written back, and compaction keeps it.
        box->putAll(before);
        box->compact();
        box->close();
    } catch (const kelt::CompactionError &) {
        check(false, "compaction failed");
    } catch (const kelt::Error &) {
        // Refused with a message: the file must be as it was.
        check(fs::file_size(file) == size, "a refused file was changed");
        return 0;
    }
    auto again = store.openBox("f");
    check(again->entries() == before, "content changed on writing back and compacting");
    check(again->deletedEntries() == 0, "deleted entries after compaction");
    again->close();
    return 0;
}
