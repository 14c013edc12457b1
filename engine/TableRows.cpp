/*
 * Copies a table's rows out of the batches QueryRows returns. Read rewinds the table, then pulls
 * batches of kBatchRows and packs each into one block in m_blocks. Each block is sized by a first
 * pass over the batch and filled by a second, leaving m_rows pointing into the blocks. A batch
 * holding a type Copy does not handle is kept whole in m_batches, and its rows point into it.
 * Start and Next instead hold a single batch at a time, uncopied. Rows handed out stay valid until
 * the next Read, Start or Next.
 */
#include "TableRows.h"

#include "mapi/Mapi.h"

#include <cstring>
#include <string>

namespace {

// Rows asked for at a time: few enough that a batch's row set is small beside the rows kept.
constexpr LONG kBatchRows = 1024;

// Rounds up to a multiple of 8 (13 becomes 16, 16 stays 16, 0 stays 0), so each property array and
// value placed in a block starts on an 8-byte boundary, as the block itself does.
std::size_t Aligned(std::size_t n) { return (n + 7) & ~std::size_t(7); }

// Bytes a value keeps outside its SPropValue; false for a type not copied here.
bool OutOfLine(const SPropValue& v, std::size_t& bytes)
{
    // A null string or GUID pointer needs no room and is left null by MoveOutOfLine; the types
    // counted as 0 bytes keep their whole value inside the SPropValue.
    switch (PROP_TYPE(v.ulPropTag)) {
    case PT_BINARY:
        bytes = Aligned(v.Value.bin.cb);
        return true;
    case PT_UNICODE:
        bytes = v.Value.lpszW ? Aligned((std::char_traits<char16_t>::length(v.Value.lpszW) + 1) * sizeof(char16_t))
                              : 0;
        return true;
    case PT_STRING8:
        bytes = v.Value.lpszA ? Aligned(std::strlen(v.Value.lpszA) + 1) : 0;
        return true;
    case PT_CLSID:
        bytes = v.Value.lpguid ? Aligned(sizeof(GUID)) : 0;
        return true;
    case PT_UNSPECIFIED:
    case PT_NULL:
    case PT_I2:
    case PT_LONG:
    case PT_R4:
    case PT_DOUBLE:
    case PT_CURRENCY:
    case PT_APPTIME:
    case PT_ERROR:
    case PT_BOOLEAN:
    case PT_OBJECT:
    case PT_I8:
    case PT_SYSTIME:
        bytes = 0;
        return true;
    // Any other type, a multi-valued one for instance, makes Copy give up on the whole batch.
    default:
        return false;
    }
}

// Copies the out-of-line part of v to `space`, which moves past it.
void MoveOutOfLine(SPropValue& v, char*& space)
{
    // Must advance space by exactly what OutOfLine counted for the same value, or the writes would
    // run past the block Copy sized.
    switch (PROP_TYPE(v.ulPropTag)) {
    case PT_BINARY:
        if (v.Value.bin.cb)
            std::memcpy(space, v.Value.bin.lpb, v.Value.bin.cb);
        // An empty binary still gets a pointer into the block, while space does not move.
        v.Value.bin.lpb = reinterpret_cast<LPBYTE>(space);
        space += Aligned(v.Value.bin.cb);
        break;
    case PT_UNICODE:
        if (v.Value.lpszW) {
            const std::size_t n = (std::char_traits<char16_t>::length(v.Value.lpszW) + 1) * sizeof(char16_t);
            std::memcpy(space, v.Value.lpszW, n);
            v.Value.lpszW = reinterpret_cast<LPWSTR>(space);
            space += Aligned(n);
        }
        break;
    case PT_STRING8:
        if (v.Value.lpszA) {
            const std::size_t n = std::strlen(v.Value.lpszA) + 1;
            std::memcpy(space, v.Value.lpszA, n);
            v.Value.lpszA = space;
            space += Aligned(n);
        }
        break;
    case PT_CLSID:
        if (v.Value.lpguid) {
            std::memcpy(space, v.Value.lpguid, sizeof(GUID));
            v.Value.lpguid = reinterpret_cast<LPGUID>(space);
            space += Aligned(sizeof(GUID));
        }
        break;
    default:
        break;
    }
}

} // namespace

// Releases a batch, with the property arrays of its rows, through FreeProws.
void TableRows::SetFree::operator()(SRowSet* p) const { FreeProws(p); }

HRESULT TableRows::Rewind(IMAPITable* table, LPSPropTagArray columns, ULONG& count)
{
    // count stays 0 on every early failure.
    count = 0;
    if (!table)
        return MAPI_E_INVALID_PARAMETER;
    HRESULT hr = S_OK;
    // A null columns leaves the table's current columns in place.
    if (columns && FAILED(hr = table->SetColumns(columns, TBL_BATCH)))
        return hr;
    if (FAILED(hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr)))
        return hr;
    return table->GetRowCount(0, &count);
}

HRESULT TableRows::Read(IMAPITable* table, LPSPropTagArray columns)
{
    m_rows.clear();
    m_blocks.clear();
    m_batches.clear();
    ULONG count = 0;
    HRESULT hr = Rewind(table, columns, count);
    if (FAILED(hr))
        return hr;
    // Reserving the counted rows avoids regrowth as batches are appended; nothing else relies on
    // the count.
    m_rows.reserve(count);
    for (;;) {
        LPSRowSet set = nullptr;
        if (FAILED(hr = table->QueryRows(kBatchRows, 0, &set)))
            return hr;
        // The batch is freed at the end of each turn unless moved into m_batches, so a copied
        // batch is released at once.
        std::unique_ptr<SRowSet, SetFree> batch(set);
        // A batch with no rows marks the end of the table.
        if (!batch || batch->cRows == 0)
            return S_OK;
        // When Copy fails, m_rows points into the batch itself, which must therefore be kept
        // alive.
        if (!Copy(*batch)) {
            m_rows.insert(m_rows.end(), batch->aRow, batch->aRow + batch->cRows);
            m_batches.push_back(std::move(batch));
        }
    }
}

HRESULT TableRows::Start(IMAPITable* table, LPSPropTagArray columns, ULONG& count)
{
    *this = TableRows();
    const HRESULT hr = Rewind(table, columns, count);
    if (FAILED(hr))
        return hr;
    m_table = table;
    return S_OK;
}

HRESULT TableRows::Next()
{
    // Rows from the previous call are dropped first, so references taken through operator[] do not
    // survive Next; at the table's end size() becomes 0 with S_OK.
    m_rows.clear();
    m_blocks.clear();
    m_batches.clear();
    if (!m_table)
        return MAPI_E_INVALID_PARAMETER;
    LPSRowSet set = nullptr;
    HRESULT hr = m_table->QueryRows(kBatchRows, 0, &set);
    if (FAILED(hr))
        return hr;
    std::unique_ptr<SRowSet, SetFree> batch(set);
    if (!batch || batch->cRows == 0)
        return S_OK;
    m_rows.assign(batch->aRow, batch->aRow + batch->cRows);
    m_batches.push_back(std::move(batch));
    return S_OK;
}

namespace {

// Whether value i of row r is a binary value equal to the one in the same column of the row
// before (a folder key, the same in every row of a folder).
bool SameAsAbove(const SRowSet& batch, ULONG r, ULONG i)
{
    if (r == 0 || i >= batch.aRow[r - 1].cValues)
        return false;
    const SPropValue& v = batch.aRow[r].lpProps[i];
    const SPropValue& above = batch.aRow[r - 1].lpProps[i];
    // A zero-length binary never matches, so it is always copied on its own.
    return PROP_TYPE(v.ulPropTag) == PT_BINARY && v.ulPropTag == above.ulPropTag && v.Value.bin.cb &&
           v.Value.bin.cb == above.Value.bin.cb && std::memcmp(v.Value.bin.lpb, above.Value.bin.lpb, v.Value.bin.cb) == 0;
}

} // namespace

bool TableRows::Copy(const SRowSet& batch)
{
    std::size_t bytes = 0;
    for (ULONG r = 0; r < batch.cRows; ++r) {
        const SRow& row = batch.aRow[r];
        // First pass: each row's property array plus, for every value not shared with the row
        // above, its out-of-line bytes.
        bytes += Aligned(sizeof(SPropValue) * row.cValues);
        for (ULONG i = 0; i < row.cValues; ++i) {
            std::size_t more = 0;
            if (!OutOfLine(row.lpProps[i], more))
                return false;
            // A shared value takes no room; the second pass points it at the copy already made.
            if (!SameAsAbove(batch, r, i))
                bytes += more;
        }
    }
    // Rounded up to whole max_align_t elements plus one, so the block is never of size zero; its
    // contents start uninitialised, since every byte used is written below.
    auto block = std::make_unique_for_overwrite<std::max_align_t[]>(
        (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1);
    char* space = reinterpret_cast<char*>(block.get());
    for (ULONG r = 0; r < batch.cRows; ++r) {
        const SRow& row = batch.aRow[r];
        auto* props = reinterpret_cast<LPSPropValue>(space);
        if (row.cValues)
            std::memcpy(props, row.lpProps, sizeof(SPropValue) * row.cValues);
        space += Aligned(sizeof(SPropValue) * row.cValues);
        for (ULONG i = 0; i < row.cValues; ++i) {
            if (SameAsAbove(batch, r, i))
                props[i].Value.bin.lpb = m_rows.back().lpProps[i].Value.bin.lpb; // its bytes once per block
            else
                MoveOutOfLine(props[i], space);
        }
        // A row with no values gets a null property pointer rather than one into the block.
        m_rows.push_back(SRow{row.ulAdrEntryPad, row.cValues, row.cValues ? props : nullptr});
    }
    m_blocks.push_back(std::move(block));
    return true;
}
