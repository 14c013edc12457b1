/*
 * Fills and keeps the reminders list view from the back folder's associated contents table, and
 * drives the parent dialog's details pane. Init builds the header from the stored or default
 * column layout, then AddReminderItems opens the table, asks for six fixed columns plus every
 * visible column's properties (GetColumnTags), reads the rows in batches through the view filter
 * (Passes) and inserts them (InsertRow). It then attaches a sink to the same table, whose changes
 * arrive as AddRow, RemoveRow and ReloadRows. A row with both an entry ID and a record key gets a
 * heap ReminderRowData as its item data; LVN_DELETEITEM and FreeRowData free it. The single
 * selected row's copy is opened for the details pane, a double-click opens its original in the
 * host, and WM_DESTROY writes the column widths and order back.
 */
#include "ReminderListCtrl.h"

#include "AddinCache.h"
#include "BackFolder.h"
#include "BackFolderItem.h"
#include "ColumnLayout.h"
#include "DlgFieldChooser.h"
#include "MapiBuffer.h"
#include "MapiUtils.h"
#include "ModuleInstance.h"
#include "Recurrence.h"
#include "ReminderColumnTable.h"
#include "ReminderItemTrace.h"
#include "ReminderMessages.h"
#include "TimeUtils.h"
#include "TraceScope.h"
#include "base/DialogItems.h"
#include "base/Display.h"
#include "base/Menu.h"
#include "base/MessageBox.h"
#include "base/Resources.h"
#include "base/WinTime.h"
#include "system/SystemInfo.h"
#include "base/Window.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "LateBound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Controls of the reminders window's details pane.
constexpr int IDC_REM_ICON = 229;
constexpr int IDC_REM_DETAILS_0 = 231;
constexpr int IDC_REM_DETAILS_1 = 230;
constexpr int IDC_REM_DETAILS_2 = 244;
constexpr int IDC_REM_DETAILS_3 = 245;
// Menu resource whose first submenu is the list's context menu, shown by OnParentNotify.
constexpr UINT IDR_LIST_MENU = 262;
// Rows asked of each QueryRows call in AddReminderItems and ReloadRows; both loop until a call
// returns no rows.
constexpr ULONG kBatch = 20;

// 01.01.4501 00:00, MAPI's "never": a copy whose signal time reaches it is dismissed.
constexpr ULONGLONG kNever = 0x0CB34557A3DD4000ULL;

// Joins the two halves into one 64-bit count of 100 ns intervals so times compare with < and >=;
// for example high 1 and low 0 give 4294967296.
ULONGLONG Ticks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The current time in UTC, as the table's signal times are compared against it.
FILETIME Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// Copies the bytes into an owned vector, so ReminderRowData stays valid after FreeRowSet releases
// the row set; any other property type or a null pointer gives an empty vector.
std::vector<BYTE> Bytes(const SPropValue& value)
{
    if (PROP_TYPE(value.ulPropTag) != PT_BINARY || !value.Value.bin.lpb)
        return {};
    return std::vector<BYTE>(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
}

// A null dialog is ignored, so callers need not check whether the list has a parent yet.
void SetDetailText(HWND dialog, int id, const std::string& text)
{
    if (dialog)
        SetDlgItemTextA(dialog, id, text.c_str());
}

} // namespace

// Starts from the default columns; Read replaces them with the stored layout and returns false
// when none is stored.
CReminderListCtrl::CReminderListCtrl() : m_columns(ColumnLayout::DefaultColumns())
{
    // Without a stored layout the first columns are as wide as their headers.
    m_fitHeaders = !ColumnLayout::Read(m_columns);
    // Icons are loaded in kTypeIcons order, so the image index TypeImage returns is a position in
    // that table; a failed load leaves a null entry, which the destructor skips.
    for (UINT id : ReminderColumnTable::kTypeIcons)
        m_icons.push_back(static_cast<HICON>(LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, 0)));
}

// The sink goes first so no table notification reaches a list being torn down. FreeRowData zeroes
// each row's data after deleting it, so an LVN_DELETEITEM that DestroyWindow may still cause
// deletes null instead of freeing twice.
CReminderListCtrl::~CReminderListCtrl()
{
    RemoveSink();
    FreeRowData();
    DestroyWindow();
    for (HICON icon : m_icons)
        if (icon)
            DestroyIcon(icon);
    for (const auto& [id, icon] : m_largeIcons)
        if (icon)
            DestroyIcon(icon);
}

// Deletes every row's ReminderRowData and sets the item data to 0, leaving the rows themselves in
// place.
void CReminderListCtrl::FreeRowData()
{
    for (int row = 0; row < GetItemCount(); ++row) {
        delete RowData(row);
        SetItemData(row, 0);
    }
}

// Rebuilds the list from scratch and can run again (after the field chooser). Visible columns are
// inserted in slot order, so a column's subitem is the number of visible columns before it, the
// same mapping SyncColumnInfo builds. The result is that of AddReminderItems; the rows are sorted
// whatever it returns.
HRESULT CReminderListCtrl::Init(IReminderEngine* engine)
{
    TRACE_PROC("CReminderListCtrl::Init");
    m_engine = engine;
    DeleteAllItems();
    DeleteAllColumns();
    SetExtendedListViewStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_HEADERDRAGDROP);
    SetImageList(m_icons);
    int index = 0;
    for (const CReminderColumn& column : m_columns)
        if (column.IsVisible()) {
            InsertColumn(index, column.GetName(), column.GetFormat(), column.GetWidth(), index);
            if (m_fitHeaders)
                SetColumnWidth(index, LVSCW_AUTOSIZE_USEHEADER);
            // Subject takes the width the others leave and follows the window's.
            if (column.GetId() == ReminderColumnTable::kSubject)
                SetFillColumn(index);
            else if (column.GetId() == ReminderColumnTable::kType)
                SetIconColumn(index);
            ++index;
        }
    // Fitting to the headers applies to the first build only; a rebuild after the field chooser
    // keeps the widths SyncColumnInfo copied into the columns.
    m_fitHeaders = false;
    // Must follow the column inserts, so the maps and widths describe the new header before
    // InsertRow uses m_slotToSubitem.
    SyncColumnInfo();
    // Clears the details pane before rows come in; AddReminderItems then selects the due rows,
    // which redraws it through OnItemChanged.
    ShowNoSingleSelection();
    const HRESULT hr = AddReminderItems();
    SortRows();
    return hr;
}

// Rebuilds three maps, unused entries -1: subitem to slot, slot to subitem, header position to
// subitem. For slots 0, 1 and 2 with slot 1 hidden: subitem 0 is slot 0, subitem 1 is slot 2, and
// slot 1 maps to -1. With a window it also reads the header order and copies the current widths
// into the columns, so resizing is kept when the layout is saved or rebuilt.
void CReminderListCtrl::SyncColumnInfo()
{
    m_subitemToSlot.fill(-1);
    m_slotToSubitem.fill(-1);
    m_headerToSubitem.fill(-1);
    int subitem = 0;
    for (std::size_t slot = 0; slot < m_columns.size(); ++slot)
        if (m_columns[slot].IsVisible()) {
            m_subitemToSlot[static_cast<std::size_t>(subitem)] = static_cast<int>(slot);
            m_slotToSubitem[slot] = subitem;
            ++subitem;
        }
    if (!m_hWnd)
        return;
    ReadHeader();
    const std::vector<int> order = GetColumnOrderArray();
    for (std::size_t position = 0; position < order.size() && position < m_headerToSubitem.size(); ++position)
        m_headerToSubitem[position] = order[position];
    // Width of each subitem goes back into the column of its slot; the bound on GetColumnCount
    // covers a header with fewer columns than the layout.
    for (int s = 0; s < subitem && s < GetColumnCount(); ++s)
        m_columns[static_cast<std::size_t>(m_subitemToSlot[static_cast<std::size_t>(s)])].SetWidth(GetColumnWidth(s));
}

std::vector<int> CReminderListCtrl::HeaderOrder() const
{
    return GetColumnOrderArray();
}

// Gives -1 for an index out of range and for a subitem with no visible column behind it.
int CReminderListCtrl::SlotOfSubitem(int subitem) const
{
    if (subitem < 0 || subitem >= CReminderColumn::kColumns)
        return -1;
    return m_subitemToSlot[static_cast<std::size_t>(subitem)];
}

// Builds the table's column set: six fixed tags first, then each visible column's tags. It records
// where each column's values start in a row (m_firstValue) and how many values a full row has
// (m_valueCount). Names are resolved with MAPI_CREATE so they get IDs even in a store that never
// used them. On success the caller owns *tags as a MAPI buffer; on failure *tags stays null.
HRESULT CReminderListCtrl::GetColumnTags(IMAPIProp* folder, BOOL unicode, SPropTagArray** tags)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderListCtrl::GetColumnTags", &hr);
    *tags = nullptr;
    ULONG total = 0;
    for (CReminderColumn& column : m_columns) {
        if (!column.IsVisible())
            continue;
        ReminderColumnTable::InitProperties(column);
        if (column.m_cNames) {
            LPMAPINAMEID names[CReminderColumn::kMaxProps];
            for (ULONG i = 0; i < column.m_cNames; ++i)
                names[i] = &column.m_names[i];
            CMapiBuffer<SPropTagArray> ids;
            hr = folder->GetIDsFromNames(column.m_cNames, names, MAPI_CREATE, ids.put());
            if (FAILED(hr) || !ids || ids->cValues < column.m_cNames) {
                hr = FAILED(hr) ? hr : E_FAIL;
                TRACE_FAILED(GetIDsFromNames, hr);
                return hr;
            }
            for (ULONG i = 0; i < column.m_cNames; ++i) {
                const ULONG id = ids->aulPropTag[i];
                // An unresolved name becomes PR_NULL rather than being skipped, so every name
                // keeps its value position and the offsets in m_firstValue stay right; a resolved
                // ID takes the column's declared type.
                column.m_tags[i] = PROP_TYPE(id) == PT_ERROR ? PR_NULL : CHANGE_PROP_TYPE(id, column.m_types[i]);
                ++column.m_cTags;
            }
        }
        total += column.m_cTags;
    }
    hr = S_OK;
    const NamedProp fixed[] = {{&PSETID_Common, kPidLidReminderSet, nullptr, PT_BOOLEAN},
                               {&PSETID_Appointment, kPidLidRecurring, nullptr, PT_BOOLEAN},
                               {&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME}};
    CMapiBuffer<SPropTagArray> fixedTags;
    hr = ResolveNamedProps(folder, fixed, MAPI_CREATE, fixedTags.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        return hr;
    }
    hr = S_OK;
    CMapiBuffer<SPropTagArray> result;
    // Room for the fixed tags plus all visible columns' tags; FIXED_COLUMNS must cover the six
    // fixed tags written next.
    hr = MAPIAllocateBuffer(CbNewSPropTagArray(total + FIXED_COLUMNS), reinterpret_cast<LPVOID*>(result.put()));
    if (FAILED(hr)) {
        TRACE_FAILED(MAPIAllocateBuffer, hr);
        return hr;
    }
    // Passes, InsertRow and SortRows read these six values by the COL_ indices, so this order and
    // those indices belong together.
    ULONG n = 0;
    result->aulPropTag[n++] = PR_ENTRYID;
    result->aulPropTag[n++] = PR_RECORD_KEY;
    result->aulPropTag[n++] = fixedTags->aulPropTag[0];
    result->aulPropTag[n++] = fixedTags->aulPropTag[1];
    result->aulPropTag[n++] = fixedTags->aulPropTag[2];
    result->aulPropTag[n++] = PR_INSTANCE_KEY;
    m_firstValue.fill(0);
    for (std::size_t slot = 0; slot < m_columns.size(); ++slot) {
        const CReminderColumn& column = m_columns[slot];
        if (!column.IsVisible())
            continue;
        // Each visible column's values start where the previous one ended; for example the first
        // visible column with two tags starts at 6 and the next at 8.
        m_firstValue[slot] = n;
        for (ULONG i = 0; i < column.m_cTags; ++i)
            result->aulPropTag[n++] = column.m_tags[i];
    }
    result->cValues = n;
    m_valueCount = n;
    // Sets the string tags to the Unicode or 8-bit type, matching a table opened with or without
    // MAPI_UNICODE.
    AdjustPropTagArrayCharSet(result.get(), unicode != FALSE);
    *tags = result.release();
    return hr;
}

// Asks the parent dialog for its filter; no window, no parent or a value outside 1, 2, 3 and 16
// gives 1, which shows every row.
LONG CReminderListCtrl::Filter() const
{
    const HWND parent = m_hWnd ? GetParent(m_hWnd) : nullptr;
    const LONG filter = parent ? static_cast<LONG>(SendMessageA(parent, WMU_REMINDERS_GETFILTER, 0, 0)) : 1;
    return filter == 1 || filter == 2 || filter == 3 || filter == 16 ? filter : 1;
}

// Filter 2 (due) keeps a signal time at or before now, filter 3 (coming) one after now; 1 and 16
// make no time test. For every filter, a false reminder-set flag or a signal time at or beyond
// kNever drops the row, while a reminder-set property of any other type, such as an error value,
// lets it pass. With a signal time equal to now a row counts as due, not coming.
bool CReminderListCtrl::Passes(const SRow* row, LONG filter, const FILETIME& now) const
{
    if (!row || row->cValues < FIXED_COLUMNS)
        return false;
    const SPropValue& signal = row->lpProps[COL_SIGNALTIME];
    const bool hasSignal = PROP_TYPE(signal.ulPropTag) == PT_SYSTIME;
    // A copy without a signal time is neither due nor coming: it shows under "All" only.
    if (filter == 2 && !(hasSignal && Ticks(now) >= Ticks(signal.Value.ft)))
        return false;
    if (filter == 3 && !(hasSignal && Ticks(now) < Ticks(signal.Value.ft)))
        return false;
    const SPropValue& set = row->lpProps[COL_REMINDERSET];
    if (PROP_TYPE(set.ulPropTag) == PT_BOOLEAN && !set.Value.b)
        return false;
    if (hasSignal && Ticks(signal.Value.ft) >= kNever)
        return false;
    return true;
}

// Row data exists only when both the entry ID and the record key are binary; otherwise the row is
// inserted with null data, cannot be opened or removed by key, and sorts as time 0. Once inserted,
// the list owns the data; a failed insert deletes it here.
int CReminderListCtrl::InsertRow(const SRow* row)
{
    ReminderRowData* data = nullptr;
    if (PROP_TYPE(row->lpProps[COL_ENTRYID].ulPropTag) == PT_BINARY &&
        PROP_TYPE(row->lpProps[COL_RECORDKEY].ulPropTag) == PT_BINARY) {
        data = new ReminderRowData;
        data->entryId = Bytes(row->lpProps[COL_ENTRYID]);
        data->recordKey = Bytes(row->lpProps[COL_RECORDKEY]);
        data->instanceKey = Bytes(row->lpProps[COL_INSTANCEKEY]);
        if (PROP_TYPE(row->lpProps[COL_SIGNALTIME].ulPropTag) == PT_SYSTIME)
            data->signalTime = row->lpProps[COL_SIGNALTIME].Value.ft;
    }
    // The placeholder text is overwritten by the cell of subitem 0, which every layout with a
    // visible column has.
    const int index = InsertItem(GetItemCount(), "<no value>", reinterpret_cast<LPARAM>(data));
    if (index < 0) {
        delete data;
        return index;
    }
    // What the recurrence of a recurring row's cells traces names its item.
    std::optional<CReminderItemScope> item;
    if (PROP_TYPE(row->lpProps[COL_RECURRING].ulPropTag) == PT_BOOLEAN && row->lpProps[COL_RECURRING].Value.b &&
        PROP_TYPE(row->lpProps[COL_ENTRYID].ulPropTag) == PT_BINARY)
        item.emplace(row->lpProps[COL_ENTRYID].Value.bin);
    const FILETIME now = Now();
    for (std::size_t slot = 0; slot < m_columns.size(); ++slot) {
        const CReminderColumn& column = m_columns[slot];
        const int subitem = m_slotToSubitem[slot];
        if (!column.IsVisible() || subitem < 0)
            continue;
        const ULONG first = m_firstValue[slot];
        // Clamps to the values the row really has; for example a column with three tags starting
        // at 8 in a row of 10 values gets only two.
        const ULONG count = std::min<ULONG>(column.m_cTags, row->cValues > first ? row->cValues - first : 0);
        const std::span<const SPropValue> values(row->lpProps + first, count);
        // Column id 0 shows an icon chosen from the text of its first value, the message class,
        // and no text.
        if (column.GetId() == 0) {
            const std::string messageClass = values.empty() ? std::string() : ReminderColumnTable::TextOf(values[0]);
            SetItemImage(index, subitem, ReminderColumnTable::TypeImage(messageClass));
            SetItemText(index, subitem, "");
        } else {
            SetItemText(index, subitem, ReminderColumnTable::FormatCell(column.GetId(), values, now));
        }
    }
    return index;
}

// Null when there is no back folder, when get_MAPIFolder fails or returns null, or when the object
// has no IMAPIFolder.
ComPtr<IMAPIFolder> CReminderListCtrl::BackMapiFolder() const
{
    ComPtr<IMAPIFolder> folder;
    if (!m_backFolder)
        return folder;
    ComPtr<IUnknown> unknown;
    if (SUCCEEDED(m_backFolder->get_MAPIFolder(unknown.put())) && unknown)
        unknown.As(folder);
    return folder;
}

// Drops the old sink and back folder, then needs an engine and a back folder. Reads the associated
// (MAPI_ASSOCIATED) contents table in Unicode when the store supports it. The restriction is set
// before the columns, and rows are read until a batch comes back empty. A failing QueryRows only
// ends the loop, and a sink that cannot be made only loses live updates: both still return S_OK.
// Rows are added to whatever the list holds, so callers clear it first.
HRESULT CReminderListCtrl::AddReminderItems()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderListCtrl::AddReminderItems", &hr);
    m_filter = Filter();
    RemoveSink();
    m_backFolder = nullptr;
    if (!m_engine || FAILED(m_engine->get_BackFolder(m_backFolder.put())) || !m_backFolder) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "!m_pBackFolder failed. hr=0x%08lx\n", hr);
        return hr;
    }
    const ComPtr<IMAPIFolder> folder = BackMapiFolder();
    if (!folder) {
        hr = E_FAIL;
        TRACE_FAILED(get_MAPIFolder, hr);
        return hr;
    }
    bool unicode = false;
    {
        CMapiBuffer<SPropValue> mask;
        if (SUCCEEDED(HrGetOneProp(folder.get(), PR_STORE_SUPPORT_MASK, mask.put())) && mask)
            unicode = (static_cast<ULONG>(mask->Value.l) & STORE_UNICODE_OK) != 0;
    }
    ComPtr<IMAPITable> table;
    hr = folder->GetContentsTable(MAPI_ASSOCIATED | (unicode ? MAPI_UNICODE : 0), table.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetContentsTable, hr);
        return hr;
    }
    CMapiBuffer<SPropTagArray> tags;
    hr = GetColumnTags(folder.get(), unicode ? TRUE : FALSE, tags.put());
    if (FAILED(hr))
        return hr;
    CMapiBuffer<SRestriction> restriction;
    hr = GetBackFolderRestriction(folder.get(), restriction.put());
    if (FAILED(hr))
        return hr;
    hr = table->Restrict(restriction.get(), 0);
    if (FAILED(hr)) {
        TRACE_FAILED(Restrict, hr);
        return hr;
    }
    hr = table->SetColumns(tags.get(), 0);
    if (FAILED(hr)) {
        TRACE_FAILED(SetColumns, hr);
        return hr;
    }
    const FILETIME now = Now();
    for (;;) {
        LPSRowSet rows = nullptr;
        hr = table->QueryRows(kBatch, 0, &rows);
        if (FAILED(hr)) {
            TRACE_FAILED(QueryRows, hr);
            break;
        }
        const ULONG count = rows ? rows->cRows : 0;
        for (ULONG i = 0; i < count; ++i) {
            const SRow* row = &rows->aRow[i];
            if (!Passes(row, m_filter, now))
                continue;
            const int index = InsertRow(row);
            const SPropValue& signal = row->lpProps[COL_SIGNALTIME];
            // Rows whose signal time is at or before now start selected, the same test Passes uses
            // for due rows.
            if (index >= 0 && PROP_TYPE(signal.ulPropTag) == PT_SYSTIME && Ticks(signal.Value.ft) <= Ticks(now))
                SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
        }
        FreeRowSet(&rows);
        if (count == 0)
            break;
    }
    hr = S_OK;
    // The sink holds this list and the table; RemoveSink must run before the list goes away or
    // before another table replaces it.
    ComPtr<CReminderListSink> sink;
    CReminderListSink* created = nullptr;
    if (SUCCEEDED(CReminderListSink::CreateObject(&created))) {
        sink.Attach(created);
        if (SUCCEEDED(sink->SetSink(table.get(), this)))
            m_sink = sink;
    }
    return hr;
}

void CReminderListCtrl::RemoveSink()
{
    if (m_sink) {
        m_sink->RemoveSink();
        m_sink = nullptr;
    }
}

// Ascending by signal time; rows without data count as time 0 and come first, and equal times
// compare as 0.
void CReminderListCtrl::SortRows()
{
    SortItems([](LPARAM a, LPARAM b) {
        const auto* left = reinterpret_cast<const ReminderRowData*>(a);
        const auto* right = reinterpret_cast<const ReminderRowData*>(b);
        const ULONGLONG l = left ? Ticks(left->signalTime) : 0;
        const ULONGLONG r = right ? Ticks(right->signalTime) : 0;
        return l < r ? -1 : l > r ? 1 : 0;
    });
}

// Called with rows the sink reports. A row is dropped when it lacks any of the m_valueCount values
// or fails the current filter at the present time; an accepted row is inserted, the list sorted
// again and the parent told to update its buttons.
void CReminderListCtrl::AddRow(const SRow* row)
{
    if (!row || row->cValues < m_valueCount || !Passes(row, m_filter, Now()))
        return;
    if (InsertRow(row) >= 0)
        SortRows();
    if (m_hWnd && GetParent(m_hWnd))
        SendMessageA(GetParent(m_hWnd), WMU_REMINDERS_UPDATEUI, 0, 0);
}

// Finds the row by the instance key that table notifications carry, comparing the size and then
// the bytes; an empty key matches a row whose stored instance key is empty. Only the first match
// goes, and DeleteItem frees its data through LVN_DELETEITEM. The details pane is redrawn only
// when the removed row was selected.
void CReminderListCtrl::RemoveRow(const SPropValue* index)
{
    if (!index || PROP_TYPE(index->ulPropTag) != PT_BINARY)
        return;
    const SBinary& key = index->Value.bin;
    for (int row = 0; row < GetItemCount(); ++row) {
        const ReminderRowData* data = RowData(row);
        if (data && data->instanceKey.size() == key.cb &&
            (key.cb == 0 || std::memcmp(data->instanceKey.data(), key.lpb, key.cb) == 0)) {
            const bool selected = (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
            DeleteItem(row);
            if (selected)
                UpdateDetails();
            if (m_hWnd && GetParent(m_hWnd))
                SendMessageA(GetParent(m_hWnd), WMU_REMINDERS_UPDATEUI, 0, 0);
            return;
        }
    }
}

// Rereads the whole table from its start with the filter last read by AddReminderItems, skipping
// rows without all columns. Unlike AddReminderItems it selects nothing. A failing QueryRows ends
// the loop, but the rows read so far are still sorted and its error is returned.
HRESULT CReminderListCtrl::ReloadRows(IMAPITable* table)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderListCtrl::ReloadRows", &hr);
    DeleteAllItems();
    hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
    if (FAILED(hr)) {
        TracePrint(__FILE__, __LINE__, TL_ERROR, "SeekRow() failed. hr=0x%08lx\n", hr);
        return hr;
    }
    const FILETIME now = Now();
    for (;;) {
        LPSRowSet rows = nullptr;
        hr = table->QueryRows(kBatch, 0, &rows);
        if (FAILED(hr)) {
            TracePrint(__FILE__, __LINE__, TL_ERROR, "QueryRows() failed. hr=0x%08lx\n", hr);
            break;
        }
        const ULONG count = rows ? rows->cRows : 0;
        for (ULONG i = 0; i < count; ++i)
            if (rows->aRow[i].cValues >= m_valueCount && Passes(&rows->aRow[i], m_filter, now))
                InsertRow(&rows->aRow[i]);
        FreeRowSet(&rows);
        if (count == 0)
            break;
    }
    // One sort for the whole reload.
    SortRows();
    ShowNoSingleSelection();
    if (m_hWnd && GetParent(m_hWnd))
        SendMessageA(GetParent(m_hWnd), WMU_REMINDERS_UPDATEUI, 0, 0);
    return hr;
}

// Only state changes count; each one, such as every row of a multiple selection, updates the
// parent's buttons and redraws the details pane.
LRESULT CReminderListCtrl::OnItemChanged(const NMLISTVIEW* change)
{
    if (!(change->uChanged & LVIF_STATE))
        return 0;
    // The list keeps the real selected count itself (rows removed or reloaded included).
    if (m_hWnd && GetParent(m_hWnd))
        SendMessageA(GetParent(m_hWnd), WMU_REMINDERS_UPDATEUI, 0, 0);
    UpdateDetails();
    return 0;
}

// Icons are cached per resource ID at the system's large icon size; a failed load is cached as
// null and not tried again. The destructor destroys them.
HICON CReminderListCtrl::LargeIcon(UINT id)
{
    for (const auto& [known, icon] : m_largeIcons)
        if (known == id)
            return icon;
    const int size = GetSystemMetrics(SM_CXICON);
    const auto icon = static_cast<HICON>(LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0));
    m_largeIcons.emplace_back(id, icon);
    return icon;
}

// Shows the number of selected rows in the first field, with string 423 for one row and 424 for
// more, each formatted with the count; it empties the other three fields and sets icon 100 when
// any row is selected, none otherwise.
void CReminderListCtrl::ShowNoSingleSelection()
{
    const HWND dialog = m_hWnd ? GetParent(m_hWnd) : nullptr;
    if (!dialog)
        return;
    // Nothing selected: nothing to tell, and no icon.
    const int count = GetSelectedCount();
    char text[128] = "";
    if (count > 0)
        std::snprintf(text, sizeof text, LoadAddinString(count == 1 ? 423 : 424).c_str(), count);
    SetDetailText(dialog, IDC_REM_DETAILS_0, text);
    SetDetailText(dialog, IDC_REM_DETAILS_1, "");
    SetDetailText(dialog, IDC_REM_DETAILS_2, "");
    SetDetailText(dialog, IDC_REM_DETAILS_3, "");
    if (const HWND icon = GetDlgItem(dialog, IDC_REM_ICON))
        SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(count > 0 ? LargeIcon(100) : nullptr), 0);
}

// Needs exactly one selected row. It opens that row's copy from the back folder and resolves eight
// names without MAPI_CREATE, so a name the store lacks ends it (any result but S_OK). It then
// reads nine values in a fixed order: subject, then the eight names. Any failure leaves the fields
// as they were.
void CReminderListCtrl::UpdateDetails()
{
    TRACE_PROC("CReminderListCtrl::UpdateDetails");
    if (GetSelectedCount() != 1) {
        ShowNoSingleSelection();
        return;
    }
    const HWND dialog = m_hWnd ? GetParent(m_hWnd) : nullptr;
    const int row = GetNextItem(-1, LVNI_SELECTED);
    const ReminderRowData* data = row >= 0 ? RowData(row) : nullptr;
    const ComPtr<IMAPIFolder> folder = BackMapiFolder();
    if (!dialog || !data || !folder)
        return;
    ULONG type = 0;
    ComPtr<IUnknown> object;
    HRESULT hr = folder->OpenEntry(static_cast<ULONG>(data->entryId.size()),
                                   reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(data->entryId.data())), nullptr, 0,
                                   &type, object.put());
    ComPtr<IMessage> copy;
    if (SUCCEEDED(hr))
        hr = object.As(copy);
    if (FAILED(hr)) {
        TRACE_FAILED(OpenEntry, hr);
        return;
    }
    const NamedProp names[] = {{&PSETID_Common, kPidLidReminderTime, nullptr, PT_SYSTIME},
                               {&PSETID_Appointment, 0x820D, nullptr, PT_SYSTIME},
                               {&PSETID_Appointment, 0x8208, nullptr, PT_UNICODE},
                               CopyProp(BackFolderItem::ItemMessageClass),
                               {&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME},
                               {&PSETID_Appointment, kPidLidRecurring, nullptr, PT_BOOLEAN},
                               {&PSETID_Appointment, 0x8216, nullptr, PT_BINARY},
                               {&PSETID_Common, kPidLidReminderDelta, nullptr, PT_LONG}};
    CMapiBuffer<SPropTagArray> ids;
    hr = ResolveNamedProps(copy.get(), names, 0, ids.put());
    // MAPI_W_ERRORS_RETURNED is a success code, so only an exact S_OK with all eight IDs goes on.
    if (hr != S_OK || !ids || ids->cValues != std::size(names)) {
        TRACE_FAILED(GetIDsFromNames, FAILED(hr) ? hr : E_FAIL);
        return;
    }
    SizedSPropTagArray(9, tags);
    tags.cValues = 9;
    tags.aulPropTag[0] = PR_SUBJECT_W;
    for (ULONG i = 0; i < 8; ++i)
        tags.aulPropTag[i + 1] = ids->aulPropTag[i];
    // Positions 3 and 4 are the third and fourth names (the 0x8208 value and the message class),
    // asked as Unicode text so TextOf and DetailsIcon get strings.
    tags.aulPropTag[3] = CHANGE_PROP_TYPE(tags.aulPropTag[3], PT_UNICODE);
    tags.aulPropTag[4] = CHANGE_PROP_TYPE(tags.aulPropTag[4], PT_UNICODE);
    ULONG count = 0;
    CMapiBuffer<SPropValue> values;
    hr = copy->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, values.put());
    // A store that rejects MAPI_UNICODE is asked again with 8-bit string types.
    if (FAILED(hr)) {
        AdjustPropTagArrayCharSet(reinterpret_cast<LPSPropTagArray>(&tags), false);
        hr = copy->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, values.put());
    }
    if (FAILED(hr) || count != 9) {
        TRACE_FAILED(GetProps, FAILED(hr) ? hr : E_FAIL);
        return;
    }
    const SPropValue* v = values.get();
    SetDetailText(dialog, IDC_REM_DETAILS_0, ReminderColumnTable::TextOf(v[0]));
    // Reminder time, for a recurring item its due reminder.
    const bool recurring = PROP_TYPE(v[6].ulPropTag) == PT_BOOLEAN && v[6].Value.b;
    const LONG delta = PROP_TYPE(v[8].ulPropTag) == PT_LONG ? v[8].Value.l : 0;
    std::string reminder, appointment;
    if (recurring) {
        const CReminderItemScope item(copy.get());
        // Without the binary recurrence a recurring item shows both times empty. The signal time,
        // or zero when missing, serves as the point after which the due reminder and the next
        // occurrence are looked for; a zero result leaves that text empty.
        if (PROP_TYPE(v[7].ulPropTag) == PT_BINARY) {
            SPropValue due{}, next{};
            SPropValue oldDue = v[5];
            if (PROP_TYPE(oldDue.ulPropTag) != PT_SYSTIME) {
                oldDue.ulPropTag = PROP_TAG(PT_SYSTIME, 0);
                oldDue.Value.ft = FILETIME{0, 0};
            }
            if (SUCCEEDED(GetReminderDueAt(&v[7], delta, &oldDue, &due, &next)) && Ticks(due.Value.ft) != 0) {
                due.ulPropTag = PROP_TAG(PT_SYSTIME, 0);
                reminder = FormatRelativeDateTimeText(&due);
            }
            FILETIME after = oldDue.Value.ft, start{0, 0}, end{0, 0};
            if (SUCCEEDED(GetNextOccurence(&v[7], &after, &start, &end)) && Ticks(start) != 0)
                appointment = FormatDateTimeText(&start);
        }
    } else {
        reminder = FormatRelativeDateTimeText(&v[5]);
        // A meeting without a reminder time of its own: its start.
        appointment = FormatRelativeDateTimeText(PROP_TYPE(v[1].ulPropTag) == PT_SYSTIME ? &v[1] : &v[2]);
    }
    // Each field is a label from strings 420, 421 and 422 followed by its value, which may be
    // empty.
    SetDetailText(dialog, IDC_REM_DETAILS_1, LoadAddinString(420) + reminder);
    SetDetailText(dialog, IDC_REM_DETAILS_2, LoadAddinString(421) + appointment);
    SetDetailText(dialog, IDC_REM_DETAILS_3, LoadAddinString(422) + ReminderColumnTable::TextOf(v[3]));
    if (const HWND icon = GetDlgItem(dialog, IDC_REM_ICON))
        SendMessageA(icon, STM_SETICON,
                     reinterpret_cast<WPARAM>(LargeIcon(ReminderColumnTable::DetailsIcon(ReminderColumnTable::TextOf(v[4])))), 0);
}

// Opens the original of a row's copy in the host. It reads the two binary values named by
// LVEntryID and LVStoreID, checks that the store is among the session's message stores, then asks
// the host's object model for the item and calls its Display. No host application or session gives
// S_FALSE silently; an unknown store shows string 701 and gives S_FALSE; a failure afterwards
// shows string 706 with the error code.
HRESULT CReminderListCtrl::OpenItem(int row)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderListCtrl::OpenItem", &hr);
    const ReminderRowData* data = row >= 0 && row < GetItemCount() ? RowData(row) : nullptr;
    const ComPtr<IMAPIFolder> folder = BackMapiFolder();
    if (!data || !folder)
        return hr = E_FAIL;
    ULONG type = 0;
    ComPtr<IUnknown> object;
    hr = folder->OpenEntry(static_cast<ULONG>(data->entryId.size()),
                           reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(data->entryId.data())), nullptr, 0, &type,
                           object.put());
    ComPtr<IMessage> copy;
    if (SUCCEEDED(hr))
        hr = object.As(copy);
    if (FAILED(hr)) {
        TRACE_FAILED(OpenEntry, hr);
        return hr;
    }
    const NamedProp names[] = {CopyProp(BackFolderItem::LVEntryID), CopyProp(BackFolderItem::LVStoreID)};
    CMapiBuffer<SPropTagArray> ids;
    hr = ResolveNamedProps(copy.get(), names, 0, ids.put());
    if (hr != S_OK || !ids || ids->cValues != 2) {
        hr = FAILED(hr) ? hr : E_FAIL;
        TRACE_FAILED(GetIDsFromNames, hr);
        return hr;
    }
    ULONG count = 0;
    CMapiBuffer<SPropValue> values;
    hr = copy->GetProps(ids.get(), 0, &count, values.put());
    // values->ulPropTag is the first value, the item ID; both must be binary.
    if (FAILED(hr) || count != 2 || PROP_TYPE(values->ulPropTag) != PT_BINARY ||
        PROP_TYPE(values.get()[1].ulPropTag) != PT_BINARY) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "GetProps() not enough information, failed. hr=0x%08lx\n", hr);
        return hr;
    }
    const SBinary& itemId = values.get()[0].Value.bin;
    const SBinary& storeId = values.get()[1].Value.bin;
    _Application* application = AddinCache::Application();
    IMAPISession* session = AddinCache::Session();
    if (!application || !session) {
        TracePrint(__FILE__, __LINE__, TL_WARNING, "No Outlook Application\n");
        return hr = S_FALSE;
    }
    ComPtr<IMAPITable> stores;
    hr = session->GetMsgStoresTable(0, stores.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetMsgStoresTable, hr);
        return hr;
    }
    SizedSPropTagArray(1, entryColumn) = {1, {PR_ENTRYID}};
    LPSRowSet rows = nullptr;
    hr = HrQueryAllRows(stores.get(), reinterpret_cast<LPSPropTagArray>(&entryColumn), nullptr, nullptr, 0, &rows);
    if (FAILED(hr)) {
        TRACE_FAILED(HrQueryAllRows, hr);
        return hr;
    }
    bool found = false;
    // Stops at the first store whose entry ID CompareEntryIDs finds equal; a failing comparison
    // counts as not equal.
    for (ULONG i = 0; rows && i < rows->cRows && !found; ++i) {
        const SPropValue& id = rows->aRow[i].lpProps[0];
        ULONG equal = 0;
        found = PROP_TYPE(id.ulPropTag) == PT_BINARY &&
                SUCCEEDED(session->CompareEntryIDs(id.Value.bin.cb, reinterpret_cast<LPENTRYID>(id.Value.bin.lpb),
                                                   storeId.cb, reinterpret_cast<LPENTRYID>(storeId.lpb), 0, &equal)) &&
                equal;
    }
    FreeRowSet(&rows);
    const HWND owner = m_hWnd ? GetParent(m_hWnd) : nullptr;
    if (!found) {
        MessageBoxA(owner, LoadAddinString(701).c_str(), LoadAddinString(100).c_str(), MB_ICONINFORMATION);
        return hr = S_FALSE;
    }
    ComPtr<_NameSpace> ns;
    ComPtr<IDispatch> item;
    BSTR itemText = nullptr;
    BSTR storeText = nullptr;
    SBin2bstr(&itemId, &itemText);
    SBin2bstr(&storeId, &storeText);
    // The variant owns storeText, so VariantClear frees it; only itemText needs SysFreeString.
    VARIANT store;
    VariantInit(&store);
    store.vt = VT_BSTR;
    store.bstrVal = storeText;
    hr = application->get_Session(ns.put());
    if (SUCCEEDED(hr) && ns)
        hr = ns->GetItemFromID(itemText, store, item.put());
    if (SUCCEEDED(hr) && item)
        hr = LateBound::Invoke(item.get(), u"Display", {});
    else if (SUCCEEDED(hr))
        hr = E_FAIL;
    SysFreeString(itemText);
    VariantClear(&store);
    if (FAILED(hr)) {
        // The host's error, shown as the host would show it.
        char text[256];
        std::snprintf(text, sizeof text, LoadAddinString(706).c_str(), static_cast<unsigned long>(static_cast<DWORD>(hr)));
        MessageBoxA(owner, text, LoadAddinString(100).c_str(), MB_ICONINFORMATION);
    }
    return hr;
}

// A right button press in a child of the list, such as its header, shows the context menu at the
// cursor with the list as owner, so its command comes back to ProcessWindowMessage; the menu is
// loaded and destroyed on each press.
void CReminderListCtrl::OnParentNotify(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != WM_RBUTTONDOWN)
        return;
    const HMENU menu = LoadMenuA(ModuleInstance(), MAKEINTRESOURCEA(IDR_LIST_MENU));
    if (!menu) {
        TRACE_FAILED(LoadMenu, E_FAIL);
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    if (const HMENU popup = GetSubMenu(menu, 0))
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
}

// SyncColumnInfo first gives the chooser the current widths and order; on OK, Init rebuilds the
// columns and rereads the rows, which also replaces the sink.
void CReminderListCtrl::OnFieldchooser()
{
    SyncColumnInfo();
    CDlgFieldChooser chooser(this);
    if (chooser.DoModal(GetActiveWindow()) == IDOK)
        Init(m_engine.get());
}

// Writes the layout in display order while the header still exists; a failed write is only traced.
// The sink and rows go while the window is still there, so LVN_DELETEITEM frees each row's data.
void CReminderListCtrl::OnDestroy()
{
    SyncColumnInfo();
    m_columns = ColumnLayout::InDisplayOrder(m_columns, GetColumnOrderArray());
    const LONG result = ColumnLayout::Write(m_columns);
    if (result != ERROR_SUCCESS)
        TracePrint(__FILE__, __LINE__, TL_ERROR, "ReminderColumns not written: %ld\n", result);
    RemoveSink();
    DeleteAllItems();
}

// OCM_NOTIFY carries the list's own notifications reflected back by its parent. NM_RCLICK returns
// 1 so the default right-click handling is skipped, the menu coming from WM_PARENTNOTIFY instead.
// A double-click away from any row passes -1, which OpenItem turns into E_FAIL. LVN_DELETEITEM is
// where the list's ownership of ReminderRowData ends.
BOOL CReminderListCtrl::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_DESTROY:
        OnDestroy();
        result = 0;
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_FIELDCHOOSER) {
            OnFieldchooser();
            result = 0;
            return TRUE;
        }
        return FALSE;
    case WM_PARENTNOTIFY:
        OnParentNotify(wParam, lParam);
        result = 0;
        return TRUE;
    case OCM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header)
            return FALSE;
        const auto* list = reinterpret_cast<const NMLISTVIEW*>(lParam);
        switch (header->code) {
        case LVN_ITEMCHANGED: result = OnItemChanged(list); return TRUE;
        case NM_RCLICK: result = 1; return TRUE;
        case NM_DBLCLK:
            OpenItem(list->iItem);
            result = 0;
            return TRUE;
        case LVN_DELETEITEM:
            delete reinterpret_cast<ReminderRowData*>(list->lParam);
            result = 0;
            return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}
