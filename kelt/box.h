#pragma once
// Boxes and the store that opens them.
//
// A box named N lives in the store folder as N.kelt (the data file: appended
// frames), N.lock (locked exclusively while the box is open) and, while a
// compaction runs or after one was cut short, N.keltc; each readable by its
// owner only (0600), as is a data file an earlier build left wider. A box is read into
// memory once when it opens; reads touch no file, writes only append.
//
// The library is synchronous: every call has reached the file (the kernel) when
// it returns, so writes reach the file in call order. It is not thread-safe: use
// a store and its boxes from one thread (the app's UI thread). Writes are not
// fsynced (flush() does that); a killed process loses nothing that was written,
// a power cut may lose the last writes but never corrupts earlier frames.

#include "kelt/adapter.h"
#include "kelt/error.h"
#include "kelt/value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelt {

// Where the store's console lines go ("Recovering corrupted box.", "Restoring
// compacted file."). By default they are written to standard output; the app
// routes them to its own console log. Pass an empty function for the default.
using LogHandler = std::function<void(std::string_view line)>;
void setLogHandler(LogHandler handler);

class Store;
class KeyTable;

// Creates `folder` and the parents it lacks, each for its owner only (0700):
// the boxes hold credentials. Folders already there keep their mode. Throws
// Error when a part cannot be made or is no folder.
void createPrivateFolder(const std::filesystem::path &folder);

class Box
{
public:
    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    const std::string &name() const noexcept { return m_name; }
    // The data file N.kelt.
    const std::filesystem::path &path() const noexcept { return m_path; }
    bool isOpen() const noexcept { return m_dataFd >= 0; }
    // Where opening it kept a copy of the data file before cutting its damaged
    // end (Store::setKeepDamagedCopies); empty when nothing was cut or no copy
    // was asked for.
    const std::filesystem::path &damagedCopy() const noexcept { return m_damagedCopy; }

    // ---- Reads (memory only). On a closed box they throw Error.
    // The value of `key`, or none when absent.
    Value get(const Key &key) const;
    // The value of `key` without a copy; null when absent. Valid until the next write.
    const Value *find(const Key &key) const;
    bool contains(const Key &key) const;
    // Keys present.
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Keys present: integer keys ascending, then text keys in byte order.
    std::vector<Key> keys() const;
    // Every key and value, in the order of `keys()`.
    std::vector<std::pair<Key, Value>> entries() const;
    // Calls `fn` for every key and value, in no particular order.
    void forEach(const std::function<void(const Key &, const Value &)> &fn) const;
    // The key the next `add` uses: the highest integer key this file has held + 1
    // (0 in an empty box).
    std::uint64_t nextIntKey() const;
    // Replacements and removals since the last compaction.
    std::size_t deletedEntries() const;
    // Bytes of the data file.
    std::uint64_t fileSize() const;

    // ---- Writes. The frames of one call are appended in one write; on failure
    // nothing changes (memory and file) and Error is thrown. CompactionError
    // means the write landed and only the compaction after it failed.
    void put(const Key &key, Value value);
    void putAll(std::vector<std::pair<Key, Value>> entries);
    // Adds under the next integer key and returns the key.
    std::uint32_t add(Value value);
    std::vector<std::uint32_t> addAll(std::vector<Value> values);
    // Removes the key (a deletion frame); false when it was absent (nothing written).
    bool erase(const Key &key);
    // Removes the keys that are present; returns how many.
    std::size_t eraseAll(const std::vector<Key> &keys);
    // Rewrites the data file with the frames of the keys present, when any entry
    // was replaced or removed. Throws CompactionError on failure.
    void compact();
    // Writes the data file through to the disk (fsync).
    void flush();
    // Releases the files and the lock. Later calls other than isOpen() throw.
    void close();

private:
    friend class Store;
    struct Frame;
    Box(std::string name, std::filesystem::path folder, std::shared_ptr<const Registry> registry, bool keepDamaged);
    void open();
    void replay(const std::uint8_t *data, std::size_t size);
    // One checked frame of the replay into the table; false when it cannot be
    // read and damaged boxes are kept (else FormatError). `knownHash`: its
    // key's hash when the look-ahead found it.
    bool applyFrame(const std::uint8_t *frame, std::uint32_t len, std::size_t pos, const std::uint32_t *knownHash);
    // Cuts the data file after the last good frame at `pos`, keeping a copy first when asked to.
    void cutCorruptedEnd(const std::uint8_t *data, std::size_t size, std::size_t pos);
    void keepDamagedCopy(const std::uint8_t *data, std::size_t size);
    void checkOpen() const;
    void writeFrames(std::vector<std::pair<Key, Value>> &entries, const std::vector<bool> *deletions);
    void maybeCompact();
    void compactNow();

    std::string m_name;
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    std::filesystem::path m_lockPath;
    std::filesystem::path m_compactPath;
    std::shared_ptr<const Registry> m_registry;
    std::unique_ptr<KeyTable> m_table;
    int m_dataFd = -1;
    int m_lockFd = -1;
    bool m_keepDamaged = false;
    std::filesystem::path m_damagedCopy;
    std::uint64_t m_writeOffset = 0;
    std::uint64_t m_nextKey = 0; // highest integer key held + 1
    std::size_t m_deleted = 0;
};

class Store
{
public:
    Store();
    // Same as Store() followed by init(folder).
    explicit Store(std::filesystem::path folder);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The folder of the box files; a trailing "\" or "/" is removed. The folder
    // is created (with its parents) when a box is opened.
    void init(std::filesystem::path folder);
    const std::filesystem::path &folder() const noexcept { return m_folder; }

    // Off by default. On: before a box's data file is cut at damage, the whole
    // file is copied beside it (N.kelt.damaged, then N.kelt.damaged.1, ...),
    // and a frame whose checksum is right but which has no meaning is damage
    // too (the box opens with the frames before it) instead of a FormatError.
    // A copy that cannot be made leaves the file as it was and fails the opening.
    void setKeepDamagedCopies(bool keep) noexcept { m_keepDamaged = keep; }

    // Registers an adapter (type id 0 to 223; a second adapter for a type id is
    // refused). Adapters registered later are used by boxes already open.
    void registerAdapter(std::shared_ptr<const Adapter> adapter);
    bool isAdapterRegistered(int typeId) const noexcept;

    // Opens the box `name`, lower-cased (not empty, "." or "..", and without "/",
    // "\" or NUL, so that it names a file in the folder). Opening a box that is
    // open in this process, through this store or another one, gives the same
    // box. Throws LockedError when another process has it open, FormatError when
    // a frame has no meaning, Error on other failures; on failure the data file
    // is left as it was.
    std::shared_ptr<Box> openBox(std::string_view name);
    // The open box of this name, or null.
    std::shared_ptr<Box> box(std::string_view name) const;
    bool isBoxOpen(std::string_view name) const;
    void closeBox(std::string_view name);
    void closeAll();

private:
    std::filesystem::path m_folder;
    bool m_initialised = false;
    bool m_keepDamaged = false;
    std::shared_ptr<Registry> m_registry;
    std::map<std::string, std::shared_ptr<Box>, std::less<>> m_boxes;
};

} // namespace kelt
