// The engine's back folder: holding it with its sink, and the two clean-up passes of enabling
// (copies of folders that are no reminder folders any more, and copies without a signal time).
#include "ReminderEngine.h"

#include "BackFolder.h"
#include "BackFolderItem.h"
#include "HostUtils.h"
#include "MapiBuffer.h"
#include "MapiUtils.h"
#include "ModelHelpers.h"
#include "RegKeyEx.h"
#include "RegUtils.h"
#include "TraceMapi.h"
#include "TraceScope.h"

#include <vector>

namespace {

// Rows read per QueryRows call in the orphan walk; the copies collected from one batch are deleted
// before the next batch is read.
constexpr ULONG kBatch = 20;

// Columns of the orphan walk, in this order.
enum OrphanColumn : ULONG {
    // The positions must match the order of the column array in RemoveOrphanReminderEntries; the
    // last two entries start as PR_NULL there and get the resolved named-property tags.
    OC_ENTRYID,
    OC_INSTANCE_KEY,
    OC_ROW_TYPE,
    OC_DEPTH,
    OC_STORE_RECORD_KEY,
    OC_FOLDER_RECORD_KEY,
    ORPHAN_COLUMN_COUNT
};

// Returns the value only when the row has that column and its tag matches exactly, so a column
// whose value came back with another tag (such as an error type for a missing property) counts as
// absent.
const SPropValue* Column(const SRow& row, ULONG index, ULONG tag)
{
    if (index >= row.cValues || row.lpProps[index].ulPropTag != tag)
        return nullptr;
    return &row.lpProps[index];
}

// Deletes the collected copies with one call.
void DeleteCollected(IMAPIFolder* folder, std::vector<std::vector<BYTE>>& collected)
{
    if (collected.empty())
        return;
    TracePrint(__FILE__, __LINE__, TL_DEBUG, "Deleting %d orphaned items.\n", static_cast<int>(collected.size()));
    // The SBinary entries point into the byte vectors of collected, so those vectors must stay
    // untouched until DeleteMessages returns.
    std::vector<SBinary> ids;
    for (auto& id : collected)
        ids.push_back(SBinary{static_cast<ULONG>(id.size()), id.data()});
    ENTRYLIST list{static_cast<ULONG>(ids.size()), ids.data()};
    // A failed delete is only traced; the list is cleared anyway, so those copies are not tried
    // again in this walk.
    const HRESULT hr = folder->DeleteMessages(&list, 0, nullptr, 0);
    if (FAILED(hr))
        TRACE_FAILED(DeleteMessages, hr);
    collected.clear();
}

} // namespace

// The out pointer is cleared first, so a caller that gets a failure holds nothing. A wrapper that
// succeeds but returns no folder is treated as MAPI_E_NOT_FOUND. On success the caller owns the
// reference that QueryInterface added.
HRESULT CReminderEngine::BackFolderMAPIFolder(IMAPIFolder** folder)
{
    HRESULT hr = S_OK;
    ComPtr<IUnknown> unknown;
    *folder = nullptr;
    if (!m_pBackFolder) {
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "m_pBackFolder == NULL failed. hr=0x%08lx\n", hr);
        return hr;
    }
    hr = m_pBackFolder->get_MAPIFolder(unknown.put());
    if (SUCCEEDED(hr) && !unknown)
        hr = MAPI_E_NOT_FOUND;
    if (SUCCEEDED(hr))
        hr = unknown->QueryInterface(IID_IMAPIFolder, reinterpret_cast<void**>(folder));
    if (FAILED(hr))
        TRACE_FAILED(get_MAPIFolder, hr);
    return hr;
}

// The back folder is the default appointment folder of the first store in m_pStores. Any earlier
// back folder and sink are released first. Every failure leaves m_pBackFolder null, and m_pSink is
// set only when SetSink succeeds.
HRESULT CReminderEngine::SetBackFolder()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::SetBackFolder", &hr);
    ComPtr<ILVStore> store;
    ComPtr<ILVFolder> folder;
    ComPtr<CBackFolderSink> sink;
    if (!m_pStores) {
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "m_pStores == NULL. failed hr=0x%08lx\n", hr);
        return hr;
    }
    ReleaseBackFolder();
    hr = m_pStores->get_Item(0, store.put());
    if (SUCCEEDED(hr) && !store)
        hr = MAPI_E_NOT_FOUND;
    if (FAILED(hr)) {
        TRACE_FAILED(get_Item, hr);
        return hr;
    }
    hr = store->get_DefaultFolder(DFT_IPM_APPOINTMENT, folder.put());
    if (SUCCEEDED(hr) && !folder)
        hr = MAPI_E_NOT_FOUND;
    if (FAILED(hr)) {
        TRACE_FAILED(get_DefaultFolder, hr);
        return hr;
    }
    // The folder is the back folder before the sink reads it: the sink's first reload offers
    // the copies' times to the engine at once.
    m_pBackFolder = folder;
    {
        // CreateObject hands back a raw pointer, which Attach takes over without adding a
        // reference.
        CBackFolderSink* made = nullptr;
        hr = CBackFolderSink::CreateObject(&made);
        if (FAILED(hr)) {
            TRACE_FAILED(CreateObject, hr);
            m_pBackFolder = nullptr;
            return hr;
        }
        sink.Attach(made);
    }
    // Without its sink the engine would never see a change among the copies: no back folder.
    hr = sink->SetSink(this, folder.get());
    if (FAILED(hr)) {
        TRACE_FAILED(SetSink, hr);
        m_pBackFolder = nullptr;
        return hr;
    }
    m_pSink = sink;
    return hr;
}

// The sink is unhooked before it is dropped so it stops reporting to this engine. Afterwards there
// is no back folder, and the result is always S_OK.
HRESULT CReminderEngine::ReleaseBackFolder()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::ReleaseBackFolder", &hr);
    if (m_pSink) {
        m_pSink->RemoveSink();
        m_pSink = nullptr;
    }
    m_pBackFolder = nullptr;
    return hr;
}

// The copies are categorised by store record key and then folder record key. With one of the two
// categories expanded, store headings show with their folder headings collapsed. A depth-0 heading
// opens the store's key (the record key as hex) under the profile key, and a depth-1 heading opens
// the folder's key under it. Only a folder key that is truly absent marks the folder as orphaned.
// Its heading is then expanded and the leaves that appear are deleted. Example: a store key that
// is missing makes every folder below it an orphan, while an unreadable store key protects them
// all.
HRESULT CReminderEngine::RemoveOrphanReminderEntries()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::RemoveOrphanReminderEntries", &hr);
    CRegKeyEx profileKey, storeKey, folderKey;
    ComPtr<IMAPIFolder> folder;
    ComPtr<IMAPITable> table;
    CMapiBuffer<SPropTagArray> named;
    CMapiBuffer<SRestriction> restriction;
    std::vector<std::vector<BYTE>> collected;
    bool storeUnreadable = false;
    SizedSPropTagArray(ORPHAN_COLUMN_COUNT, columns) = {
        ORPHAN_COLUMN_COUNT, {PR_ENTRYID, PR_INSTANCE_KEY, PR_ROW_TYPE, PR_DEPTH, PR_NULL, PR_NULL}};
    SizedSSortOrderSet(2, sort) = {2, 2, 1, {{PR_NULL, TABLE_SORT_ASCEND}, {PR_NULL, TABLE_SORT_ASCEND}}};
    const NamedProp names[] = {CopyProp(BackFolderItem::LVStoreRecordKey), CopyProp(BackFolderItem::LVFolderRecordKey)};
    const std::string profile = ProfileKey();

    // A profile without folder keys leaves no copy that is not an orphan; but only a key that is
    // truly absent says so: a profile or key that cannot be read deletes nothing.
    if (profile.empty()) {
        hr = MAPI_E_NOT_FOUND;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "The profile's key cannot be read: no copy is deleted. hr=0x%08lx\n", hr);
        return hr;
    }
    // ERROR_FILE_NOT_FOUND is allowed through: profileKey then stays closed, no store key opens,
    // and every copy in the table counts as an orphan.
    if (const LONG rc = profileKey.Open(HKEY_CURRENT_USER, (std::string(kFoldersKey) + "\\" + profile).c_str(), KEY_READ);
        rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
        hr = HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
        TracePrint(__FILE__, __LINE__, TL_ERROR, "The folder keys cannot be read: no copy is deleted. hr=0x%08lx\n", hr);
        return hr;
    }
    hr = BackFolderMAPIFolder(folder.put());
    if (FAILED(hr))
        return hr;
    hr = ResolveNamedProps(folder.get(), names, MAPI_CREATE, named.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        return hr;
    }
    columns.aulPropTag[OC_STORE_RECORD_KEY] = named->aulPropTag[0];
    columns.aulPropTag[OC_FOLDER_RECORD_KEY] = named->aulPropTag[1];
    sort.aSort[0].ulPropTag = named->aulPropTag[0];
    sort.aSort[1].ulPropTag = named->aulPropTag[1];
    hr = GetBackFolderRestriction(folder.get(), restriction.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetBackFolderRestriction, hr);
        return hr;
    }
    hr = OpenAssociatedTable(folder.get(), reinterpret_cast<LPSPropTagArray>(&columns), restriction.get(), table.put());
    if (FAILED(hr))
        return hr;
    // Store headings (depth 0) with their folder headings (depth 1) collapsed under them.
    hr = table->SortTable(reinterpret_cast<LPSSortOrderSet>(&sort), 0);
    if (FAILED(hr)) {
        TRACE_FAILED(SortTable, hr);
        return hr;
    }
    for (;;) {
        // The leaves collected in the previous batch are deleted before the next rows are read.
        DeleteCollected(folder.get(), collected);
        LPSRowSet rows = nullptr;
        hr = table->QueryRows(kBatch, 0, &rows);
        if (FAILED(hr)) {
            TRACE_FAILED(QueryRows, hr);
            break;
        }
        const ULONG count = rows ? rows->cRows : 0;
        for (ULONG i = 0; i < count; ++i) {
            const SRow& row = rows->aRow[i];
            const SPropValue* rowType = Column(row, OC_ROW_TYPE, PR_ROW_TYPE);
            const SPropValue* depth = Column(row, OC_DEPTH, PR_DEPTH);
            // A row without a row type is handled as a leaf.
            const LONG type = rowType ? rowType->Value.l : TBL_LEAF_ROW;
            if (type == TBL_EXPANDED_CATEGORY || type == TBL_COLLAPSED_CATEGORY) {
                // A new heading ends the leaves of the heading before it, so they are deleted
                // while the keys still describe that folder.
                DeleteCollected(folder.get(), collected);
                const SPropValue* storeKeyValue = Column(row, OC_STORE_RECORD_KEY, named->aulPropTag[0]);
                const SPropValue* folderKeyValue = Column(row, OC_FOLDER_RECORD_KEY, named->aulPropTag[1]);
                if (depth && depth->Value.l == 0) {
                    // Each store heading starts afresh: the keys of the previous store are closed
                    // and its unreadable state is cleared.
                    storeKey.Close();
                    folderKey.Close();
                    storeUnreadable = false;
                    // With no profile key, or an empty or missing record key, storeKey stays
                    // closed. Every folder below it is then an orphan unless the store key was
                    // unreadable.
                    if (profileKey && storeKeyValue && storeKeyValue->Value.bin.cb) {
                        const LONG rc = storeKey.Open(
                            profileKey, HexString(storeKeyValue->Value.bin.cb, storeKeyValue->Value.bin.lpb).c_str(), KEY_READ);
                        storeUnreadable = rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND;
                    }
                } else if (depth && depth->Value.l == 1) {
                    folderKey.Close();
                    // A store key that could not be read makes every folder below it unreadable,
                    // so none of their copies are deleted.
                    bool folderUnreadable = storeUnreadable;
                    if (storeKey && folderKeyValue && folderKeyValue->Value.bin.cb) {
                        const LONG rc = folderKey.Open(
                            storeKey, HexString(folderKeyValue->Value.bin.cb, folderKeyValue->Value.bin.lpb).c_str(), KEY_READ);
                        folderUnreadable = folderUnreadable || (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND);
                    }
                    const SPropValue* instanceKey = Column(row, OC_INSTANCE_KEY, PR_INSTANCE_KEY);
                    // Only collapsed headings are expanded, so a heading that is already open is
                    // not expanded twice.
                    if (!folderKey && !folderUnreadable && instanceKey && type == TBL_COLLAPSED_CATEGORY) {
                        TracePrint(__FILE__, __LINE__, TL_DEBUG, "Orphaned row:\n");
                        TraceRow(&row);
                        ULONG more = 0;
                        // A row count of 0 returns no rows; `more` reports how many rows the
                        // expansion added.
                        hr = table->ExpandRow(instanceKey->Value.bin.cb, instanceKey->Value.bin.lpb, 0, 0, nullptr,
                                              &more);
                        if (FAILED(hr)) {
                            TRACE_FAILED(ExpandRow, hr);
                        } else if (more) {
                            break; // the next batch reads the copies now in sight
                        }
                    }
                }
            } else if (const SPropValue* entryId = Column(row, OC_ENTRYID, PR_ENTRYID)) {
                // Leaves are in sight only under the expanded, orphaned folder headings.
                collected.emplace_back(entryId->Value.bin.lpb, entryId->Value.bin.lpb + entryId->Value.bin.cb);
            }
        }
        FreeRowSet(&rows);
        // An empty batch means the end of the table. A failed QueryRows ends the walk earlier, yet
        // the method still returns S_OK.
        if (count == 0)
            break;
    }
    DeleteCollected(folder.get(), collected);
    return S_OK;
}

// The restriction selects the copies whose copy flag exists and is true and that have no reminder
// signal time. Each one is opened for writing, given its flag-due-by data by the free function,
// and saved. A copy that fails at any step is traced and skipped, and nothing is returned.
void CReminderEngine::EnsureFlagDueBy()
{
    TRACE_PROC("CReminderEngine::EnsureFlagDueBy");
    HRESULT hr = S_OK;
    ComPtr<IMAPIFolder> folder;
    ComPtr<IMAPITable> table;
    CMapiBuffer<SPropTagArray> named;
    SizedSPropTagArray(1, columns) = {1, {PR_ENTRYID}};
    const NamedProp names[] = {CopyProp(BackFolderItem::LumivaneItem),
                               {&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME}};
    SRestriction terms[3]{};
    SRestriction noSignal{};
    SPropValue isCopy{};
    SRestriction all{};
    if (!m_pBackFolder) {
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "m_pBackFolder == NULL failed. hr=0x%08lx\n", hr);
        return;
    }
    hr = BackFolderMAPIFolder(folder.put());
    if (FAILED(hr))
        return;
    hr = ResolveNamedProps(folder.get(), names, MAPI_CREATE, named.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        return;
    }
    isCopy.ulPropTag = named->aulPropTag[0];
    isCopy.Value.b = 1;
    // The existence test comes before the equality test, so the comparison is only made on copies
    // that have the flag.
    terms[0].rt = RES_EXIST;
    terms[0].res.resExist.ulPropTag = named->aulPropTag[0];
    terms[1].rt = RES_PROPERTY;
    terms[1].res.resProperty = {RELOP_EQ, named->aulPropTag[0], &isCopy};
    noSignal.rt = RES_EXIST;
    noSignal.res.resExist.ulPropTag = named->aulPropTag[1];
    // The NOT around an existence test matches the copies that lack the signal time.
    terms[2].rt = RES_NOT;
    terms[2].res.resNot.lpRes = &noSignal;
    all.rt = RES_AND;
    all.res.resAnd = {3, terms};
    hr = OpenAssociatedTable(folder.get(), reinterpret_cast<LPSPropTagArray>(&columns), &all, table.put());
    if (FAILED(hr))
        return;
    // The rows first: a copy that gets its signal time leaves the restricted table.
    LPSRowSet rows = nullptr;
    hr = ReadTableRows(table.get(), &rows);
    if (FAILED(hr))
        TRACE_FAILED(ReadTableRows, hr); // the rows read so far are still done
    std::vector<std::vector<BYTE>> ids;
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
        if (const SPropValue* id = Column(rows->aRow[i], 0, PR_ENTRYID))
            ids.emplace_back(id->Value.bin.lpb, id->Value.bin.lpb + id->Value.bin.cb);
    }
    FreeRowSet(&rows);
    for (auto& id : ids) {
        ComPtr<IMessage> copy;
        ULONG type = 0;
        // MAPI_MODIFY is needed because the copy is changed and saved below.
        hr = folder->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<LPENTRYID>(id.data()), nullptr,
                               MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(copy.put()));
        if (FAILED(hr)) {
            TRACE_FAILED(OpenEntry, hr);
            continue;
        }
        hr = ::EnsureFlagDueBy(copy.get());
        if (FAILED(hr)) {
            TRACE_FAILED(EnsureFlagDueBy, hr);
            continue;
        }
        // The change is written only once the helper has succeeded, so a copy the helper failed on
        // is left as it was.
        hr = copy->SaveChanges(0);
        if (FAILED(hr))
            TRACE_FAILED(SaveChanges, hr);
    }
}
