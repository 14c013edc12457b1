// TableRowMap: a table's rows by their key, in one list sorted by key. A folder's rows come in
// the order of their keys and new ones after the last, so rows are added at the end; a removed
// row is marked and its place given back once many are. A hash map would take a block of its
// own per row. Look-ups go from the row found last to its neighbours first, as a table reads
// its rows in turn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mapi {

template <class Row>
class TableRowMap {
public:
    std::size_t size() const { return m_slots.size() - m_dead; }
    void reserve(std::size_t count) { m_slots.reserve(count); }
    void clear()
    {
        m_slots.clear();
        m_dead = 0;
        m_hint = 0;
    }

    const Row* find(std::uint32_t key) const
    {
        const std::size_t i = Locate(key);
        return i < m_slots.size() && m_slots[i].live ? &m_slots[i].row : nullptr;
    }
    Row* find(std::uint32_t key) { return const_cast<Row*>(static_cast<const TableRowMap&>(*this).find(key)); }
    bool contains(std::uint32_t key) const { return find(key) != nullptr; }
    const Row& at(std::uint32_t key) const
    {
        const Row* row = find(key);
        if (!row)
            throw std::out_of_range("no such row");
        return *row;
    }

    // The row of key set to row (added when there is none); references to other rows may be
    // invalidated.
    Row& Set(std::uint32_t key, Row row)
    {
        if (m_slots.empty() || m_slots.back().key < key) {
            m_slots.push_back(Slot{key, true, std::move(row)});
            return m_slots.back().row;
        }
        auto it = m_slots.begin() + LowerBound(key);
        if (it != m_slots.end() && it->key == key) {
            if (!it->live) {
                it->live = true;
                --m_dead;
            }
            it->row = std::move(row);
            return it->row;
        }
        return m_slots.insert(it, Slot{key, true, std::move(row)})->row;
    }

    // References to other rows may be invalidated.
    void erase(std::uint32_t key)
    {
        const std::size_t i = Locate(key);
        if (i >= m_slots.size() || !m_slots[i].live)
            return;
        m_slots[i].live = false;
        m_slots[i].row = Row{};
        if (++m_dead > 64 && m_dead > m_slots.size() / 2) {
            std::erase_if(m_slots, [](const Slot& s) { return !s.live; });
            m_dead = 0;
            m_hint = 0;
        }
    }

    // f(key, row) for each row, in key order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const auto& s : m_slots)
            if (s.live)
                f(s.key, s.row);
    }

private:
    struct Slot {
        std::uint32_t key;
        bool live;
        Row row;
    };

    // The first slot whose key is not below key.
    std::size_t LowerBound(std::uint32_t key) const
    {
        auto it = std::lower_bound(m_slots.begin(), m_slots.end(), key,
                                   [](const Slot& s, std::uint32_t k) { return s.key < k; });
        return static_cast<std::size_t>(it - m_slots.begin());
    }

    // The slot of key, or size() when there is none.
    std::size_t Locate(std::uint32_t key) const
    {
        const std::size_t n = m_slots.size();
        for (std::size_t i : {m_hint, m_hint + 1})
            if (i < n && m_slots[i].key == key)
                return m_hint = i;
        const std::size_t i = LowerBound(key);
        if (i == n || m_slots[i].key != key)
            return n;
        return m_hint = i;
    }

    std::vector<Slot> m_slots;
    std::size_t m_dead = 0;
    mutable std::size_t m_hint = 0; // the slot found last
};

} // namespace mapi
