#pragma once
// The in-memory table of a box (internal): keys to values with the offset and
// length of the frame that holds each. Entries are dense in one vector; an
// open-addressing index (linear probing, at most half full) finds them.

#include "kelt/value.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kelt {

struct Slot
{
    Slot(Key &&k, Value &&v, std::uint64_t off, std::uint32_t len) noexcept
        : key(std::move(k)), value(std::move(v)), offset(off), length(len)
    {
    }
    Slot(const Key &k, Value &&v, std::uint64_t off, std::uint32_t len) : key(k), value(std::move(v)), offset(off), length(len) {}

    Key key;
    Value value;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

class KeyTable
{
public:
    std::size_t size() const noexcept { return slots_.size(); }
    std::vector<Slot> &slots() noexcept { return slots_; }
    const std::vector<Slot> &slots() const noexcept { return slots_; }

    void reserve(std::size_t n)
    {
        slots_.reserve(n);
        std::size_t cap = 16;
        while (cap < n * 2)
            cap *= 2;
        if (cap > index_.size())
            rehash(cap);
    }

    const Slot *find(const Key &key) const noexcept
    {
        if (slots_.empty())
            return nullptr;
        const std::uint32_t h = hashOf(key);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const std::uint64_t e = index_[i];
            if (e == 0)
                return nullptr;
            if (static_cast<std::uint32_t>(e >> 32) == h && slots_[posOf(e)].key == key)
                return &slots_[posOf(e)];
        }
    }
    Slot *find(const Key &key) noexcept { return const_cast<Slot *>(static_cast<const KeyTable *>(this)->find(key)); }

    // Inserts `slot` or replaces the slot of its key; true when it replaced one,
    // which then is moved into `replaced` when given.
    bool put(Slot &&slot, std::optional<Slot> *replaced = nullptr)
    {
        return put(hashOf(slot.key), std::move(slot.key), std::move(slot.value), slot.offset, slot.length, replaced);
    }

    // The same with the key's hash computed already (hashOf).
    bool put(std::uint32_t h, Key &&key, Value &&value, std::uint64_t offset, std::uint32_t length,
             std::optional<Slot> *replaced = nullptr)
    {
        if ((slots_.size() + 1) * 2 > index_.size())
            rehash(index_.empty() ? 16 : index_.size() * 2);
        std::size_t i = h & mask_;
        for (;; i = (i + 1) & mask_) {
            const std::uint64_t e = index_[i];
            if (e == 0)
                break;
            if (static_cast<std::uint32_t>(e >> 32) == h) {
                Slot &old = slots_[posOf(e)];
                if (old.key == key) {
                    if (replaced)
                        replaced->emplace(std::move(old));
                    old.key = std::move(key);
                    old.value = std::move(value);
                    old.offset = offset;
                    old.length = length;
                    return true;
                }
            }
        }
        index_[i] = entryOf(h, slots_.size());
        slots_.emplace_back(std::move(key), std::move(value), offset, length);
        return false;
    }

    // Asks the processor to fetch the index slot where a key of hash `h` starts.
    void prefetch(std::uint32_t h) const noexcept
    {
        if (!index_.empty())
            __builtin_prefetch(&index_[h & mask_]);
    }

    static std::uint32_t hashOf(const Key &key) noexcept
    {
        const std::size_t h = key.hash();
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    // Removes the key; the removed slot, or nothing when absent.
    std::optional<Slot> remove(const Key &key)
    {
        if (slots_.empty())
            return std::nullopt;
        const std::uint32_t h = hashOf(key);
        std::size_t i = h & mask_;
        for (;; i = (i + 1) & mask_) {
            const std::uint64_t e = index_[i];
            if (e == 0)
                return std::nullopt;
            if (static_cast<std::uint32_t>(e >> 32) == h && slots_[posOf(e)].key == key)
                break;
        }
        const std::size_t pos = posOf(index_[i]);
        std::optional<Slot> removed(std::move(slots_[pos]));
        eraseIndexAt(i);
        // Fill the hole in the dense vector with the last slot.
        const std::size_t last = slots_.size() - 1;
        if (pos != last) {
            const std::uint32_t lh = hashOf(slots_[last].key);
            for (std::size_t j = lh & mask_;; j = (j + 1) & mask_) {
                if (posOf(index_[j]) == last && index_[j] != 0) {
                    index_[j] = entryOf(lh, pos);
                    break;
                }
            }
            slots_[pos] = std::move(slots_[last]);
        }
        slots_.pop_back();
        return removed;
    }

    void clear() noexcept
    {
        slots_.clear();
        std::fill(index_.begin(), index_.end(), 0);
    }

private:    static std::size_t posOf(std::uint64_t e) noexcept { return static_cast<std::size_t>(e & 0xFFFFFFFFu) - 1; }
    static std::uint64_t entryOf(std::uint32_t h, std::size_t pos) noexcept
    {
        return (std::uint64_t(h) << 32) | std::uint64_t(pos + 1);
    }

    // Backward-shift deletion keeps every probe chain unbroken.
    void eraseIndexAt(std::size_t i) noexcept
    {
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & mask_;
            const std::uint64_t e = index_[j];
            if (e == 0)
                break;
            const std::size_t home = static_cast<std::uint32_t>(e >> 32) & mask_;
            // Move e back to i when its home does not lie cyclically in (i, j].
            const bool homeInRange = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!homeInRange) {
                index_[i] = e;
                i = j;
            }
        }
        index_[i] = 0;
    }

    void rehash(std::size_t capacity)
    {
        std::vector<std::uint64_t> fresh(capacity, 0);
        const std::size_t mask = capacity - 1;
        for (const std::uint64_t e : index_) {
            if (e == 0)
                continue;
            std::size_t i = static_cast<std::uint32_t>(e >> 32) & mask;
            while (fresh[i] != 0)
                i = (i + 1) & mask;
            fresh[i] = e;
        }
        index_ = std::move(fresh);
        mask_ = mask;
    }

    std::vector<Slot> slots_;
    std::vector<std::uint64_t> index_;
    std::size_t mask_ = 0;
};

} // namespace kelt
