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
    std::size_t size() const noexcept { return m_slots.size(); }
    std::vector<Slot> &slots() noexcept { return m_slots; }
    const std::vector<Slot> &slots() const noexcept { return m_slots; }

    void reserve(std::size_t n)
    {
        m_slots.reserve(n);
        std::size_t cap = 16;
        while (cap < n * 2)
            cap *= 2;
        if (cap > m_index.size())
            rehash(cap);
    }

    const Slot *find(const Key &key) const noexcept
    {
        if (m_slots.empty())
            return nullptr;
        const std::uint32_t h = hashOf(key);
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const std::uint64_t e = m_index[i];
            if (e == 0)
                return nullptr;
            if (static_cast<std::uint32_t>(e >> 32) == h && m_slots[posOf(e)].key == key)
                return &m_slots[posOf(e)];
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
        if ((m_slots.size() + 1) * 2 > m_index.size())
            rehash(m_index.empty() ? 16 : m_index.size() * 2);
        std::size_t i = h & m_mask;
        for (;; i = (i + 1) & m_mask) {
            const std::uint64_t e = m_index[i];
            if (e == 0)
                break;
            if (static_cast<std::uint32_t>(e >> 32) == h) {
                Slot &old = m_slots[posOf(e)];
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
        m_index[i] = entryOf(h, m_slots.size());
        m_slots.emplace_back(std::move(key), std::move(value), offset, length);
        return false;
    }

    // Asks the processor to fetch the index slot where a key of hash `h` starts.
    void prefetch(std::uint32_t h) const noexcept
    {
        if (!m_index.empty())
            __builtin_prefetch(&m_index[h & m_mask]);
    }

    static std::uint32_t hashOf(const Key &key) noexcept
    {
        const std::size_t h = key.hash();
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    // Removes the key; the removed slot, or nothing when absent.
    std::optional<Slot> remove(const Key &key)
    {
        if (m_slots.empty())
            return std::nullopt;
        const std::uint32_t h = hashOf(key);
        std::size_t i = h & m_mask;
        for (;; i = (i + 1) & m_mask) {
            const std::uint64_t e = m_index[i];
            if (e == 0)
                return std::nullopt;
            if (static_cast<std::uint32_t>(e >> 32) == h && m_slots[posOf(e)].key == key)
                break;
        }
        const std::size_t pos = posOf(m_index[i]);
        std::optional<Slot> removed(std::move(m_slots[pos]));
        eraseIndexAt(i);
        // Fill the hole in the dense vector with the last slot.
        const std::size_t last = m_slots.size() - 1;
        if (pos != last) {
            const std::uint32_t lh = hashOf(m_slots[last].key);
            for (std::size_t j = lh & m_mask;; j = (j + 1) & m_mask) {
                if (posOf(m_index[j]) == last && m_index[j] != 0) {
                    m_index[j] = entryOf(lh, pos);
                    break;
                }
            }
            m_slots[pos] = std::move(m_slots[last]);
        }
        m_slots.pop_back();
        return removed;
    }

    void clear() noexcept
    {
        m_slots.clear();
        std::fill(m_index.begin(), m_index.end(), 0);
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
            j = (j + 1) & m_mask;
            const std::uint64_t e = m_index[j];
            if (e == 0)
                break;
            const std::size_t home = static_cast<std::uint32_t>(e >> 32) & m_mask;
            // Move e back to i when its home does not lie cyclically in (i, j].
            const bool homeInRange = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!homeInRange) {
                m_index[i] = e;
                i = j;
            }
        }
        m_index[i] = 0;
    }

    void rehash(std::size_t capacity)
    {
        std::vector<std::uint64_t> fresh(capacity, 0);
        const std::size_t mask = capacity - 1;
        for (const std::uint64_t e : m_index) {
            if (e == 0)
                continue;
            std::size_t i = static_cast<std::uint32_t>(e >> 32) & mask;
            while (fresh[i] != 0)
                i = (i + 1) & mask;
            fresh[i] = e;
        }
        m_index = std::move(fresh);
        m_mask = mask;
    }

    std::vector<Slot> m_slots;
    std::vector<std::uint64_t> m_index;
    std::size_t m_mask = 0;
};

} // namespace kelt
