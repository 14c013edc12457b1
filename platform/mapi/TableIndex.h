// TableIndex: the rows of a table by a hash of one property's value (a candidate is checked
// against the value itself), for FindRow. The rows the index is built with lie in one sorted
// list, 16 bytes a row; rows added later wait in a small hash map until they are a part of the
// list worth sorting in, and removed rows are marked until they are. A hash map of every row
// would take a block of its own per row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mapi {

class TableIndex {
public:
    // While the index is built: entries in any order, sorted by Seal.
    void Reserve(std::size_t count) { m_sorted.reserve(count); }
    void Put(std::uint64_t hash, std::uint32_t key) { m_sorted.emplace_back(hash, key); }
    void Seal()
    {
        std::sort(m_sorted.begin(), m_sorted.end());
        m_gone.assign(m_sorted.size(), false);
        m_goneCount = 0;
    }

    // Once built.
    void Add(std::uint64_t hash, std::uint32_t key)
    {
        m_added.emplace(hash, key);
        if (m_added.size() > std::max<std::size_t>(1024, m_sorted.size() / 8))
            Merge();
    }
    // Every entry of key under hash.
    void Remove(std::uint64_t hash, std::uint32_t key)
    {
        auto [b, e] = m_added.equal_range(hash);
        while (b != e)
            b = b->second == key ? m_added.erase(b) : std::next(b);
        auto [from, to] = Range(hash);
        for (auto it = from; it != to; ++it) {
            const std::size_t i = static_cast<std::size_t>(it - m_sorted.cbegin());
            if (it->second == key && !m_gone[i]) {
                m_gone[i] = true;
                ++m_goneCount;
            }
        }
        if (m_goneCount > 1024 && m_goneCount > m_sorted.size() / 2)
            Merge();
    }
    // f(key) for each entry under hash.
    template <class F>
    void ForEach(std::uint64_t hash, F&& f) const
    {
        auto [from, to] = Range(hash);
        for (auto it = from; it != to; ++it)
            if (!m_gone[static_cast<std::size_t>(it - m_sorted.cbegin())])
                f(it->second);
        auto [b, e] = m_added.equal_range(hash);
        for (; b != e; ++b)
            f(b->second);
    }

private:
    using Entry = std::pair<std::uint64_t, std::uint32_t>;

    std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator> Range(std::uint64_t hash) const
    {
        auto from = std::lower_bound(m_sorted.begin(), m_sorted.end(), Entry{hash, 0});
        auto to = from;
        while (to != m_sorted.end() && to->first == hash)
            ++to;
        return {from, to};
    }

    // The entries added and those left, into one sorted list again.
    void Merge()
    {
        std::vector<Entry> all;
        all.reserve(m_sorted.size() - m_goneCount + m_added.size());
        for (std::size_t i = 0; i < m_sorted.size(); ++i)
            if (!m_gone[i])
                all.push_back(m_sorted[i]);
        for (const auto& [hash, key] : m_added)
            all.emplace_back(hash, key);
        m_added.clear();
        m_sorted = std::move(all);
        Seal();
    }

    std::vector<Entry> m_sorted;
    std::vector<bool> m_gone; // entries of m_sorted removed since the last sort
    std::size_t m_goneCount = 0;
    std::unordered_multimap<std::uint64_t, std::uint32_t> m_added;
};

} // namespace mapi
