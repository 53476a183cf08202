#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace sayloft {

// The table behind the AT-SPI backend's node ids: each distinct key (an object, or a text run, row
// or column of one) gets one id for as long as it is kept. Entries are released when their
// application leaves the bus, and the least recently used ones when the table grows past its
// limit, so a program that runs for weeks does not keep every element it ever saw. An id carries
// its slot's generation, so the id of a released entry never names a later one: it simply finds
// nothing. Not thread-safe; the backend guards it with its own mutex.
template <typename Key, typename Value, typename Hash = std::hash<Key>> class AtSpiNodeTable
{
public:
    // Keep at most this many entries; a sweep keeps the kKeptAfterSweep most recently used.
    static constexpr std::size_t kMaxEntries = 100000;
    static constexpr std::size_t kKeptAfterSweep = 50000;

    // The id of the entry under key; a new entry holding value when there is none, otherwise
    // `update` is applied to the existing value. Never 0.
    template <typename Update> std::uint64_t intern(const Key& key, Value value, Update update)
    {
        if (const auto it = m_ids.find(key); it != m_ids.end()) {
            auto& slot = m_slots[index(it->second)];
            update(slot.value, std::move(value));
            slot.lastUse = ++m_tick;
            return it->second;
        }
        if (m_ids.size() >= kMaxEntries) {
            sweep();
        }
        std::uint32_t i;
        if (!m_free.empty()) {
            i = m_free.back();
            m_free.pop_back();
        } else {
            i = static_cast<std::uint32_t>(m_slots.size());
            m_slots.emplace_back();
        }
        auto& slot = m_slots[i];
        slot.value = std::move(value);
        slot.key = key;
        slot.used = true;
        slot.lastUse = ++m_tick;
        const std::uint64_t id = (static_cast<std::uint64_t>(slot.generation) << 32) | (i + 1ull);
        m_ids.emplace(key, id);
        return id;
    }

    // The value of a live id; nothing for 0, an unknown id or a released one.
    Value* find(std::uint64_t id)
    {
        if (id == 0) {
            return nullptr;
        }
        const auto i = index(id);
        if (i >= m_slots.size() || !m_slots[i].used || m_slots[i].generation != (id >> 32)) {
            return nullptr;
        }
        m_slots[i].lastUse = ++m_tick;
        return &m_slots[i].value;
    }

    // Releases every entry whose value passes the test.
    template <typename Test> void releaseIf(Test test)
    {
        for (std::uint32_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].used && test(m_slots[i].value)) {
                release(i);
            }
        }
    }

    std::size_t size() const { return m_ids.size(); }

private:
    struct Slot
    {
        Value value {};
        Key key {};
        std::uint32_t generation = 0;
        std::uint64_t lastUse = 0;
        bool used = false;
    };

    static std::uint32_t index(std::uint64_t id) { return static_cast<std::uint32_t>(id & 0xFFFFFFFFu) - 1; }

    void release(std::uint32_t i)
    {
        auto& slot = m_slots[i];
        m_ids.erase(slot.key);
        slot = Slot { {}, {}, slot.generation + 1, 0, false };
        m_free.push_back(i);
    }

    // Keeps the most recently used entries: one walk of the work of one reading is far smaller.
    void sweep()
    {
        const std::uint64_t keepFrom = m_tick > kKeptAfterSweep ? m_tick - kKeptAfterSweep : 0;
        for (std::uint32_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].used && m_slots[i].lastUse <= keepFrom) {
                release(i);
            }
        }
    }

    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
    std::unordered_map<Key, std::uint64_t, Hash> m_ids;
    std::uint64_t m_tick = 0;
};

} // namespace sayloft
