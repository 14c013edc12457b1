// The sync run of a profile: two phases per linked folder pair, the key databases, and the
// conflicts the run could not decide and their resolution.
#include "Profile.h"

#include "Conflict.h"
#include "Conflicts.h"
#include "DefaultStatus.h"
#include "MessageContent.h"
#include "Store.h"
#include "TableRows.h"
#include "helpers.h"
#include "properties.h"
#include "base/WinTime.h"
#include "mapi/Mapi.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct MapiFree {
    void operator()(void* p) const { MAPIFreeBuffer(p); }
};
using PropPtr = std::unique_ptr<SPropValue, MapiFree>;
using TagsPtr = std::unique_ptr<SPropTagArray, MapiFree>;

using RowsPtr = CProfile::RowsPtr;

HRESULT GetProp(IMAPIProp* obj, ULONG tag, PropPtr& out)
{
    LPSPropValue value = nullptr;
    const HRESULT hr = HrGetOneProp(obj, tag, &value);
    out.reset(value);
    return hr;
}

std::span<const BYTE> Bytes(const SBinary& bin)
{
    return {bin.lpb, bin.cb};
}

LPSPropTagArray AsTagArray(std::vector<ULONG>& tags)
{
    return reinterpret_cast<LPSPropTagArray>(tags.data());
}

// Whether lines of this level are written now (the dumps read properties only for them).
bool TraceOn(int level)
{
    const int current = TraceSetLevel(0);
    TraceSetLevel(current);
    return level <= current;
}

unsigned long Address(const void* p)
{
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p));
}

void DumpFolder(IMAPIFolder* pFolder)
{
    TracePrint(__FILE__, __LINE__, TL_DEBUG, "pFolder: 0x%08lx\n", Address(pFolder));
    PropPtr name;
    if (pFolder && SUCCEEDED(GetProp(pFolder, PR_DISPLAY_NAME_A, name)))
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "PR_DISPLAY_NAME: %s\n", name->Value.lpszA);
}

void DumpMessage(IMessage* pMsg)
{
    TracePrint(__FILE__, __LINE__, TL_DEBUG, "pMessage: 0x%08lx\n", Address(pMsg));
    PropPtr subject;
    if (pMsg && SUCCEEDED(GetProp(pMsg, PR_SUBJECT_A, subject)))
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "PR_SUBJECT: %s\n", subject->Value.lpszA);
}

void Decision(LPCSTR text)
{
    TracePrint(__FILE__, __LINE__, TL_DEBUG, "%s\n", text);
}

HRESULT OpenMessage(IMAPIFolder* pFolder, const SBinary& entryId, ComPtr<IMessage>& msg)
{
    ComPtr<IUnknown> unknown;
    ULONG type = 0;
    HRESULT hr = pFolder->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr, MAPI_MODIFY,
                                    &type, unknown.put());
    if (SUCCEEDED(hr))
        hr = unknown.As(msg);
    return hr;
}

// Opens a message that rows read earlier name; one gone since then gives S_OK and no message.
HRESULT OpenIfPresent(IMAPIFolder* pFolder, const SBinary& entryId, IMessage** ppMsg)
{
    ComPtr<IMessage> msg;
    HRESULT hr = OpenMessage(pFolder, entryId, msg);
    if (hr == MAPI_E_NOT_FOUND)
        return S_OK;
    if (FAILED(hr)) {
        TRACE_FAILED(OpenEntry, hr);
        return hr;
    }
    *ppMsg = msg.Detach();
    return hr;
}

HRESULT Unknown2Message(IUnknown* unknown, ComPtr<IMessage>& msg)
{
    msg.Release();
    return unknown ? unknown->QueryInterface(IID_IMessage, msg.put_void()) : S_OK;
}

// The search key of a destination row (its second column).
std::string_view SearchKeyOf(const SRow& row)
{
    return std::string_view(reinterpret_cast<const char*>(row.lpProps[1].Value.bin.lpb), row.lpProps[1].Value.bin.cb);
}

} // namespace

void CProfile::RowsFree::operator()(SRowSet* p) const
{
    FreeProws(p);
}

void CProfile::Inform(const char16_t* text)
{
    BSTR msg = SysAllocString(text);
    m_status->Information(msg);
    SysFreeString(msg);
}

HRESULT CProfile::Synchronize(IStatus* pStatus)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::Synchronize", &hr);
    ComPtr<IStore> source;
    ComPtr<IStore> destination;
    ComPtr<IFolders> folders;
    ComPtr<IFolder> folder;
    LONG n = 0;
    LONG i = 0;
    FILETIME now{};
    HRESULT hrFolders = S_OK; // the first folder that failed

    // The databases of a run stay open until FinalizeSynchronize: a second run before that
    // would rotate them under the conflicts of the first.
    if (m_inRun) {
        TracePrint(__FILE__, __LINE__, TL_ERROR, "a run is in progress.\n");
        return hr = E_UNEXPECTED;
    }
    m_inRun = true;
    ++m_run;
    m_tagOriginalKey = 0;
    m_dstExclude.clear();
    m_movedCopies.clear();
    if (pStatus) {
        m_status = pStatus;
    } else {
        hr = GetStatusObject(m_status.put());
        if (FAILED(hr)) {
            TRACE_FAILED(GetStatusObject, hr);
            return hr;
        }
    }
    Inform(u"Initializing..");

    // Without its source store the run could only fail folder by folder; rotating the
    // databases and storing the time would then lose what the destination changed meanwhile.
    hr = get_Source(source.put());
    if (SUCCEEDED(hr) && !source)
        hr = MAPI_E_NOT_FOUND;
    if (FAILED(hr)) {
        TRACE_FAILED(get_Source, hr);
        goto Exit;
    }
    hr = m_keys.Open(this); // rotates what the last run left, then opens both
    if (FAILED(hr)) {
        TRACE_FAILED(Open, hr);
        goto Exit;
    }
    m_dbOld = m_keys.Old();
    m_dbNew = m_keys.New();
    hr = get_Destination(destination.put());
    if (SUCCEEDED(hr) && !destination)
        hr = MAPI_E_NOT_FOUND;
    if (FAILED(hr)) {
        TRACE_FAILED(get_Destination, hr);
        goto Exit;
    }
    hr = destination->get_Folders(folders.put());
    if (FAILED(hr)) {
        TRACE_FAILED(get_Folders, hr);
        goto Exit;
    }
    hr = destination->get_SyncFolderCount(&n);
    if (FAILED(hr)) {
        TRACE_FAILED(get_SyncFolderCount, hr);
        goto Exit;
    }
    hr = destination->GetLastSyncTime(&m_lastSync);
    if (FAILED(hr)) {
        TRACE_FAILED(GetLastSyncTime, hr);
        goto Exit;
    }
    // The time the run stores is taken before it reads any message: a change saved while it
    // runs, after its pair was read, is later than that and is found by the next run. A tick
    // earlier still, for a save in the very tick the clock was read. The run's own writes are
    // later too: IsChanged tells them apart by the record of each (NoteWritten).
    now = RunStartTime();
    m_status->FoldersProgress(0, n);

    hr = destination->get_FirstSyncFolder(folder.put());
    if (FAILED(hr)) {
        TRACE_FAILED(get_FirstSyncFolder, hr);
        goto Exit;
    }
    while (folder) {
        m_status->FoldersProgress(++i, n);
        folder->AddRef(); // the receiver releases it
        m_status->CurrentFolder(folder.get());
        const HRESULT hrFolder = SyncFolder(folder.get());
        if (FAILED(hrFolder)) {
            TracePrint(__FILE__, __LINE__, TL_WARNING, "SyncFolder() failed: hr=%lx\n", hrFolder);
            if (SUCCEEDED(hrFolders))
                hrFolders = hrFolder;
        }
        folder.Release();
        hr = destination->get_NextSyncFolder(folder.put());
        if (FAILED(hr)) {
            TRACE_FAILED(get_NextSyncFolder, hr);
            goto Exit;
        }
    }

    hr = SettleMovedCopies();
    if (FAILED(hr)) {
        TRACE_FAILED(SettleMovedCopies, hr);
        goto Exit;
    }

    if (FAILED(hrFolders)) {
        // A stored time would hide what changed in the failed folder since the last run, and this
        // run's key database lacks its pairings: neither is kept, and the run reports the failure.
        TracePrint(__FILE__, __LINE__, TL_ERROR, "a folder failed: the time of the run is not stored\n");
        hr = hrFolders;
        goto Exit;
    }

    if (HasOpenConflicts()) {
        // Stored once the conflicts were answered (FinalizeSynchronize): a program that ends
        // while it asks leaves the earlier time, and the next run finds them again.
        m_pendingTime = now;
        m_pendingStore = destination;
    } else {
        hr = destination->SetLastSyncTime(&now);
        if (FAILED(hr)) {
            TRACE_FAILED(SetLastSyncTime, hr);
            goto Exit;
        }
    }
    hr = m_keys.MarkComplete();
    if (FAILED(hr)) {
        TRACE_FAILED(DbMarkComplete, hr);
        goto Exit;
    }
    Sleep(1000);
    Inform(u"done.");

Exit:
    m_status.Release();
    return hr;
}

// Conflicts whose changed sides a later stored time would hide (types 1 to 3, not resolved).
std::vector<CConflict*> CProfile::OpenConflicts()
{
    std::vector<CConflict*> open;
    for (const auto& c : m_conflicts) {
        SHORT type = 0;
        CConflict* impl = EngineImpl<CConflict>(c.get()).get();
        if (impl && SUCCEEDED(c->get_Type(&type)) && type >= 1 && type <= 3)
            open.push_back(impl);
    }
    return open;
}

bool CProfile::HasOpenConflicts()
{
    return !OpenConflicts().empty();
}

// A conflict is asked about until it is resolved: the changed sides of those left open are
// saved once more, after the time about to be stored, so that the next run finds them changed.
// False when one of them could not be saved: the time must then not be stored.
bool CProfile::KeepConflictsOpen(const FILETIME& now)
{
    const std::vector<CConflict*> open = OpenConflicts();
    FILETIME t{};
    GetSystemTimeAsFileTime(&t);
    for (int i = 0; i < 1000 && CompareFileTime(&t, &now) <= 0; ++i) {
        Sleep(1);
        GetSystemTimeAsFileTime(&t);
    }
    bool kept = true;
    for (CConflict* c : open)
        kept = SUCCEEDED(c->KeepOpen()) && kept;
    return kept;
}

HRESULT CProfile::FinalizeSynchronize()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::FinalizeSynchronize", &hr);
    if (!m_inRun)
        return hr;
    m_inRun = false;
    if (m_pendingStore) {
        if (KeepConflictsOpen(m_pendingTime)) {
            const HRESULT hrTime = m_pendingStore->SetLastSyncTime(&m_pendingTime);
            if (FAILED(hrTime))
                TRACE_FAILED(SetLastSyncTime, hrTime);
        } else {
            TracePrint(__FILE__, __LINE__, TL_ERROR, "an open conflict could not be kept: the time is not stored\n");
        }
        m_pendingStore.Release();
    }
    m_keys.Close();
    m_dbOld = nullptr;
    m_dbNew = nullptr;
    FreeConflicts();
    return hr;
}

HRESULT CProfile::ResolveTags(IMAPIFolder* pDstFolder)
{
    HRESULT hr = S_OK;
    GUID guid{};
    hr = GetGUID(&guid);
    if (FAILED(hr)) {
        TRACE_FAILED(GetGUID, hr);
        return hr;
    }
    hr = GetPRS_SEARCH_KEY(pDstFolder, guid, &m_tagSearchKey);
    if (FAILED(hr)) {
        TRACE_FAILED(GetPRS_SEARCH_KEY, hr);
        return hr;
    }
    hr = GetPRS_FOLDER_KEY(pDstFolder, guid, &m_tagFolderKey);
    if (FAILED(hr))
        TRACE_FAILED(GetPRS_FOLDER_KEY, hr);
    return hr;
}

HRESULT CProfile::SyncFolder(IFolder* pDst)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::SyncFolder", &hr);
    ComPtr<IFolder> source;
    ComPtr<IUnknown> unknown;
    ComPtr<IMAPIFolder> dstFolder;
    ComPtr<IMAPIFolder> srcFolder;
    ComPtr<IMAPITable> dstTable;
    ComPtr<IMAPITable> srcTable;
    TableRows dstRows;
    TableRows srcRows;
    ULONG srcCount = 0;
    LONG total = 0;
    LONG c = 0;

    hr = pDst->get_Source(source.put());
    if (FAILED(hr)) {
        TRACE_FAILED(get_Source, hr);
        return hr;
    }
    hr = pDst->get_MAPIFolder(unknown.put());
    if (SUCCEEDED(hr))
        hr = unknown.As(dstFolder);
    if (FAILED(hr)) {
        TRACE_FAILED(get_MAPIFolder, hr);
        return hr;
    }
    if (!source) {
        hr = AddConflict(4, nullptr, dstFolder.get(), nullptr, nullptr, nullptr);
        return hr;
    }
    unknown.Release();
    hr = source->get_MAPIFolder(unknown.put());
    if (SUCCEEDED(hr))
        hr = unknown.As(srcFolder);
    if (FAILED(hr)) {
        TRACE_FAILED(get_MAPIFolder, hr);
        return hr;
    }
    hr = ResolveTags(dstFolder.get());
    if (FAILED(hr))
        return hr;
    {
        PropPtr folderKey;
        hr = GetProp(dstFolder.get(), PR_RECORD_KEY, folderKey);
        if (FAILED(hr)) {
            TRACE_FAILED(HrGetOneProp, hr);
            return hr;
        }
        m_dstFolderKey.assign(folderKey->Value.bin.lpb, folderKey->Value.bin.lpb + folderKey->Value.bin.cb);
    }
    m_unpairedRead = false;
    m_unpaired.clear();
    m_unpairedByRecordKey.clear();
    m_unpairedBySearchKey.clear();
    m_copies.NewFolder();
    hr = CleanDstDups(dstFolder.get());
    if (FAILED(hr)) {
        TRACE_FAILED(CleanDstDups, hr);
        return hr;
    }
    Inform(u"processing folder...");

    hr = dstFolder->GetContentsTable(0, dstTable.put());
    if (SUCCEEDED(hr))
        hr = srcFolder->GetContentsTable(0, srcTable.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetContentsTable, hr);
        return hr;
    }
    {
        // PR_ENTRYID first; the other columns let pairs in step go by without opening them.
        SizedSPropTagArray(4, dstColumns) = {4, {PR_ENTRYID, m_tagSearchKey, m_tagFolderKey,
                                                 PR_LAST_MODIFICATION_TIME}};
        SizedSPropTagArray(3, srcColumns) = {3, {PR_ENTRYID, PR_RECORD_KEY, PR_LAST_MODIFICATION_TIME}};
        hr = dstRows.Read(dstTable.get(), reinterpret_cast<LPSPropTagArray>(&dstColumns));
        dstTable.Release(); // every row it has is read: its own copy of them is not needed further
        // The source rows are needed once, by the first pass: read a batch at a time there.
        if (SUCCEEDED(hr))
            hr = srcRows.Start(srcTable.get(), reinterpret_cast<LPSPropTagArray>(&srcColumns), srcCount);
    }
    if (FAILED(hr)) {
        TRACE_FAILED(HrQueryAllRows, hr);
        return hr;
    }
    m_dstBySearchKey.clear();
    m_dstBySearchKey.reserve(dstRows.size());
    for (ULONG r = 0; r < dstRows.size(); ++r) {
        const SRow& row = dstRows[r];
        if (row.cValues >= 2 && row.lpProps[0].ulPropTag == PR_ENTRYID && row.lpProps[1].ulPropTag == m_tagSearchKey)
            m_dstBySearchKey.push_back(&row);
    }
    std::stable_sort(m_dstBySearchKey.begin(), m_dstBySearchKey.end(),
                     [](const SRow* a, const SRow* b) { return SearchKeyOf(*a) < SearchKeyOf(*b); });
    total = static_cast<LONG>(srcCount + dstRows.size());
    m_status->MessagesProgress(0, total);

    // The folder's copies are kept, with their keys, however its first pass ends.
    struct CommitAtEnd {
        CProfile& profile;
        ~CommitAtEnd() { profile.m_copies.Commit(); }
    } commitAtEnd{*this};

    for (;;) {
        if (FAILED(hr = srcRows.Next())) {
            TRACE_FAILED(HrQueryAllRows, hr);
            m_dstBySearchKey.clear();
            return hr;
        }
        if (srcRows.size() == 0)
            break;
        for (ULONG r = 0; r < srcRows.size(); ++r) {
            m_status->MessagesProgress(++c, total);
            const SRow& row = srcRows[r];
            if (row.cValues < 1 || row.lpProps[0].ulPropTag != PR_ENTRYID)
                continue;
            hr = Phase1SyncMsg(row.lpProps[0].Value.bin, srcFolder.get(), dstFolder.get(), &row);
            if (FAILED(hr)) {
                TRACE_FAILED(Phase1SyncMsg, hr);
                m_dstBySearchKey.clear();
                return hr;
            }
        }
    }
    m_dstBySearchKey = {}; // its rows go with this folder
    srcRows = TableRows();
    hr = m_copies.Commit();
    if (FAILED(hr))
        return hr;
    for (ULONG r = 0; r < dstRows.size(); ++r) {
        m_status->MessagesProgress(++c, total);
        const SRow& row = dstRows[r];
        if (row.cValues < 1 || row.lpProps[0].ulPropTag != PR_ENTRYID)
            continue;
        hr = Phase2SyncMsg(row.lpProps[0].Value.bin, dstFolder.get(), srcFolder.get(), srcTable.get(), &row);
        if (FAILED(hr)) {
            TRACE_FAILED(Phase2SyncMsg, hr);
            return hr;
        }
    }
    return hr;
}

HRESULT CProfile::CleanDstDups(IMAPIFolder* pDst)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::CleanDstDups", &hr);
    ComPtr<IMAPITable> table;
    RowsPtr rows;
    Inform(u"preparing folder...");
    hr = pDst->GetContentsTable(0, table.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetContentsTable, hr);
        return hr;
    }
    {
        // The pairing's folder key too, unused here: the folder's next table (SyncFolder's) asks
        // for it, and the store then serves that table from the rows read for this one.
        SizedSPropTagArray(3, columns) = {3, {PR_ENTRYID, m_tagSearchKey, m_tagFolderKey}};
        SRestriction exist{};
        exist.rt = RES_EXIST;
        exist.res.resExist.ulPropTag = m_tagSearchKey;
        struct {
            ULONG cSorts, cCategories, cExpanded;
            SSortOrder aSort[2];
        } sort = {2, 0, 0, {{m_tagSearchKey, TABLE_SORT_ASCEND}, {PR_LAST_MODIFICATION_TIME, TABLE_SORT_ASCEND}}};
        LPSRowSet set = nullptr;
        hr = HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), &exist,
                            reinterpret_cast<LPSSortOrderSet>(&sort), 0, &set);
        rows.reset(set);
    }
    if (FAILED(hr)) {
        TRACE_FAILED(HrQueryAllRows, hr);
        return hr;
    }
    const LONG count = static_cast<LONG>(rows->cRows);
    m_status->MessagesProgress(0, count);
    const SBinary* previous = nullptr;
    for (LONG k = 1; k <= count; ++k) {
        m_status->MessagesProgress(k, count);
        const SRow& row = rows->aRow[k - 1];
        if (row.cValues < 2 || row.lpProps[0].ulPropTag != PR_ENTRYID || row.lpProps[1].ulPropTag != m_tagSearchKey)
            continue;
        const SBinary& key = row.lpProps[1].Value.bin;
        if (previous && previous->cb == key.cb && std::memcmp(previous->lpb, key.lpb, key.cb) == 0) {
            // Of the messages with one key the oldest keeps the pairing; the others become new.
            Decision("**DUPLICATE");
            ComPtr<IMessage> msg;
            HRESULT hrDup = OpenMessage(pDst, row.lpProps[0].Value.bin, msg);
            if (FAILED(hrDup)) {
                TracePrint(__FILE__, __LINE__, TL_WARNING, "OpenEntry() failed: hr=%lx\n", hrDup);
            } else {
                SizedSPropTagArray(1, tags) = {1, {m_tagSearchKey}};
                hrDup = msg->DeleteProps(reinterpret_cast<LPSPropTagArray>(&tags), nullptr);
                if (FAILED(hrDup))
                    TracePrint(__FILE__, __LINE__, TL_WARNING, "DeleteProp() failed: hr=%lx\n", hrDup);
                else if (FAILED(hrDup = msg->SaveChanges(0)))
                    TracePrint(__FILE__, __LINE__, TL_WARNING, "SaveChanged() failed: hr=%lx\n", hrDup);
            }
        }
        previous = &key;
    }
    return hr;
}

// The destination table is searched through the rows read from it (m_dstBySearchKey).
HRESULT CProfile::Phase1SyncMsg(const SBinary& entryId, IMAPIFolder* pSrcFolder, IMAPIFolder* pDstFolder,
                                const SRow* pRow)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::Phase1SyncMsg", &hr);
    ComPtr<IMessage> src;
    ComPtr<IMessage> dst;
    PropPtr key;

    // A pair that neither side changed needs no message opened: the table rows tell.
    if (pRow) {
        LPSPropValue recordKey = PpropFindProp(pRow->lpProps, pRow->cValues, PR_RECORD_KEY);
        if (recordKey && IsRowUnchanged(*pRow)) {
            const SRow* found = nullptr;
            hr = FindDst(recordKey->Value.bin, pDstFolder, &found, nullptr);
            if (FAILED(hr))
                return hr;
            if (found && IsRowUnchanged(*found)) {
                Decision("**EXISTING SRC MESSAGE");
                Decision("**IN SYNC");
                hr = m_copies.Put(Bytes(recordKey->Value.bin));
                if (FAILED(hr))
                    TRACE_FAILED(DbPut, hr);
                return hr;
            }
        }
    }

    hr = OpenMessage(pSrcFolder, entryId, src);
    if (hr == MAPI_E_NOT_FOUND) {
        Decision("**DELETED");
        return hr = S_OK;
    }
    if (FAILED(hr)) {
        TRACE_FAILED(OpenEntry, hr);
        return hr;
    }
    hr = GetProp(src.get(), PR_RECORD_KEY, key);
    if (FAILED(hr)) {
        TRACE_FAILED(HrGetOneProp, hr);
        return hr;
    }
    hr = FindDst(key->Value.bin, pDstFolder, nullptr, dst.put());
    if (FAILED(hr)) {
        TRACE_FAILED(FindMsg, hr);
        return hr;
    }
    if (dst) {
        Decision("**EXISTING SRC MESSAGE");
        if (FAILED(hr = m_copies.Commit()))
            return hr;
        const HRESULT hrSync = SyncMsg(pSrcFolder, pDstFolder, src.get(), dst.get());
        if (FAILED(hrSync))
            TRACE_FAILED(SyncMsg, hrSync);
        hr = DbPut(m_dbNew, Bytes(key->Value.bin));
        if (FAILED(hr))
            TRACE_FAILED(DbPut, hr);
        return hr;
    }
    Decision("**NOT FOUND IN DESTINATION.");
    if (DbExists(m_dbOld, Bytes(key->Value.bin))) {
        if (FAILED(hr = m_copies.Commit()))
            return hr;
        // Paired last run: its copy was deleted in the destination, or moved to another linked
        // folder, where this run pairs it anew. A moved copy is settled after all folders, so
        // that the source goes only once the new pairing is saved.
        if (IsPairedElsewhere(key->Value.bin, pDstFolder)) {
            Decision("**DST MOVED ELSEWHERE");
            try {
                m_movedCopies.push_back(MovedCopy{pSrcFolder, pDstFolder,
                                                  std::vector<BYTE>(entryId.lpb, entryId.lpb + entryId.cb),
                                                  std::vector<BYTE>(key->Value.bin.lpb,
                                                                    key->Value.bin.lpb + key->Value.bin.cb)});
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            }
            return hr;
        }
        hr = DeletedDstMsg(entryId, pSrcFolder, pDstFolder, src.get());
        return hr;
    }

    {
        ComPtr<IMessage> original;
        hr = FindUnpairedCopy(src.get(), pSrcFolder, pDstFolder, original.put());
        if (FAILED(hr)) {
            TRACE_FAILED(FindUnpairedCopy, hr);
            return hr;
        }
        if (original && FAILED(hr = m_copies.Commit()))
            return hr;
        if (original)
            return hr = PairCopy(pSrcFolder, pDstFolder, src.get(), original.get(), key->Value.bin);
    }

    Decision("**NEW SRC MESSAGE");
    m_copies.Begin(pDstFolder);
    ComPtr<IMessage> copy;
    hr = pDstFolder->CreateMessage(nullptr, 0, copy.put());
    if (FAILED(hr))
        return hr = ReportSyncError(__LINE__, "CreateMessage() failed: hr = %lx", hr);
    hr = CopySrc2Dst(pSrcFolder, pDstFolder, src.get(), copy.get());
    if (FAILED(hr))
        return hr = ReportSyncError(__LINE__, "CopySrc2Dst() failed: hr=%lx", hr);
    {
        SPropValue value{};
        value.ulPropTag = m_tagSearchKey;
        value.Value.bin = key->Value.bin;
        hr = HrSetOneProp(copy.get(), &value);
    }
    if (FAILED(hr))
        return hr = ReportSyncError(__LINE__, "HrSetOneProp() failed: hr=%lx", hr);
    // The folder's record key as read when its pass began, not asked of it per copy.
    hr = SetFolderKey(SBinary{static_cast<ULONG>(m_dstFolderKey.size()), m_dstFolderKey.data()}, copy.get());
    if (FAILED(hr))
        return hr = ReportSyncError(__LINE__, "SetFolderKey() failed: hr=%lx", hr);
    hr = copy->SaveChanges(0);
    if (FAILED(hr))
        return hr = ReportSyncError(__LINE__, "SaveChanges() failed: hr=%lx", hr);
    NoteWritten(copy.get());
    return hr = m_copies.CopySaved(Bytes(key->Value.bin));
}

// A destination message is copied into the source before it is paired with its copy: a run
// ended in between leaves both unpaired. The copy carries the record key of its original
// (PRS_ORIGINAL_KEY, in this profile's set), so it finds it here instead of being copied back
// as new. A message without that mark is a copy of the user's own and stays an item of its own,
// unless it holds just what an unpaired message of its PR_SEARCH_KEY holds: the copy of an
// earlier build, which marked none (a user's unchanged copy then pairs too, losing nothing).
HRESULT CProfile::FindUnpairedCopy(IMessage* pSrc, IMAPIFolder* pSrcFolder, IMAPIFolder* pDstFolder, IMessage** ppDst)
{
    HRESULT hr = S_OK;
    *ppDst = nullptr;
    ULONG tagOriginal = 0;
    hr = OriginalKeyTag(pSrcFolder, &tagOriginal);
    if (FAILED(hr))
        return hr;
    SizedSPropTagArray(2, tags) = {2, {tagOriginal, PR_SEARCH_KEY}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    hr = pSrc->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
    PropPtr hold(values);
    if (FAILED(hr)) {
        TRACE_FAILED(GetProps, hr);
        return hr;
    }
    hr = S_OK;
    const bool marked = count == 2 && values[0].ulPropTag == tagOriginal;
    if (!marked && (count < 2 || values[1].ulPropTag != PR_SEARCH_KEY))
        return hr; // nothing to find it by
    if (!m_unpairedRead && FAILED(hr = ReadUnpaired(pDstFolder)))
        return hr;
    auto open = [&](std::size_t i) {
        const std::vector<BYTE>& entryId = m_unpaired[i].entryId;
        return OpenIfPresent(pDstFolder, SBinary{static_cast<ULONG>(entryId.size()), const_cast<BYTE*>(entryId.data())},
                             ppDst);
    };
    const SBinary& k = marked ? values[0].Value.bin : values[1].Value.bin;
    const std::string wanted(reinterpret_cast<const char*>(k.lpb), k.cb);
    if (marked) {
        auto it = m_unpairedByRecordKey.find(wanted);
        if (it == m_unpairedByRecordKey.end() || m_unpaired[it->second].taken)
            return hr;
        m_unpaired[it->second].taken = true; // one partner only
        return hr = open(it->second);
    }
    auto [first, last] = m_unpairedBySearchKey.equal_range(wanted);
    for (auto it = first; it != last; ++it) {
        if (m_unpaired[it->second].taken)
            continue;
        ComPtr<IMessage> candidate;
        if (FAILED(hr = open(it->second)))
            return hr;
        candidate.Attach(*ppDst);
        *ppDst = nullptr;
        if (candidate && MessageContent::Same(pSrc, candidate.get())) {
            m_unpaired[it->second].taken = true;
            *ppDst = candidate.Detach();
            return hr;
        }
    }
    return hr;
}

// Once per folder, and only in a run that meets a new source message.
HRESULT CProfile::ReadUnpaired(IMAPIFolder* pDstFolder)
{
    HRESULT hr = S_OK;
    ComPtr<IMAPITable> table;
    LPSRowSet set = nullptr;
    SizedSPropTagArray(5, columns) = {5, {PR_ENTRYID, PR_SEARCH_KEY, m_tagSearchKey, m_tagFolderKey, PR_RECORD_KEY}};
    hr = pDstFolder->GetContentsTable(0, table.put());
    if (SUCCEEDED(hr))
        hr = HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &set);
    RowsPtr rows(set);
    if (FAILED(hr)) {
        TRACE_FAILED(HrQueryAllRows, hr);
        return hr;
    }
    m_unpairedRead = true;
    for (ULONG r = 0; r < rows->cRows; ++r) {
        const SRow& row = rows->aRow[r];
        if (row.cValues < 5 || row.lpProps[0].ulPropTag != PR_ENTRYID)
            continue;
        // Phase 2 copies a message without a pairing, or moved in from another linked folder
        // (its folder key is another folder's), as new: such a one may have its copy.
        const SBinary& folderKey = row.lpProps[3].Value.bin;
        const bool movedIn = row.lpProps[3].ulPropTag == m_tagFolderKey && folderKey.cb == m_dstFolderKey.size() &&
                             std::memcmp(folderKey.lpb, m_dstFolderKey.data(), folderKey.cb) != 0;
        if (row.lpProps[2].ulPropTag == m_tagSearchKey && !movedIn)
            continue;
        const SBinary& e = row.lpProps[0].Value.bin;
        const std::size_t i = m_unpaired.size();
        m_unpaired.push_back(Unpaired{std::vector<BYTE>(e.lpb, e.lpb + e.cb)});
        if (row.lpProps[4].ulPropTag == PR_RECORD_KEY) {
            const SBinary& k = row.lpProps[4].Value.bin;
            m_unpairedByRecordKey.emplace(std::string(reinterpret_cast<const char*>(k.lpb), k.cb), i);
        }
        if (row.lpProps[1].ulPropTag == PR_SEARCH_KEY) {
            const SBinary& k = row.lpProps[1].Value.bin;
            m_unpairedBySearchKey.emplace(std::string(reinterpret_cast<const char*>(k.lpb), k.cb), i);
        }
    }
    return hr;
}

HRESULT CProfile::OriginalKeyTag(IMAPIFolder* pSrcFolder, ULONG* pTag)
{
    HRESULT hr = S_OK;
    if (!m_tagOriginalKey) {
        GUID guid{};
        hr = GetGUID(&guid);
        if (FAILED(hr)) {
            TRACE_FAILED(GetGUID, hr);
            return hr;
        }
        hr = GetPRS_ORIGINAL_KEY(pSrcFolder, guid, &m_tagOriginalKey);
        if (FAILED(hr)) {
            TRACE_FAILED(GetPRS_ORIGINAL_KEY, hr);
            m_tagOriginalKey = 0;
            return hr;
        }
    }
    *pTag = m_tagOriginalKey;
    return hr;
}

// Pairs a source message with the unpaired destination message it was copied from. Both were
// saved after the last stored time; what differs now was changed on both sides since.
HRESULT CProfile::PairCopy(IMAPIFolder* pSrcFolder, IMAPIFolder* pDstFolder, IMessage* pSrc, IMessage* pDst,
                           const SBinary& key)
{
    HRESULT hr = S_OK;
    Decision("**UNPAIRED COPY OF DST MSG");
    SPropValue value{};
    value.ulPropTag = m_tagSearchKey;
    value.Value.bin = key;
    hr = HrSetOneProp(pDst, &value);
    if (FAILED(hr))
        return hr = ReportSyncError(__LINE__, "HrSetOneProp() failed: hr=%lx", hr);
    hr = SetFolderKey(pDstFolder, pDst);
    if (FAILED(hr))
        return hr = ReportSyncError(__LINE__, "SetFolderKey() failed: hr=%lx", hr);
    hr = pDst->SaveChanges(0);
    if (FAILED(hr))
        return hr = ReportSyncError(__LINE__, "SaveChanges() failed: hr=%lx", hr);
    hr = DbPut(m_dbNew, Bytes(key));
    if (FAILED(hr)) {
        TRACE_FAILED(DbPut, hr);
        return hr;
    }
    if (MessageContent::Same(pSrc, pDst)) {
        Decision("**IN SYNC");
        NoteWritten(pDst);
        return hr;
    }
    Decision("**CONFLICT");
    hr = AddConflict(3, pSrcFolder, pDstFolder, pSrc, pDst, nullptr);
    if (FAILED(hr))
        TRACE_FAILED(AddConflict, hr);
    return hr;
}

// The copy of a source message paired last run is gone from the destination.
HRESULT CProfile::DeletedDstMsg(const SBinary& entryId, IMAPIFolder* pSrcFolder, IMAPIFolder* pDstFolder,
                                IMessage* pSrc)
{
    HRESULT hr = S_OK;
    const bool changed = IsChanged(pSrc);
    if (changed || m_queryDelete) {
        // The key stays known until the question is answered, so that the next run asks again
        // instead of taking the message for new. The time of this run is stored only once the
        // source of an open conflict 2 was saved after it (KeepConflictsOpen), so the key never
        // makes an unanswered one look unchanged and deleted in the destination.
        PropPtr key;
        hr = GetProp(pSrc, PR_RECORD_KEY, key);
        if (SUCCEEDED(hr))
            hr = DbPut(m_dbNew, Bytes(key->Value.bin));
        if (FAILED(hr)) {
            TRACE_FAILED(DbPut, hr);
            return hr;
        }
    }
    if (changed) {
        Decision("**SRC CHANGED, DST DELETED");
        hr = AddConflict(2, pSrcFolder, pDstFolder, pSrc, nullptr, nullptr);
    } else if (m_queryDelete) {
        Decision("**DELETED DST MESSAGE QUERY");
        hr = AddConflict(6, pSrcFolder, pDstFolder, pSrc, nullptr, nullptr);
    } else {
        Decision("**DELETED DST MESSAGE");
        const HRESULT hrDel = DelMsg(pSrcFolder, entryId);
        if (FAILED(hrDel))
            return hr = ReportSyncError(__LINE__, "DelMsg() failed: hr=%lx", hrDel);
    }
    if (FAILED(hr))
        TRACE_FAILED(AddConflict, hr);
    return hr;
}

HRESULT CProfile::SettleMovedCopies()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::SettleMovedCopies", &hr);
    std::vector<MovedCopy> moved = std::move(m_movedCopies);
    m_movedCopies.clear();
    for (MovedCopy& m : moved) {
        const SBinary key{static_cast<ULONG>(m.key.size()), m.key.data()};
        const SBinary entryId{static_cast<ULONG>(m.entryId.size()), m.entryId.data()};
        if (IsPairedElsewhere(key, nullptr)) {
            // Not paired anew (its folder failed): keep the source and its key for next time.
            hr = DbPut(m_dbNew, Bytes(key));
            if (FAILED(hr)) {
                TRACE_FAILED(DbPut, hr);
                return hr;
            }
            continue;
        }
        ComPtr<IMessage> src;
        hr = OpenMessage(m.srcFolder.get(), entryId, src);
        if (hr == MAPI_E_NOT_FOUND) {
            hr = S_OK;
            continue;
        }
        if (FAILED(hr)) {
            TRACE_FAILED(OpenEntry, hr);
            return hr;
        }
        const bool changed = IsChanged(src.get());
        if (!changed && !m_queryDelete)
            src.Release();
        hr = DeletedDstMsg(entryId, m.srcFolder.get(), m.dstFolder.get(), src.get());
        if (FAILED(hr))
            return hr;
    }
    return hr;
}

// A destination message without a partner: copied to the source as a new message and paired
// with it. Also the "destination wins" resolution of conflicts without a source message.
HRESULT CProfile::NewDstMsg(IMAPIFolder* pDstFolder, IMAPIFolder* pSrcFolder, IMessage* pDst)
{
    HRESULT hr = S_OK;
    ComPtr<IMessage> copy;
    PropPtr key;
    PropPtr copyId;
    hr = pSrcFolder->CreateMessage(nullptr, 0, copy.put());
    if (FAILED(hr)) {
        TracePrint(__FILE__, __LINE__, TL_ERROR, "CreateMessage() failed: hr = %lx\n", hr);
        return hr;
    }
    hr = CopyDst2Src(pDstFolder, pSrcFolder, pDst, copy.get());
    if (FAILED(hr)) {
        TRACE_FAILED(CopyDst2Src, hr);
        return hr;
    }
    {
        // The copy names its original: a run ended before the pairing is saved leaves both
        // unpaired, and the next run pairs them by this mark (FindUnpairedCopy).
        PropPtr original;
        SPropValue value{};
        hr = GetProp(pDst, PR_RECORD_KEY, original);
        if (SUCCEEDED(hr))
            hr = OriginalKeyTag(pSrcFolder, &value.ulPropTag);
        if (SUCCEEDED(hr)) {
            value.Value.bin = original->Value.bin;
            hr = HrSetOneProp(copy.get(), &value);
        }
        if (FAILED(hr)) {
            TRACE_FAILED(HrSetOneProp, hr);
            return hr;
        }
    }
    hr = copy->SaveChanges(0);
    if (FAILED(hr)) {
        TRACE_FAILED(SaveChanges, hr);
        return hr;
    }
    NoteWritten(copy.get());
    hr = GetProp(copy.get(), PR_RECORD_KEY, key);
    if (SUCCEEDED(hr)) {
        SPropValue value{};
        value.ulPropTag = m_tagSearchKey;
        value.Value.bin = key->Value.bin;
        hr = HrSetOneProp(pDst, &value);
        if (FAILED(hr))
            TRACE_FAILED(HrSetOneProp, hr);
        else if (FAILED(hr = SetFolderKey(pDstFolder, pDst)))
            TRACE_FAILED(SetFolderKey, hr);
        else if (FAILED(hr = pDst->SaveChanges(0)))
            TRACE_FAILED(SaveChanges, hr);
        else
            NoteWritten(pDst);
    } else {
        TRACE_FAILED(HrGetOneProp, hr);
    }
    if (FAILED(hr)) {
        // The pairing was not saved: take the copy back, or the next run would copy it into the
        // destination once more beside its original.
        if (SUCCEEDED(GetProp(copy.get(), PR_ENTRYID, copyId))) {
            copy.Release();
            const HRESULT hrDel = DelMsg(pSrcFolder, copyId->Value.bin);
            if (FAILED(hrDel))
                TRACE_FAILED(DelMsg, hrDel);
        }
        return hr;
    }
    hr = DbPut(m_dbNew, Bytes(key->Value.bin));
    if (FAILED(hr))
        TRACE_FAILED(DbPut, hr);
    return hr;
}

HRESULT CProfile::Phase2SyncMsg(const SBinary& entryId, IMAPIFolder* pDstFolder, IMAPIFolder* pSrcFolder,
                                IMAPITable* pSrcTable, const SRow* pRow)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::Phase2SyncMsg", &hr);
    ComPtr<IMessage> dst;
    ComPtr<IMessage> src;
    PropPtr searchKey;

    // A paired message of this folder whose partner exists needs nothing: the rows tell.
    if (pRow) {
        LPSPropValue key = PpropFindProp(pRow->lpProps, pRow->cValues, m_tagSearchKey);
        LPSPropValue folderKey = PpropFindProp(pRow->lpProps, pRow->cValues, m_tagFolderKey);
        if (key && folderKey && folderKey->Value.bin.cb == m_dstFolderKey.size() &&
            std::memcmp(folderKey->Value.bin.lpb, m_dstFolderKey.data(), m_dstFolderKey.size()) == 0) {
            RowsPtr found;
            hr = FindRowIn(pSrcTable, PR_RECORD_KEY, key->Value.bin, false, found);
            if (FAILED(hr)) {
                TRACE_FAILED(FindRow, hr);
                return hr;
            }
            if (found) {
                Decision("**EXISTING DST MSG");
                return hr;
            }
        }
    }

    hr = OpenMessage(pDstFolder, entryId, dst);
    if (hr == MAPI_E_NOT_FOUND) {
        Decision("**DELETED");
        return hr = S_OK;
    }
    if (FAILED(hr)) {
        TRACE_FAILED(OpenEntry, hr);
        return hr;
    }
    hr = GetProp(dst.get(), m_tagSearchKey, searchKey);
    if (FAILED(hr) && hr != MAPI_E_NOT_FOUND) {
        TRACE_FAILED(HrGetOneProp, hr);
        return hr;
    }
    if (FAILED(hr) || IsMoved(pDstFolder, dst.get())) {
        Decision("**NEW DST MSG");
        hr = NewDstMsg(pDstFolder, pSrcFolder, dst.get());
        if (FAILED(hr))
            return hr = ReportSyncError(__LINE__, "NewDstMsg() failed: hr=%lx", hr);
        return hr;
    }
    hr = FindMsg(PR_RECORD_KEY, searchKey->Value.bin, pSrcFolder, pSrcTable, src.put());
    if (FAILED(hr)) {
        TRACE_FAILED(FindMsg, hr);
        return hr;
    }
    if (src) {
        Decision("**EXISTING DST MSG");
        return hr;
    }
    if (!HasFolderKey(dst.get())) {
        Decision("**NO FOLDER KEY, MAYBE MOVED");
        hr = AddConflict(7, pSrcFolder, pDstFolder, nullptr, dst.get(), nullptr);
    } else if (IsChanged(dst.get())) {
        Decision("**DST CHANGED, SRC DELETED");
        hr = AddConflict(1, pSrcFolder, pDstFolder, nullptr, dst.get(), nullptr);
    } else if (m_queryDelete) {
        Decision("**DELETED SRC MSG QUERY");
        hr = AddConflict(5, pSrcFolder, pDstFolder, nullptr, dst.get(), nullptr);
    } else {
        Decision("**DELETED SRC MSG");
        dst.Release();
        const HRESULT hrDel = DelMsg(pDstFolder, entryId);
        if (FAILED(hrDel))
            return hr = ReportSyncError(__LINE__, "DelMsg() failed: hr=%lx", hrDel);
    }
    if (FAILED(hr))
        TRACE_FAILED(AddConflict, hr);
    return hr;
}

HRESULT CProfile::SyncMsg(IMAPIFolder* pSrcFolder, IMAPIFolder* pDstFolder, IMessage* pSrc, IMessage* pDst)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::SyncMsg", &hr);
    const bool changedSrc = IsChanged(pSrc);
    const bool changedDst = IsChanged(pDst);
    // Two sides that hold the same were not changed apart: a copy made by a run that ended
    // before storing its time, or by a resolution after the run, needs neither a copy nor a
    // question.
    if ((changedSrc || changedDst) && MessageContent::Same(pSrc, pDst)) {
        Decision("**IN SYNC");
        return hr;
    }
    if (changedSrc && changedDst) {
        Decision("**CONFLICT");
        hr = AddConflict(3, pSrcFolder, pDstFolder, pSrc, pDst, nullptr);
        if (FAILED(hr))
            TRACE_FAILED(AddConflict, hr);
    } else if (changedSrc) {
        Decision("**SRC MSG NEWER");
        hr = CopySrc2Dst(pSrcFolder, pDstFolder, pSrc, pDst);
        if (FAILED(hr))
            return hr = ReportSyncError(__LINE__, "CopySrc2Dst() failed: hr=%lx", hr);
        hr = SetFolderKey(pDstFolder, pDst);
        if (FAILED(hr))
            return hr = ReportSyncError(__LINE__, "SetFolderKey() failed: hr=%lx", hr);
        hr = pDst->SaveChanges(0);
        if (FAILED(hr))
            return hr = ReportSyncError(__LINE__, "SaveChanges() failed: hr=%lx", hr);
        NoteWritten(pDst);
    } else if (changedDst) {
        Decision("**DST MSG NEWER");
        hr = CopyDst2Src(pDstFolder, pSrcFolder, pDst, pSrc);
        if (FAILED(hr))
            return hr = ReportSyncError(__LINE__, "CopyDst2Src() failed: hr=%lx", hr);
        hr = pSrc->SaveChanges(0);
        if (FAILED(hr))
            return hr = ReportSyncError(__LINE__, "SaveChanges() failed: hr=%lx", hr);
        NoteWritten(pSrc);
    } else {
        Decision("**IN SYNC");
    }
    return hr;
}

HRESULT CProfile::FindRowIn(IMAPITable* pTable, ULONG tag, const SBinary& key, bool bRead, RowsPtr& row)
{
    HRESULT hr = S_OK;
    SPropValue value{};
    SRestriction restriction{};
    LPSRowSet rows = nullptr;
    row.reset();
    value.ulPropTag = tag;
    value.Value.bin = key;
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty.relop = RELOP_EQ;
    restriction.res.resProperty.ulPropTag = tag;
    restriction.res.resProperty.lpProp = &value;
    hr = pTable->FindRow(&restriction, BOOKMARK_BEGINNING, 0);
    if (hr == MAPI_E_NOT_FOUND)
        return hr = S_OK;
    if (FAILED(hr))
        return hr;
    if (!bRead) {
        // Found: an empty row set says so.
        hr = MAPIAllocateBuffer(CbNewSRowSet(0), reinterpret_cast<void**>(&rows));
        if (SUCCEEDED(hr)) {
            rows->cRows = 0;
            row.reset(rows);
        }
        return hr;
    }
    hr = pTable->QueryRows(1, 0, &rows);
    row.reset(rows);
    if (SUCCEEDED(hr) && (!rows || rows->cRows == 0))
        row.reset();
    return hr;
}

HRESULT CProfile::FindMsg(ULONG tag, const SBinary& key, IMAPIFolder* pFolder, IMAPITable* pTable, IMessage** ppMsg)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::FindMsg", &hr);
    RowsPtr rows;
    *ppMsg = nullptr;
    hr = FindRowIn(pTable, tag, key, true, rows);
    if (FAILED(hr)) {
        TRACE_FAILED(FindRow, hr);
        return hr;
    }
    if (!rows)
        return hr;
    LPSPropValue eid = PpropFindProp(rows->aRow[0].lpProps, rows->aRow[0].cValues, PR_ENTRYID);
    if (!eid)
        return hr;
    return hr = OpenIfPresent(pFolder, eid->Value.bin, ppMsg);
}

HRESULT CProfile::FindDst(const SBinary& key, IMAPIFolder* pDstFolder, const SRow** ppRow, IMessage** ppMsg)
{
    HRESULT hr = S_OK;
    if (ppRow)
        *ppRow = nullptr;
    if (ppMsg)
        *ppMsg = nullptr;
    const std::string_view wanted(reinterpret_cast<const char*>(key.lpb), key.cb);
    auto it = std::lower_bound(m_dstBySearchKey.begin(), m_dstBySearchKey.end(), wanted,
                               [](const SRow* row, std::string_view k) { return SearchKeyOf(*row) < k; });
    if (it == m_dstBySearchKey.end() || SearchKeyOf(**it) != wanted)
        return hr;
    if (ppRow)
        *ppRow = *it;
    if (!ppMsg)
        return hr;
    return hr = OpenIfPresent(pDstFolder, (*it)->lpProps[0].Value.bin, ppMsg);
}

bool CProfile::IsPairedElsewhere(const SBinary& key, IMAPIFolder* pDstFolder)
{
    ComPtr<CStore> store = EngineImpl<CStore>(m_destination.get());
    PropPtr own;
    if (!store || (pDstFolder && FAILED(GetProp(pDstFolder, PR_ENTRYID, own))))
        return false;
    ComPtr<IUnknown> unknown;
    ComPtr<IMsgStore> mdb;
    if (FAILED(m_destination->get_MDB(unknown.put())) || FAILED(unknown.As(mdb)))
        return false;
    for (const std::vector<BYTE>& entryId : store->SyncFolderEntryIds()) {
        ULONG same = 0;
        if (own && SUCCEEDED(mdb->CompareEntryIDs(own->Value.bin.cb, reinterpret_cast<LPENTRYID>(own->Value.bin.lpb),
                                           static_cast<ULONG>(entryId.size()),
                                           reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(entryId.data())), 0,
                                           &same)) &&
            same)
            continue;
        ComPtr<IUnknown> opened;
        ComPtr<IMAPIFolder> folder;
        ComPtr<IMAPITable> table;
        ULONG type = 0;
        if (FAILED(mdb->OpenEntry(static_cast<ULONG>(entryId.size()),
                                  reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(entryId.data())), nullptr, 0, &type,
                                  opened.put())) ||
            FAILED(opened.As(folder)) || FAILED(folder->GetContentsTable(0, table.put())))
            continue;
        SPropValue value{};
        value.ulPropTag = m_tagSearchKey;
        value.Value.bin = key;
        SRestriction restriction{};
        restriction.rt = RES_PROPERTY;
        restriction.res.resProperty.relop = RELOP_EQ;
        restriction.res.resProperty.ulPropTag = m_tagSearchKey;
        restriction.res.resProperty.lpProp = &value;
        if (table->FindRow(&restriction, BOOKMARK_BEGINNING, 0) == S_OK)
            return true;
    }
    return false;
}

bool CProfile::IsChanged(IMessage* pMsg)
{
    PropPtr time;
    const HRESULT hr = GetProp(pMsg, PR_LAST_MODIFICATION_TIME, time);
    if (FAILED(hr)) {
        TRACE_FAILED(HrGetOneProp, hr);
        return false;
    }
    if (CompareFileTime(&time->Value.ft, &m_lastSync) <= 0)
        return false;
    // Saved since the last run's start, but perhaps by that run itself: its own write of the
    // message is no change, as long as nothing saved it after.
    PropPtr entryId;
    if (FAILED(GetProp(pMsg, PR_ENTRYID, entryId)))
        return true;
    return !IsWritten(DbWriteRecord({entryId->Value.bin.lpb, entryId->Value.bin.cb}, time->Value.ft));
}

bool CProfile::IsWritten(std::span<const BYTE> written)
{
    return (m_dbOld && DbExists(m_dbOld, written)) || (m_dbNew && DbExists(m_dbNew, written));
}

// Records that the engine just saved the message with content of its partner, so that the next
// run does not take this save for a change of the user (a deletion of its partner is then
// carried over instead of asked about). Without the record the save only counts as a change.
void CProfile::NoteWritten(IMessage* pMsg)
{
    if (!m_dbNew)
        return;
    SizedSPropTagArray(2, tags) = {2, {PR_LAST_MODIFICATION_TIME, PR_ENTRYID}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    const HRESULT hr = pMsg->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
    PropPtr hold(values);
    if (FAILED(hr) || count < 2 || values[0].ulPropTag != PR_LAST_MODIFICATION_TIME ||
        values[1].ulPropTag != PR_ENTRYID) {
        TracePrint(__FILE__, __LINE__, TL_WARNING, "the write of a message is not recorded: hr=%lx\n", hr);
        return;
    }
    std::vector<BYTE> key;
    try {
        key = DbWriteRecord({values[1].Value.bin.lpb, values[1].Value.bin.cb}, values[0].Value.ft);
    } catch (const std::bad_alloc&) {
        return;
    }
    const HRESULT hrPut = m_copies.Put(key);
    if (FAILED(hrPut))
        TRACE_FAILED(DbPut, hrPut);
}

FILETIME CProfile::RunStartTime()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULONGLONG t = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    if (t > 0)
        --t;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Not IsChanged, told by a message's table row (its time and entry ID); a row without a time
// counts as changed, and the message is then opened and looked at.
bool CProfile::IsRowUnchanged(const SRow& row)
{
    LPSPropValue time = PpropFindProp(row.lpProps, row.cValues, PR_LAST_MODIFICATION_TIME);
    if (!time)
        return false;
    if (CompareFileTime(&time->Value.ft, &m_lastSync) <= 0)
        return true;
    LPSPropValue entryId = PpropFindProp(row.lpProps, row.cValues, PR_ENTRYID);
    if (!entryId)
        return false;
    return IsWritten(DbWriteRecord({entryId->Value.bin.lpb, entryId->Value.bin.cb}, time->Value.ft));
}

bool CProfile::HasFolderKey(IMessage* pMsg)
{
    PropPtr key;
    return SUCCEEDED(GetProp(pMsg, m_tagFolderKey, key));
}

HRESULT CProfile::SetFolderKey(IMAPIFolder* pFolder, IMessage* pMsg)
{
    HRESULT hr = S_OK;
    PropPtr key;
    hr = GetProp(pFolder, PR_RECORD_KEY, key);
    if (FAILED(hr)) {
        TRACE_FAILED(HrGetOneProp, hr);
        return hr;
    }
    return hr = SetFolderKey(key->Value.bin, pMsg);
}

HRESULT CProfile::SetFolderKey(const SBinary& folderKey, IMessage* pMsg)
{
    SPropValue value{};
    value.ulPropTag = m_tagFolderKey;
    value.Value.bin = folderKey;
    const HRESULT hr = pMsg->SetProps(1, &value, nullptr);
    if (FAILED(hr))
        TRACE_FAILED(SetProps, hr);
    return hr;
}

bool CProfile::IsMoved(IMAPIFolder* pFolder, IMessage* pMsg)
{
    PropPtr folderKey;
    PropPtr msgKey;
    if (FAILED(GetProp(pFolder, PR_RECORD_KEY, folderKey)) || FAILED(GetProp(pMsg, m_tagFolderKey, msgKey)))
        return false;
    const SBinary& a = folderKey->Value.bin;
    const SBinary& b = msgKey->Value.bin;
    if (a.cb != b.cb || std::memcmp(a.lpb, b.lpb, a.cb) == 0)
        return false;
    Decision("**DST MOVED");
    return true;
}

HRESULT CProfile::CleanMsg(IMessage* pMsg)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::CleanMsg", &hr);
    {
        ComPtr<IMAPITable> table;
        LPSRowSet set = nullptr;
        SizedSPropTagArray(1, columns) = {1, {PR_ATTACH_NUM}};
        hr = pMsg->GetAttachmentTable(0, table.put());
        if (SUCCEEDED(hr))
            hr = HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &set);
        RowsPtr rows(set);
        if (FAILED(hr)) {
            TRACE_FAILED(GetAttachmentTable, hr);
            return hr;
        }
        for (ULONG i = 0; i < rows->cRows; ++i) {
            const SRow& row = rows->aRow[i];
            if (row.cValues < 1 || row.lpProps[0].ulPropTag != PR_ATTACH_NUM)
                continue;
            hr = pMsg->DeleteAttach(static_cast<ULONG>(row.lpProps[0].Value.l), 0, nullptr, 0);
            if (FAILED(hr)) {
                TracePrint(__FILE__, __LINE__, TL_WARNING, "DeleteAttach() failed: hr=%lx\n", hr);
                return hr;
            }
        }
    }
    {
        ComPtr<IMAPITable> table;
        LPSRowSet set = nullptr;
        hr = pMsg->GetRecipientTable(0, table.put());
        if (SUCCEEDED(hr))
            hr = HrQueryAllRows(table.get(), nullptr, nullptr, nullptr, 0, &set);
        RowsPtr rows(set);
        if (FAILED(hr)) {
            TRACE_FAILED(GetRecipientTable, hr);
            return hr;
        }
        if (rows->cRows > 0) {
            hr = pMsg->ModifyRecipients(MODRECIP_REMOVE, rows.get());
            if (FAILED(hr)) {
                TRACE_FAILED(ModifyRecipients, hr);
                return hr;
            }
        }
    }
    LPSPropTagArray list = nullptr;
    hr = pMsg->GetPropList(0, &list);
    TagsPtr tags(list);
    if (FAILED(hr)) {
        TRACE_FAILED(GetPropList, hr);
        return hr;
    }
    ULONG kept = 0;
    for (ULONG i = 0; i < tags->cValues; ++i) {
        if (PROP_ID(tags->aulPropTag[i]) != PROP_ID(m_tagSearchKey))
            tags->aulPropTag[kept++] = tags->aulPropTag[i];
    }
    tags->cValues = kept;
    if (kept > 0)
        pMsg->DeleteProps(tags.get(), nullptr); // computed properties stay; nothing to check
    return hr;
}

HRESULT CProfile::CopySrc2Dst(IMAPIFolder* pSrcFolder, IMAPIFolder* pDstFolder, IMessage* pSrc, IMessage* pDst)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::CopySrc2Dst", &hr);
    std::vector<ULONG> exclude{1, PR_RECORD_KEY}; // BuildSrcExcludeSet
    CleanMsg(pDst);
    if (TraceOn(TL_DEBUG)) {
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "pSrcFolder   = 0x%08lx\n", Address(pSrcFolder));
        DumpFolder(pSrcFolder);
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "***\n");
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "pDstFolder   = 0x%08lx\n", Address(pDstFolder));
        DumpFolder(pDstFolder);
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "***\n");
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "pSrc         = 0x%08lx\n", Address(pSrc));
        DumpMessage(pSrc);
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "***\n");
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "pDst         = 0x%08lx\n", Address(pDst));
        DumpMessage(pDst);
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "***\n");
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "pExcludeTags = 0x%08lx\n", Address(exclude.data()));
    }
    hr = pSrc->CopyTo(0, nullptr, AsTagArray(exclude), 0, nullptr, &IID_IMessage, pDst, 0, nullptr);
    if (FAILED(hr))
        TRACE_FAILED(CopyTo, hr);
    return hr;
}

HRESULT CProfile::BuildDstExcludeSet(IMAPIFolder* pDstFolder)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::BuildDstExcludeSet", &hr);
    ComPtr<ISyncEngine> engine;
    ComPtr<IProfiles> profiles;
    LONG count = 0;
    std::vector<ULONG> tags{0, PR_RECORD_KEY};
    auto addProfile = [&](const GUID& guid) -> HRESULT {
        ULONG tag = 0;
        HRESULT hrTag = GetPRS_SEARCH_KEY(pDstFolder, guid, &tag);
        if (SUCCEEDED(hrTag))
            tags.push_back(tag);
        if (SUCCEEDED(hrTag) && SUCCEEDED(hrTag = GetPRS_FOLDER_KEY(pDstFolder, guid, &tag)))
            tags.push_back(tag);
        return hrTag;
    };
    // A profile whose key is not 32 hexadecimal digits (edited by hand or by another program)
    // cannot run, so it left no pairing properties to keep out: it is skipped, not an error.
    auto skipped = [&](LONG index, HRESULT hrKey) {
        if (hrKey != E_INVALIDARG)
            return false;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "profile %ld of %ld skipped: its key is no profile key\n",
                   static_cast<long>(index), static_cast<long>(count));
        return true;
    };
    hr = m_parent->get_Engine(engine.put());
    if (SUCCEEDED(hr))
        hr = engine->get_Profiles(profiles.put());
    if (SUCCEEDED(hr))
        hr = profiles->get_Count(&count);
    if (FAILED(hr)) {
        TRACE_FAILED(get_Profiles, hr);
        return hr;
    }
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IProfile> profile;
        hr = profiles->get_Items(i, profile.put());
        if (skipped(i, hr))
            continue;
        if (FAILED(hr)) {
            TRACE_FAILED(get_Items, hr);
            return hr;
        }
        GUID guid{};
        hr = profile->GetGUID(&guid);
        if (skipped(i, hr))
            continue;
        if (FAILED(hr)) {
            TRACE_FAILED(GetGUID, hr);
            return hr;
        }
        if (FAILED(hr = addProfile(guid)))
            return hr;
    }
    // This profile's own pair, also when it is not saved yet.
    GUID own{};
    hr = GetGUID(&own);
    if (SUCCEEDED(hr))
        hr = addProfile(own);
    if (FAILED(hr))
        return hr;
    tags[0] = static_cast<ULONG>(tags.size() - 1);
    m_dstExclude = std::move(tags);
    return hr;
}

HRESULT CProfile::CopyDst2Src(IMAPIFolder* pDstFolder, IMAPIFolder* pSrcFolder, IMessage* pDst, IMessage* pSrc)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::CopyDst2Src", &hr);
    (void)pSrcFolder;
    // The tags are those of the destination store, the same for every folder of the run.
    if (m_dstExclude.empty()) {
        hr = BuildDstExcludeSet(pDstFolder);
        if (FAILED(hr)) {
            TRACE_FAILED(BuildDstExcludeSet, hr);
            return hr;
        }
    }
    CleanMsg(pSrc);
    hr = pDst->CopyTo(0, nullptr, AsTagArray(m_dstExclude), 0, nullptr, &IID_IMessage, pSrc, 0, nullptr);
    if (FAILED(hr))
        TRACE_FAILED(CopyTo, hr);
    return hr;
}

HRESULT CProfile::DelMsg(IMAPIFolder* pFolder, const SBinary& entryId)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::DelMsg", &hr);
    SBinary bin = entryId;
    ENTRYLIST list{1, &bin};
    hr = pFolder->DeleteMessages(&list, 0, nullptr, 0);
    if (FAILED(hr))
        TRACE_FAILED(DeleteMessages, hr);
    return hr;
}

HRESULT CProfile::AddConflict(SHORT type, IMAPIFolder* pSrcFolder, IMAPIFolder* pDstFolder, IMessage* pSrc,
                              IMessage* pDst, LPCSTR pszText)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::AddConflict", &hr);
    CConflict* conflict = nullptr;
    hr = CConflict::CreateObject(&conflict);
    if (FAILED(hr))
        return hr;
    ComPtr<IConflict> holder;
    holder.Attach(conflict);
    hr = conflict->Create(this, type, pSrcFolder, pDstFolder, pSrc, pDst, const_cast<LPSTR>(pszText));
    if (FAILED(hr)) {
        TRACE_FAILED(Create, hr);
        return hr;
    }
    conflict->SetRun(m_run);
    try {
        m_conflicts.push_back(std::move(holder));
    } catch (const std::bad_alloc&) {
        hr = HRESULT(0x80070000 | ERROR_NOT_ENOUGH_MEMORY);
        TracePrint(__FILE__, __LINE__, TL_ERROR, "realloc() failed: hr=%lx\n", hr);
    }
    return hr;
}

HRESULT CProfile::ReportSyncError(int line, LPCSTR format, ...)
{
    char text[1024];
    const int n = std::snprintf(text, sizeof text, "fatal error in line %d : ", line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n), format, args);
    va_end(args);
    TracePrint(__FILE__, __LINE__, TL_ERROR, "%s\n", text);
    const HRESULT hr = AddConflict(99, nullptr, nullptr, nullptr, nullptr, text);
    if (FAILED(hr))
        TRACE_FAILED(AddConflict, hr);
    return S_OK; // the run goes on with the next message
}

void CProfile::FreeConflicts()
{
    // Released outside the member: a conflict's last release may touch its messages.
    std::vector<ComPtr<IConflict>> conflicts = std::move(m_conflicts);
    m_conflicts.clear();
    conflicts.clear();
}

HRESULT CProfile::get_Conflicts(IConflicts** pVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::get_Conflicts", &hr);
    if (!pVal)
        return hr = E_POINTER;
    *pVal = nullptr;
    CConflicts* conflicts = nullptr;
    hr = CConflicts::CreateObject(&conflicts);
    if (FAILED(hr))
        return hr;
    std::vector<IConflict*> items;
    try {
        for (const auto& c : m_conflicts)
            items.push_back(c.get());
    } catch (const std::bad_alloc&) {
        conflicts->Release();
        return hr = E_OUTOFMEMORY;
    }
    hr = conflicts->Create(this, static_cast<LONG>(items.size()), items.data());
    if (FAILED(hr)) {
        TRACE_FAILED(Create, hr);
        conflicts->Release();
        return hr;
    }
    *pVal = conflicts;
    return hr;
}

HRESULT CProfile::ResolveConflict(IConflict* pConflict, SHORT mode)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CProfile::ResolveConflict", &hr);
    SHORT type = 0;
    ComPtr<IUnknown> unknown;
    ComPtr<IMAPIFolder> srcFolder;
    ComPtr<IMAPIFolder> dstFolder;
    ComPtr<IMessage> src;
    ComPtr<IMessage> dst;
    PropPtr srcKey;

    if (!pConflict)
        return hr = E_INVALIDARG;
    // A conflict found by a run belongs to that run: its keys go into that run's database.
    ComPtr<CConflict> impl = EngineImpl<CConflict>(pConflict);
    if (!m_inRun || (impl && impl->Run() != 0 && impl->Run() != m_run)) {
        TracePrint(__FILE__, __LINE__, TL_ERROR, "the conflict's run is over.\n");
        return hr = E_UNEXPECTED;
    }
    hr = pConflict->get_Type(&type);
    if (FAILED(hr)) {
        TRACE_FAILED(get_Type, hr);
        return hr;
    }
    hr = pConflict->get_SourceFolder(unknown.put());
    if (SUCCEEDED(hr) && unknown)
        hr = unknown.As(srcFolder);
    if (FAILED(hr)) {
        TRACE_FAILED(get_SourceFolder, hr);
        return hr;
    }
    unknown.Release();
    hr = pConflict->get_DestinationFolder(unknown.put());
    if (SUCCEEDED(hr) && unknown)
        hr = unknown.As(dstFolder);
    if (FAILED(hr)) {
        TRACE_FAILED(get_DestinationFolder, hr);
        return hr;
    }
    unknown.Release();
    hr = pConflict->get_SourceMessage(unknown.put());
    if (SUCCEEDED(hr))
        hr = Unknown2Message(unknown.get(), src);
    if (FAILED(hr)) {
        TRACE_FAILED(get_SourceMessage, hr);
        return hr;
    }
    unknown.Release();
    hr = pConflict->get_DestinationMessage(unknown.put());
    if (SUCCEEDED(hr))
        hr = Unknown2Message(unknown.get(), dst);
    if (FAILED(hr)) {
        TRACE_FAILED(get_DestinationMessage, hr);
        return hr;
    }
    TracePrint(__FILE__, __LINE__, TL_DEBUG, "RESOLVE: type %d mode %d\n", int(type), int(mode));

    // An unknown mode is refused: reporting success would mark the conflict resolved although
    // nothing was done.
    if (mode < 0 || mode > 4)
        return hr = E_INVALIDARG;
    const bool typeSrcOnly = type == 2 || type == 6;            // no destination message
    const bool typeDstOnly = type == 1 || type == 5 || type == 7; // no source message
    const bool allowed = mode == 0 || (mode == 1 && (typeSrcOnly || type == 3)) || (mode == 2 && typeSrcOnly) ||
                         (mode == 3 && (typeDstOnly || type == 3)) || (mode == 4 && typeDstOnly);
    if (!allowed)
        return hr = E_INVALIDARG;
    if ((mode == 1 || mode == 3) && (!srcFolder || !dstFolder))
        return hr = E_INVALIDARG;
    if ((typeSrcOnly || mode == 1 || mode == 3) && !src && (typeSrcOnly || type == 3))
        return hr = MAPI_E_NOT_FOUND;
    if ((typeDstOnly || type == 3) && (mode == 3 || mode == 4) && !dst)
        return hr = MAPI_E_NOT_FOUND;
    if (dstFolder && mode != 2 && mode != 4) {
        hr = ResolveTags(dstFolder.get());
        if (FAILED(hr))
            return hr;
    }
    if (src) {
        hr = GetProp(src.get(), PR_RECORD_KEY, srcKey);
        if (FAILED(hr)) {
            TRACE_FAILED(HrGetOneProp, hr);
            return hr;
        }
    }

    switch (mode) {
    case 0:
        if (typeSrcOnly) {
            TracePrint(__FILE__, __LINE__, TL_DEBUG, "remember key.\n");
            hr = DbPut(m_dbNew, Bytes(srcKey->Value.bin));
            if (FAILED(hr))
                TRACE_FAILED(DbPut, hr);
        }
        break;
    case 1: {
        if (typeSrcOnly) {
            hr = dstFolder->CreateMessage(nullptr, 0, dst.put());
            if (FAILED(hr)) {
                TracePrint(__FILE__, __LINE__, TL_ERROR, "CreateMessage() failed: hr = %lx\n", hr);
                break;
            }
        }
        hr = CopySrc2Dst(srcFolder.get(), dstFolder.get(), src.get(), dst.get());
        if (FAILED(hr)) {
            TRACE_FAILED(CopySrc2Dst, hr);
            break;
        }
        if (typeSrcOnly) {
            SPropValue value{};
            value.ulPropTag = m_tagSearchKey;
            value.Value.bin = srcKey->Value.bin;
            hr = HrSetOneProp(dst.get(), &value);
            if (FAILED(hr)) {
                TRACE_FAILED(HrSetOneProp, hr);
                break;
            }
        }
        hr = SetFolderKey(dstFolder.get(), dst.get());
        if (FAILED(hr)) {
            TRACE_FAILED(SetFolderKey, hr);
            break;
        }
        // The key is recorded only for a copy that exists: a recorded key without its copy
        // makes the next run delete the source message as deleted in the destination.
        hr = dst->SaveChanges(0);
        if (FAILED(hr)) {
            TRACE_FAILED(SaveChanges, hr);
            break;
        }
        NoteWritten(dst.get());
        if (typeSrcOnly) {
            hr = DbPut(m_dbNew, Bytes(srcKey->Value.bin));
            if (FAILED(hr))
                TRACE_FAILED(DbPut, hr);
        }
        break;
    }
    case 2:
    case 4: {
        ComBstr hex;
        SBinary entryId{};
        hr = mode == 2 ? pConflict->get_SourceEntryID(hex.put()) : pConflict->get_DestinationEntryID(hex.put());
        if (SUCCEEDED(hr))
            hr = bstr2SBin(hex.get(), &entryId);
        if (FAILED(hr)) {
            TRACE_FAILED(bstr2SBin, hr);
            break;
        }
        if (mode == 2)
            src.Release();
        else
            dst.Release();
        hr = DelMsg(mode == 2 ? srcFolder.get() : dstFolder.get(), entryId);
        FreeSBin(&entryId);
        if (FAILED(hr))
            TRACE_FAILED(DelMsg, hr);
        break;
    }
    case 3:
        if (typeDstOnly) {
            hr = NewDstMsg(dstFolder.get(), srcFolder.get(), dst.get());
            if (FAILED(hr))
                TRACE_FAILED(NewDstMsg, hr);
            break;
        }
        hr = CopyDst2Src(dstFolder.get(), srcFolder.get(), dst.get(), src.get());
        if (FAILED(hr)) {
            TRACE_FAILED(CopyDst2Src, hr);
            break;
        }
        hr = src->SaveChanges(0);
        if (FAILED(hr))
            TRACE_FAILED(SaveChanges, hr);
        else
            NoteWritten(src.get());
        break;
    }
    return hr;
}
