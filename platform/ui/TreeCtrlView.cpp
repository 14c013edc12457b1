/*
 * Shows a CTreeCtrl model in a wxTreeCtrl. A user's expand, collapse or selection is vetoed in the
 * view and passed on to the model after the event, through CallAfter. The model applies changes to
 * the view through the On* methods. m_applying counts the view's own changes, and while it is
 * raised the veto handlers let the tree's events through. m_ids and m_items map between model
 * items and view ids in both directions, and SetView ties the model to this view for its lifetime.
 */
#include "ui/TreeCtrlView.h"

#include <wx/dcmemory.h>
#include <wx/renderer.h>

namespace {

// Blank, unchecked and checked boxes: the state images while the model has check boxes.
wxImageList* CheckImages(wxWindow* window)
{
    // Three masked 16×16 images, at indices 0 (blank), 1 (unchecked) and 2 (checked).
    auto* list = new wxImageList(16, 16, true, 3);
    for (int state = 0; state < 3; ++state) {
        wxBitmap bitmap(16, 16, 32);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            if (state > 0)
                wxRendererNative::Get().DrawCheckBox(window, dc, wxRect(1, 1, 14, 14),
                                                     state == 2 ? static_cast<int>(wxCONTROL_CHECKED) : 0);
        }
        wxImage image = bitmap.ConvertToImage();
        // The blank image is made fully transparent, so a state of 0 shows nothing.
        if (state == 0) {
            if (!image.HasAlpha())
                image.InitAlpha();
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    image.SetAlpha(x, y, 0);
        }
        list->Add(wxBitmap(image));
    }
    return list;
}

} // namespace

CTreeCtrlView::CTreeCtrlView(wxWindow* parent, wxWindowID id, CTreeCtrl& model, const wxPoint& pos,
                             const wxSize& size, long border)
    : wxTreeCtrl(parent, id, pos, size, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | border),
      m_model(model)
{
    // The hidden root stands for the model's null parent, so top-level model items go under it.
    m_root = AddRoot("");
    // m_checks must exist before UseStateImages picks between it and m_marks.
    m_checks.reset(CheckImages(this));
    m_model.SetView(this);
    ShowAll(nullptr);
    UseStateImages();

    Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& event) {
        if (m_applying)
            return;
        // The view does not move on its own. The model decides, and ShowExpanded then brings the
        // view to the model's state. The item is captured as a model item because the deferred
        // call runs after this handler returns.
        event.Veto();
        const HTREEITEM item = ModelItem(event.GetItem());
        CallAfter([this, item] {
            m_model.Expand(item, TVE_EXPAND);
            ShowExpanded(item);
        });
    });
    Bind(wxEVT_TREE_ITEM_COLLAPSING, [this](wxTreeEvent& event) {
        if (m_applying)
            return;
        event.Veto();
        const HTREEITEM item = ModelItem(event.GetItem());
        CallAfter([this, item] {
            m_model.Expand(item, TVE_COLLAPSE);
            ShowExpanded(item);
        });
    });
    Bind(wxEVT_TREE_SEL_CHANGING, [this](wxTreeEvent& event) {
        if (m_applying)
            return;
        // The model's choice reaches the view through OnSelect.
        event.Veto();
        const HTREEITEM item = ModelItem(event.GetItem());
        CallAfter([this, item] { m_model.SelectItem(item); });
    });
    Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this](wxTreeEvent& event) {
        const HTREEITEM item = ModelItem(event.GetItem());
        CallAfter([this, item] { m_model.UserClickStateIcon(item); });
    });
    Bind(wxEVT_TREE_KEY_DOWN, [this](wxTreeEvent& event) {
        const wxKeyEvent& key = event.GetKeyEvent();
        // Space goes to the model as 0x20 and is not skipped, so the tree never handles it itself.
        if (key.GetKeyCode() == WXK_SPACE) {
            const bool shift = key.ShiftDown();
            CallAfter([this, shift] { m_model.UserKeyDown(0x20, shift); });
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) {
        const HTREEITEM item = ModelItem(event.GetItem());
        CallAfter([this, item] { m_model.UserDoubleClick(item); });
        // Not taken: a double click then opens or closes the item, as the platform's tree does.
        event.Skip();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        m_model.UserFocus(true);
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        m_model.UserFocus(false);
        event.Skip();
    });
}

// After this the model has no view to call.
CTreeCtrlView::~CTreeCtrlView() { m_model.SetView(nullptr); }

void CTreeCtrlView::SetImages(wxImageList* images)
{
    // Takes ownership of the list and frees any previous one.
    m_images.reset(images);
    SetImageList(images);
    // Items the model had before the images came show theirs now.
    for (const auto& [item, id] : m_ids)
        ShowItem(item, id);
}

void CTreeCtrlView::SetMarkImages(wxImageList* marks)
{
    m_marks.reset(marks);
    UseStateImages();
}

void CTreeCtrlView::UseStateImages()
{
    // With no check boxes, m_marks is used, and it may be null.
    SetStateImageList(m_model.HasCheckBoxes() ? m_checks.get() : m_marks.get());
}

wxTreeItemId CTreeCtrlView::ItemId(HTREEITEM item) const
{
    const auto it = m_ids.find(item);
    return it == m_ids.end() ? wxTreeItemId() : it->second;
}

HTREEITEM CTreeCtrlView::ModelItem(const wxTreeItemId& id) const
{
    const auto it = m_items.find(id.GetID());
    return it == m_items.end() ? nullptr : it->second;
}

void CTreeCtrlView::ShowItem(HTREEITEM item, const wxTreeItemId& id)
{
    // A counter rather than a flag, so nested applications keep it raised until the outermost one
    // ends.
    ++m_applying;
    SetItemText(id, wxString::FromUTF8(m_model.GetItemText(item)));
    const int image = m_model.GetItemImage(item);
    // With no image list, −1 shows no image.
    SetItemImage(id, m_images ? image : -1);
    SetItemImage(id, m_images ? image : -1, wxTreeItemIcon_Selected);
    SetItemBold(id, m_model.IsBold(item));
    const int state = m_model.GetItemStateImage(item);
    // A model state of 0 or less shows no state image.
    SetItemState(id, state > 0 ? state : wxTREE_ITEMSTATE_NONE);
    // Gives the item an expand button before any of its children are inserted.
    SetItemHasChildren(id, m_model.ItemHasChildren(item) != FALSE);
    --m_applying;
}

void CTreeCtrlView::ShowAll(HTREEITEM parent)
{
    // Each child is inserted at its own position among the model's children.
    std::size_t index = 0;
    for (HTREEITEM child : m_model.GetChildren(parent)) {
        if (!ItemId(child).IsOk())
            OnInsertItem(child, parent, index);
        ShowAll(child);
        // Opened in the model before the view came: open here too, once its children are in.
        ShowExpanded(child);
        ++index;
    }
}

void CTreeCtrlView::ShowExpanded(HTREEITEM item)
{
    const wxTreeItemId id = ItemId(item);
    // By the time a deferred call runs, the item may have left the model.
    if (!id.IsOk() || !m_model.IsItem(item))
        return;
    if (const bool expanded = m_model.IsExpanded(item); expanded != IsExpanded(id))
        OnExpand(item, expanded);
}

void CTreeCtrlView::OnInsertItem(HTREEITEM item, HTREEITEM parent, std::size_t index)
{
    const wxTreeItemId parentId = parent ? ItemId(parent) : m_root;
    // An item whose parent is not in the view is not shown or mapped.
    if (!parentId.IsOk())
        return;
    ++m_applying;
    const wxTreeItemId id = InsertItem(parentId, index, wxString::FromUTF8(m_model.GetItemText(item)));
    --m_applying;
    m_ids[item] = id;
    m_items[id.GetID()] = item;
    ShowItem(item, id);
}

void CTreeCtrlView::OnDeleteItem(HTREEITEM item)
{
    const wxTreeItemId id = ItemId(item);
    if (!id.IsOk())
        return;
    m_ids.erase(item);
    m_items.erase(id.GetID());
    ++m_applying;
    Delete(id);
    --m_applying;
}

void CTreeCtrlView::OnItemChanged(HTREEITEM item)
{
    if (const wxTreeItemId id = ItemId(item); id.IsOk())
        ShowItem(item, id);
}

void CTreeCtrlView::OnExpand(HTREEITEM item, bool expanded)
{
    const wxTreeItemId id = ItemId(item);
    if (!id.IsOk())
        return;
    ++m_applying;
    if (expanded)
        Expand(id);
    else
        Collapse(id);
    --m_applying;
}

void CTreeCtrlView::OnSelect(HTREEITEM item)
{
    ++m_applying;
    // An unknown or null item clears the selection.
    if (const wxTreeItemId id = ItemId(item); id.IsOk())
        SelectItem(id);
    else
        Unselect();
    --m_applying;
}

void CTreeCtrlView::OnEnsureVisible(HTREEITEM item)
{
    if (const wxTreeItemId id = ItemId(item); id.IsOk()) {
        ++m_applying;
        EnsureVisible(id);
        --m_applying;
    }
}

void CTreeCtrlView::OnSetFirstVisible(HTREEITEM item)
{
    if (const wxTreeItemId id = ItemId(item); id.IsOk()) {
        ++m_applying;
        ScrollTo(id);
        --m_applying;
    }
}

void CTreeCtrlView::OnStyleChanged()
{
    // A style change may turn check boxes on or off, so the state list is chosen again and every
    // item is shown again.
    UseStateImages();
    for (const auto& [item, id] : m_ids)
        ShowItem(item, id);
    Refresh();
}

// The focus event that follows reaches the model as UserFocus(true).
void CTreeCtrlView::OnSetFocus() { SetFocus(); }
