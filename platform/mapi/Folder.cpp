/*
 * Serves a store file's folders: it feeds contents and hierarchy tables, computes folder
 * properties, copies messages between store files, and carries out the folder calls that read or
 * change folders, messages and search criteria. ContentsSource reads a folder's message rows and
 * leaves its last full read in the file's ScannedContents slot. The next source over the same
 * folder starts from those rows plus the change journal's entries since, and reads the folder
 * whole when the journal has a gap. HierarchySource walks child folders and reloads whole on any
 * change of the file's version. Each changing Folder call checks m_writable, begins a
 * StoreFile::Transaction, records every changed object with Journal and commits last, reporting a
 * vanished folder as MAPI_E_OBJECT_DELETED.
 */
#include "mapi/Folder.h"

#include "mapi/EntryId.h"
#include "mapi/Message.h"
#include "mapi/SearchSource.h"
#include "mapi/Table.h"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace mapi {

namespace {

// The rows of the last full read of a folder's contents, with the properties read and the
// journal position they stand at: the next table over the same folder (the engine reads a
// destination folder twice in a row) starts from them and the journal's changes since.
struct ScannedContents {
    // Folder and contents kind the rows belong to; a source reuses them only when both match its
    // own.
    std::int64_t folder = 0;
    bool associated = false;
    // Property ids every kept row holds; a later table reuses the rows only if this set covers the
    // ids it wants.
    PropIdSet read;
    // Journal position the rows stand at; ChangesSince from here yields the objects changed after
    // them.
    std::int64_t seq = 0;
    struct Row {
        std::int64_t id; // a row's key and its place in the table are both its object's id
        PackedProps props;
    };
    std::vector<Row> rows;
};

// A full read takes this many properties at most: beyond, each table reads only its own.
constexpr std::size_t kReadTogetherUpTo = 12;
// Changed rows read one by one on top of a folder's last full read, at most (when they are a
// quarter of the rows or more, the folder is read whole instead).
constexpr std::size_t kReadAloneUpTo = 256;

// The properties that tables over a folder asked for in this process, so that a full read takes
// them all and the next table finds its own among them.
PropIdSet AskedTogether(const std::filesystem::path& store, std::int64_t folder, bool associated,
                        const PropIdSet& asked)
{
    // One map for the whole process, shared by every source on any thread, hence the mutex.
    static std::mutex lock;
    // Keyed by store path, folder id and associated flag, so a folder's normal and associated
    // contents gather their ids apart, as do folders of different files.
    static std::map<std::tuple<std::string, std::int64_t, bool>, PropIdSet> askedOf;
    std::lock_guard guard(lock);
    PropIdSet& all = askedOf[{store.string(), folder, associated}];
    // Example: with 10 ids gathered and a table asking for 3 new ones, the union has 13, over 12,
    // so this table reads only its own 3 and the gathered 10 stay; asking 2 new ones gives 12,
    // which is kept and returned.
    PropIdSet together = all;
    together.Add(asked);
    if (together.size() > kReadTogetherUpTo)
        return asked;
    // The union is stored only when it fits, so a gathered set never grows past kReadTogetherUpTo.
    all = together;
    return together;
}

// Contents rows of one folder, kept in step through the store's change journal. It reads only
// the properties the table wants, and computes the identity properties (entry IDs, record key)
// of a row when they are asked for instead of keeping them in every row.
class ContentsSource : public TableSource {
public:
    ContentsSource(std::shared_ptr<StoreFile> file, std::int64_t folder, bool associated)
        : m_file(std::move(file)), m_folder(folder), m_associated(associated)
    {
    }

    // Fills rows with the folder's current messages and records the file version and journal
    // position they stand at, which Changes later starts from.
    HRESULT LoadAll(std::vector<TableRow>& rows) override
    {
        std::lock_guard lock(m_file->mutex());
        // The version is taken before the rows are read, so a change made meanwhile still shows as
        // a different version and Changes looks at the journal.
        m_version = m_file->Version();
        // The journal's position and the rows read after it see one state of the file, and the
        // log's read lock is taken once for the whole read, not once per changed row.
        StoreFile::ReadTransaction reading(*m_file);
        // m_seq is the position these rows reflect; Keep stores it and Changes asks the journal
        // for what came after it.
        HRESULT hr = m_file->LastChange(m_seq);
        if (FAILED(hr))
            return hr;
        // With no wanted set every property is read; such a read is not kept in the slot, and
        // m_read is dropped.
        if (!m_wanted) {
            m_read.reset();
            return Load(nullptr, rows);
        }
        // One slot per store file: it holds the last kept read of whichever folder was read last,
        // so other folders miss here.
        auto& slot = m_file->ScannedContents();
        auto scanned = std::static_pointer_cast<ScannedContents>(slot);
        // Reuse needs the same folder and kind, kept rows that hold every wanted property, and a
        // kept position no newer than this read's, so the journal can bring the rows forward.
        if (scanned && scanned->folder == m_folder && scanned->associated == m_associated &&
            scanned->read.Covers(*m_wanted) && scanned->seq <= m_seq) {
            bool gap = false, changed = false;
            hr = FromScanned(*scanned, rows, gap, changed);
            if (FAILED(hr))
                return hr;
            if (!gap) {
                // The rows hold scanned->read, which may be wider than m_wanted; through ReadSet,
                // rows later read in Changes carry that same set.
                m_read = scanned->read;
                if (changed) // the next table starts from these rows, not the journal again
                    Keep(slot, scanned->read, rows);
                return S_OK;
            }
        }
        // On a miss or a gap the folder is read whole with every id tables over it have asked for
        // (at most kReadTogetherUpTo), so the next table is likely to find its own among them.
        m_read = AskedTogether(m_file->path(), m_folder, m_associated, *m_wanted);
        if (FAILED(hr = Load(&*m_read, rows)))
            return hr;
        // The fresh read replaces the slot's content, stamped with m_seq taken before it.
        Keep(slot, *m_read, rows);
        return S_OK;
    }

    // Reports the rows changed since the last LoadAll or Changes. Each changed object yields a
    // row: filled when it is still a message of this folder and kind, else with no properties.
    // reload asks the caller to run LoadAll instead.
    HRESULT Changes(bool& reload, std::vector<TableRow>& changed) override
    {
        reload = false;
        changed.clear();
        const std::uint64_t version = m_file->Version();
        // Unchanged version: nothing to report, without taking the file's mutex.
        if (version == m_version)
            return S_OK;
        std::lock_guard lock(m_file->mutex());
        // The version is read again under the mutex; only this value is stored, and only after
        // every row is read.
        const std::uint64_t seen = m_file->Version();
        StoreFile::ReadTransaction reading(*m_file);
        std::vector<std::int64_t> objs;
        std::int64_t newSeq = 0;
        bool gap = false;
        // A gap means the journal no longer reaches back to m_seq, so only a full reload gives the
        // right rows.
        HRESULT hr = m_file->ChangesSince(m_seq, m_folder, objs, newSeq, gap);
        if (FAILED(hr))
            return hr;
        if (gap) {
            reload = true;
            return S_OK;
        }
        for (std::int64_t id : objs) {
            ObjectInfo info;
            PropMap props;
            // Gone when the file has no such object; an object that cannot be read is an error.
            const HRESULT got = m_file->GetObject(id, info);
            // MAPI_E_NOT_FOUND means the object was deleted and is reported as a row; any other
            // failure ends the call with nothing recorded.
            if (FAILED(got) && got != MAPI_E_NOT_FOUND)
                return got;
            if (SUCCEEDED(got) && info.type == MAPI_MESSAGE && info.parent == m_folder &&
                info.associated == m_associated) {
                if (FAILED(hr = m_file->LoadProps(id, props, ReadSet())))
                    return hr;
                changed.push_back(MakeRow(id, std::move(props), ReadSet()));
            } else {
                // A row with the id as key and place but no properties stands for an object that
                // was deleted or left this folder or kind.
                changed.push_back(TableRow{static_cast<std::uint32_t>(id), static_cast<std::uint64_t>(id), {}});
            }
        }
        // Only now that every changed row is read: a failed read is tried again next time.
        m_version = seen;
        m_seq = newSeq;
        return S_OK;
    }

    // Columns offered for a contents table before any are chosen.
    std::vector<ULONG> DefaultColumns() const override
    {
        return {PR_INSTANCE_KEY, PR_ENTRYID, PR_MESSAGE_CLASS_W, PR_SUBJECT_W, PR_MESSAGE_FLAGS,
                PR_LAST_MODIFICATION_TIME, PR_MESSAGE_SIZE, PR_RECORD_KEY};
    }

    // Returns a loader for a row's recipients or attachments; it captures the file pointer and the
    // row's id rather than this source.
    SubObjectRows SubRows(const TableRow& row) override
    {
        auto file = m_file;
        const std::int64_t id = row.key;
        return [file, id](ULONG subObject) {
            std::vector<PropMap> out;
            std::vector<std::pair<ObjectInfo, PropMap>> children;
            // Any sub-object tag other than PR_MESSAGE_RECIPIENTS is read as attachments.
            const ULONG type = subObject == PR_MESSAGE_RECIPIENTS ? MAPI_MAILUSER : MAPI_ATTACH;
            // A failed read yields no sub-rows rather than an error.
            if (SUCCEEDED(file->LoadChildren(id, type, std::nullopt, children)))
                for (auto& c : children)
                    out.push_back(std::move(c.second));
            return out;
        };
    }

    bool Selective() const override { return true; }
    // Null means every property, which also drops the partial read. A set is added into m_read as
    // well, so rows read later by Changes carry the newly wanted ids.
    void Want(const PropIdSet* ids) override
    {
        if (ids) {
            m_wanted = *ids;
            if (m_read)
                m_read->Add(*ids);
        } else {
            m_wanted.reset();
            m_read.reset();
        }
    }
    // Reads the given ids for every message of the folder, under the file's mutex, replacing rows
    // only on success.
    HRESULT LoadMore(const PropIdSet& ids, std::vector<TableRow>& rows) override
    {
        std::lock_guard lock(m_file->mutex());
        return Load(&ids, rows);
    }
    bool IsComputed(ULONG id) const override { return IsContentsComputed(id); }
    // Computed properties are made from the row's key when asked for, so rows need not hold them.
    bool Computed(std::uint32_t key, ULONG id, PropValue& out) const override
    {
        return ContentsComputed(*m_file, key, m_folder, id, out);
    }

private:
    // The properties the rows hold: those read together for the folder, or every one.
    const PropIdSet* ReadSet() const { return !m_wanted ? nullptr : m_read ? &*m_read : &*m_wanted; }

    // What a full read of the folder gave, for the next table over it, at the journal position
    // of this read.
    void Keep(std::shared_ptr<void>& slot, const PropIdSet& read, const std::vector<TableRow>& rows) const
    {
        // A new ScannedContents replaces the old one rather than changing it, so a source still
        // holding the old pointer, as FromScanned does through its caller, sees unchanged rows.
        auto kept = std::make_shared<ScannedContents>();
        kept->folder = m_folder;
        kept->associated = m_associated;
        kept->read = read;
        kept->seq = m_seq;
        kept->rows.reserve(rows.size());
        for (const auto& r : rows)
            kept->rows.push_back(ScannedContents::Row{static_cast<std::int64_t>(r.ordinal), r.props});
        slot = std::move(kept);
    }

    // The rows of the last full read, brought up to date from the journal (gap: it no longer
    // reaches back that far, or so many rows changed that reading the folder whole costs less;
    // changed: rows were read from the journal).
    HRESULT FromScanned(const ScannedContents& scanned, std::vector<TableRow>& rows, bool& gap, bool& changed)
    {
        std::vector<std::int64_t> objs;
        std::int64_t newSeq = 0;
        changed = false;
        // The ids changed in this folder since the kept position; gap is set when the journal no
        // longer reaches it.
        HRESULT hr = m_file->ChangesSince(scanned.seq, m_folder, objs, newSeq, gap);
        if (FAILED(hr) || gap)
            return hr;
        // A row read alone costs a few times a row of the folder's whole read.
        if (objs.size() > kReadAloneUpTo && objs.size() * 4 > scanned.rows.size()) {
            gap = true;
            return S_OK;
        }
        // rows is cleared only past the checks, so a gap leaves the caller's rows to the full
        // read.
        rows.clear();
        rows.reserve(scanned.rows.size());
        for (const auto& r : scanned.rows)
            rows.push_back(TableRow{static_cast<std::uint32_t>(r.id), static_cast<std::uint64_t>(r.id), r.props});
        if (objs.empty())
            return S_OK;
        changed = true;
        // at maps a key to its row's index; appended rows enter it too, so an id listed twice
        // updates one row.
        std::unordered_map<std::uint32_t, std::size_t> at;
        for (std::size_t i = 0; i < rows.size(); ++i)
            at[rows[i].key] = i;
        // gone runs parallel to rows and grows with each appended row.
        std::vector<bool> gone(rows.size(), false);
        for (std::int64_t id : objs) {
            ObjectInfo info;
            const auto key = static_cast<std::uint32_t>(id);
            const auto it = at.find(key);
            const HRESULT got = m_file->GetObject(id, info);
            if (FAILED(got) && got != MAPI_E_NOT_FOUND)
                return got;
            if (SUCCEEDED(got) && info.type == MAPI_MESSAGE && info.parent == m_folder &&
                info.associated == m_associated) {
                PropMap props;
                // Changed rows are read with the kept set, so they hold the same properties as the
                // kept rows around them.
                if (FAILED(hr = m_file->LoadProps(id, props, &scanned.read)))
                    return hr;
                TableRow row = MakeRow(id, std::move(props), &scanned.read);
                if (it != at.end()) {
                    rows[it->second] = std::move(row);
                } else {
                    at[key] = rows.size();
                    // A message new to the folder is added at the end.
                    rows.push_back(std::move(row));
                    gone.push_back(false);
                }
            } else if (it != at.end()) {
                // A row whose object was deleted or moved away is dropped; an id that never had a
                // row is ignored.
                gone[it->second] = true;
            }
        }
        // Compacts in place, keeping the order of the rows that stay.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!gone[i])
                rows[kept++] = std::move(rows[i]);
        rows.resize(kept);
        return S_OK;
    }

    // Each row is packed as it is read, into blocks shared by the rows of this read: the
    // folder's rows never lie in memory unpacked, nor in a block each.
    HRESULT Load(const PropIdSet* ids, std::vector<TableRow>& rows)
    {
        // Rows gather in a local vector and replace the caller's only on success, so a failed read
        // leaves them as they were.
        std::vector<TableRow> read;
        PackedProps::Packer packer;
        HRESULT hr = m_file->LoadChildren(
            m_folder, MAPI_MESSAGE, m_associated,
            [&](const ObjectInfo& info, PropMap& props) {
                read.push_back(MakeRow(info.id, std::move(props), ids, &packer));
                return S_OK;
            },
            ids);
        if (FAILED(hr))
            return hr;
        rows = std::move(read);
        return S_OK;
    }

    // The computed properties a row carries: every one when every property is wanted, else
    // those a restriction or sort order looks at.
    TableRow MakeRow(std::int64_t id, PropMap props, const PropIdSet* ids, PackedProps::Packer* packer = nullptr)
    {
        // With no set every computed message property is added.
        if (!ids) {
            AddMessageComputed(*m_file, id, m_folder, props);
        } else {
            // Otherwise only the wanted ids that ContentsComputed can produce are added.
            for (ULONG want : *ids) {
                PropValue v;
                if (ContentsComputed(*m_file, static_cast<std::uint32_t>(id), m_folder, want, v))
                    props.Set(std::move(v));
            }
        }
        // Rows read in one Load share the packer's blocks; rows read alone get a PackedProps of
        // their own.
        return TableRow{static_cast<std::uint32_t>(id), static_cast<std::uint64_t>(id),
                        packer ? packer->Pack(props) : PackedProps(props)};
    }

    std::shared_ptr<StoreFile> m_file;
    std::int64_t m_folder;
    bool m_associated;
    // File version the rows stand at; Changes compares it first.
    std::uint64_t m_version = 0;
    // Journal position the rows stand at.
    std::int64_t m_seq = 0;
    std::optional<PropIdSet> m_wanted; // none: every property
    std::optional<PropIdSet> m_read;   // what a full read took (with m_wanted)
};

// The folders below one folder: its children, or with CONVENIENT_DEPTH all descendants in
// pre-order with PR_DEPTH (1 for children).
class HierarchySource : public TableSource {
public:
    HierarchySource(std::shared_ptr<StoreFile> file, std::int64_t folder, bool deep)
        : m_file(std::move(file)), m_folder(folder), m_deep(deep)
    {
    }
    // Each load walks the tree again from m_folder.
    HRESULT LoadAll(std::vector<TableRow>& rows) override
    {
        std::lock_guard lock(m_file->mutex());
        m_version = m_file->Version();
        rows.clear();
        return Walk(m_folder, 1, rows);
    }
    // Any change to the file, even outside this folder's tree, asks for a full reload; the journal
    // is not read.
    HRESULT Changes(bool& reload, std::vector<TableRow>& changed) override
    {
        changed.clear();
        reload = m_file->Version() != m_version;
        return S_OK;
    }
    std::vector<ULONG> DefaultColumns() const override
    {
        return {PR_INSTANCE_KEY, PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEPTH, PR_SUBFOLDERS, PR_FOLDER_TYPE,
                PR_CONTAINER_CLASS_W, PR_CONTENT_COUNT, PR_RECORD_KEY};
    }

private:
    // Adds parent's child folders at depth, each followed by its own subtree when deep, which
    // gives pre-order.
    HRESULT Walk(std::int64_t parent, int depth, std::vector<TableRow>& rows)
    {
        std::vector<std::pair<ObjectInfo, PropMap>> children;
        HRESULT hr = m_file->LoadChildren(parent, MAPI_FOLDER, std::nullopt, children);
        if (FAILED(hr))
            return hr;
        for (auto& [info, props] : children) {
            // A failure computing any folder's properties ends the whole walk.
            if (FAILED(hr = AddFolderComputed(*m_file, info, props)))
                return hr;
            props.Set(PropValue::Long(PR_DEPTH, depth));
            // The ordinal is the row's index when pushed. Example: children A and B, A with child
            // C, give A (0, depth 1), C (1, depth 2), B (2, depth 1).
            rows.push_back(TableRow{static_cast<std::uint32_t>(info.id), rows.size(), PackedProps(props)});
            if (m_deep && FAILED(hr = Walk(info.id, depth + 1, rows)))
                return hr;
        }
        return S_OK;
    }

    std::shared_ptr<StoreFile> m_file;
    std::int64_t m_folder;
    bool m_deep;
    std::uint64_t m_version = 0;
};

// Property ids Folder fills itself rather than storing; CurrentProps still reads PR_FOLDER_TYPE
// from the file. The cases compare property ids, not full tags.
bool IsFolderComputed(ULONG id)
{
    switch (id) {
    case PROP_ID(PR_ENTRYID):
    case PROP_ID(PR_RECORD_KEY):
    case PROP_ID(PR_STORE_ENTRYID):
    case PROP_ID(PR_STORE_RECORD_KEY):
    case PROP_ID(PR_OBJECT_TYPE):
    case PROP_ID(PR_MAPPING_SIGNATURE):
    case PROP_ID(PR_PARENT_ENTRYID):
    case PROP_ID(PR_CONTENT_COUNT):
    case PROP_ID(PR_ASSOC_CONTENT_COUNT):
    case PROP_ID(PR_SUBFOLDERS):
    case PROP_ID(PR_FOLDER_TYPE):
    case PROP_ID(PR_ACCESS):
    case PROP_ID(PR_ACCESS_LEVEL):
    case PROP_ID(PR_INSTANCE_KEY):
    case PROP_ID(PR_DEPTH):
        return true;
    default:
        return false;
    }
}

// Finds a direct child folder of parent by display name compared case-folded; the first match
// wins, a child without a Unicode display name never matches, and no match gives MAPI_E_NOT_FOUND.
HRESULT FindByName(StoreFile& file, std::int64_t parent, const std::u16string& name, std::int64_t& found)
{
    std::vector<std::pair<ObjectInfo, PropMap>> children;
    HRESULT hr = file.LoadChildren(parent, MAPI_FOLDER, std::nullopt, children);
    if (FAILED(hr))
        return hr;
    const std::u16string folded = FoldCase(name);
    for (auto& [info, props] : children) {
        const PropValue* n = props.Find(PROP_ID(PR_DISPLAY_NAME_W));
        if (n && n->type() == PT_UNICODE && FoldCase(n->str()) == folded) {
            found = info.id;
            return S_OK;
        }
    }
    return MAPI_E_NOT_FOUND;
}

} // namespace

// Adds identity properties and the parent's entry id, and with withCounts the message counts and
// subfolder flag.
HRESULT AddFolderComputed(StoreFile& file, const ObjectInfo& info, PropMap& props, bool withCounts)
{
    AddIdentityProps(file, MAPI_FOLDER, info.id, props);
    // The root folder names itself as its parent; every other folder names its stored parent.
    const std::int64_t parent = info.id == kRootFolderId ? kRootFolderId : info.parent;
    props.Set(PropValue::Binary(PR_PARENT_ENTRYID, file.EntryIdOf(MAPI_FOLDER, parent)));
    // Counting children costs a query per kind, so callers skip it unless a count is asked for.
    if (!withCounts)
        return S_OK;
    ULONG normal = 0, assoc = 0, folders = 0;
    // Normal, then associated messages, then folders; the first failure skips the rest and no
    // count is set.
    HRESULT hr = file.CountChildren(info.id, MAPI_MESSAGE, false, normal);
    if (SUCCEEDED(hr))
        hr = file.CountChildren(info.id, MAPI_MESSAGE, true, assoc);
    if (SUCCEEDED(hr))
        hr = file.CountChildren(info.id, MAPI_FOLDER, std::nullopt, folders);
    if (FAILED(hr))
        return hr;
    props.Set(PropValue::Long(PR_CONTENT_COUNT, normal));
    props.Set(PropValue::Long(PR_ASSOC_CONTENT_COUNT, assoc));
    // PR_SUBFOLDERS is 1 or 0, not the number of subfolders.
    props.Set(PropValue::Long(PR_SUBFOLDERS, folders ? 1 : 0));
    return S_OK;
}

// Copies one message with its attachments and recipients into folder of the file to, returning its
// new id; it opens no transaction of its own.
HRESULT CopyStoredMessage(StoreFile& from, std::int64_t id, StoreFile& to, std::int64_t folder, std::int64_t& newId)
{
    ObjectInfo info;
    PropMap props;
    std::vector<std::pair<ObjectInfo, PropMap>> attachments, recipients;
    // Everything is read from the source first, so nothing is written when any read fails.
    HRESULT hr = from.GetObject(id, info);
    if (SUCCEEDED(hr))
        hr = from.LoadProps(id, props);
    if (SUCCEEDED(hr))
        hr = from.LoadChildren(id, MAPI_ATTACH, std::nullopt, attachments);
    if (SUCCEEDED(hr))
        hr = from.LoadChildren(id, MAPI_MAILUSER, std::nullopt, recipients);
    if (FAILED(hr))
        return hr;
    auto subs = [](std::vector<std::pair<ObjectInfo, PropMap>>& list) {
        std::vector<SubObject> out;
        for (auto& [i, p] : list)
            out.push_back(SubObject{i.num, std::move(p)});
        return out;
    };
    // The copy keeps the message's associated flag.
    if (FAILED(hr = to.InsertObject(MAPI_MESSAGE, folder, info.associated, 0, newId)) ||
        FAILED(hr = to.ReplaceProps(newId, props, true)) ||
        FAILED(hr = to.ReplaceSubObjects(newId, MAPI_ATTACH, subs(attachments), true)) ||
        FAILED(hr = to.ReplaceSubObjects(newId, MAPI_MAILUSER, subs(recipients), true)))
        return hr;
    // The journal entry lets tables over the destination folder pick up the new message.
    return to.Journal(newId, folder, MAPI_MESSAGE);
}

HRESULT Folder::Open(MsgStore* store, std::int64_t id, bool writable, IMAPIFolder** out)
{
    // Allocation failure is reported as MAPI_E_NOT_ENOUGH_MEMORY instead of throwing.
    auto* f = new (std::nothrow) Folder(store, id, writable);
    if (!f)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    *out = f;
    return S_OK;
}

bool Folder::Supports(REFIID riid) const
{
    return IsEqualIID(riid, IID_IMAPIFolder) || IsEqualIID(riid, IID_IMAPIContainer);
}

bool Folder::IsComputed(ULONG id) const { return IsFolderComputed(id); }

// Gathers the folder's properties: stored ones from the file, then identity, parent, counts when
// asked for, and access computed from m_writable.
HRESULT Folder::CurrentProps(PropMap& out)
{
    StoreFile& file = *m_store->file();
    // One read transaction, so the existence check and the reads see one state of the file.
    StoreFile::ReadTransaction reading(file);
    ObjectInfo info;
    HRESULT hr = file.GetObject(m_id, info);
    if (FAILED(hr))
        return hr == MAPI_E_NOT_FOUND ? MAPI_E_OBJECT_DELETED : hr;
    // A caller that reads, say, the record key once per message must not pay for reading every
    // property, nor for counting a large folder's children, each time: the stored properties are
    // read only when asked for, and the counts only when asked for.
    PropIdSet asked;
    // When no particular ids are requested, every stored property is read.
    if (!RequestedIds(asked)) {
        hr = file.LoadProps(m_id, out);
    } else {
        // The folder type is kept in the file, though no caller may write it.
        PropIdSet stored;
        // Example: asking for PR_DISPLAY_NAME_W and PR_RECORD_KEY reads only the display name from
        // the file; the record key is left to the computed step.
        for (const ULONG id : asked)
            if (!IsFolderComputed(id) || id == PROP_ID(PR_FOLDER_TYPE))
                stored.Add(id);
        // When only computed ids are asked for, no stored property is read.
        if (!stored.empty())
            hr = file.LoadProps(m_id, out, &stored);
    }
    if (FAILED(hr))
        return hr;
    // Counts are taken only when one of the three properties they feed is requested.
    const bool withCounts = Requested(PROP_ID(PR_CONTENT_COUNT)) || Requested(PROP_ID(PR_ASSOC_CONTENT_COUNT)) ||
                            Requested(PROP_ID(PR_SUBFOLDERS));
    if (FAILED(hr = AddFolderComputed(file, info, out, withCounts)))
        return hr;
    // A writable folder reports every access bit; a read-only one only MAPI_ACCESS_READ.
    out.Set(PropValue::Long(PR_ACCESS, m_writable ? (MAPI_ACCESS_MODIFY | MAPI_ACCESS_READ | MAPI_ACCESS_DELETE |
                                                     MAPI_ACCESS_CREATE_HIERARCHY | MAPI_ACCESS_CREATE_CONTENTS |
                                                     MAPI_ACCESS_CREATE_ASSOCIATED)
                                                  : MAPI_ACCESS_READ));
    out.Set(PropValue::Long(PR_ACCESS_LEVEL, m_writable ? MAPI_MODIFY : 0));
    return S_OK;
}

namespace {

// A change of a folder's own properties: one transaction, journalled, refused once the folder
// is gone (folder properties are kept without a save).
HRESULT ChangeFolderProps(StoreFile& file, std::int64_t id, const std::function<HRESULT(StoreFile&)>& change)
{
    // Existence is checked after Begin, inside the same transaction as the change.
    StoreFile::Transaction tx(file);
    HRESULT hr = tx.Begin();
    ObjectInfo info;
    if (SUCCEEDED(hr) && FAILED(file.GetObject(id, info)))
        hr = MAPI_E_OBJECT_DELETED;
    if (SUCCEEDED(hr))
        hr = change(file);
    if (SUCCEEDED(hr))
        hr = file.Journal(id, info.parent, MAPI_FOLDER);
    // Any failing step leaves the transaction uncommitted and returns its error.
    return SUCCEEDED(hr) ? tx.Commit() : hr;
}

} // namespace

HRESULT Folder::WriteProps(const std::vector<PropValue>& values)
{
    // Properties are written as soon as they are set; SaveChanges has nothing left to do.
    return ChangeFolderProps(*m_store->file(), m_id, [&](StoreFile& file) { return file.SetProps(m_id, values); });
}

HRESULT Folder::RemoveProps(const std::vector<ULONG>& ids)
{
    return ChangeFolderProps(*m_store->file(), m_id, [&](StoreFile& file) { return file.DeleteProps(m_id, ids); });
}

HRESULT Folder::SaveChanges(ULONG) { return S_OK; } // folder properties are saved as they are set

HRESULT Folder::OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulFlags, ULONG, LPUNKNOWN* lppUnk)
{
    // The out pointer is nulled before any other check, so it is null on every failure past this
    // one.
    if (!lppUnk)
        return MAPI_E_INVALID_PARAMETER;
    *lppUnk = nullptr;
    // Only a table interface can be opened; a null interface is refused.
    if (!lpiid || !IsEqualIID(*lpiid, IID_IMAPITable))
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    switch (ulPropTag) {
    case PR_CONTAINER_CONTENTS:
        return GetContentsTable(ulFlags, reinterpret_cast<LPMAPITABLE*>(lppUnk));
    case PR_FOLDER_ASSOCIATED_CONTENTS:
        // The associated contents table is the contents table with MAPI_ASSOCIATED added to the
        // caller's flags.
        return GetContentsTable(ulFlags | MAPI_ASSOCIATED, reinterpret_cast<LPMAPITABLE*>(lppUnk));
    case PR_CONTAINER_HIERARCHY:
        return GetHierarchyTable(ulFlags, reinterpret_cast<LPMAPITABLE*>(lppUnk));
    default:
        return MAPI_E_NO_SUPPORT;
    }
}

HRESULT Folder::CopyTo(ULONG, LPCIID, LPSPropTagArray lpExcludeProps, ULONG_PTR, LPMAPIPROGRESS, LPCIID lpInterface,
                       LPVOID lpDestObj, ULONG ulFlags, LPSPropProblemArray* lppProblems)
{
    if (!lpDestObj)
        return MAPI_E_INVALID_PARAMETER;
    // A null interface is accepted; the destination is then taken as an IMAPIProp.
    if (lpInterface && !IsEqualIID(*lpInterface, IID_IMAPIFolder) && !IsEqualIID(*lpInterface, IID_IMAPIProp))
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    // Properties only; the contents of folders are copied with CopyMessages.
    return CopyPropsInto(static_cast<IMAPIProp*>(lpDestObj), lpExcludeProps, nullptr, ulFlags, lppProblems);
}

// Each call builds a new source; consecutive contents sources over a folder share reads through
// the file's ScannedContents slot.
HRESULT Folder::GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable)
{
    if (!lppTable)
        return MAPI_E_INVALID_PARAMETER;
    *lppTable = nullptr;
    ObjectInfo info;
    if (FAILED(m_store->file()->GetObject(m_id, info)))
        return MAPI_E_OBJECT_DELETED;
    // Normal contents of a search folder come from SearchSource; its associated contents are still
    // its own messages.
    if (!(ulFlags & MAPI_ASSOCIATED) && IsSearchFolder())
        return Table::Create(std::make_shared<SearchSource>(m_store->file(), m_id), (ulFlags & MAPI_UNICODE) != 0,
                             lppTable);
    return Table::Create(std::make_shared<ContentsSource>(m_store->file(), m_id, (ulFlags & MAPI_ASSOCIATED) != 0),
                         (ulFlags & MAPI_UNICODE) != 0, lppTable);
}

HRESULT Folder::GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable)
{
    if (!lppTable)
        return MAPI_E_INVALID_PARAMETER;
    *lppTable = nullptr;
    ObjectInfo info;
    if (FAILED(m_store->file()->GetObject(m_id, info)))
        return MAPI_E_OBJECT_DELETED;
    // CONVENIENT_DEPTH lists every descendant folder, not only direct children.
    return Table::Create(std::make_shared<HierarchySource>(m_store->file(), m_id, (ulFlags & CONVENIENT_DEPTH) != 0),
                         (ulFlags & MAPI_UNICODE) != 0, lppTable);
}

HRESULT Folder::OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                          ULONG* lpulObjType, LPUNKNOWN* lppUnk)
{
    // An empty entry id opens this folder again.
    if (cbEntryID == 0) {
        if (!lppUnk)
            return MAPI_E_INVALID_PARAMETER;
        return m_store->OpenObject(MAPI_FOLDER, m_id, lpInterface, ulFlags, lpulObjType, lppUnk);
    }
    return m_store->OpenEntry(cbEntryID, lpEntryID, lpInterface, ulFlags, lpulObjType, lppUnk);
}

bool Folder::IsSearchFolder()
{
    // The answer is cached under m_lock after the first successful read.
    std::lock_guard lock(m_lock);
    if (m_search)
        return *m_search;
    PropIdSet only;
    only.Add(PROP_ID(PR_FOLDER_TYPE));
    PropMap props;
    if (FAILED(m_store->file()->LoadProps(m_id, props, &only)))
        return false; // not kept: the next call asks again
    const PropValue* type = props.Find(PROP_ID(PR_FOLDER_TYPE));
    // A missing type, or one that is not a PT_LONG equal to FOLDER_SEARCH, caches false.
    m_search = type && type->type() == PT_LONG && type->num() == FOLDER_SEARCH;
    return *m_search;
}

HRESULT Folder::SetSearchCriteria(LPSRestriction lpRestriction, LPENTRYLIST lpContainerList, ULONG ulSearchFlags)
{
    const ULONG known = STOP_SEARCH | RESTART_SEARCH | RECURSIVE_SEARCH | SHALLOW_SEARCH | FOREGROUND_SEARCH |
                        BACKGROUND_SEARCH;
    auto both = [&](ULONG a, ULONG b) { return (ulSearchFlags & a) && (ulSearchFlags & b); };
    // Unknown bits or both flags of one pair, such as STOP_SEARCH with RESTART_SEARCH, are
    // refused.
    if ((ulSearchFlags & ~known) || both(STOP_SEARCH, RESTART_SEARCH) || both(RECURSIVE_SEARCH, SHALLOW_SEARCH) ||
        both(FOREGROUND_SEARCH, BACKGROUND_SEARCH))
        return MAPI_E_INVALID_PARAMETER;
    // A list with entries but no array is refused.
    if (lpContainerList && lpContainerList->cValues && !lpContainerList->lpbin)
        return MAPI_E_INVALID_PARAMETER;
    if (!IsSearchFolder())
        return MAPI_E_NO_SUPPORT;
    if (!m_writable)
        return MAPI_E_NO_ACCESS;
    StoreFile& file = *m_store->file();

    SearchCriteria criteria;
    Bytes data;
    // MAPI_E_NOT_INITIALIZED means the folder has no saved criteria yet, so this is its first
    // search.
    HRESULT hr = file.LoadSearchCriteria(m_id, data);
    if (SUCCEEDED(hr)) {
        if (!SearchCriteria::Decode(data, criteria))
            return MAPI_E_CORRUPT_DATA;
    } else if (hr != MAPI_E_NOT_INITIALIZED) {
        return hr;
    } else if (!lpRestriction || !lpContainerList) {
        return MAPI_E_INVALID_PARAMETER; // a first search needs both
    }
    // A null restriction or list keeps the one the folder has.
    if (lpRestriction && FAILED(hr = SearchCriteria::EncodeRestriction(*lpRestriction, criteria.restriction)))
        return hr;
    if (lpContainerList) {
        std::vector<Bytes> containers;
        for (ULONG i = 0; i < lpContainerList->cValues; ++i) {
            const SBinary& b = lpContainerList->lpbin[i];
            ParsedEntryId p;
            // Each container must be a folder entry id of this store, and the folder must exist.
            if (!b.lpb || !ParseEntryId(b.lpb, b.cb, p) || p.isStore || p.type != MAPI_FOLDER ||
                std::memcmp(&p.store, &file.guid(), sizeof(GUID)) != 0)
                return MAPI_E_INVALID_ENTRYID; // only folders of this store can be searched
            ObjectInfo info;
            if (FAILED(file.GetObject(p.id, info)) || info.type != MAPI_FOLDER)
                return MAPI_E_NOT_FOUND;
            // The entry id bytes are stored as the caller gave them.
            containers.emplace_back(reinterpret_cast<const char*>(b.lpb), b.cb);
        }
        criteria.containers = std::move(containers);
    }
    // With neither flag of a pair, the saved setting stays.
    if (ulSearchFlags & RECURSIVE_SEARCH)
        criteria.recursive = true;
    else if (ulSearchFlags & SHALLOW_SEARCH)
        criteria.recursive = false;
    if (ulSearchFlags & FOREGROUND_SEARCH)
        criteria.foreground = true;
    else if (ulSearchFlags & BACKGROUND_SEARCH)
        criteria.foreground = false;
    // Restarting drops any frozen result, so the search is live again.
    if (ulSearchFlags & RESTART_SEARCH) {
        criteria.stopped = false;
        criteria.frozen.clear();
    } else if (ulSearchFlags & STOP_SEARCH) {
        // A stopped search keeps what it found, under the criteria just given.
        criteria.stopped = false;
        std::vector<std::pair<ObjectInfo, PropMap>> found;
        // stopped is cleared before Evaluate and set after, so the frozen ids come from the
        // criteria as now set.
        if (FAILED(hr = criteria.Evaluate(file, found)))
            return hr;
        criteria.stopped = true;
        criteria.frozen.clear();
        for (const auto& f : found)
            criteria.frozen.push_back(f.first.id);
    }

    // The criteria are written only after every check and evaluation passed, so nothing is saved
    // on an earlier failure.
    StoreFile::Transaction tx(file);
    if (FAILED(hr = tx.Begin()) || FAILED(hr = file.SaveSearchCriteria(m_id, criteria.Encode())))
        return hr;
    return tx.Commit();
}

HRESULT Folder::GetSearchCriteria(ULONG ulFlags, LPSRestriction* lppRestriction, LPENTRYLIST* lppContainerList,
                                  ULONG* lpulSearchState)
{
    // Outputs are nulled first, so the caller sees null on any failure.
    if (lppRestriction)
        *lppRestriction = nullptr;
    if (lppContainerList)
        *lppContainerList = nullptr;
    if (ulFlags & ~MAPI_UNICODE)
        return MAPI_E_UNKNOWN_FLAGS;
    if (!IsSearchFolder())
        return MAPI_E_NO_SUPPORT;
    Bytes data;
    HRESULT hr = m_store->file()->LoadSearchCriteria(m_id, data);
    if (FAILED(hr))
        return hr;
    SearchCriteria criteria;
    if (!SearchCriteria::Decode(data, criteria))
        return MAPI_E_CORRUPT_DATA;

    void* res = nullptr;
    void* list = nullptr;
    if (lppRestriction) {
        // The restriction is decoded into res, with res given as the parent buffer for what it
        // needs.
        if (FAILED(hr = MAPIAllocateBuffer(sizeof(SRestriction), &res)))
            return hr;
        hr = SearchCriteria::DecodeRestriction(criteria.restriction, res, (ulFlags & MAPI_UNICODE) != 0,
                                               *static_cast<LPSRestriction>(res));
    }
    if (SUCCEEDED(hr) && lppContainerList) {
        if (SUCCEEDED(hr = MAPIAllocateBuffer(sizeof(ENTRYLIST), &list))) {
            auto* l = static_cast<LPENTRYLIST>(list);
            l->cValues = static_cast<ULONG>(criteria.containers.size());
            l->lpbin = nullptr;
            // At least one SBinary is allocated, so an empty list still gets an array.
            hr = MAPIAllocateMore(static_cast<ULONG>(sizeof(SBinary) * (l->cValues ? l->cValues : 1)), list,
                                  reinterpret_cast<void**>(&l->lpbin));
            for (ULONG i = 0; i < l->cValues && SUCCEEDED(hr); ++i) {
                const Bytes& eid = criteria.containers[i];
                l->lpbin[i].cb = static_cast<ULONG>(eid.size());
                // A zero-length entry id still gets one byte so the allocation is not empty.
                if (SUCCEEDED(hr = MAPIAllocateMore(static_cast<ULONG>(eid.size() ? eid.size() : 1), list,
                                                    reinterpret_cast<void**>(&l->lpbin[i].lpb))))
                    std::memcpy(l->lpbin[i].lpb, eid.data(), eid.size());
            }
        }
    }
    // Both buffers are freed on failure; the outputs stay null.
    if (FAILED(hr)) {
        MAPIFreeBuffer(res);
        MAPIFreeBuffer(list);
        return hr;
    }
    if (lppRestriction)
        *lppRestriction = static_cast<LPSRestriction>(res);
    if (lppContainerList)
        *lppContainerList = static_cast<LPENTRYLIST>(list);
    // The state is derived from the saved criteria.
    if (lpulSearchState)
        *lpulSearchState = criteria.State();
    return S_OK;
}

HRESULT Folder::CreateMessage(LPCIID lpInterface, ULONG ulFlags, IMessage** lppMessage)
{
    if (!lppMessage)
        return MAPI_E_INVALID_PARAMETER;
    *lppMessage = nullptr;
    // A null interface is accepted.
    if (lpInterface && !IsEqualIID(*lpInterface, IID_IMessage) && !IsEqualIID(*lpInterface, IID_IMAPIProp) &&
        !IsEqualIID(*lpInterface, IID_IUnknown))
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    if (!m_writable)
        return MAPI_E_NO_ACCESS;
    if (!(ulFlags & MAPI_ASSOCIATED) && IsSearchFolder())
        return MAPI_E_NO_SUPPORT; // a search folder only shows messages of other folders
    ObjectInfo info;
    if (FAILED(m_store->file()->GetObject(m_id, info)))
        return MAPI_E_OBJECT_DELETED;
    // The flag is passed on, so the new message belongs to the normal or associated contents.
    return Message::CreateNew(m_store.get(), m_id, (ulFlags & MAPI_ASSOCIATED) != 0, lppMessage);
}

// Maps an entry id to a message id in this folder: a malformed, non-message or other store's id
// gives MAPI_E_INVALID_ENTRYID, a message of another folder MAPI_E_NOT_FOUND.
HRESULT Folder::MessageInThisFolder(const SBinary& eid, std::int64_t& id)
{
    ParsedEntryId parsed;
    if (!ParseEntryId(eid.lpb, eid.cb, parsed) || parsed.type != MAPI_MESSAGE ||
        !IsEqualGUID(parsed.store, m_store->file()->guid()))
        return MAPI_E_INVALID_ENTRYID;
    ObjectInfo info;
    HRESULT hr = m_store->file()->GetObject(parsed.id, info);
    if (FAILED(hr))
        return hr;
    if (info.type != MAPI_MESSAGE || info.parent != m_id)
        return MAPI_E_NOT_FOUND;
    id = parsed.id;
    return S_OK;
}

HRESULT Folder::CopyMessages(LPENTRYLIST lpMsgList, LPCIID lpInterface, LPVOID lpDestFolder, ULONG_PTR,
                             LPMAPIPROGRESS, ULONG ulFlags)
{
    if (!lpMsgList || !lpDestFolder)
        return MAPI_E_INVALID_PARAMETER;
    if (lpInterface && !IsEqualIID(*lpInterface, IID_IMAPIFolder))
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    // The destination must be a Folder of this provider; the cast fails for any other.
    auto* dest = dynamic_cast<Folder*>(static_cast<IMAPIFolder*>(lpDestFolder));
    if (!dest)
        return MAPI_E_NO_SUPPORT; // folders of other providers
    const bool move = (ulFlags & MESSAGE_MOVE) != 0;
    if (!dest->m_writable || (move && !m_writable))
        return MAPI_E_NO_ACCESS;
    StoreFile& from = *m_store->file();
    StoreFile& to = *dest->m_store->file();
    // Same store means the same file object, compared by address.
    const bool sameStore = &from == &to;
    // Both files stay locked for the whole copy; the source commits only after the target.
    StoreFile::Transaction txTo(to);
    HRESULT hr = txTo.Begin();
    if (FAILED(hr))
        return hr;
    std::optional<StoreFile::Transaction> txFrom;
    // Within one file the source changes share txTo; a second transaction is needed only when
    // moving across files.
    if (!sameStore && move) {
        txFrom.emplace(from);
        if (FAILED(hr = txFrom->Begin()))
            return hr;
    }
    ObjectInfo destInfo;
    // The destination is checked only after the transactions began.
    if (FAILED(to.GetObject(dest->m_id, destInfo)))
        return MAPI_E_OBJECT_DELETED;
    bool partial = false;
    for (ULONG i = 0; i < lpMsgList->cValues; ++i) {
        std::int64_t id = 0;
        hr = MessageInThisFolder(lpMsgList->lpbin[i], id);
        // Unknown or foreign entries are skipped, and the call then returns
        // MAPI_W_PARTIAL_COMPLETION.
        if (hr == MAPI_E_NOT_FOUND || hr == MAPI_E_INVALID_ENTRYID) {
            partial = true;
            continue;
        }
        if (FAILED(hr))
            return hr;
        // A move within one file relinks the object and journals it under both folders, so tables
        // over each see it leave or arrive.
        if (move && sameStore) {
            if (FAILED(hr = to.MoveObject(id, dest->m_id)) || FAILED(hr = to.Journal(id, m_id, MAPI_MESSAGE)) ||
                FAILED(hr = to.Journal(id, dest->m_id, MAPI_MESSAGE)))
                return hr;
            continue;
        }
        std::int64_t newId = 0;
        if (FAILED(hr = CopyStoredMessage(from, id, to, dest->m_id, newId)))
            return hr;
        // A move across files deletes the source message after its copy is written.
        if (move && (FAILED(hr = from.DeleteObjectTree(id)) || FAILED(hr = from.Journal(id, m_id, MAPI_MESSAGE))))
            return hr;
    }
    if (FAILED(hr = txTo.Commit()))
        return hr;
    if (txFrom && FAILED(hr = txFrom->Commit()))
        return hr;
    return partial ? MAPI_W_PARTIAL_COMPLETION : S_OK;
}

// Deletes the listed messages of this folder in one transaction; entries not found here are
// skipped and reported as partial completion.
HRESULT Folder::DeleteMessages(LPENTRYLIST lpMsgList, ULONG_PTR, LPMAPIPROGRESS, ULONG)
{
    if (!lpMsgList)
        return MAPI_E_INVALID_PARAMETER;
    if (!m_writable)
        return MAPI_E_NO_ACCESS;
    StoreFile& file = *m_store->file();
    StoreFile::Transaction tx(file);
    HRESULT hr = tx.Begin();
    if (FAILED(hr))
        return hr;
    bool partial = false;
    for (ULONG i = 0; i < lpMsgList->cValues; ++i) {
        std::int64_t id = 0;
        hr = MessageInThisFolder(lpMsgList->lpbin[i], id);
        if (hr == MAPI_E_NOT_FOUND || hr == MAPI_E_INVALID_ENTRYID) {
            partial = true;
            continue;
        }
        // Any other failure returns at once, leaving the transaction uncommitted.
        if (FAILED(hr) || FAILED(hr = file.DeleteObjectTree(id)) || FAILED(hr = file.Journal(id, m_id, MAPI_MESSAGE)))
            return hr;
    }
    if (FAILED(hr = tx.Commit()))
        return hr;
    return partial ? MAPI_W_PARTIAL_COMPLETION : S_OK;
}

HRESULT Folder::CreateFolder(ULONG ulFolderType, LPTSTR lpszFolderName, LPTSTR lpszFolderComment,
                             LPCIID lpInterface, ULONG ulFlags, IMAPIFolder** lppFolder)
{
    if (!lppFolder || !lpszFolderName)
        return MAPI_E_INVALID_PARAMETER;
    *lppFolder = nullptr;
    // Only generic and search folders can be created.
    if (ulFolderType != FOLDER_GENERIC && ulFolderType != FOLDER_SEARCH)
        return MAPI_E_INVALID_PARAMETER;
    if (lpInterface && !IsEqualIID(*lpInterface, IID_IMAPIFolder) && !IsEqualIID(*lpInterface, IID_IUnknown))
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    if (!m_writable)
        return MAPI_E_NO_ACCESS;
    const std::u16string name = TextArg(lpszFolderName, ulFlags);
    // An empty name is refused.
    if (name.empty())
        return MAPI_E_INVALID_PARAMETER;
    StoreFile& file = *m_store->file();
    StoreFile::Transaction tx(file);
    HRESULT hr = tx.Begin();
    if (FAILED(hr))
        return hr;
    ObjectInfo self;
    if (FAILED(file.GetObject(m_id, self)))
        return MAPI_E_OBJECT_DELETED;
    std::int64_t existing = 0;
    // The name is compared case-folded among this folder's direct children.
    hr = FindByName(file, m_id, name, existing);
    if (SUCCEEDED(hr)) {
        if (!(ulFlags & OPEN_IF_EXISTS))
            return MAPI_E_COLLISION;
        // With OPEN_IF_EXISTS the existing folder is opened, with writability decided by the
        // store.
        return Folder::Open(m_store.get(), existing, m_store->ObjectWritable(MAPI_FOLDER, existing, m_id), lppFolder);
    }
    if (hr != MAPI_E_NOT_FOUND)
        return hr;
    std::int64_t id = 0;
    const std::int64_t now = CurrentFileTime();
    std::vector<PropValue> props = {PropValue::Text(PR_DISPLAY_NAME_W, name),
                                    PropValue::Long(PR_FOLDER_TYPE, ulFolderType),
                                    PropValue::Long(PR_CREATION_TIME, now),
                                    PropValue::Long(PR_LAST_MODIFICATION_TIME, now)};
    if (lpszFolderComment)
        props.push_back(PropValue::Text(PR_COMMENT_W, TextArg(lpszFolderComment, ulFlags)));
    // Insert, properties, journal entry and commit run in order; the first failure returns its
    // error.
    if (FAILED(hr = file.InsertObject(MAPI_FOLDER, m_id, false, 0, id)) || FAILED(hr = file.SetProps(id, props)) ||
        FAILED(hr = file.Journal(id, m_id, MAPI_FOLDER)) || FAILED(hr = tx.Commit()))
        return hr;
    // A folder just created here is opened writable.
    return Folder::Open(m_store.get(), id, true, lppFolder);
}

HRESULT Folder::CopyFolder(ULONG, LPENTRYID, LPCIID, LPVOID, LPTSTR, ULONG_PTR, LPMAPIPROGRESS, ULONG)
{
    return MAPI_E_NO_SUPPORT;
}

// Resolves an entry id to a direct child folder of this one; a folder elsewhere gives
// MAPI_E_NOT_FOUND.
HRESULT Folder::ChildFolder(ULONG cb, LPENTRYID eid, ObjectInfo& info)
{
    ParsedEntryId parsed;
    if (!eid || !ParseEntryId(eid, cb, parsed) || parsed.type != MAPI_FOLDER ||
        !IsEqualGUID(parsed.store, m_store->file()->guid()))
        return MAPI_E_INVALID_ENTRYID;
    HRESULT hr = m_store->file()->GetObject(parsed.id, info);
    if (FAILED(hr))
        return hr;
    return info.type == MAPI_FOLDER && info.parent == m_id ? S_OK : MAPI_E_NOT_FOUND;
}

HRESULT Folder::DeleteFolder(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG_PTR, LPMAPIPROGRESS, ULONG ulFlags)
{
    if (!m_writable)
        return MAPI_E_NO_ACCESS;
    StoreFile& file = *m_store->file();
    StoreFile::Transaction tx(file);
    HRESULT hr = tx.Begin();
    if (FAILED(hr))
        return hr;
    ObjectInfo info;
    if (FAILED(hr = ChildFolder(cbEntryID, lpEntryID, info)))
        return hr;
    ULONG messages = 0, folders = 0;
    // Messages of both kinds count, since the kind is given as nullopt.
    if (FAILED(hr = file.CountChildren(info.id, MAPI_MESSAGE, std::nullopt, messages)) ||
        FAILED(hr = file.CountChildren(info.id, MAPI_FOLDER, std::nullopt, folders)))
        return hr;
    // Example: a child with 3 messages and no subfolders is deleted only with DEL_MESSAGES; with a
    // subfolder it also needs DEL_FOLDERS.
    if (messages && !(ulFlags & DEL_MESSAGES))
        return MAPI_E_HAS_MESSAGES;
    if (folders && !(ulFlags & DEL_FOLDERS))
        return MAPI_E_HAS_FOLDERS;
    // The whole subtree goes at once; the journal entry is recorded under this folder.
    if (FAILED(hr = file.DeleteObjectTree(info.id)) || FAILED(hr = file.Journal(info.id, m_id, MAPI_FOLDER)))
        return hr;
    return tx.Commit();
}

HRESULT Folder::SetReadFlags(LPENTRYLIST lpMsgList, ULONG_PTR, LPMAPIPROGRESS, ULONG ulFlags)
{
    if (!m_writable)
        return MAPI_E_NO_ACCESS;
    StoreFile& file = *m_store->file();
    StoreFile::Transaction tx(file);
    HRESULT hr = tx.Begin();
    if (FAILED(hr))
        return hr;
    std::vector<std::int64_t> ids;
    // Entries that are not messages of this folder are skipped without a partial-completion
    // warning.
    if (lpMsgList) {
        for (ULONG i = 0; i < lpMsgList->cValues; ++i) {
            std::int64_t id = 0;
            if (SUCCEEDED(MessageInThisFolder(lpMsgList->lpbin[i], id)))
                ids.push_back(id);
        }
    } else {
        // With no list, every normal message of the folder is changed; associated ones are left
        // out.
        std::vector<ObjectInfo> children;
        if (FAILED(hr = file.Children(m_id, MAPI_MESSAGE, false, children)))
            return hr;
        for (const auto& c : children)
            ids.push_back(c.id);
    }
    for (std::int64_t id : ids) {
        PropMap props;
        if (FAILED(hr = file.LoadProps(id, props)))
            return hr;
        const PropValue* f = props.Find(PROP_ID(PR_MESSAGE_FLAGS));
        std::int64_t flags = f ? f->num() : 0;
        // Only the read bit changes: CLEAR_READ_FLAG clears it, anything else sets it, and other
        // bits stay.
        flags = (ulFlags & CLEAR_READ_FLAG) ? (flags & ~std::int64_t(MSGFLAG_READ)) : (flags | MSGFLAG_READ);
        if (FAILED(hr = file.SetProps(id, {PropValue::Long(PR_MESSAGE_FLAGS, flags)})) ||
            FAILED(hr = file.Journal(id, m_id, MAPI_MESSAGE)))
            return hr;
    }
    return tx.Commit();
}

HRESULT Folder::GetMessageStatus(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG, ULONG* lpulMessageStatus)
{
    if (!lpulMessageStatus || !lpEntryID)
        return MAPI_E_INVALID_PARAMETER;
    std::int64_t id = 0;
    // The entry id is checked to be a message of this folder before anything is read.
    HRESULT hr = MessageInThisFolder(SBinary{cbEntryID, reinterpret_cast<LPBYTE>(lpEntryID)}, id);
    if (FAILED(hr))
        return hr;
    PropMap props;
    if (FAILED(hr = m_store->file()->LoadProps(id, props)))
        return hr;
    // A message with no stored status reports 0.
    const PropValue* s = props.Find(PROP_ID(PR_MSG_STATUS));
    *lpulMessageStatus = s ? static_cast<ULONG>(s->num()) : 0;
    return S_OK;
}

HRESULT Folder::SetMessageStatus(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulNewStatus, ULONG ulNewStatusMask,
                                 ULONG* lpulOldStatus)
{
    if (!lpEntryID)
        return MAPI_E_INVALID_PARAMETER;
    if (!m_writable)
        return MAPI_E_NO_ACCESS;
    StoreFile& file = *m_store->file();
    StoreFile::Transaction tx(file);
    HRESULT hr = tx.Begin();
    std::int64_t id = 0;
    if (SUCCEEDED(hr))
        hr = MessageInThisFolder(SBinary{cbEntryID, reinterpret_cast<LPBYTE>(lpEntryID)}, id);
    PropMap props;
    if (SUCCEEDED(hr))
        hr = file.LoadProps(id, props);
    if (FAILED(hr))
        return hr;
    const PropValue* s = props.Find(PROP_ID(PR_MSG_STATUS));
    const ULONG old = s ? static_cast<ULONG>(s->num()) : 0;
    // Example: old 0101, mask 0011, new 0010: (0101 & 1100) | (0010 & 0011) = 0100 | 0010 = 0110;
    // bits outside the mask keep their old values.
    const ULONG status = (old & ~ulNewStatusMask) | (ulNewStatus & ulNewStatusMask);
    if (FAILED(hr = file.SetProps(id, {PropValue::Long(PR_MSG_STATUS, status)})) ||
        FAILED(hr = file.Journal(id, m_id, MAPI_MESSAGE)) || FAILED(hr = tx.Commit()))
        return hr;
    // The old status is reported only after the commit succeeded.
    if (lpulOldStatus)
        *lpulOldStatus = old;
    return S_OK;
}

HRESULT Folder::SaveContentsSort(LPSSortOrderSet, ULONG) { return MAPI_E_NO_SUPPORT; }

HRESULT Folder::EmptyFolder(ULONG_PTR, LPMAPIPROGRESS, ULONG ulFlags)
{
    if (!m_writable)
        return MAPI_E_NO_ACCESS;
    StoreFile& file = *m_store->file();
    StoreFile::Transaction tx(file);
    HRESULT hr = tx.Begin();
    if (FAILED(hr))
        return hr;
    std::vector<ObjectInfo> children;
    // Without DEL_ASSOCIATED only normal messages go; with it, both kinds.
    std::optional<bool> which = (ulFlags & DEL_ASSOCIATED) ? std::nullopt : std::optional<bool>(false);
    if (FAILED(hr = file.Children(m_id, MAPI_MESSAGE, which, children)))
        return hr;
    for (const auto& c : children)
        if (FAILED(hr = file.DeleteObjectTree(c.id)) || FAILED(hr = file.Journal(c.id, m_id, MAPI_MESSAGE)))
            return hr;
    // Then every subfolder is deleted with its subtree, each journalled under this folder.
    if (FAILED(hr = file.Children(m_id, MAPI_FOLDER, std::nullopt, children)))
        return hr;
    for (const auto& c : children)
        if (FAILED(hr = file.DeleteObjectTree(c.id)) || FAILED(hr = file.Journal(c.id, m_id, MAPI_FOLDER)))
            return hr;
    return tx.Commit();
}

} // namespace mapi
