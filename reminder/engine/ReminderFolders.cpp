/*
 * Keeps the engine's watched folders in a map keyed by the hex text of the store's and the
 * folder's record keys, each entry holding the folder object that was advised with the engine.
 * Adding checks the key before advising, so a folder reached through a second entry ID gets no
 * second advise. Every removal path takes the entry out of the map before it calls Unadvise.
 * RemoveFolder then deletes the folder's copies: RemoveItemsFromBackfolder finds the two record
 * keys as bytes, and RemoveCopies deletes the back folder's associated messages carrying both
 * keys, in batches of 20.
 */
#include "ReminderFolders.h"

#include "BackFolderItem.h"
#include "EqualityRestriction.h"
#include "MapiBuffer.h"
#include "MapiUtils.h"
#include "TraceScope.h"
#include "base/Utf.h"
#include "com/ComBstr.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// A null BSTR gives an empty string, so a key part that could not be read becomes an empty half of
// the Key rather than a failure.
std::string Text(const ComBstr& text)
{
    return text ? platform::Utf16ToUtf8(std::u16string_view(text.get(), text.Length())) : std::string();
}

// A call that succeeds but returns no object becomes MAPI_E_NOT_FOUND, so callers only need to
// test FAILED; on success *out holds the interface from QueryInterface.
HRESULT MapiFolderOf(ILVFolder* folder, IMAPIFolder** out)
{
    ComPtr<IUnknown> unknown;
    HRESULT hr = folder->get_MAPIFolder(unknown.put());
    if (SUCCEEDED(hr) && !unknown)
        hr = MAPI_E_NOT_FOUND;
    if (FAILED(hr)) {
        TRACE_FAILED(get_MAPIFolder, hr);
        return hr;
    }
    hr = unknown->QueryInterface(IID_IMAPIFolder, reinterpret_cast<void**>(out));
    if (FAILED(hr))
        TRACE_FAILED(QueryInterface, hr);
    return hr;
}

} // namespace

// Only unadvises; the copies in the back folder are kept, as with RemoveAll.
CReminderFolders::~CReminderFolders()
{
    RemoveAll();
}

// The key is assigned only after both record keys were read, so on any failure it keeps its
// previous value. A store returned as null by a successful call is reported as MAPI_E_NOT_FOUND.
HRESULT CReminderFolders::KeyOf(ILVFolder* folder, Key& key)
{
    HRESULT hr = S_OK;
    ComPtr<ILVStore> store;
    ComBstr storeKey, folderKey;
    if (!folder)
        return E_INVALIDARG;
    if (FAILED(hr = folder->get_Store(store.put())) || !store) {
        hr = FAILED(hr) ? hr : MAPI_E_NOT_FOUND;
        TRACE_FAILED(get_Store, hr);
        return hr;
    }
    if (FAILED(hr = store->get_RecordKey(storeKey.put()))) {
        TRACE_FAILED(get_RecordKey, hr);
        return hr;
    }
    if (FAILED(hr = folder->get_RecordKey(folderKey.put()))) {
        TRACE_FAILED(get_RecordKey, hr);
        return hr;
    }
    key = Key(Text(storeKey), Text(folderKey));
    return S_OK;
}

HRESULT CReminderFolders::AddFolder(IReminderEngine* engine, ILVFolder* folder)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderFolders::AddFolder", &hr);
    Key key;
    if (FAILED(hr = KeyOf(folder, key)))
        return hr;
    // The check comes before Advise, so a duplicate add returns S_OK without a second advise that
    // nothing would ever unadvise.
    if (m_folders.contains(key)) {
        // Watched already (a change of type, or the folder through another entry ID).
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "Folder is watched already\n");
        return hr;
    }
    // Advise comes before emplace, so a folder whose advise fails never enters the set.
    hr = folder->Advise(engine);
    if (FAILED(hr)) {
        TRACE_FAILED(Advise, hr);
        return hr;
    }
    m_folders.emplace(std::move(key), ComPtr<ILVFolder>(folder));
    return hr;
}

HRESULT CReminderFolders::RemoveFolder(IReminderEngine* engine, ILVFolder* folder)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderFolders::RemoveFolder", &hr);
    Key key;
    if (FAILED(hr = KeyOf(folder, key)))
        return hr;
    auto it = m_folders.find(key);
    if (it == m_folders.end()) {
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "Item not found\n");
        return hr;
    }
    // The stored object is the one that is unadvised; the folder given names the key only.
    ComPtr<ILVFolder> stored = std::move(it->second);
    // The local ComPtr keeps the object alive after the map entry is gone, through Unadvise and
    // the copy deletion below.
    m_folders.erase(it);
    stored->Unadvise();
    // The folder has already left the set, so it stays removed even when deleting its copies
    // fails; that failure is what the caller receives.
    hr = RemoveItemsFromBackfolder(engine, stored.get());
    return hr;
}

void CReminderFolders::RemoveAll()
{
    // Each pass takes the first entry out of the map before unadvising it, so the loop never holds
    // an iterator across Unadvise.
    while (!m_folders.empty()) {
        ComPtr<ILVFolder> stored = std::move(m_folders.begin()->second);
        m_folders.erase(m_folders.begin());
        stored->Unadvise();
    }
}

void CReminderFolders::RemoveFolders(const char* storeRecordKey)
{
    TRACE_PROC("CReminderFolders::RemoveFolders");
    if (!storeRecordKey)
        return;
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (it->first.first != storeRecordKey) {
            ++it;
            continue;
        }
        ComPtr<ILVFolder> stored = std::move(it->second);
        // erase returns the next iterator, so skipping and removing both advance the loop.
        it = m_folders.erase(it);
        stored->Unadvise();
    }
}

HRESULT CReminderFolders::RemoveItemsFromBackfolder(IReminderEngine* engine, ILVFolder* folder)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderFolders::RemoveItemsFromBackfolder", &hr);
    ComPtr<ILVFolder> backFolder;
    ComPtr<IMAPIFolder> back, watched;
    CMapiBuffer<SPropValue> folderKey, storeKey;

    if (!engine || !folder) {
        hr = E_INVALIDARG;
        return hr;
    }
    hr = engine->get_BackFolder(backFolder.put());
    if (SUCCEEDED(hr) && !backFolder) {
        // Without a back folder there are no copies to delete.
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "pBackFolder == NULL, failed. hr=0x%08lx\n", hr);
        return hr;
    }
    if (FAILED(hr)) {
        TRACE_FAILED(get_BackFolder, hr);
        return hr;
    }
    // The second folder is opened only if the back folder opened; either failure is returned as it
    // came.
    if (FAILED(hr = MapiFolderOf(backFolder.get(), back.put())) || FAILED(hr = MapiFolderOf(folder, watched.put())))
        return hr;
    // A failed read frees the buffer so that the null test below treats the key as missing.
    if (FAILED(HrGetOneProp(watched.get(), PR_STORE_RECORD_KEY, storeKey.put())))
        storeKey.Free();
    if (FAILED(HrGetOneProp(watched.get(), PR_RECORD_KEY, folderKey.put())))
        folderKey.Free();
    // A deleted folder no longer answers: the keys the folder object and its store keep do.
    Key keys;
    std::vector<BYTE> storeBytes, folderBytes;
    // Fallback when either key is missing: the hex text from KeyOf is parsed into bytes, and both
    // halves must parse and be non-empty. Example: keys "aa01" and "f1" give {0xaa, 0x01} and
    // {0xf1}.
    if ((!folderKey || !storeKey) && SUCCEEDED(KeyOf(folder, keys)) && ParseHexString(keys.first, storeBytes) &&
        ParseHexString(keys.second, folderBytes) && !storeBytes.empty() && !folderBytes.empty()) {
        // Only missing values are built. Each gets one MAPI buffer holding the SPropValue followed
        // by its bytes, so freeing the buffer frees both. A failed allocation stops the loop and
        // leaves the check below to fail.
        for (auto [value, bytes, tag] : {std::tuple{&storeKey, &storeBytes, PR_STORE_RECORD_KEY},
                                        std::tuple{&folderKey, &folderBytes, PR_RECORD_KEY}}) {
            if (*value)
                continue;
            if (FAILED(MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) + bytes->size()),
                                          reinterpret_cast<LPVOID*>(value->put()))))
                break;
            // Points just past the SPropValue, at the space allocated for the bytes.
            auto* data = reinterpret_cast<BYTE*>(value->get() + 1);
            std::copy(bytes->begin(), bytes->end(), data);
            (*value)->ulPropTag = tag;
            (*value)->Value.bin = {static_cast<ULONG>(bytes->size()), data};
        }
    }
    if (!folderKey || !storeKey) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR,
                   "propFolderRecordKey == NULL || propStoreRecordKey == NULL, failed. hr=0x%08lx\n", hr);
        return hr;
    }
    hr = RemoveCopies(back.get(), storeKey->Value.bin, folderKey->Value.bin);
    return hr;
}

HRESULT CReminderFolders::RemoveCopies(IMAPIFolder* back, const SBinary& storeKey, const SBinary& folderKey)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderFolders::RemoveCopies", &hr);
    CMapiBuffer<SPropTagArray> tags;
    ComPtr<IMAPITable> table;
    const NamedProp names[] = {CopyProp(BackFolderItem::LVFolderRecordKey), CopyProp(BackFolderItem::LVStoreRecordKey)};
    if (!back)
        return hr = E_INVALIDARG;
    // MAPI_CREATE makes the names resolve even in a folder where no copy has them yet; a tag that
    // still comes back with type PT_ERROR is treated as failure.
    hr = ResolveNamedProps(back, names, MAPI_CREATE, tags.put());
    if (SUCCEEDED(hr) && (PROP_TYPE(tags->aulPropTag[0]) == PT_ERROR || PROP_TYPE(tags->aulPropTag[1]) == PT_ERROR))
        hr = E_FAIL;
    if (FAILED(hr)) {
        TracePrint(__FILE__, __LINE__, TL_ERROR, "GetIDsFromNames() returned not enough information. hr=0x%08lx\n",
                   hr);
        return hr;
    }
    hr = back->GetContentsTable(MAPI_ASSOCIATED, table.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetContentsTable, hr);
        return hr;
    }
    {
        SizedSPropTagArray(1, columns) = {1, {PR_ENTRYID}};
        hr = table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0);
        if (FAILED(hr)) {
            TRACE_FAILED(SetColumns, hr);
            return hr;
        }
    }
    {
        const ULONG tagFolderKey = tags->aulPropTag[0];
        const ULONG tagStoreKey = tags->aulPropTag[1];
        CEqualityRestriction copies;
        // The Exists clauses come before the Equals ones, so a copy lacking either key is never
        // matched by the comparisons.
        copies.Exists(tagFolderKey).Exists(tagStoreKey);
        copies.Equals(tagFolderKey, folderKey).Equals(tagStoreKey, storeKey);
        hr = table->Restrict(copies.Get(), 0);
        if (FAILED(hr)) {
            TRACE_FAILED(Restrict, hr);
            return hr;
        }
    }
    for (;;) {
        CMapiBuffer<SRowSet> batch;
        // QueryRows moves the table's cursor forward, and the loop ends on the first empty batch.
        // Rows without an entry ID are skipped, not deleted.
        hr = table->QueryRows(20, 0, batch.put());
        if (FAILED(hr)) {
            TRACE_FAILED(QueryRows, hr);
            return hr;
        }
        if (!batch || batch->cRows == 0)
            break;
        std::vector<SBinary> ids;
        for (ULONG i = 0; i < batch->cRows; ++i)
            if (batch->aRow[i].cValues >= 1 && batch->aRow[i].lpProps[0].ulPropTag == PR_ENTRYID)
                ids.push_back(batch->aRow[i].lpProps[0].Value.bin);
        // The list points into the batch's memory, so the batch is freed only after DeleteMessages
        // has run.
        ENTRYLIST list{static_cast<ULONG>(ids.size()), ids.data()};
        hr = ids.empty() ? S_OK : back->DeleteMessages(&list, 0, nullptr, 0);
        FreeProws(batch.release());
        if (FAILED(hr)) {
            TRACE_FAILED(DeleteMessages, hr);
            return hr;
        }
    }
    return hr;
}
