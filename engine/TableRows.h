// TableRows: every row of a table in the given columns, read a batch at a time and copied into
// a few large blocks, instead of one block per row as a whole-table row set has them: a folder's
// sync holds every row of both folders of the pair, and at 100,000 messages a block per row
// costs megabytes in block headers alone. A binary value equal to the one above it in its
// column (a folder key) is kept once per block.
#pragma once

#include "mapi/MapiX.h"

#include <cstddef>
#include <memory>
#include <vector>

class TableRows {
public:
    // Reads the rows as HrQueryAllRows does without restriction or sort order: the columns set,
    // from the first row on, in the table's order. On failure the rows read so far are kept.
    HRESULT Read(IMAPITable* table, LPSPropTagArray columns);
    // The same a batch at a time, for a pass that needs each row once: Start sets the columns
    // and goes to the first row (count: the rows the table has then); each Next replaces the
    // rows held with the table's next batch, none after the last. Rows the caller removes from
    // the table meanwhile do not move the table's place among those left.
    HRESULT Start(IMAPITable* table, LPSPropTagArray columns, ULONG& count);
    HRESULT Next();

    ULONG size() const { return static_cast<ULONG>(m_rows.size()); }
    const SRow& operator[](ULONG i) const { return m_rows[i]; }

private:
    // Sets the columns, goes to the first row and counts the rows.
    static HRESULT Rewind(IMAPITable* table, LPSPropTagArray columns, ULONG& count);
    struct SetFree {
        void operator()(SRowSet* p) const;
    };
    // Copies a batch into one block; false when one of its values is of a type not copied here
    // (the batch is then kept as it came).
    bool Copy(const SRowSet& batch);

    std::vector<SRow> m_rows;
    std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks;
    std::vector<std::unique_ptr<SRowSet, SetFree>> m_batches;
    IMAPITable* m_table = nullptr; // the table read by Next (the caller holds it)
};
