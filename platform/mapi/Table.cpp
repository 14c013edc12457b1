/*
 * Implements IMAPITable over a TableSource. Rows are kept by 32-bit key, filtered by an optional
 * compiled restriction and sorted into m_view. A categorised sort order also gets a display list,
 * which mixes made-up heading rows with the leaf rows that are open to view. Nearly every
 * caller-facing method takes m_mutex and calls Refresh first. Refresh either loads everything once
 * or applies the source's changes row by row, keeping the view, the equality indexes, the position
 * map and the cursor in step. For a selective source the property ids asked of the source only
 * grow, through Widen. Row changes become queued events that PostEvents hands to each sink's
 * message loop, and a Notifier watch per sink thread drives CheckForChanges.
 */
#include "mapi/Table.h"

#include "mapi/MapiTags.h"
#include "mapi/MapiUtil.h"
#include "mapi/Notifier.h"
#include "mapi/PropObject.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_set>

namespace mapi {

HRESULT Table::Create(std::shared_ptr<TableSource> source, bool unicode, IMAPITable** out)
{
    // A null source or out pointer fails before anything is allocated.
    if (!out || !source)
        return MAPI_E_INVALID_PARAMETER;
    auto* t = new (std::nothrow) Table(std::move(source), unicode);
    if (!t)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    // A selective source's rows are read when first asked for, once the caller has said which
    // columns, restriction and sort order it wants.
    HRESULT hr = t->m_selective ? S_OK : t->Refresh();
    // A failed first load frees the table through its reference count, so the caller is never
    // handed a half-built table.
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    *out = t;
    return S_OK;
}

// The reference count itself is set up in the class declaration.
Table::Table(std::shared_ptr<TableSource> source, bool unicode)
    : m_source(std::move(source)), m_unicode(unicode), m_selective(m_source->Selective())
{
    // The source's default string columns are reported in the caller's flavour. Each PT_UNICODE or
    // PT_STRING8 tag becomes PT_UNICODE when unicode is set and PT_STRING8 otherwise, so both
    // kinds of string column come out alike.
    m_columns = m_source->DefaultColumns();
    for (auto& tag : m_columns) {
        if (PROP_TYPE(tag) == PT_UNICODE || PROP_TYPE(tag) == PT_STRING8)
            tag = CHANGE_PROP_TYPE(tag, unicode ? PT_UNICODE : PT_STRING8);
    }
}

HRESULT Table::QueryInterface(REFIID riid, void** ppv)
{
    // *ppv is cleared before the check, so a failed query leaves a null pointer behind.
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Only IUnknown and IMAPITable are answered, and both get the same IMAPITable pointer with a
    // new reference.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMAPITable)) {
        *ppv = static_cast<IMAPITable*>(this);
        AddRef();
        return S_OK;
    }
    return MAPI_E_INTERFACE_NOT_SUPPORTED;
}

Table::~Table()
{
    // No check of ours runs after this (Unwatch waits for one that is running).
    for (const auto& [thread, watch] : m_watches)
        Notifier::Instance().Unwatch(watch);
    for (auto& s : m_sinks)
        s.link->Drop();
}

ULONG Table::Release()
{
    // The count is read into r before any delete, so the return never reads freed memory.
    ULONG r = --m_refs;
    if (r == 0)
        delete this;
    return r;
}

HRESULT Table::GetLastError(HRESULT, ULONG, LPMAPIERROR* lppMAPIError)
{
    // No extended error information is kept: the out pointer, when given, is nulled and the call
    // succeeds.
    if (lppMAPIError)
        *lppMAPIError = nullptr;
    return S_OK;
}

// ---- keeping in step with the source ----

bool Table::InView(const Row& row, std::uint32_t key) const
{
    // With no restriction every row is in view.
    if (!m_restriction)
        return true;
    // The row is unpacked only for the property ids the restriction looks at. The source supplies
    // the sub-rows that the match may descend into.
    TableRow tr{key, row.ordinal, row.props};
    return m_restriction->Match(row.props.Unpack(&m_restrictionIds), m_source->SubRows(tr));
}

bool Table::Less(std::uint32_t a, std::uint32_t b) const
{
    // Both keys must be in m_rows; they are compared by the rows they stand for.
    return Less(m_rows.at(a), a, m_rows.at(b), b);
}

namespace {

// How two values of one sort column order: a missing value before any value, then by type.
int CompareSortValues(const PropValue* va, const PropValue* vb)
{
    // When values are missing the result is (0 - 1) = -1 if only va is missing, 1 if only vb is,
    // and 0 if both are.
    if (!va || !vb)
        return (va ? 1 : 0) - (vb ? 1 : 0);
    // Values of different types order by type code, so a column holding mixed types still gives a
    // consistent order.
    if (va->type() != vb->type())
        return va->type() < vb->type() ? -1 : 1;
    return CompareValues(*va, *vb);
}

// The view's order: the sort columns (va(k), vb(k) give column k's values), then the order the
// source gave, then the key, so that the order is total and a row is found again by binary
// search.
template <class ValuesA, class ValuesB>
bool SortsBefore(const std::vector<SSortOrder>& sorts, ValuesA va, std::uint64_t ordinalA, std::uint32_t a,
                 ValuesB vb, std::uint64_t ordinalB, std::uint32_t b)
{
    for (std::size_t k = 0; k < sorts.size(); ++k) {
        // The first sort column whose values differ decides. With c = 1 (a's value is greater), an
        // ascending column puts b first and a descending one puts a first.
        const int c = CompareSortValues(va(k), vb(k));
        if (c != 0)
            return (sorts[k].ulOrder & TABLE_SORT_DESCEND) ? c > 0 : c < 0;
    }
    // Ties on every sort column fall to the source's ordinal and then to the key. Keys are unique,
    // so two distinct rows never compare equal.
    if (ordinalA != ordinalB)
        return ordinalA < ordinalB;
    return a < b;
}

} // namespace

// The value of tag in a row, when the row has it with a matching type (as Restriction::RowValue
// has it), read into scratch.
const PropValue* Table::SortValue(const Row& row, ULONG tag, PropValue& scratch)
{
    // The result can point into scratch, so scratch must outlive every use of the returned
    // pointer.
    return row.props.Get(PROP_ID(tag), scratch) ? Restriction::OfType(&scratch, tag) : nullptr;
}

bool Table::Less(const Row& ra, std::uint32_t a, const Row& rb, std::uint32_t b) const
{
    // Separate scratch values keep a's value from being overwritten while b's is read for the same
    // column.
    PropValue sa, sb;
    return SortsBefore(
        m_sorts, [&](std::size_t k) { return SortValue(ra, m_sorts[k].ulPropTag, sa); }, ra.ordinal, a,
        [&](std::size_t k) { return SortValue(rb, m_sorts[k].ulPropTag, sb); }, rb.ordinal, b);
}

void Table::RebuildView()
{
    // Collects (row, key) pairs for every row that passes the restriction.
    std::vector<std::pair<const Row*, std::uint32_t>> view;
    view.reserve(m_rows.size());
    m_rows.ForEach([&](std::uint32_t key, const Row& row) {
        if (InView(row, key))
            view.emplace_back(&row, key);
    });
    // Sorted with the rows at hand and each row's sort values looked up once: looking them up
    // for every comparison costs more than the sort itself.
    const std::size_t columns = m_sorts.size();
    // read holds the values that the pointers in values may point into. It is sized once and never
    // resized, so those pointers stay valid through the sort. The table has columns entries per
    // view entry: entry i, column k sits at i * columns + k.
    std::vector<PropValue> read(view.size() * columns);
    std::vector<const PropValue*> values(view.size() * columns);
    for (std::size_t i = 0; i < view.size(); ++i)
        for (std::size_t k = 0; k < columns; ++k)
            values[i * columns + k] = SortValue(*view[i].first, m_sorts[k].ulPropTag, read[i * columns + k]);
    // A permutation of indexes is sorted instead of the pairs themselves, so the precomputed
    // values stay addressable by each entry's original index.
    std::vector<std::uint32_t> order(view.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t i, std::uint32_t j) {
        return SortsBefore(
            m_sorts, [&](std::size_t k) { return values[i * columns + k]; }, view[i].first->ordinal, view[i].second,
            [&](std::size_t k) { return values[j * columns + k]; }, view[j].first->ordinal, view[j].second);
    });
    m_view.clear();
    m_view.reserve(view.size());
    for (const std::uint32_t i : order)
        m_view.push_back(view[i].second);
    // Positions are stale after a rebuild. Every equality index is dropped too; IndexFor builds
    // them again from the new view on demand.
    ViewChanged();
    m_indexes.clear();
    RebuildDisplay();
}

// ---- categorised views ----

namespace {

// Heading keys lie above every row key that a source hands out.
constexpr std::uint32_t kFirstHeadingKey = 0xC0000000u;

} // namespace

std::uint32_t Table::HeadingKey(const std::string& path)
{
    // Each distinct path gets the next key upward from kFirstHeadingKey and keeps it while its
    // entry remains. The first path seen gets kFirstHeadingKey and the third gets kFirstHeadingKey
    // + 2, so a heading's instance key stays the same across rebuilds.
    auto it = m_headingKeys.find(path);
    if (it == m_headingKeys.end())
        it = m_headingKeys.emplace(path, kFirstHeadingKey + static_cast<std::uint32_t>(m_headingKeys.size())).first;
    return it->second;
}

bool Table::Expanded(const std::string& path, ULONG depth) const
{
    // A choice the caller made for this path wins. Otherwise levels shallower than cExpanded start
    // open: with m_expanded 1, depth 0 headings are expanded and depth 1 headings collapsed.
    auto it = m_expandState.find(path);
    return it != m_expandState.end() ? it->second : depth < m_expanded;
}

// The category columns are the first m_sorts entries, so walking m_view in order meets rows with
// equal category values one after another. A heading is emitted wherever a row's path first
// differs from the open heading's at some depth. Anything is shown only while every heading above
// it is expanded.
void Table::RebuildDisplay()
{
    m_display.clear();
    m_displayPositions.clear();
    m_headings.clear();
    // Without categories the display, its positions and the headings all stay empty, and Visible
    // positions come from m_view.
    if (m_categories == 0)
        return;
    std::vector<std::string> open(m_categories);
    std::vector<std::uint32_t> openKeys(m_categories);
    bool first = true;
    for (std::uint32_t key : m_view) {
        const Row& row = m_rows.at(key);
        // The path of each level: the equality keys of the category values down to it.
        std::vector<std::string> paths(m_categories);
        std::string path;
        for (ULONG d = 0; d < m_categories; ++d) {
            PropValue scratch;
            const PropValue* v = SortValue(row, m_sorts[d].ulPropTag, scratch);
            const std::string part = v ? EqualityKey(*v) : std::string();
            // Each level appends its length, a colon, its equality key and a semicolon. The length
            // counts one extra when a value is present, so a row lacking the value writes "0:;"
            // while a present value whose key is empty writes "1:;". A key "ab" gives "3:ab;", and
            // a deeper level's path begins with its parent's.
            path += std::to_string(part.size() + (v ? 1 : 0)) + ":" + part + ";";
            paths[d] = path;
        }
        ULONG from = 0;
        // from is the first depth where this row leaves the open headings. For the very first row
        // every level opens.
        while (!first && from < m_categories && paths[from] == open[from])
            ++from;
        first = false;
        bool visible = true;
        // Levels that stay open are inherited: the row is hidden if any open ancestor heading is
        // collapsed.
        for (ULONG d = 0; d < from; ++d)
            visible = visible && m_headings.at(openKeys[d]).expanded;
        // Every level from the first difference down gets a new heading, since a changed parent
        // starts new children too.
        for (ULONG d = from; d < m_categories; ++d) {
            Heading h;
            h.depth = d;
            h.path = paths[d];
            h.expanded = Expanded(h.path, d);
            PropMap props;
            // A heading row carries the category values of its own level and of every level above
            // it, plus PR_DEPTH.
            for (ULONG c = 0; c <= d; ++c) {
                PropValue scratch;
                if (const PropValue* v = SortValue(row, m_sorts[c].ulPropTag, scratch))
                    props.Set(*v);
            }
            props.Set(PropValue::Long(PR_DEPTH, d));
            // The ordinal starts at 0 and serves as the heading's leaf counter.
            h.row = Row{0, PackedProps(props)};
            const std::uint32_t hk = HeadingKey(h.path);
            if (visible) {
                m_displayPositions[hk] = m_display.size();
                m_display.push_back(hk);
            }
            // A collapsed heading is itself shown when its parents are open, but everything below
            // it is hidden.
            visible = visible && h.expanded;
            open[d] = paths[d];
            openKeys[d] = hk;
            m_headings[hk] = std::move(h);
        }
        for (ULONG d = 0; d < m_categories; ++d)
            ++m_headings.at(openKeys[d]).row.ordinal; // the leaf count, for PR_CONTENT_COUNT
        if (visible) {
            m_displayPositions[key] = m_display.size();
            m_display.push_back(key);
        }
    }
    // After the walk each heading's counted ordinal becomes PR_CONTENT_COUNT, and its expanded
    // flag gives PR_ROW_TYPE. With merges both into the packed properties.
    for (auto& [hk, h] : m_headings) {
        PropMap props;
        props.Set(PropValue::Long(PR_ROW_TYPE, h.expanded ? TBL_EXPANDED_CATEGORY : TBL_COLLAPSED_CATEGORY));
        props.Set(PropValue::Long(PR_CONTENT_COUNT, static_cast<std::int64_t>(h.row.ordinal)));
        h.row.props = h.row.props.With(props);
    }
}

std::optional<std::size_t> Table::VisiblePosition(std::uint32_t key)
{
    // With categories, a heading key or a leaf under a collapsed heading is absent from
    // m_displayPositions and yields no position.
    if (m_categories == 0)
        return PositionOf(key);
    auto it = m_displayPositions.find(key);
    if (it == m_displayPositions.end())
        return std::nullopt;
    return it->second;
}

const Table::Row& Table::RowOf(std::uint32_t key) const
{
    auto h = m_headings.find(key);
    // Heading keys resolve to the made-up heading rows and every other key to the stored row.
    return h != m_headings.end() ? h->second.row : m_rows.at(key);
}

Table::Heading* Table::FindHeading(ULONG cbInstanceKey, const BYTE* pbInstanceKey)
{
    std::uint32_t key = 0;
    // An instance key must be exactly the four bytes that MakeRow and SetKey write. memcpy reads
    // them without an alignment requirement.
    if (!pbInstanceKey || cbInstanceKey != sizeof(key))
        return nullptr;
    std::memcpy(&key, pbInstanceKey, sizeof(key));
    auto it = m_headings.find(key);
    return it == m_headings.end() ? nullptr : &it->second;
}

// Where a row stands in the sorted view. Right after a change a binary search answers, so that
// a table that changes between look-ups costs O(log n) per look-up instead of renumbering every
// row; once look-ups outnumber a part of the rows without a change in between, the rows are
// numbered once and answer from that map. The row's properties must be the ones it was sorted
// in with.
std::optional<std::size_t> Table::PositionOf(std::uint32_t key)
{
    // The threshold grows with the view: with 1600 rows it is 1600 / 16 + 16 = 116, so the 117th
    // look-up after a change builds the map.
    if (!m_positionsValid && ++m_lookupsSinceChange > m_view.size() / 16 + 16) {
        m_positions.clear();
        m_positions.reserve(m_view.size());
        for (std::size_t i = 0; i < m_view.size(); ++i)
            m_positions.emplace_back(m_view[i], static_cast<std::uint32_t>(i));
        // m_view is in sort order, not key order. The pairs are sorted by key so that lower_bound
        // by key works, and the sort is skipped when keys already rise with position.
        if (!std::is_sorted(m_positions.begin(), m_positions.end()))
            std::sort(m_positions.begin(), m_positions.end());
        m_positionsValid = true;
    }
    if (m_positionsValid) {
        // Pairing the key with 0 finds the first entry for that key. Each key appears once, so
        // that entry is the only candidate.
        auto it = std::lower_bound(m_positions.begin(), m_positions.end(), std::make_pair(key, std::uint32_t(0)));
        if (it == m_positions.end() || it->first != key)
            return std::nullopt;
        return it->second;
    }
    // A key not in m_rows cannot be compared by Less and is answered as absent.
    if (!m_rows.contains(key))
        return std::nullopt;
    // The search only holds while m_view is sorted by Less under each row's current properties.
    // This is why callers look a row up before replacing its properties.
    auto it = std::lower_bound(m_view.begin(), m_view.end(), key,
                               [this](std::uint32_t a, std::uint32_t b) { return Less(a, b); });
    if (it == m_view.end() || *it != key)
        return std::nullopt;
    return static_cast<std::size_t>(it - m_view.begin());
}

void Table::ViewChanged()
{
    // Any change to m_view makes the numbered map stale and restarts the count of look-ups toward
    // rebuilding it.
    m_positionsValid = false;
    m_lookupsSinceChange = 0;
}

void Table::InsertIntoView(std::uint32_t key)
{
    // The row's new properties must already be in m_rows, since Less reads them to find the
    // insertion point.
    auto it = std::lower_bound(m_view.begin(), m_view.end(), key,
                               [this](std::uint32_t a, std::uint32_t b) { return Less(a, b); });
    m_view.insert(it, key);
    ViewChanged();
    IndexAdd(key);
}

void Table::RemoveFromView(std::uint32_t key)
{
    // The row's properties must still be the ones it was sorted in with; a key not in view is
    // ignored.
    std::optional<std::size_t> pos = PositionOf(key);
    if (!pos)
        return;
    // The row is dropped from the indexes before its view entry goes, while IndexKeys can still
    // read the values it was indexed under.
    IndexRemove(key);
    m_view.erase(m_view.begin() + static_cast<std::ptrdiff_t>(*pos));
    ViewChanged();
}

PropIdSet Table::Needed() const
{
    PropIdSet ids;
    // Columns and indexes can take the properties the source computes from it row by row;
    // restrictions and sort orders look at rows as the rows carry them.
    for (ULONG tag : m_columns)
        if (!m_source->IsComputed(PROP_ID(tag)))
            ids.Add(PROP_ID(tag));
    for (const auto& [tag, index] : m_indexes)
        if (!m_source->IsComputed(PROP_ID(tag)))
            ids.Add(PROP_ID(tag));
    // Restriction ids, sort columns and find ids are added even when the source computes them,
    // because those comparisons read only what the rows carry.
    ids.Add(m_restrictionIds);
    for (const auto& s : m_sorts)
        ids.Add(PROP_ID(s.ulPropTag));
    ids.Add(m_findIds);
    return ids;
}

HRESULT Table::Widen()
{
    // Only a selective source that is not already asked for everything needs widening.
    if (!m_selective || m_wantAll)
        return S_OK;
    // Only the ids needed but not yet wanted are asked for. Nothing is loaded when every needed id
    // is already wanted.
    const PropIdSet missing = m_wanted.Missing(Needed());
    if (missing.empty())
        return S_OK;
    if (m_loaded) {
        // Rows the source no longer has, or has newly, are left to the next look at its changes.
        std::vector<TableRow> rows;
        HRESULT hr = m_source->LoadMore(missing, rows);
        if (FAILED(hr))
            return hr;
        // Returned values are merged into rows we hold. Rows we do not hold, or that come back
        // with nothing, are skipped.
        for (auto& r : rows) {
            Row* row = m_rows.find(r.key);
            if (!row || !r.props || r.props.empty())
                continue;
            row->props = row->props.With(r.props.Unpack());
        }
    }
    // Before the first load nothing is read here; the wider set is simply recorded for FullLoad.
    // m_wanted only grows, and the source is told the whole updated set.
    m_wanted.Add(missing);
    m_source->Want(&m_wanted);
    return S_OK;
}

const PropValue* Table::ValueOf(std::uint32_t key, const Row& row, ULONG id, PropValue& scratch) const
{
    // The row's own properties come first; a selective source can then compute the property for
    // this key. scratch receives the value.
    if (row.props.Get(id, scratch))
        return &scratch;
    if (m_selective && m_source->Computed(key, id, scratch))
        return &scratch;
    return nullptr;
}

HRESULT Table::FullLoad()
{
    // The cursor's row is remembered by key, so the cursor follows that row through the reload.
    std::optional<std::uint32_t> cursorKey;
    if (m_loaded && m_cursor < Visible().size())
        cursorKey = Visible()[m_cursor];
    if (m_selective) {
        // When not asking for everything, the wanted set first takes whatever the current columns,
        // restriction, sorts, indexes and finds need. A null wanted set asks the source for every
        // property.
        if (!m_wantAll)
            m_wanted.Add(Needed());
        m_source->Want(m_wantAll ? nullptr : &m_wanted);
    }
    std::vector<TableRow> rows;
    HRESULT hr = m_source->LoadAll(rows);
    if (FAILED(hr))
        return hr;
    m_rows.clear();
    m_rows.reserve(rows.size());
    // In key order, each row goes at the end (a hierarchy's rows come in another order).
    const auto byKey = [](const TableRow& a, const TableRow& b) { return a.key < b.key; };
    // A stable sort keeps rows with equal keys in the order the source gave them.
    if (!std::is_sorted(rows.begin(), rows.end(), byKey))
        std::stable_sort(rows.begin(), rows.end(), byKey);
    for (auto& r : rows)
        m_rows.Set(r.key, Row{r.ordinal, std::move(r.props)});
    RebuildView();
    m_loaded = true;
    // If the remembered row is no longer visible, the cursor keeps its number and is only clamped
    // to the end.
    if (cursorKey) {
        if (auto pos = VisiblePosition(*cursorKey))
            m_cursor = *pos;
    }
    m_cursor = std::min(m_cursor, Visible().size());
    return S_OK;
}

HRESULT Table::Refresh()
{
    if (!m_loaded)
        return FullLoad();
    HRESULT hr = Widen(); // columns set since the rows were read
    if (FAILED(hr))
        return hr;
    bool reload = false;
    std::vector<TableRow> changed;
    // reload set by the source means it could not list its changes; otherwise changed holds each
    // changed row.
    hr = m_source->Changes(reload, changed);
    if (FAILED(hr))
        return hr;
    if (reload) {
        // The source could not say what changed: compare its rows with ours, so that the
        // change still comes to sinks row by row.
        std::vector<TableRow> rows;
        if (FAILED(hr = m_source->LoadAll(rows)))
            return hr;
        changed.clear();
        std::unordered_set<std::uint32_t> present;
        for (auto& r : rows) {
            present.insert(r.key);
            const Row* row = m_rows.find(r.key);
            // A row counts as changed when it is new, or its ordinal or packed properties differ
            // from ours.
            if (!row || row->ordinal != r.ordinal || !(row->props == r.props))
                changed.push_back(std::move(r));
        }
        m_rows.ForEach([&](std::uint32_t key, const Row& row) {
            if (!present.contains(key))
                changed.push_back(TableRow{key, row.ordinal, {}});
        });
    }
    if (changed.empty())
        return S_OK;
    // Row events carry the row before; in a categorised view that is a heading whose own rows
    // change too, so such a view tells its sinks to read it again.
    const bool notify = HasTableSinks() && m_categories == 0;
    std::optional<std::uint32_t> cursorKey;
    // The cursor's row is remembered by key so it can be placed again once the changes are
    // applied.
    if (m_cursor < Visible().size())
        cursorKey = Visible()[m_cursor];
    // The row at the cursor leaving the view hands the cursor on to the row after it, so that a
    // reader that deletes what it has read goes on where it was.
    for (auto& c : changed) {
        Row* row = m_rows.find(c.key);
        // The old position is taken before anything changes, while the row is still sorted in with
        // its old properties.
        const std::optional<std::size_t> was = row ? PositionOf(c.key) : std::nullopt;
        const bool wasIn = was.has_value();
        const bool cursorRow = m_categories == 0 && was && cursorKey == c.key;
        std::optional<std::uint32_t> successor;
        // The row after the cursor row, in case the cursor row leaves the view; at the last row
        // there is none.
        if (cursorRow && *was + 1 < m_view.size())
            successor = m_view[*was + 1];
        if (row) {
            // The row leaves the view and the indexes under its old properties before they are
            // replaced.
            RemoveFromView(c.key);
            if (!c.props) {
                m_rows.erase(c.key);
                if (cursorRow)
                    cursorKey = successor;
                if (notify && wasIn)
                    RaiseRow(TABLE_ROW_DELETED, c.key);
                continue;
            }
            *row = Row{c.ordinal, std::move(c.props)};
        } else {
            // A deletion for a row we never held changes nothing.
            if (!c.props)
                continue;
            row = &m_rows.Set(c.key, Row{c.ordinal, std::move(c.props)});
        }
        const bool isIn = InView(*row, c.key);
        if (cursorRow && !isIn)
            cursorKey = successor;
        if (isIn)
            InsertIntoView(c.key);
        // A row that was out of view and stays out raises nothing. Entering gives ADDED, staying
        // in gives MODIFIED, and leaving gives DELETED even if the row still exists but no longer
        // matches.
        if (notify && (wasIn || isIn))
            RaiseRow(!isIn ? TABLE_ROW_DELETED : wasIn ? TABLE_ROW_MODIFIED : TABLE_ROW_ADDED, c.key);
    }
    // Row events queued by RaiseRow go out together, after every change is applied.
    PostEvents();
    // A categorised view rebuilds its headings and sends a single TABLE_CHANGED instead of row
    // events.
    if (m_categories) {
        RebuildDisplay();
        Raise(TABLE_CHANGED);
    }
    if (cursorKey) {
        if (auto pos = VisiblePosition(*cursorKey))
            m_cursor = *pos;
    }
    // Changes that shrink the view can leave the cursor past the end; it is clamped there.
    m_cursor = std::min(m_cursor, Visible().size());
    return S_OK;
}

// ---- equality indexes for FindRow ----

namespace {

std::uint64_t KeyHash(const PropValue& v)
{
    // The type is not hashed, so values of different types can share a hash. Every index hit is
    // confirmed by IndexMatch, which compares types.
    if (v.type() == PT_BINARY || v.type() == PT_CLSID)
        return std::hash<std::string_view>{}(v.bin()); // its equality key is the bytes themselves
    return std::hash<std::string>{}(EqualityKey(v));
}

bool SameKey(const PropValue& a, const PropValue& b)
{
    // Values of different types never match, even when their equality keys are the same.
    if (a.type() != b.type())
        return false;
    if (a.type() == PT_BINARY || a.type() == PT_CLSID)
        return a.bin() == b.bin();
    return EqualityKey(a) == EqualityKey(b);
}

} // namespace

// The hashes under which a row stands in the index of indexTag: of its value, or of each value
// of a multi-valued property of that type.
void Table::IndexKeys(std::uint32_t key, ULONG indexTag, std::vector<std::uint64_t>& hashes)
{
    // Leaving hashes empty means the row does not stand in this index at all.
    hashes.clear();
    PropValue scratch;
    const PropValue* v = ValueOf(key, m_rows.at(key), PROP_ID(indexTag), scratch);
    if (!v)
        return;
    const ULONG type = PROP_TYPE(indexTag);
    // A single value of the index's exact type gives one hash.
    if (v->type() == type) {
        hashes.push_back(KeyHash(*v));
        return;
    }
    // Any other type, including the other string flavour, leaves the row out of this index.
    if (v->type() != (type | MV_FLAG))
        return;
    // Each element is wrapped as a single value under indexTag, so it hashes exactly as a
    // looked-up value of that type would.
    if (type == PT_UNICODE)
        for (const auto& s : v->mvStr())
            hashes.push_back(KeyHash(PropValue(indexTag, s)));
    else if (type == PT_BINARY || type == PT_CLSID)
        for (const auto& b : v->mvBin())
            hashes.push_back(KeyHash(PropValue(indexTag, b)));
    else
        for (auto n : v->mvNum())
            hashes.push_back(KeyHash(PropValue(indexTag, n)));
}

// Whether a row's value of indexTag (or one of its values) equals value.
bool Table::IndexMatch(std::uint32_t key, ULONG indexTag, const PropValue& value)
{
    PropValue scratch;
    const PropValue* v = ValueOf(key, m_rows.at(key), PROP_ID(indexTag), scratch);
    // Confirms a hash candidate the same way IndexKeys files it: the exact type, or any element of
    // the multi-valued form.
    if (!v)
        return false;
    const ULONG type = PROP_TYPE(indexTag);
    if (v->type() == type)
        return SameKey(*v, value);
    if (v->type() != (type | MV_FLAG))
        return false;
    if (type == PT_UNICODE)
        return std::any_of(v->mvStr().begin(), v->mvStr().end(),
                           [&](const std::u16string& s) { return SameKey(PropValue(indexTag, s), value); });
    if (type == PT_BINARY || type == PT_CLSID)
        return std::any_of(v->mvBin().begin(), v->mvBin().end(),
                           [&](const Bytes& b) { return SameKey(PropValue(indexTag, b), value); });
    return std::any_of(v->mvNum().begin(), v->mvNum().end(),
                       [&](std::int64_t n) { return SameKey(PropValue(indexTag, n), value); });
}

// Indexes are built on first use from the rows in view. RebuildView drops them all, and
// InsertIntoView and RemoveFromView keep the built ones up to date.
Table::Index& Table::IndexFor(ULONG indexTag)
{
    auto it = m_indexes.find(indexTag);
    if (it != m_indexes.end())
        return it->second;
    Index& index = m_indexes[indexTag];
    // The bulk build goes through Put and ends with Seal. Later single changes go through Add and
    // Remove.
    index.Reserve(m_view.size());
    std::vector<std::uint64_t> hashes;
    for (std::uint32_t key : m_view) {
        IndexKeys(key, indexTag, hashes);
        for (auto h : hashes)
            index.Put(h, key);
    }
    index.Seal();
    return index;
}

void Table::IndexAdd(std::uint32_t key)
{
    std::vector<std::uint64_t> hashes;
    // Each built index gets the row under every hash it has for that index's tag.
    for (auto& [tag, index] : m_indexes) {
        IndexKeys(key, tag, hashes);
        for (auto h : hashes)
            index.Add(h, key);
    }
}

void Table::IndexRemove(std::uint32_t key)
{
    std::vector<std::uint64_t> hashes;
    for (auto& [tag, index] : m_indexes) {
        IndexKeys(key, tag, hashes);
        for (auto h : hashes)
            index.Remove(h, key);
    }
}

// ---- columns, counts, positions ----

HRESULT Table::GetStatus(ULONG* lpulTableStatus, ULONG* lpulTableType)
{
    // Every load happens before the call returns, so the table always reports itself complete and
    // dynamic.
    if (!lpulTableStatus || !lpulTableType)
        return MAPI_E_INVALID_PARAMETER;
    *lpulTableStatus = TBLSTAT_COMPLETE;
    *lpulTableType = TBLTYPE_DYNAMIC;
    return S_OK;
}

HRESULT Table::SetColumns(LPSPropTagArray lpPropTagArray, ULONG)
{
    // The flags are ignored. New columns are only recorded here; the next Refresh widens a
    // selective source to read them.
    if (!lpPropTagArray)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    m_columns.assign(lpPropTagArray->aulPropTag, lpPropTagArray->aulPropTag + lpPropTagArray->cValues);
    Raise(TABLE_SETCOL_DONE);
    return S_OK;
}

HRESULT Table::QueryColumns(ULONG ulFlags, LPSPropTagArray* lpPropTagArray)
{
    if (!lpPropTagArray)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    // Without TBL_ALL_COLUMNS this is just the current column set.
    if (!(ulFlags & TBL_ALL_COLUMNS))
        return AllocTagArray(m_columns, lpPropTagArray);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    // Listing every property needs every property of every row, so a selective table switches to
    // reading everything and reloads.
    if (m_selective && !m_wantAll) {
        // Every property of every row: read them all from now on.
        m_wantAll = true;
        m_source->Want(nullptr);
        if (FAILED(hr = FullLoad()))
            return hr;
    }
    // The result is the current columns, then each further property id in the order it is first
    // met in any row. Each id appears once, under the first tag reported for it.
    std::set<ULONG> seen;
    std::vector<ULONG> all = m_columns;
    for (ULONG t : all)
        seen.insert(PROP_ID(t));
    m_rows.ForEach([&](std::uint32_t, const Row& row) {
        for (const auto& v : row.props.Unpack())
            if (seen.insert(v.id()).second)
                all.push_back(v.ReportedTag(m_unicode));
    });
    return AllocTagArray(all, lpPropTagArray);
}

HRESULT Table::GetRowCount(ULONG, ULONG* lpulCount)
{
    if (!lpulCount)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    // The count is of Visible(), so with categories it counts shown headings and shown leaves, not
    // all rows.
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    *lpulCount = static_cast<ULONG>(Visible().size());
    return S_OK;
}

HRESULT Table::ResolveBookmark(BOOKMARK bk, std::size_t& pos, bool& moved)
{
    moved = false;
    switch (bk) {
    case BOOKMARK_BEGINNING:
        pos = 0;
        return S_OK;
    case BOOKMARK_CURRENT:
        pos = m_cursor;
        return S_OK;
    case BOOKMARK_END:
        pos = Visible().size();
        return S_OK;
    default:
        break;
    }
    auto it = m_bookmarks.find(bk);
    if (it == m_bookmarks.end())
        return MAPI_E_INVALID_BOOKMARK;
    // A bookmark taken at the end, with no row under it, resolves to the end again.
    if (!it->second.key) {
        pos = Visible().size();
        return S_OK;
    }
    if (auto p = VisiblePosition(*it->second.key)) {
        pos = *p;
        return S_OK;
    }
    // The row is gone: the nearest position, and the caller learns that it moved.
    pos = std::min(it->second.position, Visible().size());
    moved = true;
    return S_OK;
}

HRESULT Table::SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought)
{
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    std::size_t base = 0;
    bool moved = false;
    if (FAILED(hr = ResolveBookmark(bkOrigin, base, moved)))
        return hr;
    // Signed 64-bit arithmetic keeps a negative count from wrapping. From base 5 with -10 the
    // target clamps to 0, and -5 rows are reported as sought.
    long long target = static_cast<long long>(base) + lRowCount;
    target = std::clamp<long long>(target, 0, static_cast<long long>(Visible().size()));
    m_cursor = static_cast<std::size_t>(target);
    if (lplRowsSought)
        *lplRowsSought = static_cast<LONG>(target - static_cast<long long>(base));
    return moved ? MAPI_W_POSITION_CHANGED : S_OK;
}

HRESULT Table::SeekRowApprox(ULONG ulNumerator, ULONG ulDenominator)
{
    if (ulDenominator == 0)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    // A fraction of one or more puts the cursor at the end.
    if (ulNumerator >= ulDenominator)
        m_cursor = Visible().size();
    else
        m_cursor = static_cast<std::size_t>(static_cast<unsigned long long>(ulNumerator) * Visible().size() /
                                            ulDenominator);
    return S_OK;
}

HRESULT Table::QueryPosition(ULONG* lpulRow, ULONG* lpulNumerator, ULONG* lpulDenominator)
{
    if (!lpulRow || !lpulNumerator || !lpulDenominator)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    *lpulRow = static_cast<ULONG>(m_cursor);
    *lpulNumerator = static_cast<ULONG>(m_cursor);
    *lpulDenominator = static_cast<ULONG>(Visible().empty() ? 1 : Visible().size());
    return S_OK;
}

HRESULT Table::FindRow(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags)
{
    if (!lpRestriction)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    std::unique_ptr<Restriction> res;
    if (FAILED(hr = Restriction::Compile(*lpRestriction, res)))
        return hr;
    ULONG tag = 0;
    const PropValue* value = nullptr;
    // IsEquality fills tag and value when the restriction is a single property equality; vt is 0
    // otherwise.
    const ULONG vt = res->IsEquality(tag, value) ? value->type() : 0;
    // Multi-valued, null, object and error values, any categorised view, and anything that is not
    // a single equality are searched row by row.
    const bool indexed = m_categories == 0 && value && !(vt & MV_FLAG) && vt != PT_NULL && vt != PT_OBJECT &&
                         vt != PT_ERROR;
    // The rows must carry what the restriction looks at; an indexed property the source
    // computes is computed for the index alone.
    if (!indexed)
        res->AddPropIds(m_findIds);
    else if (!m_source->IsComputed(PROP_ID(tag)))
        m_findIds.Add(PROP_ID(tag));
    if (FAILED(hr = Widen()))
        return hr;
    std::size_t start = 0;
    bool moved = false;
    if (FAILED(hr = ResolveBookmark(bkOrigin, start, moved)))
        return hr;
    const bool backward = (ulFlags & DIR_BACKWARD) != 0;
    const std::size_t n = Visible().size();
    if (n == 0)
        return MAPI_E_NOT_FOUND;
    // A backward search from the end, or from past it, starts at the last row.
    if (backward && start >= n)
        start = n - 1;
    if (!backward && start >= n)
        return MAPI_E_NOT_FOUND;

    std::optional<std::size_t> found;
    if (indexed) {
        // An equality on one property: answered from the index of that property.
        const ULONG indexTag = PROP_TAG(vt, PROP_ID(tag));
        Index& index = IndexFor(indexTag);
        index.ForEach(KeyHash(*value), [&](std::uint32_t key) {
            if (!IndexMatch(key, indexTag, *value))
                return;
            const std::optional<std::size_t> at = PositionOf(key);
            if (!at)
                return;
            const std::size_t pos = *at;
            // Among matching rows, the nearest one at or after start wins going forward, and at or
            // before start going backward.
            if (backward ? pos <= start && (!found || pos > *found) : pos >= start && (!found || pos < *found))
                found = pos;
        });
    } else {
        // Each row is unpacked only as far as the restriction looks.
        PropIdSet ids;
        res->AddPropIds(ids);
        // The linear path goes through RowOf, so in a categorised view headings are tested as well
        // as leaves.
        const auto matches = [&](std::size_t i) {
            const std::uint32_t key = Visible()[i];
            const Row& row = RowOf(key);
            return res->Match(row.props.Unpack(&ids), m_source->SubRows(TableRow{key, row.ordinal, row.props}));
        };
        if (backward) {
            // i runs from start down to 0 inclusive; the post-decrement stops after 0.
            for (std::size_t i = start + 1; i-- > 0;)
                if (matches(i)) {
                    found = i;
                    break;
                }
        } else {
            for (std::size_t i = start; i < n; ++i)
                if (matches(i)) {
                    found = i;
                    break;
                }
        }
    }
    if (!found)
        return MAPI_E_NOT_FOUND;
    m_cursor = *found;
    return moved ? MAPI_W_POSITION_CHANGED : S_OK;
}

HRESULT Table::Restrict(LPSRestriction lpRestriction, ULONG)
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<Restriction> res;
    // Compiling before any change means an invalid restriction leaves the table as it was. A null
    // restriction clears the filter.
    if (lpRestriction) {
        HRESULT hr = Restriction::Compile(*lpRestriction, res);
        if (FAILED(hr))
            return hr;
    }
    // Rows not read yet are read once, with what this restriction needs.
    HRESULT hr = m_loaded ? Refresh() : S_OK;
    if (FAILED(hr))
        return hr;
    m_restriction = std::move(res);
    m_restrictionIds = PropIdSet();
    if (m_restriction)
        m_restriction->AddPropIds(m_restrictionIds);
    // Before the first load only the restriction is recorded; FullLoad reads with its ids and
    // builds the view with it.
    if (m_loaded) {
        if (FAILED(hr = Widen()))
            return hr;
        RebuildView();
    }
    // The cursor returns to the start, as after any new restriction.
    m_cursor = 0;
    Raise(TABLE_RESTRICT_DONE);
    return S_OK;
}

HRESULT Table::CreateBookmark(BOOKMARK* lpbkPosition)
{
    if (!lpbkPosition)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    Bookmark b;
    // A bookmark at the end holds no key and resolves to the end later.
    if (m_cursor < Visible().size())
        b.key = Visible()[m_cursor];
    b.position = m_cursor;
    *lpbkPosition = m_nextBookmark++;
    m_bookmarks[*lpbkPosition] = b;
    return S_OK;
}

HRESULT Table::FreeBookmark(BOOKMARK bkPosition)
{
    std::lock_guard lock(m_mutex);
    // The predefined bookmarks are accepted and ignored.
    if (bkPosition <= BOOKMARK_END)
        return S_OK;
    return m_bookmarks.erase(bkPosition) ? S_OK : MAPI_E_INVALID_BOOKMARK;
}

HRESULT Table::SortTable(LPSSortOrderSet lpSortCriteria, ULONG)
{
    if (!lpSortCriteria)
        return MAPI_E_INVALID_PARAMETER;
    // Categories must be at most the sort columns, and expanded levels at most the categories.
    // These checks run before the lock, so bad input changes nothing.
    if (lpSortCriteria->cCategories > lpSortCriteria->cSorts ||
        lpSortCriteria->cExpanded > lpSortCriteria->cCategories)
        return MAPI_E_INVALID_PARAMETER;
    for (ULONG i = 0; i < lpSortCriteria->cSorts; ++i) {
        const ULONG order = lpSortCriteria->aSort[i].ulOrder;
        if (order != TABLE_SORT_ASCEND && order != TABLE_SORT_DESCEND)
            return MAPI_E_TOO_COMPLEX;
        const ULONG type = PROP_TYPE(lpSortCriteria->aSort[i].ulPropTag);
        // Types that cannot be compared, and multi-valued instance sorting, are refused.
        if (type == PT_UNSPECIFIED || type == PT_ERROR || type == PT_OBJECT || (type & MV_INSTANCE))
            return MAPI_E_INVALID_TYPE;
    }
    std::lock_guard lock(m_mutex);
    HRESULT hr = m_loaded ? Refresh() : S_OK;
    if (FAILED(hr))
        return hr;
    m_sorts.assign(lpSortCriteria->aSort, lpSortCriteria->aSort + lpSortCriteria->cSorts);
    // Expand and collapse choices survive a new sort order only when the category count and the
    // expanded depth stay the same.
    if (m_categories != lpSortCriteria->cCategories || m_expanded != lpSortCriteria->cExpanded)
        m_expandState.clear();
    m_categories = lpSortCriteria->cCategories;
    m_expanded = lpSortCriteria->cExpanded;
    // Before the first load nothing is widened or rebuilt; FullLoad sorts with the new order.
    if (m_loaded && FAILED(hr = Widen()))
        return hr;
    if (m_loaded)
        RebuildView();
    m_cursor = 0;
    Raise(TABLE_SORT_DONE);
    return S_OK;
}

HRESULT Table::QuerySortOrder(LPSSortOrderSet* lppSortCriteria)
{
    if (!lppSortCriteria)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    void* p = nullptr;
    // At least one entry is allocated, so an empty sort order still gets a valid buffer.
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSSortOrderSet(m_sorts.size() ? m_sorts.size() : 1)), &p);
    if (FAILED(hr))
        return hr;
    auto* set = static_cast<LPSSortOrderSet>(p);
    set->cSorts = static_cast<ULONG>(m_sorts.size());
    set->cCategories = m_categories;
    set->cExpanded = m_expanded;
    for (std::size_t i = 0; i < m_sorts.size(); ++i)
        set->aSort[i] = m_sorts[i];
    *lppSortCriteria = set;
    return S_OK;
}

// A single allocation holds the SPropValue array followed by the out-of-line data of every value,
// so one free releases the whole row. Leaves can have computed properties through ValueOf;
// headings show only what they carry.
HRESULT Table::MakeRow(const Row& row, std::uint32_t key, SRow& out, bool leaf)
{
    out.ulAdrEntryPad = 0;
    out.cValues = static_cast<ULONG>(m_columns.size());
    out.lpProps = nullptr;
    const std::size_t n = m_columns.size();
    // What each column shows, then one block for the values and everything they point to. The
    // working lists are the thread's own, kept from row to row: a table hands out many rows.
    struct Scratch {
        std::vector<const PropValue*> values;
        std::vector<ULONG> tags;
        std::vector<PropValue> computed;
    };
    thread_local Scratch scratch;
    std::vector<const PropValue*>& values = scratch.values;
    std::vector<ULONG>& tags = scratch.tags;
    std::vector<PropValue>& computed = scratch.computed;
    values.assign(n, nullptr);
    tags.assign(m_columns.begin(), m_columns.end());
    // computed only grows, and its PropValues are reused in place from call to call on the same
    // thread.
    if (computed.size() < n)
        computed.resize(n);
    std::size_t extra = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PropValue* v = nullptr;
        if (leaf)
            v = ValueOf(key, row, PROP_ID(tags[i]), computed[i]);
        else if (row.props.Get(PROP_ID(tags[i]), computed[i]))
            v = &computed[i];
        // A column of unspecified type takes the tag its value reports.
        if (v && PROP_TYPE(tags[i]) == PT_UNSPECIFIED)
            tags[i] = v->ReportedTag(m_unicode);
        // Object values are never put in a row; such a column falls to the fallbacks below.
        if (v && v->type() != PT_OBJECT) {
            values[i] = v;
            extra += v->OutOfLineSize(tags[i]);
        } else if (PROP_ID(tags[i]) == PROP_ID(PR_INSTANCE_KEY) && PROP_TYPE(tags[i]) != PT_ERROR) {
            extra += 8;
        }
    }
    // The array head has room for at least one entry, even with no columns.
    const std::size_t head = sizeof(SPropValue) * (n ? n : 1);
    void* block = nullptr;
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(head + extra), &block);
    if (FAILED(hr))
        return hr;
    auto* vals = static_cast<LPSPropValue>(block);
    char* space = static_cast<char*>(block) + head;
    for (std::size_t i = 0; i < n && SUCCEEDED(hr); ++i) {
        std::memset(&vals[i], 0, sizeof(SPropValue));
        const ULONG tag = tags[i];
        if (values[i]) {
            hr = values[i]->ToSPropValueIn(tag, vals[i], space);
        } else if (PROP_ID(tag) == PROP_ID(PR_INSTANCE_KEY) && PROP_TYPE(tag) != PT_ERROR) {
            vals[i].ulPropTag = PR_INSTANCE_KEY;
            vals[i].Value.bin.cb = sizeof(key);
            vals[i].Value.bin.lpb = reinterpret_cast<LPBYTE>(space);
            std::memcpy(space, &key, sizeof(key));
            space += 8;
        } else if (tag == PR_ROW_TYPE) {
            vals[i].ulPropTag = PR_ROW_TYPE;
            vals[i].Value.l = TBL_LEAF_ROW;
        } else if (tag == PR_DEPTH) {
            vals[i].ulPropTag = PR_DEPTH;
            vals[i].Value.l = static_cast<LONG>(m_categories); // leaves stand below every heading
        } else {
            // Any other column without a value is reported as PT_ERROR with MAPI_E_NOT_FOUND.
            vals[i].ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
            vals[i].Value.err = MAPI_E_NOT_FOUND;
        }
    }
    // One failed value frees the whole block, so the caller never gets a half-filled row.
    if (FAILED(hr)) {
        MAPIFreeBuffer(block);
        return hr;
    }
    out.lpProps = vals;
    return S_OK;
}

HRESULT Table::QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows)
{
    if (!lppRows || lRowCount == 0)
        return MAPI_E_INVALID_PARAMETER;
    *lppRows = nullptr;
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    std::size_t from, to;
    if (lRowCount > 0) {
        from = m_cursor;
        to = std::min(Visible().size(), m_cursor + static_cast<std::size_t>(lRowCount));
    } else {
        // Going backward the rows before the cursor are returned in forward order. With the cursor
        // at 3 and -5, from is 0 and to is 3, and the cursor then moves to 0.
        const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(lRowCount));
        to = m_cursor;
        from = m_cursor > back ? m_cursor - back : 0;
    }
    const std::size_t n = to > from ? to - from : 0;
    void* p = nullptr;
    // At least one entry is allocated, so a set of zero rows is still a valid buffer.
    if (FAILED(hr = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSRowSet(n ? n : 1)), &p)))
        return hr;
    auto* set = static_cast<LPSRowSet>(p);
    set->cRows = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t key = Visible()[from + i];
        hr = MakeRow(RowOf(key), key, set->aRow[i], !m_headings.contains(key));
        if (FAILED(hr)) {
            FreeProws(set);
            return hr;
        }
        // cRows grows row by row, so FreeProws on failure frees only the rows already built.
        set->cRows = static_cast<ULONG>(i + 1);
    }
    // Without TBL_NOADVANCE the cursor moves past what was read: forward to to, or backward to
    // from.
    if (!(ulFlags & TBL_NOADVANCE))
        m_cursor = lRowCount > 0 ? to : from;
    *lppRows = set;
    return S_OK;
}

HRESULT Table::Abort() { return S_OK; } // every operation completes before it returns

// ---- notifications ----

HRESULT Table::Advise(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink, ULONG* lpulConnection)
{
    if (!lpAdviseSink || !lpulConnection || ulEventMask == 0)
        return MAPI_E_INVALID_PARAMETER;
    // The calling thread's loop is taken before the lock; notifications for this sink are posted
    // to it.
    auto loop = platform::MessageLoop::CurrentShared();
    std::lock_guard lock(m_mutex);
    // Events tell of changes to the rows as they are from here on.
    if (!m_loaded) {
        HRESULT hr = Refresh();
        if (FAILED(hr))
            return hr;
    }
    Sink s;
    s.connection = m_nextConnection++;
    s.mask = ulEventMask;
    s.loop = loop;
    // The link holds the sink pointer on the reference taken here, so that Unadvise and the
    // destructor can drop it while posted tasks still hold the link.
    s.link = std::make_shared<Connection>();
    s.link->sink = lpAdviseSink;
    lpAdviseSink->AddRef();
    m_sinks.push_back(std::move(s));
    // One watch serves every sink of a thread; later sinks on the same thread reuse it.
    if (!m_watches.contains(loop->threadId()))
        m_watches[loop->threadId()] = Notifier::Instance().Watch([this] { CheckForChanges(); });
    *lpulConnection = m_sinks.back().connection;
    return S_OK;
}

HRESULT Table::Unadvise(ULONG ulConnection)
{
    std::shared_ptr<Connection> link;
    std::optional<std::uint64_t> watch;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_sinks.begin(), m_sinks.end(),
                               [&](const Sink& s) { return s.connection == ulConnection; });
        if (it == m_sinks.end())
            return MAPI_E_NOT_FOUND;
        link = it->link; // notifications already posted to it are dropped
        const auto loop = it->loop.lock();
        m_sinks.erase(it);
        if (loop) {
            const DWORD thread = loop->threadId();
            // The thread's watch is kept while any other sink still runs on that thread.
            const bool more = std::any_of(m_sinks.begin(), m_sinks.end(), [&](const Sink& s) {
                auto l = s.loop.lock();
                return l && l->threadId() == thread;
            });
            auto w = m_watches.find(thread);
            if (!more && w != m_watches.end()) {
                watch = w->second;
                m_watches.erase(w);
            }
        }
    }
    // Outside our lock: a running check of ours takes it.
    if (watch)
        Notifier::Instance().Unwatch(*watch);
    link->Drop();
    return S_OK;
}

bool Table::HasTableSinks() const
{
    // Only sinks that asked for fnevTableModified count; sinks with other masks get nothing from
    // this table.
    return std::any_of(m_sinks.begin(), m_sinks.end(), [](const Sink& s) { return s.mask & fnevTableModified; });
}

void Table::CheckForChanges()
{
    // Runs from a Notifier watch. A failed refresh reaches sinks as a TABLE_ERROR event carrying
    // the error.
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        Raise(TABLE_ERROR, hr);
}

void Table::Raise(ULONG tableEvent, HRESULT hr)
{
    // With no table sinks nothing is queued. The event goes out at once, with any row events still
    // queued before it.
    if (!HasTableSinks())
        return;
    Event e;
    e.type = tableEvent;
    e.hr = hr;
    m_events.push_back(std::move(e));
    PostEvents();
}

void Table::RaiseRow(ULONG tableEvent, std::uint32_t key)
{
    Event e;
    e.type = tableEvent;
    e.key = key;
    // Deletions carry only the key. Other events carry the row's properties and the key of the row
    // before it in the view.
    if (tableEvent != TABLE_ROW_DELETED) {
        // The first row in view has no row before it, so its event carries no prior key.
        const std::size_t pos = PositionOf(key).value_or(0);
        if (pos > 0)
            e.prior = m_view[pos - 1];
        e.props = m_rows.at(key).props;
    }
    m_events.push_back(std::move(e));
}

namespace {

// The notifications handed to one sink: the array and every row block they point into.
struct NotificationBlock {
    // Every buffer listed is freed when the last holder of the block lets go, after the posted
    // task has run or been discarded.
    LPNOTIFICATION notifications = nullptr;
    ULONG count = 0;
    std::vector<void*> buffers;
    ~NotificationBlock()
    {
        for (void* b : buffers)
            MAPIFreeBuffer(b);
    }
};

HRESULT SetKey(SPropValue& prop, std::uint32_t key, void* parent)
{
    prop.ulPropTag = PR_INSTANCE_KEY;
    prop.Value.bin.cb = sizeof(key);
    // The key bytes hang off the notification array, so they are freed with it.
    HRESULT hr = MAPIAllocateMore(sizeof(key), parent, reinterpret_cast<void**>(&prop.Value.bin.lpb));
    if (SUCCEEDED(hr))
        std::memcpy(prop.Value.bin.lpb, &key, sizeof(key));
    return hr;
}

} // namespace

void Table::PostEvents()
{
    if (m_events.empty())
        return;
    // The queue is moved out and cleared first, so events raised while these are built go into a
    // fresh queue.
    std::vector<Event> events = std::move(m_events);
    m_events.clear();
    for (const Sink& s : m_sinks) {
        if (!(s.mask & fnevTableModified))
            continue;
        auto loop = s.loop.lock();
        if (!loop)
            continue;
        // Each sink gets its own block, so each loop frees what it was given.
        auto block = std::make_shared<NotificationBlock>();
        void* array = nullptr;
        HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(NOTIFICATION) * events.size()), &array);
        // No memory: this sink misses these events.
        if (FAILED(hr))
            continue; // no memory: this sink misses the events
        block->buffers.push_back(array);
        block->notifications = static_cast<LPNOTIFICATION>(array);
        std::memset(array, 0, sizeof(NOTIFICATION) * events.size());
        for (const Event& e : events) {
            NOTIFICATION& n = block->notifications[block->count];
            n.ulEventType = fnevTableModified;
            TABLE_NOTIFICATION& t = n.info.tab;
            t.ulTableEvent = e.type;
            t.hResult = e.hr;
            t.propIndex.ulPropTag = PR_NULL;
            // Both start as PR_NULL; only row events fill in the key and the prior key.
            t.propPrior.ulPropTag = PR_NULL;
            if (e.type == TABLE_ROW_ADDED || e.type == TABLE_ROW_DELETED || e.type == TABLE_ROW_MODIFIED) {
                hr = SetKey(t.propIndex, e.key, array);
                if (SUCCEEDED(hr) && e.prior)
                    hr = SetKey(t.propPrior, *e.prior, array);
                if (SUCCEEDED(hr) && e.props) {
                    // Rows for events are built from the event's own copy of the properties, not
                    // from the table's current rows.
                    hr = MakeRow(Row{0, e.props}, e.key, t.row);
                    if (SUCCEEDED(hr))
                        block->buffers.push_back(t.row.lpProps);
                }
                // On failure, the entries built so far are delivered and the failing one is left
                // out of the count.
                if (FAILED(hr))
                    break;
            }
            ++block->count;
        }
        loop->PostTask([link = s.link, block] {
            // Take yields the sink with a reference, or nothing once the link has been dropped. An
            // empty block is never delivered.
            if (IMAPIAdviseSink* sink = block->count ? link->Take() : nullptr) {
                sink->OnNotify(block->count, block->notifications);
                sink->Release();
            }
        });
    }
}

HRESULT Table::ExpandRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulRowCount, ULONG, LPSRowSet* lppRows,
                         ULONG* lpulMoreRows)
{
    if (lppRows)
        *lppRows = nullptr;
    if (lpulMoreRows)
        *lpulMoreRows = 0;
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    // h points into m_headings, which RebuildDisplay clears. Its key and path are read before the
    // rebuild, and h is not used after it.
    Heading* h = FindHeading(cbInstanceKey, pbInstanceKey);
    if (!h)
        return MAPI_E_NOT_FOUND;
    if (h->expanded)
        return MAPI_E_INVALID_PARAMETER; // only a collapsed heading expands
    const std::uint32_t headingKey = HeadingKey(h->path);
    const std::size_t before = m_display.size();
    m_expandState[h->path] = true;
    RebuildDisplay();
    // The rows that became visible are the growth in the display.
    const std::size_t added = m_display.size() - before;
    // They lie right after the heading.
    const std::size_t at = VisiblePosition(headingKey).value_or(0) + 1;
    // Without a row-set pointer nothing is handed back, and every new row counts as more rows.
    const std::size_t give = lppRows ? std::min<std::size_t>(ulRowCount, added) : 0;
    // The rows not handed back are read next: the cursor stands on the first of them.
    m_cursor = at + give;
    if (lppRows) {
        void* p = nullptr;
        if (FAILED(hr = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSRowSet(give ? give : 1)), &p)))
            return hr;
        auto* set = static_cast<LPSRowSet>(p);
        set->cRows = 0;
        for (std::size_t i = 0; i < give; ++i) {
            const std::uint32_t key = m_display[at + i];
            if (FAILED(hr = MakeRow(RowOf(key), key, set->aRow[i], !m_headings.contains(key)))) {
                FreeProws(set);
                return hr;
            }
            set->cRows = static_cast<ULONG>(i + 1);
        }
        *lppRows = set;
    }
    // lpulMoreRows gets how many of the newly shown rows were not handed back.
    if (lpulMoreRows)
        *lpulMoreRows = static_cast<ULONG>(added - give);
    Raise(TABLE_CHANGED);
    return S_OK;
}

HRESULT Table::CollapseRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG, ULONG* lpulRowCount)
{
    if (lpulRowCount)
        *lpulRowCount = 0;
    std::lock_guard lock(m_mutex);
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    Heading* h = FindHeading(cbInstanceKey, pbInstanceKey);
    if (!h)
        return MAPI_E_NOT_FOUND;
    // Only an expanded heading collapses.
    if (!h->expanded)
        return MAPI_E_INVALID_PARAMETER;
    const std::uint32_t headingKey = HeadingKey(h->path);
    std::optional<std::uint32_t> cursorKey;
    if (m_cursor < Visible().size())
        cursorKey = Visible()[m_cursor];
    const std::size_t before = m_display.size();
    m_expandState[h->path] = false;
    RebuildDisplay();
    // The count is of rows that left the display.
    if (lpulRowCount)
        *lpulRowCount = static_cast<ULONG>(before - m_display.size());
    // A cursor on a row that went out of sight moves to the row after the heading.
    if (cursorKey) {
        if (auto pos = VisiblePosition(*cursorKey))
            m_cursor = *pos;
        else
            m_cursor = VisiblePosition(headingKey).value_or(0) + 1;
    }
    m_cursor = std::min(m_cursor, Visible().size());
    Raise(TABLE_CHANGED);
    return S_OK;
}

// A collapse state: "CS1", the caller's expand and collapse choices (path, state), then the
// path of the heading or the key of the row it was taken at.
HRESULT Table::GetCollapseState(ULONG, ULONG cbInstanceKey, LPBYTE lpbInstanceKey, ULONG* lpcbCollapseState,
                                LPBYTE* lppbCollapseState)
{
    // The instance key must be the four bytes of a heading or row key.
    if (!lpcbCollapseState || !lppbCollapseState || !lpbInstanceKey || cbInstanceKey != sizeof(std::uint32_t))
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    if (m_categories == 0)
        return MAPI_E_INVALID_PARAMETER; // only a categorised view has one
    std::uint32_t key = 0;
    std::memcpy(&key, lpbInstanceKey, sizeof(key));
    std::string out = "CS1";
    // Each text is written as its length in four bytes, in the machine's byte order, followed by
    // the bytes themselves.
    auto put = [&out](const std::string& text) {
        const auto n = static_cast<std::uint32_t>(text.size());
        out.append(reinterpret_cast<const char*>(&n), sizeof(n));
        out += text;
    };
    // The number of choices goes first, written as decimal text.
    put(std::to_string(m_expandState.size()));
    for (const auto& [path, expanded] : m_expandState) {
        put(path);
        // Each path is followed by one byte, '1' for expanded and '0' for collapsed.
        out += expanded ? '1' : '0';
    }
    auto h = m_headings.find(key);
    // Headings are stored by path, which HeadingKey maps back to the same key. Any other key is
    // stored as decimal text.
    if (h != m_headings.end()) {
        out += 'H';
        put(h->second.path);
    } else {
        out += 'R';
        put(std::to_string(key));
    }
    void* p = nullptr;
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(out.size()), &p);
    if (FAILED(hr))
        return hr;
    std::memcpy(p, out.data(), out.size());
    *lpcbCollapseState = static_cast<ULONG>(out.size());
    *lppbCollapseState = static_cast<LPBYTE>(p);
    return S_OK;
}

HRESULT Table::SetCollapseState(ULONG, ULONG cbCollapseState, LPBYTE pbCollapseState, BOOKMARK* lpbkLocation)
{
    if (!pbCollapseState || !lpbkLocation)
        return MAPI_E_INVALID_PARAMETER;
    const std::string data(reinterpret_cast<const char*>(pbCollapseState), cbCollapseState);
    // Everything is parsed before the lock; any malformed state is MAPI_E_CORRUPT_DATA and changes
    // nothing.
    std::size_t pos = 3;
    bool ok = data.compare(0, 3, "CS1") == 0;
    auto take = [&](std::string& text) {
        std::uint32_t n = 0;
        // Once anything fails, take keeps failing, so later steps need not check.
        if (!ok || pos + sizeof(n) > data.size())
            return ok = false;
        std::memcpy(&n, data.data() + pos, sizeof(n));
        pos += sizeof(n);
        // Comparing against the bytes left, not pos + n, keeps a huge length from wrapping.
        if (n > data.size() - pos)
            return ok = false;
        text = data.substr(pos, n);
        pos += n;
        return true;
    };
    std::string text;
    std::map<std::string, bool> state;
    std::size_t count = 0;
    if (take(text)) {
        try {
            count = std::stoul(text);
        } catch (...) {
            ok = false;
        }
    }
    for (std::size_t i = 0; ok && i < count; ++i) {
        std::string path;
        if (!take(path) || pos >= data.size())
            ok = false;
        else
            state[path] = data[pos++] == '1';
    }
    char kind = ok && pos < data.size() ? data[pos++] : 0;
    std::string where;
    // The location must be an 'H' or 'R' entry and must end the data exactly.
    ok = ok && (kind == 'H' || kind == 'R') && take(where) && pos == data.size();
    if (!ok)
        return MAPI_E_CORRUPT_DATA;
    std::lock_guard lock(m_mutex);
    if (m_categories == 0)
        return MAPI_E_INVALID_PARAMETER;
    HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    // The stored choices replace every current choice.
    m_expandState = std::move(state);
    RebuildDisplay();
    std::optional<std::uint32_t> key;
    if (kind == 'H') {
        // A heading path resolves only through keys handed out already.
        auto it = m_headingKeys.find(where);
        if (it != m_headingKeys.end())
            key = it->second;
    } else {
        try {
            key = static_cast<std::uint32_t>(std::stoul(where));
        } catch (...) {
            return MAPI_E_CORRUPT_DATA;
        }
    }
    Bookmark b;
    b.position = 0;
    // The bookmark records the location's key and position when it is visible now.
    if (key && VisiblePosition(*key)) {
        b.key = *key;
        b.position = *VisiblePosition(*key);
    }
    *lpbkLocation = m_nextBookmark++;
    m_bookmarks[*lpbkLocation] = b;
    Raise(TABLE_CHANGED);
    return S_OK;
}

HRESULT Table::WaitForCompletion(ULONG, ULONG, ULONG* lpulTableStatus)
{
    // Every operation completes before it returns, so there is nothing to wait for.
    if (lpulTableStatus)
        *lpulTableStatus = TBLSTAT_COMPLETE;
    return S_OK;
}

} // namespace mapi
