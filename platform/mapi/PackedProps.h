// PackedProps: the properties of one table row in one block of memory, shared between copies.
// A folder's contents table and the rows the store keeps for the next table over the folder
// hold one of these per message: as a PropMap a row costs a block for the map, one for its
// values (48 bytes each) and one for every key longer than a short string, several times the
// bytes of the values themselves.
#pragma once

#include "mapi/PropIdSet.h"
#include "mapi/PropMap.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace mapi {

class PackedProps {
public:
    // No row (a row that was removed).
    PackedProps() = default;
    explicit PackedProps(const PropMap& props);

    explicit operator bool() const { return m_data != nullptr; }
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // The value of property id into `out` (whose memory is used again where it can be: a table
    // reads many rows through one value); false when the row has none.
    bool Get(ULONG id, PropValue& out) const;
    // Every value, or those with the identifiers in `only`.
    PropMap Unpack(const PropIdSet* only = nullptr) const;
    // A copy with the values of `more` added (or replacing those with the same identifier).
    PackedProps With(const PropMap& more) const;

    bool operator==(const PackedProps& other) const;

    class Packer;

private:
    // The bytes props take packed, with shared[i] set where value i is the same as above's
    // (whose bytes it then points to).
    static std::size_t Layout(const PropMap& props, const PackedProps* above, std::vector<const char*>& shared);
    static void Write(const PropMap& props, const std::vector<const char*>& shared, char* at);

    struct Entry {
        std::uint32_t tag;
        std::int32_t begin; // where the value's bytes start, from the start of the row
        std::uint32_t size;
    };
    int Locate(ULONG id) const;
    Entry EntryAt(std::size_t i) const;
    std::string_view BytesAt(std::size_t i) const;
    unsigned char KindAt(std::size_t i) const;
    bool Decode(std::size_t i, PropValue& out) const;

    // Layout: count (4 bytes), count entries (12 bytes each), count kinds (1 byte each), then the
    // values' bytes. The entries are sorted by property identifier. A value may lie in an earlier
    // row of the same block (the row's pointer keeps the whole block).
    std::shared_ptr<const char[]> m_data;
};

// Packs the rows of one read into shared blocks of memory, so that a row costs no block of its
// own: a block lives as long as one of its rows does.
class PackedProps::Packer {
public:
    PackedProps Pack(const PropMap& props);

private:
    std::shared_ptr<char[]> m_block;
    std::size_t m_used = 0;
    std::size_t m_size = 0;
    PackedProps m_last; // the row packed before, in m_block
    std::vector<const char*> m_shared;
};

} // namespace mapi
