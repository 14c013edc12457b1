// The watch side of CLVFolder: the restricted contents table of a reminder folder, its
// notifications, and the copies of its items in the engine's back folder.
#include "LVFolder.h"

#include "BackFolderItem.h"
#include "EqualityRestriction.h"
#include "HostUtils.h"
#include "MapiBuffer.h"
#include "MapiUtils.h"
#include "ModelHelpers.h"
#include "ReminderItemTrace.h"
#include "TraceMapi.h"
#include "base/Utf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using BackFolderItem::Name;

// Columns of the watched table, in this order.
enum WatchColumn : ULONG { COL_INSTANCE_KEY, COL_SUBJECT, COL_ENTRYID, COL_RECORD_KEY, WATCH_COLUMN_COUNT };

// The source properties a new copy takes, by position of the copy's ten names (PT_NULL where
// the value comes from elsewhere).
SizedSPropTagArray(10, kCopyTags) = {10,
                                     {PR_MESSAGE_CLASS_A, PR_ENTRYID, PR_PARENT_ENTRYID, PR_STORE_ENTRYID,
                                      PROP_TAG(PT_NULL, 0), PROP_TAG(PT_NULL, 0), PROP_TAG(PT_NULL, 0), PR_RECORD_KEY,
                                      PROP_TAG(PT_NULL, 0), PR_STORE_RECORD_KEY}};
// Pairs position for position with kCopyTags: for example, index 1 (LVEntryID) takes the source's
// PR_ENTRYID, while index 4 (FolderName), 5 (StoreName), 6 (LumivaneItem) and 8
// (LVFolderRecordKey) sit under PT_NULL because FillNamedValues supplies their values. Reordering
// one array without the other writes values under the wrong names.
constexpr Name kCopyNames[] = {Name::ItemMessageClass, Name::LVEntryID,    Name::LVFolderID,
                               Name::LVStoreID,        Name::FolderName,   Name::StoreName,
                               Name::LumivaneItem,     Name::LVRecordKey,  Name::LVFolderRecordKey,
                               Name::LVStoreRecordKey};

// The same for an update: every name but LumivaneItem, which is written only once.
SizedSPropTagArray(9, kUpdateTags) = {9,
                                      {PR_MESSAGE_CLASS_A, PR_ENTRYID, PR_PARENT_ENTRYID, PR_STORE_ENTRYID,
                                       PROP_TAG(PT_NULL, 0), PROP_TAG(PT_NULL, 0), PR_RECORD_KEY, PROP_TAG(PT_NULL, 0),
                                       PR_STORE_RECORD_KEY}};
// Nine entries matching kUpdateTags position for position. With LumivaneItem dropped, index 6 is
// LVRecordKey, which lines up with PR_RECORD_KEY there.
constexpr Name kUpdateNames[] = {Name::ItemMessageClass, Name::LVEntryID,  Name::LVFolderID,
                                 Name::LVStoreID,        Name::FolderName, Name::StoreName,
                                 Name::LVRecordKey,      Name::LVFolderRecordKey, Name::LVStoreRecordKey};

// Read from a source item (FindItemCopies) and from the watched folder (RewriteInBackFolder). Both
// callers need exactly two values back, store key first and record key second, and reject a value
// whose tag came back as an error.
SizedSPropTagArray(2, kFolderKeyTags) = {2, {PR_STORE_RECORD_KEY, PR_RECORD_KEY}};

// A row with no property array yields null. Otherwise the search matches the full tag, type
// included, so a value returned as PT_ERROR under the same ID is not found.
const SPropValue* FindValue(const SRow& row, ULONG tag)
{
    return row.lpProps ? PpropFindProp(row.lpProps, row.cValues, tag) : nullptr;
}

// Keeps the order of names, so position i of the array resolved from these props belongs to
// names[i]. Every caller indexes the resolved tags that way.
std::vector<NamedProp> Props(std::span<const Name> names)
{
    std::vector<NamedProp> props;
    for (Name n : names)
        props.push_back(CopyProp(n));
    return props;
}

// Built with an explicit length, so record keys that contain zero bytes still compare and hash by
// all their bytes.
std::string KeyText(const SBinary& bin)
{
    return std::string(reinterpret_cast<const char*>(bin.lpb), bin.cb);
}

// An empty list makes no call. The SBinary entries point into the vectors' own storage, so
// entryIds must stay unchanged until DeleteMessages returns. All ids go in one call, and a failure
// is traced and returned to the caller.
HRESULT DeleteCopies(IMAPIFolder* backFolder, std::vector<CBackFolderCopies::Bytes>& entryIds)
{
    if (entryIds.empty())
        return S_OK;
    std::vector<SBinary> list;
    for (auto& id : entryIds)
        list.push_back(SBinary{static_cast<ULONG>(id.size()), id.data()});
    ENTRYLIST entries{static_cast<ULONG>(list.size()), list.data()};
    const HRESULT hr = backFolder->DeleteMessages(&entries, 0, nullptr, 0);
    if (FAILED(hr))
        TRACE_FAILED(DeleteMessages, hr);
    return hr;
}

// The named values of a copy: each source value that came back takes the named tag of its
// position; the folder's and store's names, the folder's record key and (for a new copy)
// LumivaneItem are set here. Values without a tag are left out.
void FillNamedValues(LPSPropValue values, ULONG count, const LPSPropTagArray tags, std::span<const Name> names,
                     const std::string& folderName, const std::string& storeName, const SBinary* folderKey,
                     std::vector<SPropValue>& out)
{
    // The output values point into values, folderName, storeName and *folderKey without copying
    // them, so all four must outlive the SetProps call that uses out. The loop stops at the
    // shorter of count and names.
    out.clear();
    for (ULONG i = 0; i < count && i < names.size(); ++i) {
        const ULONG named = tags->aulPropTag[i];
        // A name that resolved to an error tag has no ID on the copy, so it cannot be written.
        if (PROP_TYPE(named) == PT_ERROR)
            continue;
        // The value starts as the source's value at the same position. The cases below either
        // replace it or keep it under the named ID.
        SPropValue v = values[i];
        switch (names[i]) {
        case Name::FolderName:
            v.ulPropTag = CHANGE_PROP_TYPE(named, PT_STRING8);
            v.Value.lpszA = const_cast<LPSTR>(folderName.c_str());
            break;
        case Name::StoreName:
            v.ulPropTag = CHANGE_PROP_TYPE(named, PT_STRING8);
            v.Value.lpszA = const_cast<LPSTR>(storeName.c_str());
            break;
        case Name::LumivaneItem:
            v.ulPropTag = CHANGE_PROP_TYPE(named, PT_BOOLEAN);
            v.Value.b = 1;
            break;
        // Without the folder's record key from Create, LVFolderRecordKey is left unwritten rather
        // than written empty.
        case Name::LVFolderRecordKey:
            if (!folderKey)
                continue;
            v.ulPropTag = CHANGE_PROP_TYPE(named, PT_BINARY);
            v.Value.bin = *folderKey;
            break;
        default:
            // The copy keeps the source value's own type under the named ID. For example,
            // PR_ENTRYID (PT_BINARY) becomes the LVEntryID ID with PT_BINARY.
            if (PROP_TYPE(v.ulPropTag) == PT_ERROR)
                continue; // the item lacks it: not written
            v.ulPropTag = CHANGE_PROP_TYPE(named, PROP_TYPE(v.ulPropTag));
            break;
        }
        out.push_back(v);
    }
}

// The copy carries ReminderSet as the flag that the back folder's readers take; a number that
// another program stored on the item gives its truth value (traced), any other type no flag.
HRESULT CopyReminderSetAsFlag(IMessage* source, IMessage* copy)
{
    // PT_UNSPECIFIED lets the lookup find the name whatever type the item stored it under. The
    // source is resolved without MAPI_CREATE, so an item that never used the name is left alone.
    const NamedProp name[] = {{&PSETID_Common, kPidLidReminderSet, nullptr, PT_UNSPECIFIED}};
    CMapiBuffer<SPropTagArray> sourceTag, copyTag;
    CMapiBuffer<SPropValue> value;
    if (FAILED(ResolveNamedProps(source, name, 0, sourceTag.put())) || PROP_TYPE(sourceTag->aulPropTag[0]) == PT_ERROR ||
        FAILED(HrGetOneProp(source, sourceTag->aulPropTag[0], value.put())))
        return S_OK; // no ReminderSet: nothing to carry
    // A boolean ReminderSet already reached the copy through CopyTo, so no rewrite is needed.
    if (PROP_TYPE(value->ulPropTag) == PT_BOOLEAN)
        return S_OK;
    // An empty result, meaning the type gives no truth value, is traced and then written below as
    // false.
    const std::optional<bool> set = ReminderSetFlag(*value.get());
    if (set)
        TracePrint(__FILE__, __LINE__, TL_WARNING, "ReminderSet stored as a number (type 0x%04lx) on %s: taken as %s.\n",
                   static_cast<unsigned long>(PROP_TYPE(value->ulPropTag)), ReminderItemName(source).c_str(),
                   *set ? "set" : "not set");
    else
        TracePrint(__FILE__, __LINE__, TL_WARNING, "ReminderSet of type 0x%04lx on %s is no flag: taken as not set.\n",
                   static_cast<unsigned long>(PROP_TYPE(value->ulPropTag)), ReminderItemName(source).c_str());
    // MAPI_CREATE makes sure the copy's store has an ID for the name, so the boolean can be
    // written even when no earlier copy used it.
    HRESULT hr = ResolveNamedProps(copy, name, MAPI_CREATE, copyTag.put());
    if (FAILED(hr) || PROP_TYPE(copyTag->aulPropTag[0]) == PT_ERROR)
        return FAILED(hr) ? hr : MAPI_E_NOT_FOUND;
    // The copy's ID is retyped to PT_BOOLEAN, so the number stored on the source is replaced by a
    // real flag on the copy.
    SPropValue flag{};
    flag.ulPropTag = CHANGE_PROP_TYPE(copyTag->aulPropTag[0], PT_BOOLEAN);
    flag.Value.b = set.value_or(false) ? 1 : 0;
    hr = HrSetOneProp(copy, &flag);
    if (FAILED(hr))
        TRACE_FAILED(HrSetOneProp, hr);
    return hr;
}

// What sets an item's reminder apart from a snooze of it: its reminder time and delta, its
// signal time, and for a series its start and pattern (the series' time). A snooze moves only the
// copy's signal time, and only later.
struct ReminderMoment {
    // Each field is empty when the object lacks that value or it could not be read. Two empty
    // fields compare equal in KeepsSignalTime.
    std::optional<ULONGLONG> time;
    std::optional<LONG> delta;
    std::optional<ULONGLONG> signal;
    std::optional<ULONGLONG> start;
    std::optional<std::vector<BYTE>> pattern;
};

// Joins the two halves into one 64-bit count, so times compare as plain numbers.
ULONGLONG Ticks(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// A failed name lookup returns every field empty. The same happens to each value that is missing
// or comes back as an error.
ReminderMoment ReadReminderMoment(IMAPIProp* object)
{
    ReminderMoment moment;
    const NamedProp names[] = {{&PSETID_Common, kPidLidReminderTime, nullptr, PT_SYSTIME},
                               {&PSETID_Common, kPidLidReminderDelta, nullptr, PT_LONG},
                               {&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME},
                               {&PSETID_Appointment, kPidLidAppointmentStartWhole, nullptr, PT_SYSTIME},
                               {&PSETID_Appointment, kPidLidAppointmentRecur, nullptr, PT_BINARY}};
    CMapiBuffer<SPropTagArray> tags;
    if (FAILED(ResolveNamedProps(object, names, 0, tags.put())))
        return moment;
    for (ULONG i = 0; i < std::size(names); ++i) {
        CMapiBuffer<SPropValue> value;
        if (PROP_TYPE(tags->aulPropTag[i]) == PT_ERROR ||
            FAILED(HrGetOneProp(object, tags->aulPropTag[i], value.put())) || PROP_TYPE(value->ulPropTag) == PT_ERROR)
            continue;
        // The case numbers follow the order of names above: reminder time, delta, signal time,
        // start, then pattern.
        switch (i) {
        case 0: moment.time = Ticks(value->Value.ft); break;
        case 1: moment.delta = value->Value.l; break;
        case 2: moment.signal = Ticks(value->Value.ft); break;
        case 3: moment.start = Ticks(value->Value.ft); break;
        default:
            moment.pattern = std::vector<BYTE>(value->Value.bin.lpb, value->Value.bin.lpb + value->Value.bin.cb);
            break;
        }
    }
    return moment;
}

// The copy keeps its own signal time (a snooze, a series' later occurrence, or a dismissal the
// source could not take) while the source's reminder is the one the copy was made from: the same
// reminder time and delta, the same start and pattern of a series, and a signal time no later
// than the copy's. A reminder moved by another program, also a whole series moved, is followed.
bool KeepsSignalTime(IMAPIProp* source, IMAPIProp* copy)
{
    // Example: the source has reminder 9:45, delta 15 and signal 9:45, and the copy, snoozed, has
    // the same reminder time and delta with signal 10:15. Then 9:45 <= 10:15 and the copy keeps
    // 10:15. If the source's signal were 10:30, or its reminder time or series pattern differed,
    // the result is false and the copy follows the source.
    const ReminderMoment from = ReadReminderMoment(source);
    const ReminderMoment kept = ReadReminderMoment(copy);
    if (!kept.signal || from.time != kept.time || from.delta != kept.delta || from.start != kept.start ||
        from.pattern != kept.pattern)
        return false;
    // A source without a signal time never forces the copy's signal time to change.
    return !from.signal || *from.signal <= *kept.signal;
}

} // namespace

// Closes only the copy lookup. Callers clear m_table and m_engine themselves.
void CLVFolder::ReleaseWatch()
{
    m_copies.Close();
}

// Builds one MAPI allocation tree: the OR root holds five terms. Term 0 is ReminderSet == true.
// Term 1 is an AND of terms 5 and 6, where recurring must exist and equal true. Terms 2–4 are
// ReminderSet retyped to I2, LONG and I8 and compared not-equal to zero.
HRESULT CLVFolder::GetRestriction(LPSRestriction* restriction)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::GetRestriction", &hr);
    CMapiBuffer<SPropTagArray> tags;
    CMapiBuffer<SRestriction> res;
    LPVOID more = nullptr;
    const NamedProp names[] = {{&PSETID_Common, kPidLidReminderSet, nullptr, PT_BOOLEAN},
                               {&PSETID_Appointment, kPidLidRecurring, nullptr, PT_BOOLEAN}};
    *restriction = nullptr;
    // MAPI_CREATE gives the folder IDs for both names even when no item has used them yet, so the
    // restriction can always be built.
    hr = ResolveNamedProps(m_folder.get(), names, MAPI_CREATE, tags.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        return hr;
    }
    const ULONG reminderSet = tags->aulPropTag[0];
    const ULONG recurring = tags->aulPropTag[1];
    // Another program may keep ReminderSet as a number: non-zero is set, as for the flag.
    const ULONG numbers[] = {PT_I2, PT_LONG, PT_I8};
    // Seven restrictions and five values: values[0] and [1] are the two true flags, and
    // values[2..4] are the zero comparands.
    constexpr ULONG kTerms = 4 + std::size(numbers);
    constexpr ULONG kValues = 2 + std::size(numbers);
    // One block: the root, its terms, the recurrence's two terms, the values.
    hr = MAPIAllocateBuffer(sizeof(SRestriction), reinterpret_cast<LPVOID*>(res.put()));
    if (FAILED(hr)) {
        TRACE_FAILED(MAPIAllocateBuffer, hr);
        return hr;
    }
    // Allocated with MAPIAllocateMore against res, so the caller frees the whole tree with one
    // MAPIFreeBuffer on the returned root.
    hr = MAPIAllocateMore(sizeof(SRestriction) * kTerms + sizeof(SPropValue) * kValues, res.get(), &more);
    if (FAILED(hr)) {
        TRACE_FAILED(MAPIAllocateMore, hr);
        return hr;
    }
    {
        auto* terms = static_cast<LPSRestriction>(more);
        auto* values = reinterpret_cast<LPSPropValue>(terms + kTerms);
        // Zeroing gives values[2..4] a value of 0 for each number type. For example, a ReminderSet
        // stored as PT_LONG 1 matches term 3 (1 != 0).
        std::memset(more, 0, sizeof(SRestriction) * kTerms + sizeof(SPropValue) * kValues);
        values[0].ulPropTag = reminderSet;
        values[0].Value.b = 1;
        values[1].ulPropTag = recurring;
        values[1].Value.b = 1;
        // Reminder set (as a flag or a number), or a recurrence.
        res->rt = RES_OR;
        res->res.resOr = {2 + static_cast<ULONG>(std::size(numbers)), &terms[0]};
        terms[0].rt = RES_PROPERTY;
        terms[0].res.resProperty = {RELOP_EQ, reminderSet, &values[0]};
        terms[1].rt = RES_AND;
        // Putting the existence test first in the AND keeps items without the recurring property
        // out of the equality test.
        terms[1].res.resAnd = {2, &terms[kTerms - 2]};
        for (ULONG i = 0; i < std::size(numbers); ++i) {
            values[2 + i].ulPropTag = CHANGE_PROP_TYPE(reminderSet, numbers[i]);
            terms[2 + i].rt = RES_PROPERTY;
            terms[2 + i].res.resProperty = {RELOP_NE, values[2 + i].ulPropTag, &values[2 + i]};
        }
        terms[kTerms - 2].rt = RES_EXIST;
        terms[kTerms - 2].res.resExist.ulPropTag = recurring;
        terms[kTerms - 1].rt = RES_PROPERTY;
        terms[kTerms - 1].res.resProperty = {RELOP_EQ, recurring, &values[1]};
    }
    *restriction = res.release();
    return hr;
}

// Needs m_folder from Create. Steps run in order: open the contents table, set its four columns,
// restrict it, sync the copies once, then register for notifications. Any failure undoes the
// table, the engine and the copy lookup.
HRESULT CLVFolder::Advise(IReminderEngine* pEngine)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::Advise", &hr);
    CMapiBuffer<SRestriction> restriction;
    NOTIFICATION restrictDone{};
    if (!pEngine) {
        hr = E_INVALIDARG;
        return hr;
    }
    if (!m_folder) {
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "m_pFolder == NULL, failed. hr=0x%08lx\n", hr);
        return hr;
    }
    // Calling Advise again replaces the old table and connection instead of adding a second sink.
    if (m_table) {
        // Watched already: start again, so that one table and one connection stay.
        hr = Unadvise();
        if (FAILED(hr)) {
            TRACE_FAILED(Unadvise, hr);
            return hr;
        }
    }
    // Set before the synthetic notification below, because GetBackFolder reaches the back folder
    // through m_engine.
    m_engine = pEngine;

    {
        SizedSPropTagArray(WATCH_COLUMN_COUNT, columns) = {
            WATCH_COLUMN_COUNT, {PR_INSTANCE_KEY, PR_SUBJECT_W, PR_ENTRYID, PR_RECORD_KEY}};
        // When a Unicode table cannot be had, the ANSI table is used and the subject column is
        // switched to PR_SUBJECT_A to match.
        hr = m_folder->GetContentsTable(MAPI_UNICODE, m_table.put());
        if (FAILED(hr)) {
            columns.aulPropTag[COL_SUBJECT] = PR_SUBJECT_A;
            hr = m_folder->GetContentsTable(0, m_table.put());
        }
        if (FAILED(hr)) {
            TRACE_FAILED(GetContentsTable, hr);
            goto Exit;
        }
        hr = m_table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0);
        if (FAILED(hr)) {
            TRACE_FAILED(SetColumns, hr);
            goto Exit;
        }
    }
    hr = GetRestriction(restriction.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetRestriction, hr);
        goto Exit;
    }
    hr = m_table->Restrict(restriction.get(), 0);
    if (FAILED(hr)) {
        TRACE_FAILED(Restrict, hr);
        goto Exit;
    }

    // Bring the copies in step at once.
    restrictDone.ulEventType = fnevTableModified;
    restrictDone.info.tab.ulTableEvent = TABLE_RESTRICT_DONE;
    // The synthetic TABLE_RESTRICT_DONE makes OnNotify reread all rows and rewrite the back
    // folder's copies before any real notification arrives. It does not count as rows going, so no
    // deleted-folder check follows.
    OnNotify(1, &restrictDone);

    // The returned connection is kept for Unadvise, and 0 means there is nothing to undo.
    hr = m_table->Advise(fnevTableModified, static_cast<IMAPIAdviseSink*>(this), &m_connection);
    if (FAILED(hr)) {
        TRACE_FAILED(Advise, hr);
        m_connection = 0;
        goto Exit;
    }

Exit:
    // Leaves no table or engine behind, so a later Advise starts fresh and a later Unadvise has no
    // connection to release.
    if (FAILED(hr)) {
        m_table = nullptr;
        m_engine = nullptr;
        ReleaseWatch();
    }
    return hr;
}

// If the table's Unadvise fails, the method returns early with the table, connection and engine
// all kept, so the watch stays in place.
HRESULT CLVFolder::Unadvise()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::Unadvise", &hr);
    if (m_table) {
        if (m_connection) {
            hr = m_table->Unadvise(m_connection);
            if (FAILED(hr)) {
                TRACE_FAILED(Unadvise, hr);
                return hr;
            }
            m_connection = 0;
        }
        m_table = nullptr;
    }
    m_engine = nullptr;
    ReleaseWatch();
    return hr;
}

// Row events update the cached rows and mirror that one item in the back folder. Whole-table
// events reread every row and rewrite all of this folder's copies. After the batch, if rows went
// (a deletion, change, reload or error), the engine is told when the folder itself is gone. Always
// returns 0.
ULONG CLVFolder::OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications)
{
    TRACE_PROC("CLVFolder::OnNotify");
    // The folder must outlive the handling, whatever the engine does meanwhile.
    ComPtr<ILVFolder> self(this);
    bool rowsWent = false;
    for (ULONG i = 0; lpNotifications && i < cNotif; ++i) {
        if (lpNotifications[i].ulEventType != fnevTableModified)
            continue;
        TABLE_NOTIFICATION* table = &lpNotifications[i].info.tab;
        HRESULT hr = S_OK;
        switch (table->ulTableEvent) {
        case TABLE_ROW_ADDED:
            // Updates m_rows before the back folder is touched, so CachedRows matches the table
            // even when the copy update fails.
            PropSetAddRow(table, &m_rows);
            TracePrint(__FILE__, __LINE__, TL_DEBUG, "*** Added row *** \n");
            TraceRow(&table->row);
            TracePrint(__FILE__, __LINE__, TL_DEBUG, "*** New Rowset *** \n");
            TraceRowSet(m_rows);
            hr = AddToBackFolder(table->row);
            if (FAILED(hr))
                TRACE_FAILED(AddToBackFolder, hr);
            break;
        case TABLE_ROW_DELETED: {
            rowsWent = true;
            SRow removed{};
            // removed receives the deleted row's properties, owned here and freed after the copies
            // are removed. Removal has to work from the row alone, since the item can no longer be
            // opened.
            PropSetDeleteRow(table, &m_rows, &removed);
            TracePrint(__FILE__, __LINE__, TL_DEBUG, "*** Deleted row *** \n");
            TraceRow(&removed);
            TracePrint(__FILE__, __LINE__, TL_DEBUG, "*** New Rowset *** \n");
            TraceRowSet(m_rows);
            hr = RemoveFromBackFolder(removed);
            if (FAILED(hr))
                TRACE_FAILED(RemoveFromBackFolder, hr);
            MAPIFreeBuffer(removed.lpProps);
            break;
        }
        case TABLE_ROW_MODIFIED:
            PropSetModifyRow(table, &m_rows);
            TracePrint(__FILE__, __LINE__, TL_DEBUG, "*** Modified row *** \n");
            TraceRow(&table->row);
            hr = ModifyInBackFolder(table->row);
            if (FAILED(hr))
                TRACE_FAILED(ModifyInBackFolder, hr);
            break;
        case TABLE_CHANGED:
        case TABLE_RESTRICT_DONE:
        case TABLE_RELOAD:
            // For example, TABLE_CHANGED or TABLE_RELOAD sets rowsWent, while the
            // TABLE_RESTRICT_DONE that Advise sends leaves it as it was.
            rowsWent = rowsWent || table->ulTableEvent != TABLE_RESTRICT_DONE;
            hr = ReReadContentsTable();
            if (FAILED(hr)) {
                // Without all rows the rewrite would delete copies of items that still exist.
                TRACE_FAILED(ReReadContentsTable, hr);
                break;
            }
            TracePrint(__FILE__, __LINE__, TL_DEBUG, "*** New Rowset *** \n");
            TraceRowSet(m_rows);
            hr = RewriteInBackFolder(m_rows);
            if (FAILED(hr))
                TRACE_FAILED(RewriteInBackFolder, hr);
            break;
        case TABLE_ERROR:
            rowsWent = true;
            break;
        default: // TABLE_SORT_DONE, TABLE_SETCOL_DONE
            break;
        }
    }
    // A watched folder that was deleted takes its copies and its reminder folder key with it.
    if (rowsWent && m_engine && IsDeleted()) {
        // The engine pointer is read into a local before the calls, so SetReminderFolder does not
        // depend on m_engine staying set through put_ReminderType.
        IReminderEngine* engine = m_engine;
        TracePrint(__FILE__, __LINE__, TL_WARNING, "The reminder folder \"%s\" was deleted.\n", NameText().c_str());
        const HRESULT hrKey = put_ReminderType(RT_NONE);
        if (FAILED(hrKey))
            TRACE_FAILED(put_ReminderType, hrKey);
        const HRESULT hrWatch = engine->SetReminderFolder(this, RT_NONE);
        if (FAILED(hrWatch))
            TRACE_FAILED(SetReminderFolder, hrWatch);
    }
    return 0;
}

// Answers false whenever it cannot tell: no entry ID, no store, or no message store. A deleted
// folder is reported only when a working store says so.
bool CLVFolder::IsDeleted() const
{
    const SPropValue* entryId = FolderProp(IDX_FOLDER_ENTRYID, PR_ENTRYID);
    ComPtr<IUnknown> unknown;
    ComPtr<IMsgStore> mdb;
    if (!entryId || !m_store || FAILED(m_store->get_MDB(unknown.put())) || !unknown || FAILED(unknown.As(mdb)))
        return false;
    // Only a store that answers can tell that the folder is gone (a store that cannot be opened
    // keeps its folders).
    ULONG type = 0;
    ComPtr<IUnknown> root, folder;
    // Opening the store's root first proves the store answers. Without it, an offline store would
    // make every watched folder look deleted.
    if (FAILED(mdb->OpenEntry(0, nullptr, nullptr, 0, &type, root.put())))
        return false;
    const HRESULT hr = mdb->OpenEntry(entryId->Value.bin.cb, reinterpret_cast<LPENTRYID>(entryId->Value.bin.lpb), nullptr,
                                      0, &type, folder.put());
    // Only these two results mean gone. Any other failure, such as access or network errors,
    // leaves the folder counted as present.
    return hr == MAPI_E_NOT_FOUND || hr == MAPI_E_OBJECT_DELETED;
}

// The folder's own PR_STORE_RECORD_KEY is tried first. A deleted folder may not answer, so the
// store's record key text is parsed into bytes instead. An empty or unparsable text gives
// MAPI_E_NOT_FOUND.
HRESULT CLVFolder::StoreRecordKey(CMapiBuffer<SPropValue>& key)
{
    if (SUCCEEDED(HrGetOneProp(m_folder.get(), PR_STORE_RECORD_KEY, key.put())))
        return S_OK;
    key.Free();
    // A deleted folder no longer answers: its store does.
    ComBstr text;
    std::vector<BYTE> bytes;
    if (!m_store || FAILED(m_store->get_RecordKey(text.put())) || !text ||
        !ParseHexString(platform::Utf16ToUtf8(std::u16string_view(text.get(), text.Length())), bytes) || bytes.empty())
        return MAPI_E_NOT_FOUND;
    // One buffer holds the SPropValue followed by the key bytes, so the caller's single free
    // releases both.
    HRESULT hr = MAPIAllocateBuffer(sizeof(SPropValue) + static_cast<ULONG>(bytes.size()), reinterpret_cast<LPVOID*>(key.put()));
    if (FAILED(hr))
        return hr;
    auto* data = reinterpret_cast<BYTE*>(key.get() + 1);
    std::copy(bytes.begin(), bytes.end(), data);
    key->ulPropTag = PR_STORE_RECORD_KEY;
    key->Value.bin = {static_cast<ULONG>(bytes.size()), data};
    return S_OK;
}

HRESULT CLVFolder::ReReadContentsTable()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::ReReadContentsTable", &hr);
    // Freed before the table check, so after a failure m_rows is null rather than stale. OnNotify
    // then skips the rewrite.
    FreeRowSet(&m_rows);
    if (!m_table) {
        hr = MAPI_E_NOT_INITIALIZED;
        return hr;
    }
    // From the first row, wherever an earlier read left the table.
    hr = ReadTableRows(m_table.get(), &m_rows);
    return hr;
}

// With no engine, hr stays S_OK and backFolder stays null, so the result is MAPI_E_NOT_FOUND. On
// success the caller owns the reference from QueryInterface.
HRESULT CLVFolder::GetBackFolder(IMAPIFolder** folder)
{
    HRESULT hr = S_OK;
    ComPtr<ILVFolder> backFolder;
    ComPtr<IUnknown> unknown;
    *folder = nullptr;
    if (m_engine)
        hr = m_engine->get_BackFolder(backFolder.put());
    if (FAILED(hr)) {
        TracePrint(__FILE__, __LINE__, TL_ERROR, "get_Backfolder() failed. hr=0x%08lx\n", hr);
        return hr;
    }
    if (!backFolder) {
        hr = MAPI_E_NOT_FOUND;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "pBackFolder == NULL, failed. hr=0x%08lx\n", hr);
        return hr;
    }
    hr = backFolder->get_MAPIFolder(unknown.put());
    if (SUCCEEDED(hr) && !unknown)
        hr = MAPI_E_NOT_FOUND;
    if (FAILED(hr)) {
        TRACE_FAILED(get_MAPIFolder, hr);
        return hr;
    }
    hr = unknown->QueryInterface(IID_IMAPIFolder, reinterpret_cast<void**>(folder));
    if (FAILED(hr))
        TRACE_FAILED(QueryInterface, hr);
    return hr;
}

// Opened read-only through the watched folder from the row's PR_ENTRYID. An entry that is not a
// message is refused with E_FAIL.
HRESULT CLVFolder::OpenSourceItem(const SRow& row, IMessage** message)
{
    HRESULT hr = S_OK;
    ComPtr<IUnknown> unknown;
    ULONG objType = 0;
    *message = nullptr;
    const SPropValue* entryId = FindValue(row, PR_ENTRYID);
    if (!entryId) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "pSrcMsgEID == NULL failed. hr=0x%08lx\n", hr);
        return hr;
    }
    hr = m_folder->OpenEntry(entryId->Value.bin.cb, reinterpret_cast<LPENTRYID>(entryId->Value.bin.lpb), nullptr, 0,
                             &objType, unknown.put());
    if (FAILED(hr)) {
        TRACE_FAILED(OpenEntry, hr);
        return hr;
    }
    if (objType != MAPI_MESSAGE) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "ulObjType != MAPI_MESSAGE  failed. hr=0x%08lx\n", hr);
        return hr;
    }
    hr = unknown->QueryInterface(IID_IMessage, reinterpret_cast<void**>(message));
    if (FAILED(hr))
        TRACE_FAILED(QueryInterface, hr);
    return hr;
}

// Builds a new array one entry longer and frees the old one. A null *tags starts from zero
// entries. On an allocation failure the old array is left in place.
HRESULT CLVFolder::AppendPropTag(LPSPropTagArray* tags, ULONG tag)
{
    HRESULT hr = S_OK;
    const ULONG count = *tags ? (*tags)->cValues : 0;
    LPSPropTagArray grown = nullptr;
    hr = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSPropTagArray(count + 1)), reinterpret_cast<LPVOID*>(&grown));
    if (FAILED(hr)) {
        TRACE_FAILED(MAPIAllocateBuffer, hr);
        return hr;
    }
    grown->cValues = count + 1;
    for (ULONG i = 0; i < count; ++i)
        grown->aulPropTag[i] = (*tags)->aulPropTag[i];
    grown->aulPropTag[count] = tag;
    MAPIFreeBuffer(*tags);
    *tags = grown;
    return hr;
}

// Reads only the reminder signal time. A name the message has never used gives MAPI_E_NOT_FOUND.
// The caller owns *value.
HRESULT CLVFolder::GetNamedPropValue(IMessage* message, LPSPropValue* value)
{
    HRESULT hr = S_OK;
    CMapiBuffer<SPropTagArray> tags;
    const NamedProp signal[] = {{&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME}};
    *value = nullptr;
    hr = ResolveNamedProps(message, signal, 0, tags.put());
    if (FAILED(hr) || PROP_TYPE(tags->aulPropTag[0]) == PT_ERROR) {
        hr = FAILED(hr) ? hr : MAPI_E_NOT_FOUND;
        return hr;
    }
    hr = HrGetOneProp(message, tags->aulPropTag[0], value);
    return hr;
}

// A failure of the store's get_Name is ignored and gives an empty store name. The two strings stay
// alive here until SetProps returns, which matters because the values point into them. Nothing is
// saved here.
HRESULT CLVFolder::SetNamedValues(IMessage* copy, LPSPropValue values, ULONG count, LPSPropTagArray tags,
                                  std::span<const BackFolderItem::Name> names)
{
    ComBstr storeName;
    std::vector<SPropValue> named;
    const SPropValue* folderKey = FolderProp(IDX_FOLDER_RECORD_KEY, PR_RECORD_KEY);
    if (m_store)
        m_store->get_Name(storeName.put());
    const std::string folderName = NameText();
    const std::string store =
        storeName ? platform::Utf16ToUtf8(std::u16string_view(storeName.get(), storeName.Length())) : std::string();
    FillNamedValues(values, count, tags, names, folderName, store, folderKey ? &folderKey->Value.bin : nullptr, named);
    return copy->SetProps(static_cast<ULONG>(named.size()), named.data(), nullptr);
}

// Any failure before SaveChanges returns with the new associated message unsaved, so no partial
// copy stays in the back folder. Only a failure of EnsureFlagDueBy is tolerated, with a warning.
HRESULT CLVFolder::CreateCopy(IMessage* source, IMAPIFolder* backFolder)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::CreateCopy", &hr);
    ComPtr<IMessage> copy;
    CMapiBuffer<SPropValue> values;
    ULONG count = 0;
    CMapiBuffer<SPropTagArray> tags;
    SizedSPropTagArray(1, exclude) = {1, {PR_MESSAGE_ATTACHMENTS}};
    const auto names = Props(kCopyNames);

    hr = backFolder->CreateMessage(nullptr, MAPI_ASSOCIATED, copy.put());
    if (FAILED(hr)) {
        TRACE_FAILED(CreateMessage, hr);
        return hr;
    }
    hr = source->CopyTo(0, nullptr, reinterpret_cast<LPSPropTagArray>(&exclude), 0, nullptr, &IID_IMessage,
                        copy.get(), 0, nullptr);
    if (FAILED(hr)) {
        TRACE_FAILED(CopyTo, hr);
        return hr; // released unsaved: no partial copy
    }
    hr = CopyReminderSetAsFlag(source, copy.get());
    if (FAILED(hr))
        return hr;
    // GetProps can succeed with some values returned as errors. FillNamedValues skips those, so a
    // source missing, say, PR_STORE_ENTRYID still gets a copy.
    hr = source->GetProps(reinterpret_cast<LPSPropTagArray>(&kCopyTags), 0, &count, values.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetProps, hr);
        return hr;
    }
    // Resolved on the new copy with MAPI_CREATE, so each name gets an ID in the back folder's
    // store even on first use.
    hr = ResolveNamedProps(copy.get(), names, MAPI_CREATE, tags.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        return hr;
    }
    hr = SetNamedValues(copy.get(), values.get(), count, tags.get(), kCopyNames);
    if (FAILED(hr)) {
        TRACE_FAILED(SetProps, hr);
        return hr;
    }
    {
        const HRESULT hrDue = EnsureFlagDueBy(copy.get());
        if (FAILED(hrDue))
            TracePrint(__FILE__, __LINE__, TL_WARNING, "EnsureFlagDueBy() failed. hr=0x%08lx\n", hrDue);
    }
    hr = copy->SaveChanges(0);
    if (FAILED(hr))
        TRACE_FAILED(SaveChanges, hr);
    return hr;
}

// The copy is opened for writing and the source's properties are copied over it, attachments
// excluded. The signal time is either kept (when KeepsSignalTime holds) or recomputed (when the
// source lacks one). The copy is saved open and, for a kept signal, written and saved again.
HRESULT CLVFolder::UpdateCopy(IMessage* source, IMAPIFolder* backFolder, const SBinary& copyEntryId)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::UpdateCopy", &hr);
    ComPtr<IUnknown> unknown;
    ComPtr<IMessage> copy;
    ULONG objType = 0;
    CMapiBuffer<SPropValue> values;
    ULONG count = 0;
    CMapiBuffer<SPropTagArray> tags;
    CMapiBuffer<SPropTagArray> exclude;
    CMapiBuffer<SPropTagArray> sourceTags;
    CMapiBuffer<SPropValue> savedSignal;
    CMapiBuffer<SPropValue> sourceSignal;
    bool keep = false;
    bool recompute = false;
    const auto names = Props(kUpdateNames);
    const NamedProp sourceNames[] = {{&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME},
                                     {&PSETID_Appointment, kPidLidRecurring, nullptr, PT_BOOLEAN}};

    hr = source->GetProps(reinterpret_cast<LPSPropTagArray>(&kUpdateTags), 0, &count, values.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetProps, hr);
        return hr;
    }
    // Resolved on the back folder, which shares the copy's name-to-ID mapping, so these tags apply
    // to the copy.
    hr = ResolveNamedProps(backFolder, names, MAPI_CREATE, tags.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        return hr;
    }
    hr = backFolder->OpenEntry(copyEntryId.cb, reinterpret_cast<LPENTRYID>(copyEntryId.lpb), nullptr, MAPI_MODIFY,
                               &objType, unknown.put());
    if (FAILED(hr)) {
        TRACE_FAILED(OpenEntry, hr);
        return hr;
    }
    hr = unknown.As(copy);
    if (FAILED(hr)) {
        TRACE_FAILED(QueryInterface, hr);
        return hr;
    }

    // The copy keeps the signal time it has (a snoozed reminder, a series' later occurrence)
    // while the item's reminder, for a series its time, is still the one the copy has.
    hr = AppendPropTag(exclude.put(), PR_MESSAGE_ATTACHMENTS);
    if (FAILED(hr))
        return hr;
    keep = KeepsSignalTime(source, copy.get());
    // The exclusion uses the source's tag because CopyTo excludes source properties. If the
    // source's names cannot be resolved while keep holds, neither branch runs and CopyTo brings
    // the source's signal time across.
    if (SUCCEEDED(ResolveNamedProps(source, sourceNames, 0, sourceTags.put())) && keep) {
        if (PROP_TYPE(sourceTags->aulPropTag[0]) != PT_ERROR) {
            hr = AppendPropTag(exclude.put(), sourceTags->aulPropTag[0]);
            if (FAILED(hr))
                return hr;
        }
        // Read before CopyTo so the copy's own signal time can be written back after the first
        // save.
        if (FAILED(GetNamedPropValue(copy.get(), savedSignal.put())))
            savedSignal.Free();
    } else if (!keep && FAILED(GetNamedPropValue(source, sourceSignal.put()))) {
        // The item's reminder moved and the item has no signal time of its own: the copy's old
        // one goes, and the reminder time and delta give the new one, as for a new copy.
        CMapiBuffer<SPropTagArray> copyTag;
        const NamedProp signal[] = {sourceNames[0]};
        if (SUCCEEDED(ResolveNamedProps(copy.get(), signal, 0, copyTag.put())) &&
            PROP_TYPE(copyTag->aulPropTag[0]) != PT_ERROR)
            copy->DeleteProps(copyTag.get(), nullptr);
        recompute = true;
    }

    hr = source->CopyTo(0, nullptr, exclude.get(), 0, nullptr, &IID_IMessage, copy.get(), 0, nullptr);
    if (FAILED(hr)) {
        TRACE_FAILED(CopyTo, hr);
        return hr;
    }
    hr = CopyReminderSetAsFlag(source, copy.get());
    if (FAILED(hr))
        return hr;
    hr = SetNamedValues(copy.get(), values.get(), count, tags.get(), kUpdateNames);
    if (FAILED(hr)) {
        TRACE_FAILED(SetProps, hr);
        return hr;
    }
    if (recompute) {
        const HRESULT hrDue = EnsureFlagDueBy(copy.get());
        if (FAILED(hrDue))
            TracePrint(__FILE__, __LINE__, TL_WARNING, "EnsureFlagDueBy() failed. hr=0x%08lx\n", hrDue);
    }
    // KEEP_OPEN_READWRITE leaves the copy writable, so the saved signal time can be set and saved
    // once more below.
    hr = copy->SaveChanges(KEEP_OPEN_READWRITE);
    if (FAILED(hr)) {
        TRACE_FAILED(SaveChanges, hr);
        return hr;
    }
    if (savedSignal) {
        CMapiBuffer<SPropTagArray> copyTags;
        const NamedProp signal[] = {sourceNames[0]};
        hr = ResolveNamedProps(copy.get(), signal, 0, copyTags.put());
        if (SUCCEEDED(hr) && PROP_TYPE(copyTags->aulPropTag[0]) != PT_ERROR) {
            // Retagged with the copy's own ID, which may differ from the source's ID for the same
            // name.
            savedSignal->ulPropTag = copyTags->aulPropTag[0];
            hr = HrSetOneProp(copy.get(), savedSignal.get());
            if (FAILED(hr)) {
                TRACE_FAILED(HrSetOneProp, hr);
                return hr;
            }
            hr = copy->SaveChanges(0);
            if (FAILED(hr))
                TRACE_FAILED(SaveChanges, hr);
        } else {
            // With no ID on the copy for the signal time, the saved value is dropped without
            // failing the update.
            hr = S_OK;
        }
    }
    return hr;
}

// source and backFolder are set as soon as each is opened and stay set even when a later step
// fails. AddToBackFolder relies on this when the item lacks keys. No folder key is passed to Find,
// so copies made under another folder are found too.
HRESULT CLVFolder::FindItemCopies(const SRow& row, IMessage** source, IMAPIFolder** backFolder,
                                  std::vector<CBackFolderCopies::Bytes>& copies)
{
    HRESULT hr = S_OK;
    CMapiBuffer<SPropValue> keys;
    ULONG count = 0;
    copies.clear();
    if (FAILED(hr = OpenSourceItem(row, source)))
        return hr;
    if (FAILED(hr = GetBackFolder(backFolder)))
        return hr;
    hr = (*source)->GetProps(reinterpret_cast<LPSPropTagArray>(&kFolderKeyTags), 0, &count, keys.put());
    // Checking the exact tags also rejects a key that came back as an error value, which GetProps
    // can do while still succeeding.
    if (FAILED(hr) || count != 2 || keys.get()[0].ulPropTag != PR_STORE_RECORD_KEY ||
        keys.get()[1].ulPropTag != PR_RECORD_KEY) {
        hr = FAILED(hr) ? hr : MAPI_E_NOT_FOUND;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "The item has no record keys. hr=0x%08lx\n", hr);
        return hr;
    }
    hr = m_copies.Find(*backFolder, keys.get()[0].Value.bin, keys.get()[1].Value.bin, nullptr, copies);
    if (FAILED(hr))
        TRACE_FAILED(Find, hr);
    return hr;
}

HRESULT CLVFolder::AddToBackFolder(const SRow& row)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::AddToBackFolder", &hr);
    ComPtr<IMessage> source;
    ComPtr<IMAPIFolder> backFolder;
    std::vector<CBackFolderCopies::Bytes> copies;

    // An item whose copy exists (a copy of an earlier run, or of the folder it was moved from)
    // keeps that copy, brought up to date under this folder.
    hr = FindItemCopies(row, source.put(), backFolder.put(), copies);
    // Both objects are checked because a MAPI_E_NOT_FOUND from GetBackFolder leaves no back folder
    // to create a copy in.
    if (hr == MAPI_E_NOT_FOUND && source && backFolder)
        hr = S_OK; // an item without keys can only be copied anew
    if (FAILED(hr))
        return hr;
    if (copies.empty())
        return hr = CreateCopy(source.get(), backFolder.get());

    // Example: three copies found: the first is updated under this folder and the other two are
    // deleted in one DeleteMessages call.
    SBinary first{static_cast<ULONG>(copies.front().size()), copies.front().data()};
    hr = UpdateCopy(source.get(), backFolder.get(), first);
    if (FAILED(hr)) {
        TRACE_FAILED(UpdateCopy, hr);
        return hr;
    }
    // One copy per item.
    copies.erase(copies.begin());
    hr = DeleteCopies(backFolder.get(), copies);
    return hr;
}

// Works only from the deleted row's columns and keys the folder still has. If the row's record
// key, the store key or the folder's record key from Create is missing, the result is E_FAIL and
// nothing is deleted.
HRESULT CLVFolder::RemoveFromBackFolder(const SRow& row)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::RemoveFromBackFolder", &hr);
    CMapiBuffer<SPropValue> storeKey;
    ComPtr<IMAPIFolder> backFolder;
    std::vector<CBackFolderCopies::Bytes> copies;
    const SPropValue* recordKey = FindValue(row, PR_RECORD_KEY);
    const SPropValue* folderKey = FolderProp(IDX_FOLDER_RECORD_KEY, PR_RECORD_KEY);

    if (FAILED(StoreRecordKey(storeKey)))
        storeKey.Free();
    if (!recordKey || !storeKey || !folderKey) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR,
                   "propRecordKey == NULL || propStoreRecordKey == NULL, failed. hr=0x%08lx\n", hr);
        return hr;
    }
    if (FAILED(hr = GetBackFolder(backFolder.put())))
        return hr;
    // Every copy of the item that this folder holds: a copy that another watched folder took
    // over (the item moved there) stays.
    hr = m_copies.Find(backFolder.get(), storeKey->Value.bin, recordKey->Value.bin, &folderKey->Value.bin, copies);
    if (FAILED(hr)) {
        TRACE_FAILED(Find, hr);
        return hr;
    }
    hr = DeleteCopies(backFolder.get(), copies);
    return hr;
}

// Only the first copy is updated. Extra copies of the same item are left in place.
HRESULT CLVFolder::ModifyInBackFolder(const SRow& row)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::ModifyInBackFolder", &hr);
    ComPtr<IMessage> source;
    ComPtr<IMAPIFolder> backFolder;
    std::vector<CBackFolderCopies::Bytes> copies;

    hr = FindItemCopies(row, source.put(), backFolder.put(), copies);
    if (FAILED(hr) || copies.empty())
        return hr; // no copy: none is made here
    SBinary first{static_cast<ULONG>(copies.front().size()), copies.front().data()};
    hr = UpdateCopy(source.get(), backFolder.get(), first);
    return hr;
}

// Brings this folder's copies in the back folder in line with rows. Each row keeps the first copy
// found with its record key, updated. Every other copy of this folder is deleted. Rows left
// without a copy go to AddToBackFolder. Example: rows A and B with copies A1, A2 and C1: A1 is
// updated, A2 and C1 are deleted, and B is added.
HRESULT CLVFolder::RewriteInBackFolder(const SRowSet* rows)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CLVFolder::RewriteInBackFolder", &hr);
    CMapiBuffer<SPropTagArray> tags;
    CMapiBuffer<SPropValue> folderKeys;
    ULONG count = 0;
    ComPtr<IMAPIFolder> backFolder;
    ComPtr<IMAPITable> table;
    const Name names[] = {Name::LVFolderID,  Name::LVStoreID,         Name::LVEntryID,       Name::LumivaneItem,
                          Name::LVRecordKey, Name::LVFolderRecordKey, Name::LVStoreRecordKey};
    const auto props = Props(names);
    std::vector<bool> matched(rows ? rows->cRows : 0, false);
    std::unordered_map<std::string, ULONG> byRecordKey;

    // These keys come from the live folder, unlike RemoveFromBackFolder, which uses the keys read
    // by Create.
    hr = m_folder->GetProps(reinterpret_cast<LPSPropTagArray>(&kFolderKeyTags), 0, &count, folderKeys.put());
    if (FAILED(hr) || count != 2 || folderKeys.get()[0].ulPropTag != PR_STORE_RECORD_KEY ||
        folderKeys.get()[1].ulPropTag != PR_RECORD_KEY) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "propFolderKey == NULL || propStoreKey == NULL, failed. hr=0x%08lx\n",
                   hr);
        return hr;
    }
    if (FAILED(hr = GetBackFolder(backFolder.put())))
        return hr;
    hr = ResolveNamedProps(backFolder.get(), props, MAPI_CREATE, tags.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        return hr;
    }
    // Every one of the seven names must have an ID, because the restriction and the columns below
    // use four of them.
    for (ULONG i = 0; i < tags->cValues; ++i)
        if (PROP_TYPE(tags->aulPropTag[i]) == PT_ERROR) {
            hr = E_FAIL;
            TracePrint(__FILE__, __LINE__, TL_ERROR, "GetIDsFromNames() returned not enough information. hr=0x%08lx\n",
                       hr);
            return hr;
        }
    // Positions follow names: 3 is LumivaneItem, 4 LVRecordKey, 5 LVFolderRecordKey, 6
    // LVStoreRecordKey.
    const ULONG tagLumivaneItem = tags->aulPropTag[3];
    const ULONG tagRecordKey = tags->aulPropTag[4];
    const ULONG tagFolderKey = tags->aulPropTag[5];
    const ULONG tagStoreKey = tags->aulPropTag[6];

    // The source rows by record key, so that each copy finds its item in one look-up.
    for (ULONG i = 0; rows && i < rows->cRows; ++i)
        if (const SPropValue* key = FindValue(rows->aRow[i], PR_RECORD_KEY))
            byRecordKey.emplace(KeyText(key->Value.bin), i);

    hr = backFolder->GetContentsTable(MAPI_ASSOCIATED, table.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetContentsTable, hr);
        return hr;
    }
    {
        // The copy's LVRecordKey is read as a column, so each copy can be matched to its row
        // without opening it.
        SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, tagRecordKey}};
        hr = table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0);
        if (FAILED(hr)) {
            TRACE_FAILED(SetColumns, hr);
            return hr;
        }
    }
    {
        // The copies of this folder.
        CEqualityRestriction copies;
        // Limits the scan to copies marked with LumivaneItem true and carrying this folder's
        // record key and this store's key. Copies belonging to other watched folders are never
        // touched.
        copies.Exists(tagLumivaneItem).Exists(tagFolderKey).Exists(tagStoreKey);
        copies.Equals(tagLumivaneItem, true)
            .Equals(tagFolderKey, folderKeys.get()[1].Value.bin)
            .Equals(tagStoreKey, folderKeys.get()[0].Value.bin);
        hr = table->Restrict(copies.Get(), 0);
        if (FAILED(hr)) {
            TRACE_FAILED(Restrict, hr);
            return hr;
        }
    }

    for (;;) {
        CMapiBuffer<SRowSet> batch;
        hr = table->QueryRows(20, 0, batch.put());
        if (FAILED(hr)) {
            TRACE_FAILED(QueryRows, hr);
            return hr;
        }
        // An empty batch marks the end of the restricted table.
        if (!batch || batch->cRows == 0)
            break;
        for (ULONG i = 0; i < batch->cRows; ++i) {
            const SRow& copy = batch->aRow[i];
            const SPropValue* entryId = FindValue(copy, PR_ENTRYID);
            const SPropValue* itemKey = FindValue(copy, tagRecordKey);
            if (!entryId)
                continue;
            auto source = itemKey ? byRecordKey.find(KeyText(itemKey->Value.bin)) : byRecordKey.end();
            // matched lets only the first copy per row be updated. A later copy with the same
            // record key falls through and is deleted as a second copy.
            if (source != byRecordKey.end() && !matched[source->second]) {
                matched[source->second] = true;
                ComPtr<IMessage> item;
                if (SUCCEEDED(OpenSourceItem(rows->aRow[source->second], item.put())))
                    UpdateCopy(item.get(), backFolder.get(), entryId->Value.bin); // its failure is ignored
                continue;
            }
            // A copy of an item that is gone, or a second copy of one item.
            std::vector<CBackFolderCopies::Bytes> gone{
                CBackFolderCopies::Bytes(entryId->Value.bin.lpb, entryId->Value.bin.lpb + entryId->Value.bin.cb)};
            hr = DeleteCopies(backFolder.get(), gone);
            if (FAILED(hr)) {
                // Released from the buffer and freed with FreeProws, which also frees each row's
                // property array.
                FreeProws(batch.release());
                return hr;
            }
        }
        FreeProws(batch.release());
    }

    // A failed add is only traced, so the result reflects the scan and deletions, not the adds.
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
        if (matched[i])
            continue;
        const HRESULT hrAdd = AddToBackFolder(rows->aRow[i]);
        if (FAILED(hrAdd))
            TracePrint(__FILE__, __LINE__, TL_ERROR, "AddToBackFolder() failed. hr=0x%08lx\n", hrAdd);
    }
    return hr;
}
