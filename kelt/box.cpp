/*
 * Keeps a key-to-value table in memory and persists it as a file of appended frames: a u32 total
 * length, the key, an optional typed value, and a CRC-32 of everything before it. Opening a box
 * takes an exclusive flock on its lock file, reads the whole data file and replays its frames into
 * the KeyTable, cutting the file at the first frame that fails. Each write encodes its frames into
 * one buffer, updates the table, then appends with a single positioned write and rolls the table
 * back if that fails. Once enough frames are dead, compaction copies the live frames into a side
 * file and renames it over the data file. Store maps lowercase names to boxes, and a process-wide
 * map keyed by canonical path lets several Stores share one Box.
 */
#include "kelt/box.h"

#include "kelt/binary.h"
#include "kelt/keytable.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace kelt {

namespace fs = std::filesystem;

// ---- Console lines ---------------------------------------------------------

namespace {

// A function-local static, so the mutex exists before any caller first uses it.
std::mutex &logMutex()
{
    static std::mutex m;
    return m;
}

LogHandler &logHandler()
{
    static LogHandler handler;
    return handler;
}

// The handler is copied under the lock and called after the lock is released, so the mutex is not
// held while user code runs; with no handler, the line goes to stdout with a newline and is
// flushed at once.
void logLine(std::string_view line)
{
    LogHandler handler;
    {
        std::lock_guard lock(logMutex());
        handler = logHandler();
    }
    if (handler) {
        handler(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void setLogHandler(LogHandler handler)
{
    std::lock_guard lock(logMutex());
    logHandler() = std::move(handler);
}

// ---- Boxes open in this process --------------------------------------------

namespace {

// A process-wide registry of open boxes by canonical data path. The pointers are weak, so the
// registry never keeps a box alive. flock locks belong to an open file description, so a second
// descriptor on the same lock file in this process would fail; this map makes a second Store reuse
// the open Box.
struct OpenBoxes
{
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<Box>> byPath;
};

OpenBoxes &openBoxes()
{
    static OpenBoxes boxes;
    return boxes;
}

std::string errnoText(int err)
{
    return std::strerror(err);
}

// Starts from 0, giving the plain CRC-32 of the bytes, the same value that replay and writeFrames
// store at the end of every frame.
std::uint32_t crcOf(const std::uint8_t *data, std::size_t n)
{
    return static_cast<std::uint32_t>(crc32_z(0, data, n));
}

// Writes all of `data` at `offset`; false with errno set on failure.
bool writeAllAt(int fd, const std::uint8_t *data, std::size_t n, std::uint64_t offset)
{
    // Loops over short writes and retries on EINTR; a write of zero bytes is turned into EIO so
    // the loop cannot spin forever.
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
        offset += static_cast<std::uint64_t>(w);
    }
    return true;
}

// Reads up to `n` bytes at `offset` (fewer only at the end of the file); -1 on error.
ssize_t readAllAt(int fd, std::uint8_t *data, std::size_t n, std::uint64_t offset)
{
    // A read of zero bytes means end of file, so the count returned can be less than `n`; callers
    // compare it with what they need.
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, data + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

void closeFd(int &fd) noexcept
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The mode of every file of a box.
constexpr mode_t kFileMode = 0600;

// Narrows a file of this user that an earlier build created for everyone to read.
void narrowMode(int fd) noexcept
{
    // Only files owned by the effective user that have any group or other permission bits set are
    // changed; errors are ignored.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::fchmod(fd, kFileMode);
}

// An fsync on the folder itself makes the creation or rename of a file in it durable; failures are
// ignored.
void syncFolder(const fs::path &folder) noexcept
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// `start` is the frame's offset inside the write buffer, not in the file; `length` counts the
// length field and the CRC.
struct Box::Frame
{
    std::size_t start = 0;
    std::uint32_t length = 0;
};

// ---- Box -------------------------------------------------------------------

Box::Box(std::string name, fs::path folder, std::shared_ptr<const Registry> registry, bool keepDamaged)
    : m_name(std::move(name)), m_folder(std::move(folder)), m_registry(std::move(registry)), m_table(std::make_unique<KeyTable>()),
      m_keepDamaged(keepDamaged)
{
    m_path = m_folder / (m_name + ".kelt");
    m_lockPath = m_folder / (m_name + ".lock");
    m_compactPath = m_folder / (m_name + ".keltc");
}

Box::~Box()
{
    close();
}

void Box::open()
{
    // The lock comes first, so that a second process cannot touch the data or
    // compaction file of a box that is open here (it may be compacting).
    m_lockFd = ::open(m_lockPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
    if (m_lockFd < 0)
        throw Error("Cannot open box \"" + m_name + "\": " + m_lockPath.string() + ": " + errnoText(errno));
    narrowMode(m_lockFd);
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; EINTR is retried, and
    // EWOULDBLOCK becomes a LockedError.
    while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR)
            continue;
        closeFd(m_lockFd);
        if (err == EWOULDBLOCK)
            throw LockedError("Cannot open box \"" + m_name + "\": it is already open in another process (" + m_lockPath.string()
                              + " is locked).");
        throw Error("Cannot open box \"" + m_name + "\": cannot lock " + m_lockPath.string() + ": " + errnoText(err));
    }

    try {
        std::error_code ec;
        // Errors from exists count as absent. When both files exist, the data file is kept and the
        // compaction file is discarded; a compaction file alone is renamed to become the data
        // file.
        const bool dataExists = fs::exists(m_path, ec);
        const bool compactExists = fs::exists(m_compactPath, ec);
        if (dataExists) {
            if (compactExists)
                fs::remove(m_compactPath, ec);
        } else if (compactExists) {
            logLine("Restoring compacted file.");
            fs::rename(m_compactPath, m_path, ec);
            if (ec)
                throw Error("Cannot open box \"" + m_name + "\": cannot restore " + m_compactPath.string() + ": " + ec.message());
        }

        m_dataFd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
        if (m_dataFd < 0)
            throw Error("Cannot open box \"" + m_name + "\": " + m_path.string() + ": " + errnoText(errno));
        narrowMode(m_dataFd);

        struct stat st {};
        if (::fstat(m_dataFd, &st) != 0)
            throw Error("Cannot open box \"" + m_name + "\": " + m_path.string() + ": " + errnoText(errno));
        // One byte is allocated for an empty file so that new[] gets a nonzero size; replay then
        // sees size 0 and does nothing.
        const auto size = static_cast<std::uint64_t>(st.st_size);
        std::unique_ptr<std::uint8_t[]> bytes;
        try {
            bytes.reset(new std::uint8_t[size ? size : 1]);
        } catch (const std::bad_alloc &) {
            throw Error("Cannot open box \"" + m_name + "\": not enough memory for " + std::to_string(size) + " bytes.");
        }
        // `got` can be less than `size` if the file ends early, and replay is given only the bytes
        // actually read.
        const ssize_t got = readAllAt(m_dataFd, bytes.get(), size, 0);
        if (got < 0)
            throw Error("Cannot open box \"" + m_name + "\": " + m_path.string() + ": " + errnoText(errno));
        replay(bytes.get(), static_cast<std::size_t>(got));
    } catch (...) {
        closeFd(m_dataFd);
        closeFd(m_lockFd);
        m_table->clear();
        throw;
    }
}

namespace {

// The table hash of the key of a frame whose length has been checked, read
// ahead of the replay so that its index slot can be fetched early; false when
// the key cannot be parsed (the replay then finds out why).
bool peekKeyHash(const std::uint8_t *frame, std::uint32_t length, std::uint32_t &hash) noexcept
{
    // A frame starts with a 4-byte length, then a key-kind byte at offset 4. An integer key needs
    // 4 + 5 bytes plus a 4-byte CRC, so 13 bytes at least; a text key needs its count byte at
    // offset 5 and all its bytes before the CRC. The 64-bit hash is folded to 32 bits by xoring
    // its high half into its low half.
    const std::uint8_t kind = length > 4 ? frame[4] : 0xFF;
    std::size_t h;
    if (kind == keykind::Int && length >= 4 + 5 + 4) {
        std::uint32_t k;
        std::memcpy(&k, frame + 5, 4);
        h = Key::hashNumber(k);
    } else if (kind == keykind::Text && length >= 4 + 2 + 4 && std::size_t(6) + frame[5] + 4 <= length) {
        h = Key::hashText(std::string_view(reinterpret_cast<const char *>(frame + 6), frame[5]));
    } else {
        return false;
    }
    hash = static_cast<std::uint32_t>(h ^ (h >> 32));
    return true;
}

} // namespace

namespace {

// The frames a data file holds by their lengths alone (at most one per ten
// bytes, the smallest frame that can be read): what the table is sized for.
std::size_t countFrames(const std::uint8_t *data, std::size_t size)
{
    // Walks the same length fields replay walks and stops at a length under 8 or one that runs
    // past the end. The cap assumes the smallest readable frame, an empty text key: 4 + 2 + 4 = 10
    // bytes, so a 100-byte file reserves room for at most 11 entries.
    std::size_t frames = 0;
    for (std::size_t p = 0; size - p >= 4;) {
        std::uint32_t len;
        std::memcpy(&len, data + p, 4);
        if (len < 8 || len > size - p)
            break;
        ++frames;
        p += len;
    }
    return std::min(frames, size / 10 + 1);
}

// The keys of the next frames are hashed ahead and their index slots
// prefetched: the table's index is larger than the caches, and waiting for
// each slot would cost more than everything else an entry needs.
class KeyLookAhead
{
public:
    struct Ahead
    {
        std::uint32_t hash;
        bool known;
    };

    KeyLookAhead(const std::uint8_t *data, std::size_t size, KeyTable &table)
        : m_data(data)
        , m_size(size)
        , m_table(table)
    {
    }

    // Walks the frames with its own cursor, ahead of replay, and keeps up to 8 hashes in the ring.
    // It stops at the same bad lengths replay stops at, so its frames line up one to one with the
    // frames replay accepts.
    void fill()
    {
        while (m_count < kAhead && m_size - m_pos >= 4) {
            std::uint32_t len;
            std::memcpy(&len, m_data + m_pos, 4);
            if (len < 8 || len > m_size - m_pos)
                break;
            Ahead &a = m_ring[(m_head + m_count) % kAhead];
            a.known = peekKeyHash(m_data + m_pos, len, a.hash);
            if (a.known)
                m_table.prefetch(a.hash);
            ++m_count;
            m_pos += len;
        }
    }

    // The next frame's, the ring's first (the look-ahead walks the same lengths).
    Ahead next()
    {
        const Ahead ahead = m_ring[m_head];
        m_head = (m_head + 1) % kAhead;
        --m_count;
        return ahead;
    }

private:
    static constexpr std::size_t kAhead = 8;
    const std::uint8_t *m_data;
    std::size_t m_size;
    KeyTable &m_table;
    Ahead m_ring[kAhead];
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    std::size_t m_pos = 0;
};

} // namespace

// Applies frames from offset 0 until the end or the first bad frame. The table is sized once from
// the length walk, so it does not rehash during the replay.
void Box::replay(const std::uint8_t *data, std::size_t size)
{
    m_table->reserve(countFrames(data, size));
    KeyLookAhead lookAhead(data, size, *m_table);
    std::size_t pos = 0;
    bool corrupted = false;
    while (pos < size) {
        lookAhead.fill();
        const std::size_t left = size - pos;
        // Fewer than four bytes cannot hold a length field, so they are treated as a torn end.
        if (left < 4) {
            corrupted = true;
            break;
        }
        std::uint32_t len;
        std::memcpy(&len, data + pos, 4);
        if (len < 8 || len > left) {
            corrupted = true;
            break;
        }
        const KeyLookAhead::Ahead ahead = lookAhead.next();
        std::uint32_t stored;
        std::memcpy(&stored, data + pos + len - 4, 4);
        // The CRC covers every byte of the frame except its own last four. applyFrame returns
        // false only when damaged files are kept; otherwise it throws.
        if (crcOf(data + pos, len - 4) != stored
            || !applyFrame(data + pos, len, pos, ahead.known ? &ahead.hash : nullptr)) {
            corrupted = true;
            break;
        }
        pos += len;
    }
    // New frames are appended at the end of the last good frame, which is also where the file gets
    // cut.
    m_writeOffset = pos;
    if (corrupted)
        cutCorruptedEnd(data, size, pos);
}

bool Box::applyFrame(const std::uint8_t *frame, std::uint32_t len, std::size_t pos, const std::uint32_t *knownHash)
{
    try {
        // The reader covers only what lies between the length and the CRC, `len - 8` bytes.
        Reader reader(frame + 4, len - 8, m_registry.get());
        Key key = reader.readKey();
        // A frame with a key but no value is a deletion. `m_deleted` counts entries whose frames
        // are dead, and put returning true means an older frame was replaced.
        if (reader.available() == 0) {
            if (m_table->remove(key))
                ++m_deleted;
        } else {
            Value value = reader.read();
            // Bytes after the value, inside the frame, are skipped.
            if (key.isInt())
                m_nextKey = std::max<std::uint64_t>(m_nextKey, std::uint64_t(key.asInt()) + 1);
            const std::uint32_t h = knownHash ? *knownHash : KeyTable::hashOf(key);
            if (m_table->put(h, std::move(key), std::move(value), pos, len))
                ++m_deleted;
        }
    } catch (const Error &error) {
        // Without `m_keepDamaged`, an unreadable frame aborts the open with its offset; with it,
        // the problem is logged and replay cuts the file there.
        if (!m_keepDamaged)
            throw FormatError(error.what(), m_name, pos);
        logLine("Cannot read box \"" + m_name + "\" from offset " + std::to_string(pos) + ": " + error.what());
        return false;
    }
    return true;
}

// Truncating at `pos` drops the bad frame and every frame after it, even frames that would have
// read correctly.
void Box::cutCorruptedEnd(const std::uint8_t *data, std::size_t size, std::size_t pos)
{
    if (m_keepDamaged)
        keepDamagedCopy(data, size);
    logLine("Recovering corrupted box.");
    if (::ftruncate(m_dataFd, static_cast<off_t>(pos)) != 0)
        throw Error("Cannot open box \"" + m_name + "\": cannot cut the corrupted end of " + m_path.string() + ": "
                    + errnoText(errno));
}

void Box::keepDamagedCopy(const std::uint8_t *data, std::size_t size)
{
    // Tries the names .damaged, .damaged.1 up to .damaged.999 and gives up after 1000 names are
    // taken.
    for (int n = 0; n < 1000; ++n) {
        fs::path copy = m_path;
        copy += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
        // O_EXCL: an earlier copy is never written over.
        int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            throw Error("Cannot open box \"" + m_name + "\": cannot keep a copy of its damaged file as " + copy.string() + ": "
                        + errnoText(errno));
        const bool written = writeAllAt(fd, data, size, 0) && ::fsync(fd) == 0;
        // errno is saved before closeFd, whose close call may change it.
        const int err = errno;
        closeFd(fd);
        if (!written) {
            std::error_code ec;
            fs::remove(copy, ec);
            throw Error("Cannot open box \"" + m_name + "\": cannot keep a copy of its damaged file as " + copy.string() + ": "
                        + errnoText(err));
        }
        syncFolder(m_folder);
        m_damagedCopy = copy;
        return;
    }
    throw Error("Cannot open box \"" + m_name + "\": too many copies of its damaged file are kept already.");
}

void Box::checkOpen() const
{
    if (m_dataFd < 0)
        throw Error("Box \"" + m_name + "\" has already been closed.");
}

// get returns a copy of the value, or an empty Value when the key is absent; find returns a
// pointer into the table, which later writes may move or remove.
Value Box::get(const Key &key) const
{
    checkOpen();
    const Slot *slot = m_table->find(key);
    return slot ? slot->value : Value();
}

const Value *Box::find(const Key &key) const
{
    checkOpen();
    const Slot *slot = m_table->find(key);
    return slot ? &slot->value : nullptr;
}

bool Box::contains(const Key &key) const
{
    checkOpen();
    return m_table->find(key) != nullptr;
}

std::size_t Box::size() const
{
    checkOpen();
    return m_table->size();
}

// keys and entries are sorted by Key ordering; forEach visits the table in its own order.
std::vector<Key> Box::keys() const
{
    checkOpen();
    std::vector<Key> keys;
    keys.reserve(m_table->size());
    for (const auto &slot : m_table->slots())
        keys.push_back(slot.key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<std::pair<Key, Value>> Box::entries() const
{
    checkOpen();
    std::vector<const Slot *> order;
    order.reserve(m_table->size());
    for (const auto &slot : m_table->slots())
        order.push_back(&slot);
    std::sort(order.begin(), order.end(), [](const Slot *a, const Slot *b) { return a->key < b->key; });
    std::vector<std::pair<Key, Value>> out;
    out.reserve(order.size());
    for (const Slot *slot : order)
        out.emplace_back(slot->key, slot->value);
    return out;
}

void Box::forEach(const std::function<void(const Key &, const Value &)> &fn) const
{
    checkOpen();
    for (const auto &slot : m_table->slots())
        fn(slot.key, slot.value);
}

std::uint64_t Box::nextIntKey() const
{
    checkOpen();
    return m_nextKey;
}

std::size_t Box::deletedEntries() const
{
    checkOpen();
    return m_deleted;
}

// This is the end of the last frame written or replayed, which after a cut equals the file's
// length.
std::uint64_t Box::fileSize() const
{
    checkOpen();
    return m_writeOffset;
}

void Box::put(const Key &key, Value value)
{
    std::vector<std::pair<Key, Value>> entries;
    entries.emplace_back(key, std::move(value));
    writeFrames(entries, nullptr);
}

void Box::putAll(std::vector<std::pair<Key, Value>> entries)
{
    writeFrames(entries, nullptr);
}

std::uint32_t Box::add(Value value)
{
    std::vector<Value> values;
    values.push_back(std::move(value));
    return addAll(std::move(values)).front();
}

std::vector<std::uint32_t> Box::addAll(std::vector<Value> values)
{
    checkOpen();
    // Integer keys are u32, so `m_nextKey + count` may reach 2^32 but not go past it: with
    // `m_nextKey` at 0xFFFFFFFE, two values get keys 0xFFFFFFFE and 0xFFFFFFFF.
    if (m_nextKey + values.size() > 0x100000000ull)
        throw Error("Cannot add to box \"" + m_name + "\": no integer key is left (the highest is 0xFFFFFFFF).");
    std::vector<std::pair<Key, Value>> entries;
    std::vector<std::uint32_t> keys;
    entries.reserve(values.size());
    keys.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto key = static_cast<std::uint32_t>(m_nextKey + i);
        keys.push_back(key);
        entries.emplace_back(Key(key), std::move(values[i]));
    }
    writeFrames(entries, nullptr);
    return keys;
}

bool Box::erase(const Key &key)
{
    return eraseAll({key}) == 1;
}

// Only keys present in the table are written, and each only once, so a duplicated or absent key
// adds no frame and the count returned is the number of entries removed.
std::size_t Box::eraseAll(const std::vector<Key> &keys)
{
    checkOpen();
    std::vector<std::pair<Key, Value>> entries;
    std::unordered_set<Key, KeyHash> seen;
    for (const Key &key : keys) {
        if (m_table->find(key) && seen.insert(key).second)
            entries.emplace_back(key, Value());
    }
    if (entries.empty())
        return 0;
    const std::vector<bool> deletions(entries.size(), true);
    writeFrames(entries, &deletions);
    return entries.size();
}

void Box::writeFrames(std::vector<std::pair<Key, Value>> &entries, const std::vector<bool> *deletions)
{
    checkOpen();
    if (entries.empty())
        return;

    // 1. Encode every frame of the call into one buffer.
    Writer writer(m_registry.get());
    std::vector<Frame> frames(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t start = writer.size();
        // A placeholder length is patched after encoding. The length is the bytes written plus the
        // 4-byte CRC still to come: an integer key with no value gives 4 + 5 + 4 = 13.
        writer.writeUint32(0);
        writer.writeKey(entries[i].first);
        if (!(deletions && (*deletions)[i]))
            writer.write(entries[i].second);
        const std::size_t length = writer.size() - start + 4;
        if (length > 0xFFFFFFFFull)
            throw Error("Cannot write to box \"" + m_name + "\": a frame would be larger than 4 GiB.");
        writer.patchUint32(start, static_cast<std::uint32_t>(length));
        writer.writeUint32(crcOf(writer.data() + start, length - 4));
        frames[i] = {start, static_cast<std::uint32_t>(length)};
    }

    // 2. Change the table first, keeping what is needed to undo it.
    const std::size_t savedDeleted = m_deleted;
    const std::uint64_t savedNextKey = m_nextKey;
    std::vector<std::optional<Slot>> previous(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Key &key = entries[i].first;
        if (deletions && (*deletions)[i]) {
            previous[i] = m_table->remove(key);
            if (previous[i])
                ++m_deleted;
        } else {
            if (key.isInt())
                m_nextKey = std::max<std::uint64_t>(m_nextKey, std::uint64_t(key.asInt()) + 1);
            if (m_table->put(Slot{key, std::move(entries[i].second), m_writeOffset + frames[i].start, frames[i].length}, &previous[i]))
                ++m_deleted;
        }
    }

    // 3. One append; on failure cut the file back and undo the table.
    if (!writeAllAt(m_dataFd, writer.data(), writer.size(), m_writeOffset)) {
        const int err = errno;
        [[maybe_unused]] const int cut = ::ftruncate(m_dataFd, static_cast<off_t>(m_writeOffset));
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (previous[i])
                m_table->put(std::move(*previous[i]));
            else
                m_table->remove(entries[i].first);
        }
        m_deleted = savedDeleted;
        m_nextKey = savedNextKey;
        throw Error("Cannot write to box \"" + m_name + "\": " + errnoText(err));
    }
    m_writeOffset += writer.size();

    // Compaction may throw a CompactionError after the new frames are already written and counted.
    maybeCompact();
}

void Box::maybeCompact()
{
    const std::size_t present = m_table->size();
    // Compacts when more than 60 frames are dead and they exceed 15% of the live entries: 100 dead
    // against 500 live (0.2) compacts, 61 dead against 1000 live (0.061) does not.
    if (m_deleted > 60 && (present == 0 || static_cast<double>(m_deleted) / static_cast<double>(present) > 0.15))
        compactNow();
}

void Box::compact()
{
    checkOpen();
    if (m_deleted == 0)
        return;
    compactNow();
}

void Box::compactNow()
{
    constexpr std::size_t kBuffer = 64000;
    std::vector<Slot *> order;
    order.reserve(m_table->size());
    for (auto &slot : m_table->slots())
        order.push_back(&slot);
    // Sorting by file offset makes the reads sequential and keeps the frames in their file order,
    // which the new offsets below depend on.
    std::sort(order.begin(), order.end(), [](const Slot *a, const Slot *b) { return a->offset < b->offset; });

    int out = ::open(m_compactPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (out < 0)
        throw CompactionError("Could not compact box: " + m_compactPath.string() + ": " + errnoText(errno));
    const auto fail = [&](const std::string &message) {
        closeFd(out);
        std::error_code ec;
        fs::remove(m_compactPath, ec);
        throw CompactionError(message);
    };

    // 64,000-byte buffers, or smaller ones for a smaller file.
    const std::size_t bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, std::max<std::uint64_t>(m_writeOffset, 1)));
    std::vector<std::uint8_t> in(bufferSize);
    std::uint64_t inStart = 0;
    std::size_t inLength = 0;
    std::vector<std::uint8_t> pending;
    pending.reserve(bufferSize);
    std::uint64_t outOffset = 0;
    const auto flushPending = [&] {
        if (!writeAllAt(out, pending.data(), pending.size(), outOffset))
            fail("Could not compact box: " + m_compactPath.string() + ": " + errnoText(errno));
        outOffset += pending.size();
        pending.clear();
    };

    for (const Slot *slot : order) {
        const std::uint64_t offset = slot->offset;
        const std::size_t length = slot->length;
        // When a frame is not wholly inside the buffer, the buffer is refilled starting at that
        // frame, with at least one buffer's worth or the whole frame if it is larger.
        if (offset < inStart || offset + length > inStart + inLength) {
            const std::size_t want = std::max(length, bufferSize);
            if (in.size() < want)
                in.resize(want);
            const ssize_t got = readAllAt(m_dataFd, in.data(), want, offset);
            if (got < 0)
                fail("Could not compact box: " + m_path.string() + ": " + errnoText(errno));
            inStart = offset;
            inLength = static_cast<std::size_t>(got);
            if (inLength < length)
                fail("Could not compact box: Unexpected EOF.");
        }
        const std::uint8_t *frame = in.data() + (offset - inStart);
        // Pending bytes are flushed before they would pass the buffer size; a frame larger than
        // the buffer is written on its own.
        if (pending.size() + length > bufferSize)
            flushPending();
        if (length > bufferSize) {
            pending.assign(frame, frame + length);
            flushPending();
        } else {
            pending.insert(pending.end(), frame, frame + length);
        }
    }
    flushPending();
    if (::fsync(out) != 0)
        fail("Could not compact box: " + m_compactPath.string() + ": " + errnoText(errno));
    closeFd(out);

    // Swap the files: close the data file, rename the compacted one over it, open it again.
    closeFd(m_dataFd);
    std::error_code ec;
    fs::rename(m_compactPath, m_path, ec);
    m_dataFd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_dataFd < 0) {
        const int err = errno;
        close();
        throw CompactionError("Could not compact box: cannot open " + m_path.string() + " again: " + errnoText(err));
    }
    if (ec) {
        fs::remove(m_compactPath, ec);
        throw CompactionError("Could not compact box: cannot rename " + m_compactPath.string() + ": " + ec.message());
    }
    syncFolder(m_folder);

    // The new offsets are running sums of the lengths in the order the frames were copied, which
    // matches the layout of the compacted file.
    std::uint64_t offset = 0;
    for (Slot *slot : order) {
        slot->offset = offset;
        offset += slot->length;
    }
    m_writeOffset = offset;
    m_deleted = 0;
}

void Box::flush()
{
    checkOpen();
    if (::fsync(m_dataFd) != 0)
        throw Error("Cannot flush box \"" + m_name + "\": " + errnoText(errno));
}

// Does nothing when both descriptors are already closed, so it can be called more than once. The
// registry entry is removed only when it has expired or points to this box, so a different live
// box at the same path stays listed.
void Box::close()
{
    if (m_dataFd < 0 && m_lockFd < 0)
        return;
    {
        auto &open = openBoxes();
        std::lock_guard lock(open.mutex);
        std::error_code ec;
        const auto it = open.byPath.find(fs::weakly_canonical(m_path, ec).string());
        if (it != open.byPath.end()) {
            const auto alive = it->second.lock();
            if (!alive || alive.get() == this)
                open.byPath.erase(it);
        }
    }
    closeFd(m_dataFd);
    closeFd(m_lockFd);
    m_table->clear();
}

// ---- Store -----------------------------------------------------------------

Store::Store() : m_registry(std::make_shared<Registry>()) {}

Store::Store(fs::path folder) : Store()
{
    init(std::move(folder));
}

Store::~Store() = default;

// Trailing slashes and backslashes are trimmed, but a lone "/" is kept.
void Store::init(fs::path folder)
{
    std::string text = folder.string();
    while (text.size() > 1 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    m_folder = fs::path(text);
    m_initialised = true;
}

void Store::registerAdapter(std::shared_ptr<const Adapter> adapter)
{
    m_registry->registerAdapter(std::move(adapter));
}

bool Store::isAdapterRegistered(int typeId) const noexcept
{
    return m_registry->isRegistered(typeId);
}

namespace {

// Only ASCII letters are lowered, so names that differ only in ASCII case share files. Names that
// are empty, "." or "..", or that contain a separator or NUL are refused.
std::string lowerName(std::string_view name)
{
    std::string lower(name);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower.empty() || lower == "." || lower == ".." || lower.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        throw Error("Invalid box name \"" + std::string(name) + "\".");
    return lower;
}

} // namespace

// Each missing component is created with mode 0700; components that already exist as folders are
// left as they are.
void createPrivateFolder(const fs::path &folder)
{
    fs::path partial;
    for (const fs::path &part : folder.lexically_normal()) {
        partial /= part;
        if (part.empty())
            continue; // a trailing separator
        if (::mkdir(partial.c_str(), 0700) == 0)
            continue;
        const int err = errno;
        std::error_code ec;
        if (err == EEXIST && fs::is_directory(partial, ec))
            continue;
        throw Error("Cannot create the store folder " + folder.string() + ": " + partial.string() + ": "
                    + (err == EEXIST ? std::string("not a folder") : errnoText(err)));
    }
}

// The Store's own map is checked first, then the process-wide map under its mutex. open runs while
// that mutex is held, so two threads cannot open the same path twice. A Box built here but not
// used when an existing one is found was never opened, so its destructor's close returns at once.
std::shared_ptr<Box> Store::openBox(std::string_view name)
{
    if (!m_initialised)
        throw Error("The store is not initialised: call init(folder) before opening a box.");
    const std::string lower = lowerName(name);
    if (const auto it = m_boxes.find(lower); it != m_boxes.end() && it->second->isOpen())
        return it->second;

    createPrivateFolder(m_folder);
    std::error_code ec;

    auto box = std::shared_ptr<Box>(new Box(lower, m_folder, m_registry, m_keepDamaged));
    const std::string key = fs::weakly_canonical(box->path(), ec).string();

    auto &open = openBoxes();
    std::lock_guard lock(open.mutex);
    if (const auto it = open.byPath.find(key); it != open.byPath.end()) {
        if (auto existing = it->second.lock(); existing && existing->isOpen()) {
            m_boxes[lower] = existing;
            return existing;
        }
    }
    box->open();
    open.byPath[key] = box;
    m_boxes[lower] = box;
    return box;
}

// An invalid name gives nullptr here instead of throwing.
std::shared_ptr<Box> Store::box(std::string_view name) const
{
    std::string lower;
    try {
        lower = lowerName(name);
    } catch (const Error &) {
        return nullptr;
    }
    const auto it = m_boxes.find(lower);
    return it != m_boxes.end() && it->second->isOpen() ? it->second : nullptr;
}

bool Store::isBoxOpen(std::string_view name) const
{
    return box(name) != nullptr;
}

// Closes the shared Box object itself, so other Stores holding the same box see it closed as well.
void Store::closeBox(std::string_view name)
{
    std::string lower;
    try {
        lower = lowerName(name);
    } catch (const Error &) {
        return;
    }
    const auto it = m_boxes.find(lower);
    if (it == m_boxes.end())
        return;
    it->second->close();
    m_boxes.erase(it);
}

void Store::closeAll()
{
    for (auto &[name, box] : m_boxes)
        box->close();
    m_boxes.clear();
}

} // namespace kelt
