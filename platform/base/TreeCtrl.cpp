/*
 * Keeps a tree of items in memory with no drawing of its own. Handles come from a counter and key
 * a map of Item records. The top-level order lives in m_roots and each item's child order in its
 * children list. Every change is reported to an optional ITreeCtrlView, so a display can follow.
 * Expansion and selection first call a virtual handler that may refuse, then change the state,
 * then call the after handler; the default handlers forward to the std::function hooks. Deletion
 * runs children first and reports each item before it is erased. WindowProc answers a few tree
 * messages through the same methods.
 */
#include "base/TreeCtrl.h"

#include "base/Window.h"

#include <algorithm>
#include <cstring>
#include <cctype>

namespace {

// Handles are counter values cast to pointers; the map stores them in integer form.
ULONG_PTR IdOf(HTREEITEM item) { return reinterpret_cast<ULONG_PTR>(item); }

// Sorted insertion compares texts without regard to letter case, as the platform's tree does.
int CompareText(const std::string& a, const std::string& b)
{
    // Bytes are compared after std::tolower, then length breaks a tie. Example: "ab" sorts before
    // "ABC", "apple" before "Banana", and "Mail" equals "mail" (0).
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
        // values, which the standard library does not accept.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The four insertion markers never name an item, so Find rejects them before any map lookup.
bool IsSpecial(HTREEITEM item) { return item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST || item == TVI_SORT; }

} // namespace

CTreeCtrl::CTreeCtrl() = default;

CTreeCtrl::~CTreeCtrl()
{
    // The data goes without notifications: the owner is going too.
    m_view = nullptr;
    // Clearing the map destroys each item's owned data through its unique_ptr, without
    // OnDeleteItemData or any view call.
    m_items.clear();
}

CTreeCtrl::Item* CTreeCtrl::Find(HTREEITEM item)
{
    // Null and the markers, TVI_ROOT included, give null. Callers that mean the top level
    // therefore reach m_roots through Siblings.
    if (!item || IsSpecial(item))
        return nullptr;
    const auto it = m_items.find(IdOf(item));
    return it == m_items.end() ? nullptr : &it->second;
}

const CTreeCtrl::Item* CTreeCtrl::Find(HTREEITEM item) const { return const_cast<CTreeCtrl*>(this)->Find(item); }

bool CTreeCtrl::IsItem(HTREEITEM item) const { return Find(item) != nullptr; }

std::vector<HTREEITEM>& CTreeCtrl::Siblings(HTREEITEM parent)
{
    Item* p = Find(parent);
    // Anything that is not a live item (null, TVI_ROOT or a deleted handle) selects the top-level
    // list.
    return p ? p->children : m_roots;
}

const std::vector<HTREEITEM>& CTreeCtrl::Siblings(HTREEITEM parent) const
{
    return const_cast<CTreeCtrl*>(this)->Siblings(parent);
}

void CTreeCtrl::Changed(HTREEITEM item)
{
    if (m_view)
        m_view->OnItemChanged(item);
}

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM insertAfter)
{
    // Top-level items store a null parent, which GetParentItem then returns for them.
    if (parent == TVI_ROOT)
        parent = nullptr;
    // An unknown parent fails before an id is taken.
    if (parent && !Find(parent))
        return nullptr;
    // m_nextId only grows, so a deleted item's handle is never given to a new item.
    const HTREEITEM item = reinterpret_cast<HTREEITEM>(m_nextId++);
    Item entry;
    entry.parent = parent;
    entry.text = text;
    entry.image = image;
    entry.selectedImage = selectedImage;
    // With check boxes on, a new item starts unchecked (state image 1).
    if (m_bCheckBoxes)
        entry.state = INDEXTOSTATEIMAGEMASK(1);
    std::vector<HTREEITEM>& siblings = Siblings(parent);
    // The end is the place for TVI_LAST, for null, and for an insertAfter that is not a sibling
    // under this parent.
    std::size_t index = siblings.size();
    if (insertAfter == TVI_FIRST) {
        index = 0;
    } else if (insertAfter == TVI_SORT) {
        index = 0;
        // Siblings that compare lower or equal are skipped, so equal texts keep their insertion
        // order. Example: inserting "beta" among "alpha" and "Gamma" gives index 1.
        while (index < siblings.size() && CompareText(Find(siblings[index])->text, text) <= 0)
            ++index;
    } else if (insertAfter != TVI_LAST && insertAfter) {
        const auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
        if (it != siblings.end())
            index = static_cast<std::size_t>(it - siblings.begin()) + 1;
    }
    // The entry is in the map before the view hears of it, so the view can look it up.
    m_items.emplace(IdOf(item), std::move(entry));
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), item);
    if (m_view)
        m_view->OnInsertItem(item, parent, index);
    // A first child makes the parent's expand button appear. The parent was checked on entry, so
    // Find cannot fail here.
    if (parent && Find(parent)->children.size() == 1)
        Changed(parent); // its expand button
    return item;
}

void CTreeCtrl::DeleteTree(HTREEITEM item)
{
    Item* entry = Find(item);
    if (!entry)
        return;
    // Children go first, over a copy, because each recursive call erases itself from
    // entry->children.
    for (HTREEITEM child : std::vector<HTREEITEM>(entry->children))
        DeleteTree(child);
    // The item is still in the map here, so the handler can read its text and data.
    OnDeleteItemData(item);
    // Deleting the selected item clears the selection without OnSelChanging or OnSelChanged; only
    // the view is told.
    if (m_selected == item) {
        m_selected = nullptr;
        if (m_view)
            m_view->OnSelect(nullptr);
    }
    if (m_view)
        m_view->OnDeleteItem(item);
    // The handler or view may have deleted the item meanwhile, which would leave entry pointing at
    // an erased element.
    entry = Find(item);
    if (!entry)
        return;
    std::vector<HTREEITEM>& siblings = Siblings(entry->parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    // This leaves no stale entry when an item is deleted from inside its own OnItemExpanding.
    m_expanding.erase(item);
    m_items.erase(IdOf(item));
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item)
{
    // Null or TVI_ROOT clears the whole tree.
    if (item == TVI_ROOT || !item)
        return DeleteAllItems();
    Item* entry = Find(item);
    if (!entry)
        return FALSE;
    const HTREEITEM parent = entry->parent;
    DeleteTree(item);
    // When the last child goes, the parent collapses and the view hears both changes. A top-level
    // item has a null parent, so this step is skipped.
    if (Item* p = Find(parent); p && p->children.empty()) {
        if (p->state & TVIS_EXPANDED) {
            p->state &= ~static_cast<UINT>(TVIS_EXPANDED);
            if (m_view)
                m_view->OnExpand(parent, false);
        }
        Changed(parent);
    }
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    // The loop runs over a copy because DeleteTree erases from m_roots.
    for (HTREEITEM root : std::vector<HTREEITEM>(m_roots))
        DeleteTree(root);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const { return m_roots.empty() ? nullptr : m_roots.front(); }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    if (!item || item == TVI_ROOT)
        return GetRootItem();
    const Item* entry = Find(item);
    return entry && !entry->children.empty() ? entry->children.front() : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    const Item* entry = Find(item);
    if (!entry)
        return nullptr;
    const std::vector<HTREEITEM>& siblings = Siblings(entry->parent);
    // Sibling lookups are linear searches of the parent's child list.
    const auto it = std::find(siblings.begin(), siblings.end(), item);
    return it != siblings.end() && it + 1 != siblings.end() ? *(it + 1) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const
{
    const Item* entry = Find(item);
    if (!entry)
        return nullptr;
    const std::vector<HTREEITEM>& siblings = Siblings(entry->parent);
    const auto it = std::find(siblings.begin(), siblings.end(), item);
    return it != siblings.end() && it != siblings.begin() ? *(it - 1) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    const Item* entry = Find(item);
    return entry ? entry->parent : nullptr;
}

std::vector<HTREEITEM> CTreeCtrl::GetChildren(HTREEITEM item) const
{
    // GetChildren returns a copy, so a caller may delete items while walking it.
    if (!item || item == TVI_ROOT)
        return m_roots;
    const Item* entry = Find(item);
    return entry ? entry->children : std::vector<HTREEITEM>();
}

HTREEITEM CTreeCtrl::FindChild(HTREEITEM item, const std::string& text) const
{
    for (HTREEITEM child : GetChildren(item))
        if (GetItemText(child) == text)
            return child;
    return nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const
{
    const Item* entry = Find(item);
    if (!entry)
        return FALSE;
    // cChildren above 0 shows a button before any child exists. 0 or the unset -1 adds nothing,
    // and inserted children still count.
    return !entry->children.empty() || entry->cChildren > 0;
}

void CTreeCtrl::SetItemChildren(HTREEITEM item, int cChildren)
{
    if (Item* entry = Find(item)) {
        entry->cChildren = cChildren;
        Changed(item);
    }
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const
{
    const Item* entry = Find(item);
    return entry ? entry->text : std::string();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const std::string& text)
{
    Item* entry = Find(item);
    if (!entry)
        return FALSE;
    entry->text = text;
    Changed(item);
    return TRUE;
}

int CTreeCtrl::GetItemImage(HTREEITEM item) const
{
    const Item* entry = Find(item);
    return entry ? entry->image : -1;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    Item* entry = Find(item);
    if (!entry)
        return FALSE;
    entry->image = image;
    entry->selectedImage = selectedImage;
    Changed(item);
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const
{
    const Item* entry = Find(item);
    return entry ? entry->state & mask : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
    Item* entry = Find(item);
    if (!entry)
        return FALSE;
    // The expanded state follows Expand only.
    mask &= ~static_cast<UINT>(TVIS_EXPANDED);
    // Example: state 0x1020 (image 1, expanded) with SetItemState(item, 0x2000, 0xF000) gives
    // 0x2020. The view hears only of a real change.
    const UINT next = (entry->state & ~mask) | (state & mask);
    if (next != entry->state) {
        entry->state = next;
        Changed(item);
    }
    return TRUE;
}

CTreeItemData* CTreeCtrl::GetItemData(HTREEITEM item) const
{
    const Item* entry = Find(item);
    return entry ? entry->data.get() : nullptr;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, std::unique_ptr<CTreeItemData> data)
{
    Item* entry = Find(item);
    if (!entry)
        return FALSE;
    // Any earlier data is destroyed at once, without OnDeleteItemData.
    entry->data = std::move(data);
    return TRUE;
}

void CTreeCtrl::SetCheckBoxes(bool on)
{
    m_bCheckBoxes = on;
    for (auto& [id, entry] : m_items) {
        const UINT image = on ? INDEXTOSTATEIMAGEMASK(1) : 0;
        // Turning on gives image 1 only to items with no state image, so a checked item (0x2000)
        // stays checked. Turning off clears every state image.
        if (!on || (entry.state & TVIS_STATEIMAGEMASK) == 0)
            entry.state = (entry.state & ~static_cast<UINT>(TVIS_STATEIMAGEMASK)) | image;
    }
    if (m_view)
        m_view->OnStyleChanged();
}

// TRUE becomes image 2 and FALSE image 1, even while check boxes are off.
BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) { return SetItemStateImage(item, check ? 2 : 1); }

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT action)
{
    Item* entry = Find(item);
    if (!entry)
        return FALSE;
    UINT code = action & TVE_ACTIONMASK;
    const bool expanded = (entry->state & TVIS_EXPANDED) != 0;
    // Toggle is resolved from the current state, so the handler never sees TVE_TOGGLE.
    if (code == TVE_TOGGLE)
        code = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    // Expanding an expanded item succeeds with no notifications. Collapsing a collapsed item still
    // goes through the handler.
    if (code == TVE_EXPAND && expanded)
        return TRUE;
    // An item with no children and no cChildren above 0 fails before the owner is asked.
    if (code == TVE_EXPAND && !ItemHasChildren(item))
        return FALSE;
    // A handler that expands or collapses its own item acts without being asked again.
    const bool nested = m_expanding.contains(item);
    if (!nested) {
        m_expanding.insert(item);
        const BOOL refused = OnItemExpanding(item, code | (action & TVE_COLLAPSERESET));
        m_expanding.erase(item);
        // The handler may have deleted the item, which fails like a refusal.
        if (refused || !(entry = Find(item)))
            return FALSE;
    }
    if (code == TVE_COLLAPSE) {
        if (action & TVE_COLLAPSERESET) {
            // Dropping the children runs their OnDeleteItemData and view calls. Clearing
            // EXPANDEDONCE after it makes the next expansion a first one again.
            for (HTREEITEM child : std::vector<HTREEITEM>(entry->children))
                DeleteTree(child);
            entry = Find(item);
            if (!entry)
                return FALSE;
        }
        if (action & TVE_COLLAPSERESET)
            entry->state &= ~static_cast<UINT>(TVIS_EXPANDEDONCE);
        if (entry->state & TVIS_EXPANDED) {
            entry->state &= ~static_cast<UINT>(TVIS_EXPANDED);
            if (m_view)
                m_view->OnExpand(item, false);
        }
        if (action & TVE_COLLAPSERESET)
            Changed(item);
    } else {
        // Children loaded on demand must be inserted in OnItemExpanding. If none came,
        // OnItemExpanded is not called.
        if (entry->children.empty())
            return FALSE; // nothing came: the item stays as it was
        entry->state |= TVIS_EXPANDEDONCE;
        if (!(entry->state & TVIS_EXPANDED)) {
            entry->state |= TVIS_EXPANDED;
            if (m_view)
                m_view->OnExpand(item, true);
        }
    }
    if (!nested)
        OnItemExpanded(item, code);
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item)
{
    // Null clears the selection; an unknown handle is refused.
    if (item && !Find(item))
        return FALSE;
    if (item == m_selected)
        return TRUE;
    const HTREEITEM old = m_selected;
    if (OnSelChanging(old, item))
        return FALSE;
    // OnSelChanging may have deleted the target.
    if (item && !Find(item))
        return FALSE;
    m_selected = item;
    // The selected item's ancestors open, as the platform's tree does.
    for (HTREEITEM parent = GetParentItem(item); parent; parent = GetParentItem(parent)) {
        if (Item* p = Find(parent); p && !(p->state & TVIS_EXPANDED)) {
            p->state |= TVIS_EXPANDED;
            if (m_view)
                m_view->OnExpand(parent, true);
        }
    }
    if (m_view)
        m_view->OnSelect(item);
    // The old item may have been deleted by a handler, so null is passed for it.
    OnSelChanged(IsItem(old) ? old : nullptr, item);
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item)
{
    if (!Find(item))
        return FALSE;
    // Without a view this only checks that the item exists.
    if (m_view)
        m_view->OnEnsureVisible(item);
    return TRUE;
}

BOOL CTreeCtrl::SelectSetFirstVisible(HTREEITEM item)
{
    if (!Find(item))
        return FALSE;
    if (m_view)
        m_view->OnSetFirstVisible(item);
    return TRUE;
}

void CTreeCtrl::SetFocus()
{
    if (m_view)
        m_view->OnSetFocus(); // the display reports the focus it gets
    else
        UserFocus(true);
}

void CTreeCtrl::UserFocus(bool focus)
{
    // Setting the same focus again calls no hook.
    if (m_bFocus == focus)
        return;
    m_bFocus = focus;
    if (m_onFocus)
        m_onFocus(focus);
}

BOOL CTreeCtrl::OnItemExpanding(HTREEITEM item, UINT action)
{
    // With no hook set, nothing is refused.
    return m_onItemExpanding && m_onItemExpanding(item, action) ? TRUE : FALSE;
}

void CTreeCtrl::OnItemExpanded(HTREEITEM item, UINT action)
{
    if (m_onItemExpanded)
        m_onItemExpanded(item, action);
}

BOOL CTreeCtrl::OnSelChanging(HTREEITEM oldItem, HTREEITEM newItem)
{
    // With no hook set, nothing is refused.
    return m_onSelChanging && m_onSelChanging(oldItem, newItem) ? TRUE : FALSE;
}

void CTreeCtrl::OnSelChanged(HTREEITEM oldItem, HTREEITEM newItem)
{
    if (m_onSelChanged)
        m_onSelChanged(oldItem, newItem);
}

void CTreeCtrl::OnStateIconClick(HTREEITEM item)
{
    if (m_onStateIconClick)
        m_onStateIconClick(item);
}

void CTreeCtrl::OnKeyDown(int key, bool shift)
{
    if (m_onKeyDown)
        m_onKeyDown(key, shift);
}

void CTreeCtrl::OnDoubleClick(HTREEITEM item)
{
    if (m_onDoubleClick)
        m_onDoubleClick(item);
}

LRESULT CTreeCtrl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto item = reinterpret_cast<HTREEITEM>(lParam);
    switch (message) {
    case TVM_GETNEXTITEM:
        switch (wParam) {
        case TVGN_ROOT: return reinterpret_cast<LRESULT>(GetRootItem());
        // IsItem gives 0 for unknown handles. A null lParam also gives 0 for TVGN_CHILD, although
        // GetChildItem would read it as the top level.
        case TVGN_NEXT: return reinterpret_cast<LRESULT>(IsItem(item) ? GetNextSiblingItem(item) : nullptr);
        case TVGN_PARENT: return reinterpret_cast<LRESULT>(IsItem(item) ? GetParentItem(item) : nullptr);
        case TVGN_CHILD: return reinterpret_cast<LRESULT>(IsItem(item) ? GetChildItem(item) : nullptr);
        case TVGN_CARET: return reinterpret_cast<LRESULT>(GetSelectedItem());
        default: return 0;
        }
    case TVM_GETITEMA: {
        auto* tv = reinterpret_cast<TVITEMA*>(lParam);
        if (!tv || !IsItem(tv->hItem))
            return FALSE;
        if (tv->mask & TVIF_STATE)
            tv->state = GetItemState(tv->hItem, tv->stateMask);
        if ((tv->mask & TVIF_TEXT) && tv->pszText && tv->cchTextMax > 0) {
            const std::string text = GetItemText(tv->hItem);
            // Text is cut to cchTextMax - 1 bytes plus the terminator. Example: cchTextMax 4 with
            // "Inbox" gives "Inb".
            const std::size_t n = std::min(text.size(), static_cast<std::size_t>(tv->cchTextMax - 1));
            std::memcpy(tv->pszText, text.data(), n);
            tv->pszText[n] = '\0';
        }
        return TRUE;
    }
    case TVM_EXPAND: return IsItem(item) ? Expand(item, static_cast<UINT>(wParam)) : FALSE;
    // Only TVGN_CARET is answered; lParam 0 clears the selection.
    case TVM_SELECTITEM: return wParam == TVGN_CARET && (!item || IsItem(item)) ? SelectItem(item) : FALSE;
    // Shift is always reported as not held.
    case WM_KEYDOWN: UserKeyDown(static_cast<int>(wParam), false); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
