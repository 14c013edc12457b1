/*
 * Keeps the engine told of due reminders among the back folder's copies. SetSink opens the
 * folder's associated contents, chooses columns for entry id, subject, signal time, reminder flag
 * and store id, advises for table changes, restricts the table and reads it once. OnNotify folds
 * each batch of notifications into a single ReloadTable. Each reload offers the engine every set
 * copy's signal time and holds back copies whose store is in the profile but cannot be opened.
 * RemoveSink drops the advise and all held pointers, and it runs first in SetSink and again on its
 * failure.
 */
#include "BackFolderSink.h"

#include "BackFolder.h"
#include "BackFolderItem.h"
#include "MapiBuffer.h"
#include "MapiUtils.h"
#include "TraceScope.h"

#include <map>
#include <string>

namespace {

// Columns of the sink's table, in this order.
enum SinkColumn : ULONG { COL_ENTRYID, COL_SUBJECT, COL_SIGNAL_TIME, COL_REMINDER_SET, COL_STORE_ID, SINK_COLUMN_COUNT };

// Rows asked of each QueryRows call. The reload loops until a call returns none, so this only
// limits how many rows are held at once.
constexpr ULONG kBatch = 20;

} // namespace

CBackFolderSink::~CBackFolderSink()
{
    RemoveSink();
}

HRESULT CBackFolderSink::SetSink(IReminderEngine* engine, ILVFolder* backFolder)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CBackFolderSink::SetSink", &hr);
    ComPtr<IUnknown> unknown;
    CMapiBuffer<SPropValue> supportMask;
    CMapiBuffer<SPropTagArray> named;
    CMapiBuffer<SRestriction> restriction;
    bool unicode = false;
    // The three named columns start as PR_NULL and are filled in once their tags resolve, at the
    // slots the SinkColumn enum gives.
    SizedSPropTagArray(SINK_COLUMN_COUNT, columns) = {SINK_COLUMN_COUNT,
                                                       {PR_ENTRYID, PR_SUBJECT_A, PR_NULL, PR_NULL, PR_NULL}};
    const NamedProp names[] = {{&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME},
                               // a flag, or a number another program stored
                               {&PSETID_Common, kPidLidReminderSet, nullptr, PT_UNSPECIFIED},
                               CopyProp(BackFolderItem::LVStoreID)};
    // An earlier folder and advise are dropped first, so a second SetSink replaces the connection
    // instead of adding one.
    RemoveSink();
    if (!engine || !backFolder) {
        hr = E_INVALIDARG;
        goto Exit;
    }
    // Set before the folder checks. Any later failure clears it again through RemoveSink at Exit.
    m_engine = engine;
    hr = backFolder->get_MAPIFolder(unknown.put());
    // A success that returns no folder is treated as not found, so later steps never use a null
    // interface.
    if (SUCCEEDED(hr) && !unknown)
        hr = MAPI_E_NOT_FOUND;
    if (FAILED(hr)) {
        TRACE_FAILED(get_MAPIFolder, hr);
        goto Exit;
    }
    hr = unknown.As(m_folder);
    if (FAILED(hr)) {
        TRACE_FAILED(QueryInterface, hr);
        goto Exit;
    }
    // A folder that does not tell its store's abilities is read in 8-bit text.
    if (SUCCEEDED(HrGetOneProp(m_folder.get(), PR_STORE_SUPPORT_MASK, supportMask.put())))
        unicode = (supportMask->Value.l & STORE_UNICODE_OK) != 0;
    // MAPI_CREATE gives the names ids on this store even when no item has used them yet.
    hr = ResolveNamedProps(m_folder.get(), names, MAPI_CREATE, named.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        goto Exit;
    }
    // A warning from the resolve is not passed on as SetSink's result.
    hr = S_OK;
    columns.aulPropTag[COL_SIGNAL_TIME] = named->aulPropTag[0];
    columns.aulPropTag[COL_REMINDER_SET] = named->aulPropTag[1];
    columns.aulPropTag[COL_STORE_ID] = CHANGE_PROP_TYPE(named->aulPropTag[2], PT_BINARY);
    hr = m_folder->GetContentsTable(MAPI_ASSOCIATED | (unicode ? MAPI_UNICODE : 0), m_table.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetContentsTable, hr);
        goto Exit;
    }
    // On failure m_connection is zeroed, so RemoveSink does not Unadvise a connection that was
    // never made.
    hr = m_table->Advise(fnevTableModified, this, &m_connection);
    if (FAILED(hr)) {
        TRACE_FAILED(Advise, hr);
        m_connection = 0;
        goto Exit;
    }
    AdjustPropTagArrayCharSet(reinterpret_cast<LPSPropTagArray>(&columns), unicode);
    hr = m_table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0);
    if (FAILED(hr)) {
        TRACE_FAILED(SetColumns, hr);
        goto Exit;
    }
    hr = GetBackFolderRestriction(m_folder.get(), restriction.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetBackFolderRestriction, hr);
        goto Exit;
    }
    hr = m_table->Restrict(restriction.get(), 0);
    if (FAILED(hr)) {
        TRACE_FAILED(Restrict, hr);
        goto Exit;
    }
    // A failed first read also fails SetSink, and the sink is removed at Exit.
    hr = ReloadTable();
    if (FAILED(hr))
        TRACE_FAILED(ReloadTable, hr);
Exit:
    // Any failure undoes the partial setup, leaving the sink in the state it has before SetSink.
    if (FAILED(hr))
        RemoveSink();
    return hr;
}

void CBackFolderSink::RemoveSink()
{
    TRACE_PROC("CBackFolderSink::RemoveSink");
    // Unadvise runs only with both a table and a live connection. The fields are cleared either
    // way, so a failed Unadvise still leaves the sink empty.
    if (m_table && m_connection) {
        const HRESULT hr = m_table->Unadvise(m_connection);
        if (FAILED(hr))
            TRACE_FAILED(Unadvise, hr);
    }
    m_connection = 0;
    m_table = nullptr;
    m_folder = nullptr;
    m_engine = nullptr;
}

ULONG CBackFolderSink::OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications)
{
    TRACE_PROC("CBackFolderSink::OnNotify");
    bool reload = false;
    // A null notification array is read as no notifications.
    for (ULONG i = 0; lpNotifications && i < cNotif; ++i) {
        if (lpNotifications[i].ulEventType != fnevTableModified)
            continue;
        switch (lpNotifications[i].info.tab.ulTableEvent) {
        case TABLE_CHANGED:
        case TABLE_ROW_ADDED:
        case TABLE_ROW_DELETED:
        case TABLE_ROW_MODIFIED:
        case TABLE_RESTRICT_DONE:
        case TABLE_RELOAD:
            reload = true;
            break;
        default: // TABLE_ERROR, TABLE_SORT_DONE, TABLE_SETCOL_DONE
            break;
        }
    }
    // Each reload reads every copy: once for the whole batch is enough.
    if (reload && m_table)
        ReloadTable();
    return 0;
}

HRESULT CBackFolderSink::ReloadTable()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CBackFolderSink::ReloadTable", &hr);
    // A sink that was never set, or was already removed, has nothing to read.
    if (!m_table || !m_engine) {
        hr = MAPI_E_NOT_INITIALIZED;
        return hr;
    }
    // Counted even when the seek below fails.
    ++m_reloads;
    hr = m_table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
    if (FAILED(hr)) {
        TRACE_FAILED(SeekRow, hr);
        return hr;
    }
    // The engine is handed zero before any copy's time, and then the time of each set copy in this
    // pass.
    m_engine->SetNextReminder(0);
    // Cleared on each pass and set again only if a copy read in this pass is held back.
    m_waitingForStore = false;
    // Keyed by the raw bytes of the store entry id, so each store is opened at most once per
    // reload. For example, 30 copies in two stores need two StoreReachable calls.
    std::map<std::string, bool> reachable; // by store entry ID, for this reload
    for (;;) {
        LPSRowSet rows = nullptr;
        // Each call continues from where the last one stopped. A failure ends the loop and becomes
        // ReloadTable's result; otherwise the loop ends at a call that returns no rows.
        hr = m_table->QueryRows(kBatch, 0, &rows);
        if (FAILED(hr)) {
            TRACE_FAILED(QueryRows, hr);
            break;
        }
        const ULONG count = rows ? rows->cRows : 0;
        for (ULONG i = 0; i < count; ++i) {
            const SRow& row = rows->aRow[i];
            // A row with fewer values than the columns is skipped instead of being indexed past
            // its end.
            if (row.cValues < SINK_COLUMN_COUNT)
                continue;
            const SPropValue& signal = row.lpProps[COL_SIGNAL_TIME];
            const SPropValue& set = row.lpProps[COL_REMINDER_SET];
            // A copy is offered only if it has a signal time and its flag reads true. A missing
            // flag, or one of another type, counts as not set.
            if (PROP_TYPE(signal.ulPropTag) != PT_SYSTIME || !ReminderSetFlag(set).value_or(false))
                continue;
            // A copy whose store is in the profile but cannot be opened waits until it can.
            const SPropValue& store = row.lpProps[COL_STORE_ID];
            // A copy without a binary store id skips the check and is offered.
            if (PROP_TYPE(store.ulPropTag) == PT_BINARY) {
                const std::string key(reinterpret_cast<const char*>(store.Value.bin.lpb), store.Value.bin.cb);
                auto known = reachable.find(key);
                if (known == reachable.end())
                    known = reachable.emplace(key, StoreReachable(store.Value.bin)).first;
                if (!known->second) {
                    m_waitingForStore = true;
                    continue;
                }
            }
            // The engine gets the address of the FILETIME inside the row, which is valid only
            // until the rows are freed below.
            m_engine->SetNextReminder(reinterpret_cast<LONG_PTR>(&signal.Value.ft));
        }
        FreeRowSet(&rows);
        if (count == 0)
            break;
    }
    return hr;
}

bool CBackFolderSink::StoreReachable(const SBinary& storeId) const
{
    ComPtr<IUnknown> unknown;
    ComPtr<IMAPISession> session;
    // Without a session the store cannot be checked, so the copy is offered instead of held back.
    if (!m_engine || FAILED(m_engine->get_MapiSession(unknown.put())) || !unknown || FAILED(unknown.As(session)))
        return true;
    ComPtr<IMsgStore> store;
    const HRESULT hr =
        session->OpenMsgStore(0, storeId.cb, reinterpret_cast<LPENTRYID>(storeId.lpb), nullptr, 0, store.put());
    // Success or any error other than not-found counts as reachable. Only not-found leads to the
    // profile check.
    if (hr != MAPI_E_NOT_FOUND)
        return true;
    // Not found: a store that left the profile can still be dismissed; one still in the profile
    // whose file is missing is waited for.
    ComPtr<IMAPITable> stores;
    // If the stores table cannot be read or set up, the copy is treated as reachable.
    if (FAILED(session->GetMsgStoresTable(0, stores.put())))
        return true;
    SizedSPropTagArray(1, columns) = {1, {PR_ENTRYID}};
    if (FAILED(stores->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0)))
        return true;
    SPropValue value{};
    value.ulPropTag = PR_ENTRYID;
    value.Value.bin = storeId;
    SRestriction restriction{};
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty = {RELOP_EQ, PR_ENTRYID, &value};
    // A row in the profile's stores table with an equal entry id means the store still belongs to
    // the profile.
    const bool inProfile = SUCCEEDED(stores->FindRow(&restriction, BOOKMARK_BEGINNING, 0));
    if (inProfile)
        TracePrint(__FILE__, __LINE__, TL_WARNING, "A store of the profile cannot be opened: its reminders wait.\n");
    // A store outside the profile gives true, so its copies can be dismissed. A store still in the
    // profile gives false, and its copy waits.
    return !inProfile;
}
