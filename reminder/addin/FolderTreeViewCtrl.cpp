/*
 * Shows the engine's stores and their folders as a check tree for choosing which folders are
 * watched for reminders. Init lists the stores and opens the way to folders already marked.
 * Folders are read from the engine only when their parent first expands, and each tree item holds
 * a reference to its store or folder. A click on a state icon or the space key toggles a folder,
 * and the change waits in m_cache, keyed by folder, until Apply writes it to the folder and the
 * engine. The parent window hears WMU_TREE_DIRTY whenever IsDirty changes.
 */
#include "FolderTreeViewCtrl.h"

#include "OptionsResource.h"
#include "TraceScope.h"
#include "base/Utf.h"
#include "base/WaitCursor.h"
#include "base/Window.h"
#include "com/ComBstr.h"

#include <memory>

namespace {

// The reference an item holds on its store or folder.
class CTreeItemObject : public CTreeItemData {
public:
    // Holds a reference to the store or folder for as long as the tree item lives, or until
    // Release drops it.
    explicit CTreeItemObject(IUnknown* object) : m_object(object) {}
    IUnknown* Object() const { return m_object.get(); }
    void Release() { m_object = nullptr; }

private:
    ComPtr<IUnknown> m_object;
};

constexpr int kImageStore = 0;
constexpr int kImagePublicStore = 1;
constexpr int kImageDefaultStore = 2;
constexpr int kImageFolder = 3;

constexpr int kSpaceKey = 0x20; // VK_SPACE
// How far and how many folders deep Init looks for marked folders to show.
constexpr int kExpandDepth = 8;
// The budget counts folders looked at and is shared by all stores during one Init; the depth
// counts levels below each store's top folder.
constexpr int kExpandBudget = 2000;

// -1 means the folder type has no image of its own, so SetImage tries the container class next.
int ImageOfDefaultFolder(DefaultFolderType type)
{
    switch (type) {
    case DFT_IPM_OUTBOX: return 4;
    case DFT_IPM_WASTEBASKET: return 6;
    case DFT_IPM_SENTMAIL: return 8;
    case DFT_IPM_INBOX: return 9;
    case DFT_IPM_APPOINTMENT: return 10;
    case DFT_IPM_CONTACT: return 11;
    case DFT_IPM_JOURNAL: return 12;
    case DFT_IPM_NOTE: return 14;
    case DFT_IPM_TASK: return 16;
    case DFT_IPM_DRAFTS: return 17;
    case DFT_IPM_SYNC_ISSUS: return 3;
    case DFT_IPM_CONFLICTS: return 19;
    case DFT_IPM_LOCAL_FAILURES:
    case DFT_IPM_SERVER_FAILURES: return 20;
    case DFT_IPM_JUNK_EMAIL: return 21;
    default: return -1;
    }
}

// -1 here likewise, which leaves the generic folder image.
int ImageOfContainerClass(ContainerClass cc)
{
    switch (cc) {
    case CC_Mail: return 3;
    case CC_Appointment: return 10;
    case CC_Contact: return 11;
    case CC_Task: return 16;
    case CC_Journal: return 12;
    case CC_Note: return 14;
    case CC_RSS: return 24;
    default: return -1;
    }
}

// A null BSTR becomes the empty string.
std::string Text(BSTR text)
{
    return text ? platform::Utf16ToUtf8(text) : std::string();
}

} // namespace

CFolderTreeViewCtrl::CFolderTreeViewCtrl()
{
    TRACE_CTOR("CFolderTreeViewCtrl");
}

// Pending changes in m_cache are dropped without being written.
CFolderTreeViewCtrl::~CFolderTreeViewCtrl()
{
    TRACE_DTOR("CFolderTreeViewCtrl");
    // The items' references go with the items (the tree's own destruction).
    FreeCache();
    m_engine = nullptr;
}

std::span<const unsigned> CFolderTreeViewCtrl::FolderIcons()
{
    return kFolderIcons;
}

const char* CFolderTreeViewCtrl::PublicStoreProvider()
{
    return "78b2fa70aff711cd9bc800aa002fc45a";
}

HRESULT CFolderTreeViewCtrl::Init(IReminderEngine* engine)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CFolderTreeViewCtrl::Init", &hr);
    ComPtr<ILVStores> stores;
    LONG count = 0;
    if (!engine) {
        // The Options dialog of a host whose engine is not made yet: the tree stays empty.
        hr = E_POINTER;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "pEngine == NULL failed. hr=0x%08lx\n", hr);
        return hr;
    }
    m_engine = engine;
    hr = engine->get_Stores(stores.put());
    if (SUCCEEDED(hr) && !stores)
        hr = E_POINTER;
    if (FAILED(hr)) {
        TRACE_FAILED(get_Stores, hr);
        return hr;
    }
    hr = stores->get_Count(&count);
    if (FAILED(hr)) {
        TRACE_FAILED(get_Count, hr);
        return hr;
    }
    // Stores count from 1. A failing get_Item or get_Name stops the listing but keeps the stores
    // already added, and its hr is what Init returns.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ILVStore> store;
        ComBstr name;
        hr = stores->get_Item(i, store.put());
        if (FAILED(hr)) {
            TRACE_FAILED(get_Item, hr);
            break;
        }
        hr = store->get_Name(name.put());
        if (FAILED(hr)) {
            TRACE_FAILED(get_Name, hr);
            break;
        }
        const HTREEITEM item = InsertObject(Text(name), store.get(), TVI_ROOT);
        // Every store gets an expand button before its folders are read.
        SetHasChildren(item, TRUE);
        SetImage(item, store.get());
    }
    // The page opens showing what is marked.
    int budget = kExpandBudget;
    // One budget serves all stores: once it runs out, later stores show nothing expanded.
    for (const HTREEITEM root : GetChildren(TVI_ROOT))
        ShowMarked(root, budget);
    return hr;
}

// Walks the folders below parent depth-first, pushing each folder's entry id on path. Every folder
// with a reminder type other than RT_NONE adds a copy of path to found, even one inside another
// marked folder. Folders that fail to load are skipped but still spend budget, and lists deeper
// than kExpandDepth are not read.
void CFolderTreeViewCtrl::CollectMarked(ILVFolder* parent, int depth, int& budget, std::vector<std::string>& path,
                                        std::vector<std::vector<std::string>>& found) const
{
    ComPtr<ILVFolders> folders;
    LONG count = 0;
    if (depth > kExpandDepth || FAILED(parent->get_Folders(folders.put())) || !folders ||
        FAILED(folders->get_Count(&count)))
        return;
    for (LONG i = 1; i <= count && budget > 0; ++i, --budget) {
        ComPtr<ILVFolder> folder;
        ComBstr id;
        if (FAILED(folders->get_Item(i, folder.put())) || !folder || FAILED(folder->get_EntryID(id.put())))
            continue;
        path.push_back(Text(id));
        ReminderType type = RT_NONE;
        if (SUCCEEDED(folder->get_ReminderType(&type)) && type != RT_NONE)
            found.push_back(path);
        VARIANT_BOOL subFolders = VARIANT_FALSE;
        if (SUCCEEDED(folder->get_SubFolders(&subFolders)) && subFolders)
            CollectMarked(folder.get(), depth + 1, budget, path, found);
        path.pop_back();
    }
}

void CFolderTreeViewCtrl::ShowMarked(HTREEITEM root, int& budget)
{
    // Looked for in the folder model: a store without marked folders stays unlisted.
    const ComPtr<ILVStore> store = GetStore(root);
    ComPtr<ILVFolder> top;
    if (!store || FAILED(store->get_DefaultFolder(DFT_IPM_SUBTREE, top.put())) || !top)
        return;
    std::vector<std::string> path;
    std::vector<std::vector<std::string>> found;
    CollectMarked(top.get(), 0, budget, path, found);
    for (const std::vector<std::string>& marked : found) {
        // Each folder on the way is expanded; the marked one is then in sight.
        HTREEITEM item = root;
        // Example: found holds [A, B]. The store is expanded, its child with entry id A is found,
        // A is expanded, and the loop stops there, so B shows without being expanded itself. When
        // no child matches, item becomes null and that path is left.
        for (std::size_t i = 0; item && i < marked.size(); ++i) {
            // Expanding runs OnItemExpanding, which reads the children the search below looks
            // through.
            Expand(item, TVE_EXPAND);
            if (i + 1 == marked.size())
                break;
            HTREEITEM next = nullptr;
            for (const HTREEITEM child : GetChildren(item)) {
                ComBstr id;
                if (const ComPtr<ILVFolder> folder = GetFolder(child);
                    folder && SUCCEEDED(folder->get_EntryID(id.put())) && Text(id) == marked[i]) {
                    next = child;
                    break;
                }
            }
            item = next;
        }
    }
}

HTREEITEM CFolderTreeViewCtrl::InsertObject(const std::string& text, IUnknown* object, HTREEITEM parent)
{
    const HTREEITEM item = InsertItem(text, parent, TVI_LAST);
    // When insertion fails, the null item is returned and no reference is kept.
    if (item)
        SetItemData(item, std::make_unique<CTreeItemObject>(object));
    return item;
}

ComPtr<IUnknown> CFolderTreeViewCtrl::ItemObject(HTREEITEM item) const
{
    // Items with no data, or data of another type, yield a null object.
    const auto* data = dynamic_cast<const CTreeItemObject*>(GetItemData(item));
    return data ? ComPtr<IUnknown>(data->Object()) : ComPtr<IUnknown>();
}

// The kind is decided by QueryInterface, so a store's item yields no folder and a folder's item no
// store.
ComPtr<ILVFolder> CFolderTreeViewCtrl::GetFolder(HTREEITEM item) const
{
    ComPtr<ILVFolder> folder;
    if (const ComPtr<IUnknown> object = ItemObject(item))
        object->QueryInterface(IID_ILVFolder, folder.put_void());
    return folder;
}

ComPtr<ILVStore> CFolderTreeViewCtrl::GetStore(HTREEITEM item) const
{
    ComPtr<ILVStore> store;
    if (const ComPtr<IUnknown> object = ItemObject(item))
        object->QueryInterface(IID_ILVStore, store.put_void());
    return store;
}

void CFolderTreeViewCtrl::SetHasChildren(HTREEITEM item, BOOL hasChildren)
{
    SetItemChildren(item, hasChildren ? 1 : 0);
}

void CFolderTreeViewCtrl::SetImage(HTREEITEM item, ILVStore* store)
{
    int image = kImageStore;
    VARIANT_BOOL isDefault = VARIANT_FALSE;
    ComBstr provider;
    // The default store's image wins over the public one; the provider text is compared whole
    // against PublicStoreProvider.
    if (SUCCEEDED(store->get_DefaultStore(&isDefault)) && isDefault)
        image = kImageDefaultStore;
    else if (SUCCEEDED(store->get_MDBProvider(provider.put())) && provider && Text(provider) == PublicStoreProvider())
        image = kImagePublicStore;
    SetItemImage(item, image, image);
}

void CFolderTreeViewCtrl::SetImage(HTREEITEM item, ILVFolder* folder)
{
    int image = -1;
    DefaultFolderType type = DFT_NONE;
    ContainerClass cc = CC_Mail;
    // The default folder type is tried first, then the container class, then the generic folder
    // image.
    if (SUCCEEDED(folder->get_DefaultFolderType(&type)))
        image = ImageOfDefaultFolder(type);
    if (image < 0 && SUCCEEDED(folder->get_ContainerClass(&cc)))
        image = ImageOfContainerClass(cc);
    if (image < 0)
        image = kImageFolder;
    SetItemImage(item, image, image);
}

BOOL CFolderTreeViewCtrl::OnItemExpanding(HTREEITEM item, UINT)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CFolderTreeViewCtrl::OnItemExpanding", &hr);
    CWaitCursor wait;
    ComPtr<IUnknown> object = ItemObject(item);
    ComPtr<ILVFolder> parent;
    ComPtr<ILVStore> store;
    ComPtr<ILVFolders> folders;
    LONG count = 0;
    // Children are read on the first expansion only, and later expansions reuse them. Every path
    // returns FALSE, failures included.
    if (GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE)
        return FALSE;
    // An item's object is a folder, or a store whose DFT_IPM_SUBTREE folder stands in as the
    // parent.
    hr = object ? object->QueryInterface(IID_ILVFolder, parent.put_void()) : E_POINTER;
    if (FAILED(hr)) {
        hr = object ? object->QueryInterface(IID_ILVStore, store.put_void()) : E_POINTER;
        if (FAILED(hr)) {
            TRACE_FAILED(QueryInterface, hr);
            return FALSE;
        }
        hr = store->get_DefaultFolder(DFT_IPM_SUBTREE, parent.put());
        if (FAILED(hr)) {
            // A store whose top folder cannot be opened shows no children.
            TRACE_FAILED(get_DefaultFolder, hr);
            return FALSE;
        }
    }
    hr = parent->get_Folders(folders.put());
    if (SUCCEEDED(hr) && !folders)
        hr = E_POINTER;
    if (FAILED(hr)) {
        TRACE_FAILED(get_Folders, hr);
        return FALSE;
    }
    hr = folders->get_Count(&count);
    if (FAILED(hr)) {
        TRACE_FAILED(get_Count, hr);
        return FALSE;
    }
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ILVFolder> folder;
        ComBstr name;
        // Starts true, and the result of get_SubFolders is not checked.
        VARIANT_BOOL subFolders = VARIANT_TRUE;
        hr = folders->get_Item(i, folder.put());
        // A folder that cannot be fetched is skipped, while a failing name stops the listing of
        // the rest.
        if (FAILED(hr)) {
            TRACE_FAILED(get_Item, hr);
            continue;
        }
        hr = folder->get_Name(name.put());
        if (FAILED(hr)) {
            TRACE_FAILED(get_Name, hr);
            break;
        }
        const HTREEITEM child = InsertObject(Text(name), folder.get(), item);
        folder->get_SubFolders(&subFolders);
        SetHasChildren(child, subFolders ? TRUE : FALSE);
        SetImage(child, folder.get());
        SetCheck(child, folder.get());
    }
    return FALSE;
}

void CFolderTreeViewCtrl::SetCheck(HTREEITEM item, ILVFolder* folder)
{
    ReminderType type = RT_NONE;
    VARIANT_BOOL possible = VARIANT_FALSE;
    VARIANT_BOOL wasteBasket = VARIANT_FALSE;
    folder->get_ReminderType(&type);
    folder->get_RemindersPossible(&possible);
    folder->get_InWasteBasket(&wasteBasket);
    // Reminders being impossible wins over everything else. After that, no reminder type means
    // unchecked, and a marked folder in the waste basket gets its own state. The getters' results
    // are not checked.
    int state = FCS_CHECKED;
    if (!possible)
        state = FCS_IMPOSSIBLE;
    else if (type == RT_NONE)
        state = FCS_UNCHECKED;
    else if (wasteBasket)
        state = FCS_WASTEBASKET;
    SetItemStateImage(item, state);
}

void CFolderTreeViewCtrl::ToggleCheck(HTREEITEM item)
{
    TRACE_PROC("CFolderTreeViewCtrl::ToggleCheck");
    const int state = GetItemStateImage(item);
    // Unchecked becomes checked, or the waste-basket state for a folder there; both marked states
    // become unchecked. Any other state, such as impossible, is left as it is and nothing is
    // recorded.
    int next = state;
    if (state == FCS_UNCHECKED) {
        VARIANT_BOOL wasteBasket = VARIANT_FALSE;
        if (const ComPtr<ILVFolder> folder = GetFolder(item))
            folder->get_InWasteBasket(&wasteBasket);
        next = wasteBasket ? FCS_WASTEBASKET : FCS_CHECKED;
    } else if (state == FCS_CHECKED || state == FCS_WASTEBASKET) {
        next = FCS_UNCHECKED;
    }
    if (next == state)
        return;
    SetItemStateImage(item, next);
    UpdateCache(item, next);
}

void CFolderTreeViewCtrl::UpdateCache(HTREEITEM item, int state)
{
    const ComPtr<ILVFolder> folder = GetFolder(item);
    if (!folder) {
        TracePrint(__FILE__, __LINE__, TL_WARNING, "pFolder == NULL\n");
        return;
    }
    // Both marked states ask for RT_PUBLIC and unchecked asks for RT_NONE; an item without a
    // folder, such as a store, records nothing.
    UpdateCache(folder.get(), state == FCS_CHECKED || state == FCS_WASTEBASKET ? RT_PUBLIC : RT_NONE);
}

void CFolderTreeViewCtrl::UpdateCache(ILVFolder* folder, ReminderType type)
{
    TRACE_PROC("CFolderTreeViewCtrl::UpdateCache");
    const bool wasDirty = IsDirty();
    const auto it = m_cache.find(folder);
    // Example: a folder stored as RT_NONE is checked, which adds an entry for RT_PUBLIC.
    // Unchecking it finds that entry, sees the stored type equal RT_NONE and drops it, so no
    // change is pending. If the stored type cannot be read, the entry stays.
    if (it != m_cache.end()) {
        it->second.type = type;
        ReminderType stored = RT_NONE;
        const HRESULT hr = folder->get_ReminderType(&stored);
        if (FAILED(hr))
            TRACE_FAILED(get_ReminderType, hr);
        else if (stored == type)
            m_cache.erase(it);
    } else {
        // A new entry is added without comparing it to the stored type, and it takes its own
        // reference on the folder.
        m_cache.emplace(folder, TCacheItem{ComPtr<ILVFolder>(folder), type});
    }
    if (IsDirty() != wasDirty)
        NotifyParent(IsDirty() ? TRUE : FALSE);
}

HRESULT CFolderTreeViewCtrl::Apply()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CFolderTreeViewCtrl::Apply", &hr);
    const bool wasDirty = IsDirty();
    // Each entry is written to the folder, then to the engine. Only entries that pass both are
    // removed; failed ones stay pending for a later Apply, and this call then returns S_FALSE.
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        ILVFolder* folder = it->second.folder.get();
        const ReminderType type = it->second.type;
        HRESULT step = folder->put_ReminderType(type);
        if (FAILED(step)) {
            TRACE_FAILED(put_ReminderType, step);
            hr = S_FALSE;
            ++it;
            continue;
        }
        step = m_engine ? m_engine->SetReminderFolder(folder, type) : E_POINTER;
        if (FAILED(step)) {
            TRACE_FAILED(SetReminderFolder, step);
            hr = S_FALSE;
            ++it;
            continue;
        }
        it = m_cache.erase(it);
    }
    // The parent hears only when the dirty state actually changed.
    if (IsDirty() != wasDirty)
        NotifyParent(IsDirty() ? TRUE : FALSE);
    return hr;
}

void CFolderTreeViewCtrl::FreeCache()
{
    m_cache.clear();
}

void CFolderTreeViewCtrl::NotifyParent(BOOL dirty)
{
    // wParam is 1 for dirty and 0 for clean; with no window or no parent, nothing is sent.
    if (const HWND parent = m_hWnd ? GetParent(m_hWnd) : nullptr)
        SendMessageA(parent, WMU_TREE_DIRTY, dirty ? 1 : 0, 0);
}

void CFolderTreeViewCtrl::OnStateIconClick(HTREEITEM item)
{
    TRACE_PROC("CFolderTreeViewCtrl::OnTreeFoldersClick");
    // The toggle comes before the base handling of the click.
    if (IsItem(item))
        ToggleCheck(item);
    CTreeCtrl::OnStateIconClick(item);
}

void CFolderTreeViewCtrl::OnKeyDown(int key, bool shift)
{
    if (key == kSpaceKey) {
        if (const HTREEITEM selected = GetSelectedItem())
            ToggleCheck(selected);
        return; // consumed
    }
    CTreeCtrl::OnKeyDown(key, shift);
}

void CFolderTreeViewCtrl::OnDeleteItemData(HTREEITEM item)
{
    // The reference goes as the item is deleted; the data object itself stays owned by the tree.
    if (auto* data = dynamic_cast<CTreeItemObject*>(GetItemData(item)))
        data->Release();
}
