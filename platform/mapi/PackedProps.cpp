/*
 * Packs a property map into one flat byte row and reads single values back without unpacking the
 * whole map. A row holds a 4-byte count, then one 12-byte entry per property (tag, value offset
 * from the row start, value size), then one kind byte per property, then the value bytes. Locate
 * binary-searches the entries by property id, so they must be in ascending id order as the map
 * yields them. Packer lays consecutive rows into shared blocks and lets a long binary or text
 * value point at equal bytes in the row packed just before. Readers go through EntryAt, KindAt and
 * BytesAt and need not know whether bytes are shared.
 */
#include "mapi/PackedProps.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace mapi {

namespace {

// The alternatives of PropValue::Data, as a value's kind is stored.
enum Kind : unsigned char {
    // These numbers are stored as the kind byte of packed rows, so their values fix how stored
    // rows decode.
    kNone = 0,
    kNumber = 1,
    kReal = 2,
    kBinary = 3,
    kText = 4,
    kBinaries = 5,
    kTexts = 6,
    kNumbers = 7,
};

constexpr std::size_t kCountBytes = 4;
// Tag, signed offset and size, at 4 bytes each.
constexpr std::size_t kEntryBytes = 12;

// Writes unaligned in host byte order and advances the cursor; the readers use the same byte
// order.
void PutU32(char*& at, std::uint32_t v)
{
    std::memcpy(at, &v, sizeof v);
    at += sizeof v;
}
void Put(char*& at, const void* data, std::size_t size)
{
    // The copy is skipped for size 0, where data may be null.
    if (size)
        std::memcpy(at, data, size);
    at += size;
}

// The bytes a value takes in the packed form.
std::size_t ValueBytes(const PropValue& v)
{
    // Text takes 2 bytes per UTF-16 unit, and each element of a multi-valued binary or text has a
    // 4-byte length first. For example, the texts "ab" and "c" take (4+4) + (4+2) = 14 bytes.
    switch (v.Kind()) {
    case kNumber:
    case kReal:
        return 8;
    case kBinary:
        return v.bin().size();
    case kText:
        return v.str().size() * 2;
    case kBinaries: {
        std::size_t n = 0;
        for (const auto& b : v.mvBin())
            n += 4 + b.size();
        return n;
    }
    case kTexts: {
        std::size_t n = 0;
        for (const auto& s : v.mvStr())
            n += 4 + s.size() * 2;
        return n;
    }
    case kNumbers:
        return v.mvNum().size() * 8;
    default:
        return 0;
    }
}

// Writes exactly ValueBytes(v) bytes, which Write relies on to place the values end to end. The
// length before each text element counts UTF-16 units; for binaries it counts bytes.
void PutValue(char*& at, const PropValue& v)
{
    switch (v.Kind()) {
    case kNumber: {
        const std::int64_t n = v.num();
        Put(at, &n, 8);
        break;
    }
    case kReal: {
        const double d = v.dbl();
        Put(at, &d, 8);
        break;
    }
    case kBinary:
        Put(at, v.bin().data(), v.bin().size());
        break;
    case kText:
        Put(at, v.str().data(), v.str().size() * 2);
        break;
    case kBinaries:
        for (const auto& b : v.mvBin()) {
            PutU32(at, static_cast<std::uint32_t>(b.size()));
            Put(at, b.data(), b.size());
        }
        break;
    case kTexts:
        for (const auto& s : v.mvStr()) {
            PutU32(at, static_cast<std::uint32_t>(s.size()));
            Put(at, s.data(), s.size() * 2);
        }
        break;
    case kNumbers:
        Put(at, v.mvNum().data(), v.mvNum().size() * 8);
        break;
    default:
        break;
    }
}

// The length-prefixed parts of a multi-valued binary or text value.
std::vector<std::string_view> Parts(std::string_view bytes, std::size_t unit)
{
    std::vector<std::string_view> parts;
    // A trailing piece shorter than a length prefix is dropped. A length running past the end
    // yields only the remaining bytes instead of reading beyond them.
    while (bytes.size() >= 4) {
        std::uint32_t n = 0;
        std::memcpy(&n, bytes.data(), 4);
        const std::size_t size = std::size_t(n) * unit;
        parts.push_back(bytes.substr(4, size));
        bytes.remove_prefix(std::min(bytes.size(), 4 + size));
    }
    return parts;
}

// An odd last byte is dropped.
std::u16string Text(std::string_view bytes)
{
    std::u16string s(bytes.size() / 2, u'\0');
    if (!s.empty())
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

} // namespace

namespace {

// The bytes of a binary or text value as they are packed; false for the other kinds.
bool RawBytes(const PropValue& v, std::string_view& out)
{
    if (v.Kind() == kBinary) {
        out = v.bin();
        return true;
    }
    if (v.Kind() == kText) {
        out = std::string_view(reinterpret_cast<const char*>(v.str().data()), v.str().size() * 2);
        return true;
    }
    return false;
}

} // namespace

// Returns the row's size and fills shared with, per property, the address of equal bytes in above
// or null. Only binary or text values over 8 bytes are shared, and only when above has the same
// id, tag and kind with equal bytes. For example, three properties, one a shared 16-byte binary
// and two numbers, take 4 + 3*13 + 16 = 59 bytes.
std::size_t PackedProps::Layout(const PropMap& props, const PackedProps* above, std::vector<const char*>& shared)
{
    shared.assign(props.size(), nullptr);
    std::size_t bytes = kCountBytes + props.size() * (kEntryBytes + 1);
    std::size_t i = 0;
    for (const auto& v : props) {
        std::string_view raw;
        if (above && RawBytes(v, raw) && raw.size() > 8) {
            const int j = above->Locate(v.id());
            if (j >= 0 && above->EntryAt(j).tag == v.tag() && above->KindAt(j) == v.Kind() && above->BytesAt(j) == raw)
                shared[i] = above->BytesAt(j).data();
        }
        if (!shared[i])
            bytes += ValueBytes(v);
        ++i;
    }
    return bytes;
}

// Entries are written from the front while values go after the kind bytes. A shared value's offset
// points at the earlier row in the same block, so it is negative. The stored size is ValueBytes(v)
// either way, which equals the shared bytes' length because they matched.
void PackedProps::Write(const PropMap& props, const std::vector<const char*>& shared, char* at)
{
    const std::size_t count = props.size();
    char* const row = at;
    char* kinds = at + kCountBytes + count * kEntryBytes;
    char* value = kinds + count;
    PutU32(at, static_cast<std::uint32_t>(count));
    std::size_t i = 0;
    for (const auto& v : props) {
        const char* begin = shared[i] ? shared[i] : value;
        if (!shared[i])
            PutValue(value, v);
        const auto offset = static_cast<std::int32_t>(begin - row);
        PutU32(at, v.tag());
        Put(at, &offset, 4);
        PutU32(at, static_cast<std::uint32_t>(ValueBytes(v)));
        kinds[i++] = static_cast<char>(v.Kind());
    }
}

// A standalone row in its own allocation that never shares bytes.
PackedProps::PackedProps(const PropMap& props)
{
    std::vector<const char*> shared;
    auto data = std::make_shared_for_overwrite<char[]>(Layout(props, nullptr, shared));
    Write(props, shared, data.get());
    m_data = std::move(data);
}

// Packs props after the earlier rows in the current block. The returned value keeps the whole
// block alive through an aliasing shared_ptr.
PackedProps PackedProps::Packer::Pack(const PropMap& props)
{
    // Blocks grow from the first to the largest size (a folder of a few rows takes little); a
    // row of more than a quarter of the largest gets a block of its own.
    constexpr std::size_t kFirstBlockBytes = 1024;
    constexpr std::size_t kBlockBytes = 64 * 1024;
    // A binary value or text equal to the one of the row before (a folder key, the same in
    // every row of a folder) points to that row's bytes when both lie in one block.
    std::vector<const char*>& shared = m_shared;
    std::size_t size = Layout(props, m_last ? &m_last : nullptr, shared);
    // That is 16 KiB with these constants.
    if (size > kBlockBytes / 4)
        return PackedProps(props);
    // A new block does not hold the previous row, so sharing is dropped and the size is
    // recomputed. Block sizes run 1024, 2048, 4096 and so on up to 65536, or the row's size if
    // that is larger.
    if (!m_block || m_size - m_used < size) {
        size = Layout(props, nullptr, shared);
        m_size = std::min(kBlockBytes, std::max({kFirstBlockBytes, m_size * 2, size}));
        m_block = std::make_shared_for_overwrite<char[]>(m_size);
        m_used = 0;
    }
    char* at = m_block.get() + m_used;
    Write(props, shared, at);
    m_used += size;
    PackedProps packed;
    packed.m_data = std::shared_ptr<const char[]>(m_block, at);
    // m_last is set only for rows in the block, so the next Layout always compares against bytes
    // in the current block. A row packed standalone leaves m_last unchanged.
    m_last = packed;
    return packed;
}

std::size_t PackedProps::size() const
{
    // An object without data has no entries.
    if (!m_data)
        return 0;
    std::uint32_t n = 0;
    std::memcpy(&n, m_data.get(), sizeof n);
    return n;
}

PackedProps::Entry PackedProps::EntryAt(std::size_t i) const
{
    Entry e{};
    const char* at = m_data.get() + kCountBytes + i * kEntryBytes;
    std::memcpy(&e.tag, at, 4);
    std::memcpy(&e.begin, at + 4, 4);
    std::memcpy(&e.size, at + 8, 4);
    return e;
}

unsigned char PackedProps::KindAt(std::size_t i) const
{
    // The kind bytes follow all the entries.
    return static_cast<unsigned char>(m_data[kCountBytes + size() * kEntryBytes + i]);
}

std::string_view PackedProps::BytesAt(std::size_t i) const
{
    const Entry e = EntryAt(i);
    // begin may be negative for shared bytes.
    return std::string_view(m_data.get() + e.begin, e.size);
}

// Binary search by property id over entries in ascending id order; returns -1 when the id is
// absent.
int PackedProps::Locate(ULONG id) const
{
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const ULONG at = PROP_ID(EntryAt(mid).tag);
        if (at == id)
            return static_cast<int>(mid);
        if (at < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// Fixed-size kinds copy at most the bytes present, leaving the rest zero. An unknown kind decodes
// as an empty value, and every case returns true.
bool PackedProps::Decode(std::size_t i, PropValue& out) const
{
    const ULONG tag = EntryAt(i).tag;
    const std::string_view bytes = BytesAt(i);
    switch (KindAt(i)) {
    case kNumber: {
        std::int64_t n = 0;
        std::memcpy(&n, bytes.data(), std::min<std::size_t>(8, bytes.size()));
        out = PropValue(tag, n);
        return true;
    }
    case kReal: {
        double d = 0;
        std::memcpy(&d, bytes.data(), std::min<std::size_t>(8, bytes.size()));
        out = PropValue(tag, d);
        return true;
    }
    case kBinary:
        out.AssignBinary(tag, bytes);
        return true;
    case kText:
        out.AssignText(tag, bytes);
        return true;
    case kBinaries: {
        std::vector<Bytes> values;
        for (auto part : Parts(bytes, 1))
            values.emplace_back(part);
        out = PropValue(tag, std::move(values));
        return true;
    }
    case kTexts: {
        std::vector<std::u16string> values;
        for (auto part : Parts(bytes, 2))
            values.push_back(Text(part));
        out = PropValue(tag, std::move(values));
        return true;
    }
    case kNumbers: {
        std::vector<std::int64_t> values(bytes.size() / 8);
        if (!values.empty())
            std::memcpy(values.data(), bytes.data(), values.size() * 8);
        out = PropValue(tag, std::move(values));
        return true;
    }
    default:
        out = PropValue(tag, std::monostate{});
        return true;
    }
}

bool PackedProps::Get(ULONG id, PropValue& out) const
{
    // Returns false for an object without data or an id that is not present.
    const int i = m_data ? Locate(id) : -1;
    return i >= 0 && Decode(static_cast<std::size_t>(i), out);
}

// only restricts which ids are decoded. Entries come out in stored order, which is already
// ascending by id, for Append.
PropMap PackedProps::Unpack(const PropIdSet* only) const
{
    PropMap props;
    const std::size_t count = size();
    props.Reserve(only ? std::min(count, only->size()) : count);
    for (std::size_t i = 0; i < count; ++i) {
        if (only && !only->Has(PROP_ID(EntryAt(i).tag)))
            continue;
        PropValue v;
        Decode(i, v);
        props.Append(std::move(v));
    }
    return props;
}

// Values in more replace those with the same id. The result is a standalone row that shares
// nothing.
PackedProps PackedProps::With(const PropMap& more) const
{
    PropMap props = Unpack();
    for (const auto& v : more)
        props.Set(v);
    return PackedProps(props);
}

// Compares content, not layout: shared and standalone packings of the same values are equal
// because BytesAt follows each offset. Two objects without data are equal, but one without data
// never equals one with data, even when the latter has zero entries.
bool PackedProps::operator==(const PackedProps& other) const
{
    if (!m_data || !other.m_data)
        return !m_data && !other.m_data;
    const std::size_t count = size();
    if (count != other.size())
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (EntryAt(i).tag != other.EntryAt(i).tag || KindAt(i) != other.KindAt(i) || BytesAt(i) != other.BytesAt(i))
            return false;
    return true;
}

} // namespace mapi
