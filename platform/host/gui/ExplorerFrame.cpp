/*
 * Builds and keeps up to date the window of one explorer object. The constructor lays out a ribbon
 * panel above a splitter that holds the folder tree and the item list, binds the events, fills the
 * folder tree once and calls Rebuild. Rebuild refreshes the caption, menu bar, ribbon buttons,
 * item list and dropped-down menu from the explorer. Menu and ribbon clicks reach OnMenu through
 * id maps that are refilled on each build. OnIdle compares a snapshot of the command bars with the
 * one last shown and rebuilds the menu bar only when they differ and no menu or command is under
 * way.
 */
#include "ExplorerFrame.h"

#include "base/Utf.h"
#include "com/ComBstr.h"
#include "host/ButtonFace.h"
#include "host/CommandBars.h"
#include "ui/ToolkitImages.h"
#include "host/Folder.h"

#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/popupwin.h>
#include <wx/statbmp.h>
#include <wx/settings.h>
#include <wx/statline.h>

#include <algorithm>
#include <functional>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

namespace {

// Converts from UTF-16 to a wxString by way of UTF-8.
wxString Wx(const std::u16string& text)
{
    return wxString::FromUTF8(platform::Utf16ToUtf8(text));
}

// A tree node's folder.
class FolderData : public wxTreeItemData {
public:
    // Holds the store's and the folder's entry ids, which OnFolderSelected passes to
    // CFolder::Open.
    FolderData(host::Binary store, host::Binary folder) : store(std::move(store)), folder(std::move(folder)) {}
    host::Binary store, folder;
};

// Compared with msoButtonCaption to decide whether a button shows its face.
LONG ButtonStyle(host::CommandBarControlNode* node)
{
    return host::DroppedMenu::Style(node);
}

// OnMenu looks an id up among the menu ids first, then among the ribbon ids. The two ranges stay
// apart while a menu bar has fewer than 4999 buttons, since kFirstRibbonId lies 4999 above this.
constexpr int kFirstMenuId = wxID_HIGHEST + 1;
// The folder pane's width: the first sash position, and the one OnIdle puts back.
constexpr int kFolderPaneWidth = 250;
constexpr int kFirstRibbonId = wxID_HIGHEST + 5000;

} // namespace

ExplorerFrame::ExplorerFrame(host::HostProgram& program, CExplorer* explorer)
    : wxFrame(nullptr, wxID_ANY, "", wxDefaultPosition, wxSize(900, 600)), m_program(program), m_explorer(explorer)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_ribbon = new wxPanel(this);
    sizer->Add(m_ribbon, 0, wxEXPAND);
    auto* split = new wxSplitterWindow(this);
    m_tree = new wxTreeCtrl(split, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
    m_items = new wxListCtrl(split, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    m_items->AppendColumn("Subject", wxLIST_FORMAT_LEFT, 400);
    split->SplitVertically(m_tree, m_items, kFolderPaneWidth);
    // Until the user drags the sash: the splitter cuts a sash position back to its own first,
    // small size (and says so as if the sash had moved), and the folder pane would then cut the
    // folders' names.
    m_split = split;
    // Only a drag by the user fires this event, and from then on OnIdle leaves the sash alone.
    split->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [this](wxSplitterEvent& event) {
        m_sashMovedByUser = true;
        event.Skip();
    });
    sizer->Add(split, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_MENU, &ExplorerFrame::OnMenu, this);
    Bind(wxEVT_BUTTON, &ExplorerFrame::OnMenu, this);
    Bind(wxEVT_CLOSE_WINDOW, &ExplorerFrame::OnClose, this);
    Bind(wxEVT_ACTIVATE, &ExplorerFrame::OnActivate, this);
    Bind(wxEVT_IDLE, &ExplorerFrame::OnIdle, this);
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        ++m_openMenus;
        event.Skip();
    });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
        // Clamped at zero, so a close without a matching open cannot drive the count negative.
        m_openMenus = std::max(0, m_openMenus - 1);
        event.Skip();
    });
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &ExplorerFrame::OnFolderSelected, this);
    // Attached before Rebuild, which sets the caption through m_binding->Handle().
    m_binding = platform::ui::WindowBinding::Attach(this, "HostExplorer");
    BuildFolderTree();
    Rebuild();
}

void ExplorerFrame::Rebuild()
{
    // Does nothing once the explorer is closed.
    if (m_explorer->Closed())
        return;
    BSTR caption = nullptr;
    m_explorer->get_Caption(&caption);
    // The caption goes to the bound platform window rather than through wxFrame::SetTitle.
    SetWindowTextA(m_binding->Handle(), ComBstr(caption).Utf8().c_str());
    SysFreeString(caption);
    BuildMenus();
    ShowItems();
    ShowDroppedMenu();
}

// Flattens the visible controls depth-first. For example, a File menu holding Open and Close gives
// {depth 0, popup, "File"}, {1, "Open"}, {1, "Close"}. With the explorer closed or no menu bar,
// the result is empty.
std::vector<ExplorerFrame::ShownMenuItem> ExplorerFrame::MenuBarModel() const
{
    std::vector<ShownMenuItem> shown;
    CCommandBar* menuBar = m_explorer->Closed() ? nullptr : m_explorer->Bars()->MenuBar();
    if (!menuBar)
        return shown;
    std::function<void(CCommandBarControls*, int)> walk = [&](CCommandBarControls* controls, int depth) {
        for (host::CommandBarControlNode* node : controls->Nodes()) {
            const host::ControlState& s = node->State();
            // The bar itself holds menus only.
            if (!s.visible || (depth == 0 && !node->Children()))
                continue;
            ShownMenuItem item{depth, node->Children() != nullptr, s.beginGroup, s.enabled, s.caption, std::nullopt};
            // A button's face beside its caption, unless its style shows the caption alone.
            if (!item.popup && ButtonStyle(node) != msoButtonCaption)
                item.face = host::ShownFace(s);
            shown.push_back(std::move(item));
            if (node->Children())
                walk(node->Children(), depth + 1);
        }
    };
    walk(menuBar->Controls(), 0);
    return shown;
}

// Ids restart at kFirstMenuId on every build, so the map is cleared first. The snapshot is stored
// so that OnIdle can tell when the command bars have changed.
void ExplorerFrame::BuildMenuBar()
{
    m_menuControls.clear();
    m_shownMenuBar = MenuBarModel();
    int next = kFirstMenuId;
    auto* bar = new wxMenuBar;
    std::function<void(wxMenu*, CCommandBarControls*)> fill = [&](wxMenu* menu, CCommandBarControls* controls) {
        for (host::CommandBarControlNode* node : controls->Nodes()) {
            const host::ControlState& s = node->State();
            if (!s.visible)
                continue;
            // A group that starts a menu gets no leading separator.
            if (s.beginGroup && menu->GetMenuItemCount() > 0)
                menu->AppendSeparator();
            if (node->Children()) {
                auto* sub = new wxMenu;
                fill(sub, node->Children());
                menu->AppendSubMenu(sub, Wx(s.caption));
            } else {
                const int id = next++;
                m_menuControls[id] = node->Interface();
                // A placeholder keeps an item with an empty caption from showing blank.
                auto* item = new wxMenuItem(menu, id, Wx(s.caption.empty() ? u"(button)" : s.caption));
                const auto face = ButtonStyle(node) != msoButtonCaption ? host::ShownFace(s) : std::nullopt;
                if (face)
                    item->SetBitmap(wxBitmap(platform::ui::ImageOf(*face)));
                menu->Append(item)->Enable(s.enabled);
                // The toolkit's menus leave images out unless an item asks to show its own.
                if (GtkWidget* widget = face ? item->GetMenuItem() : nullptr;
                    widget && g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "always-show-image"))
                    g_object_set(widget, "always-show-image", TRUE, nullptr);
            }
        }
    };
    if (CCommandBar* menuBar = m_explorer->Bars()->MenuBar())
        for (host::CommandBarControlNode* node : menuBar->Controls()->Nodes()) {
            if (!node->State().visible || !node->Children())
                continue;
            auto* menu = new wxMenu;
            fill(menu, node->Children());
            bar->Append(menu, Wx(node->State().caption));
        }
    // The old bar goes once no command of it runs any more (one may have led here).
    if (wxMenuBar* old = GetMenuBar()) {
        // Detached first, so the frame no longer holds the old bar when the vector takes ownership
        // of it.
        SetMenuBar(nullptr);
        m_retiredMenuBars.emplace_back(old);
    }
    SetMenuBar(bar);
}

void ExplorerFrame::OnIdle(wxIdleEvent& event)
{
    // Skipped so that other idle handlers still run.
    event.Skip();
    // Puts the sash back only while the pane is more than 500 pixels wide. At a width of 400 it
    // stays where the splitter put it.
    if (!m_sashMovedByUser && m_split->GetSashPosition() != kFolderPaneWidth &&
        m_split->GetClientSize().x > 2 * kFolderPaneWidth)
        m_split->SetSashPosition(kFolderPaneWidth);
    // Waits while a menu is open, while a command runs or once the explorer is closed.
    if (m_openMenus > 0 || m_runningCommands > 0 || m_explorer->Closed())
        return;
    // Not before the frame is on the screen: until then the toolkit lays it out at a pixel or two,
    // and a bar set into it is squeezed below what its titles need.
    if (GtkWidget* widget = GetHandle(); widget && !gtk_widget_get_mapped(widget))
        return;
    // Retired bars are freed only here, when no command that came from one can still be running.
    m_retiredMenuBars.clear();
    // Compares captions, states and faces, so a changed face alone also rebuilds the bar.
    if (MenuBarModel() != m_shownMenuBar)
        BuildMenuBar();
}

void ExplorerFrame::BuildMenus()
{
    BuildMenuBar();

    // The ribbon's tabs, one row of buttons each.
    m_ribbon->DestroyChildren();
    m_ribbonButtons.clear();
    auto* rows = new wxBoxSizer(wxVERTICAL);
    int ribbonId = kFirstRibbonId;
    if (host::Ribbon* ribbon = m_program.ExplorerRibbon())
        for (const host::Ribbon::ShownTab& tab : ribbon->Tabs()) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxStaticText(m_ribbon, wxID_ANY, wxString::FromUTF8(tab.label) + ":"), 0,
                     wxALIGN_CENTER_VERTICAL | wxALL, 4);
            for (const host::Ribbon::ShownGroup& group : tab.groups)
                for (const host::Ribbon::ShownButton& b : group.buttons) {
                    std::string label = b.button.label;
                    // An empty label falls back to the built-in command's caption found by idMso.
                    // With neither, the button has no text.
                    if (label.empty())
                        if (const host::BuiltInCommand* c = host::FindBuiltInCommand(b.button.idMso))
                            label = platform::Utf16ToUtf8(c->caption);
                    // The key that Press receives in OnMenu.
                    m_ribbonButtons[ribbonId] = b.button.Key();
                    row->Add(new wxButton(m_ribbon, ribbonId++, wxString::FromUTF8(label)), 0, wxALL, 2);
                }
            rows->Add(row);
        }
    m_ribbon->SetSizer(rows);
    // Lays the frame out again, since the ribbon's height follows its number of tabs.
    Layout();
}

void ExplorerFrame::ShowDroppedMenu()
{
    // The previous popup is destroyed on every call, so at most one is shown.
    if (m_dropped) {
        m_dropped->Destroy();
        m_dropped = nullptr;
    }
    host::CommandBarControlNode* popup = m_program.Dropped().Find(m_explorer.get());
    CCommandBar* menuBar = m_explorer->Bars()->MenuBar();
    // Nothing is shown when no menu is dropped, there is no menu bar, or the frame is hidden.
    if (!popup || !menuBar || !IsShown())
        return;
    // Under its title: the titles before it take their text and the toolkit's padding.
    constexpr int kTitlePadding = 16;
    // Estimates the x offset from the widths of the visible titles before this one. Titles 30 and
    // 40 pixels wide give 30+16+40+16 = 102.
    int left = 0;
    for (host::CommandBarControlNode* node : menuBar->Controls()->Nodes()) {
        if (node == popup)
            break;
        if (node->State().visible && node->Children())
            left += GetTextExtent(Wx(host::DroppedMenu::ShownCaption(node->State().caption))).x + kTitlePadding;
    }
    // A frame line around the menu's own panel.
    auto* window = new wxPopupWindow(this, wxBORDER_NONE);
    // The shadow colour shows only in the 1-pixel border left around the panel (see the frame
    // sizer below).
    window->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW));
    auto* panel = new wxPanel(window);
    panel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
    auto* rows = new wxBoxSizer(wxVERTICAL);
    const wxSize faceSize(16, 16);
    // Keeps a group that starts on the first visible row from drawing a line above it.
    bool first = true;
    for (host::CommandBarControlNode* node : popup->Children()->Nodes()) {
        const host::ControlState& s = node->State();
        if (!s.visible)
            continue;
        if (s.beginGroup && !first)
            rows->Add(new wxStaticLine(panel), 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
        first = false;
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        // Buttons without a face keep its room, so that the captions line up.
        wxImage blank(faceSize.x, faceSize.y);
        blank.InitAlpha();
        std::fill_n(blank.GetAlpha(), faceSize.x * faceSize.y, static_cast<unsigned char>(0));
        wxBitmap face(blank);
        if (const auto shown = host::ShownFace(s); shown && ButtonStyle(node) != msoButtonCaption)
            face = wxBitmap(platform::ui::ImageOf(*shown));
        auto* picture = new wxStaticBitmap(panel, wxID_ANY, face);
        picture->SetMinSize(faceSize);
        // The caption as it stands: its '&' marks are taken away already.
        auto* caption = new wxStaticText(panel, wxID_ANY, "");
        caption->SetLabelText(Wx(host::DroppedMenu::ShownCaption(s.caption)) +
                              (node->Children() ? wxString::FromUTF8("  \xE2\x96\xB8") : wxString()));
        caption->Enable(s.enabled);
        row->Add(picture, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
        row->Add(caption, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 24);
        rows->Add(row, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);
    }
    rows->AddSpacer(3);
    rows->PrependSpacer(3);
    panel->SetSizerAndFit(rows);
    auto* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(panel, 1, wxEXPAND | wxALL, 1);
    window->SetSizerAndFit(frame);
    // Placed at the top of the frame's client area, left pixels in.
    window->Move(ClientToScreen(wxPoint(left, 0)));
    window->Show();
    m_dropped = window;
}

void ExplorerFrame::BuildFolderTree()
{
    // The hidden root exists only as a parent for the stores.
    const wxTreeItemId root = m_tree->AddRoot("");
    std::vector<host::HostSession::StoreInfo> stores;
    const host::HostSession& session = m_program.Application()->Session();
    if (FAILED(session.Stores(stores)))
        return;
    for (const auto& store : stores) {
        // A store's item is added even if the store cannot be opened; it then has no children.
        const wxTreeItemId storeItem = m_tree->AppendItem(root, Wx(store.name));
        ComPtr<IMsgStore> ms;
        if (FAILED(session.OpenStore(store.entryId, ms)))
            continue;
        const host::Binary top = host::GetBinaryProp(ms.get(), PR_IPM_SUBTREE_ENTRYID);
        ULONG type = 0;
        ComPtr<IUnknown> object;
        ComPtr<IMAPIFolder> folder;
        ComPtr<IMAPITable> table;
        if (top.empty() || FAILED(session.OpenEntry(top, &store.entryId, type, object)) || FAILED(object.As(folder)) ||
            FAILED(folder->GetHierarchyTable(CONVENIENT_DEPTH | MAPI_UNICODE, table.put())))
            continue;
        SizedSPropTagArray(3, columns) = {3, {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEPTH}};
        LPSRowSet rows = nullptr;
        if (FAILED(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &rows)))
            continue;
        // A stack of ancestors, indexed by depth. For rows A (depth 1), B (2), C (1): A goes under
        // the store and the stack becomes [S, A]. For B the stack is resized to 2, its parent is
        // A, and it becomes [S, A, B]. For C it is resized to 1, so C's parent is S.
        std::vector<wxTreeItemId> parents{storeItem};
        for (ULONG i = 0; i < rows->cRows; ++i) {
            const SPropValue* p = rows->aRow[i].lpProps;
            // Skips rows that lack an entry id or a name.
            if (p[0].ulPropTag != PR_ENTRYID || p[1].ulPropTag != PR_DISPLAY_NAME_W)
                continue;
            // A row without a depth is placed directly under the store.
            const std::size_t depth = p[2].ulPropTag == PR_DEPTH ? static_cast<std::size_t>(p[2].Value.l) : 1;
            parents.resize(std::clamp<std::size_t>(depth, 1, parents.size()));
            host::Binary id(p[0].Value.bin.lpb, p[0].Value.bin.lpb + p[0].Value.bin.cb);
            const wxTreeItemId item =
                m_tree->AppendItem(parents.back(), Wx(reinterpret_cast<const char16_t*>(p[1].Value.lpszW)), -1, -1,
                                   new FolderData(store.entryId, id));
            parents.push_back(item);
        }
        FreeProws(rows);
        m_tree->Expand(storeItem);
    }
}

void ExplorerFrame::ShowItems()
{
    // Cleared first, so the list stays empty if any step below fails.
    m_items->DeleteAllItems();
    CFolder* current = m_explorer->Folder();
    if (!current)
        return;
    ComPtr<IUnknown> object;
    ComPtr<IMAPIFolder> folder;
    ComPtr<IMAPITable> table;
    if (FAILED(current->get_MAPIOBJECT(object.put())) || FAILED(object.As(folder)) ||
        FAILED(folder->GetContentsTable(MAPI_UNICODE, table.put())))
        return;
    SizedSPropTagArray(1, columns) = {1, {PR_SUBJECT_W}};
    LPSRowSet rows = nullptr;
    if (FAILED(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &rows)))
        return;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue& p = rows->aRow[i].lpProps[0];
        // A row without a subject still gets an empty entry, so row i stays message i.
        m_items->InsertItem(static_cast<long>(i), p.ulPropTag == PR_SUBJECT_W
                                                      ? Wx(reinterpret_cast<const char16_t*>(p.Value.lpszW))
                                                      : wxString());
    }
    FreeProws(rows);
}

void ExplorerFrame::OnMenu(wxCommandEvent& event)
{
    // Counted on every way out through Done's destructor. The count keeps OnIdle from rebuilding
    // the menu bar and from freeing retired bars while a command, perhaps a modal one, runs.
    ++m_runningCommands;
    struct Done {
        int& count;
        ~Done() { --count; }
    } done{m_runningCommands};
    if (auto it = m_menuControls.find(event.GetId()); it != m_menuControls.end()) {
        // A local reference keeps the control held if the command rebuilds the menu bar and clears
        // m_menuControls.
        ComPtr<CommandBarControl> control = it->second;
        control->Execute();
    } else if (auto b = m_ribbonButtons.find(event.GetId()); b != m_ribbonButtons.end()) {
        m_program.ExplorerRibbon()->Press(b->second, static_cast<_Explorer*>(m_explorer.get()));
    }
    // Called after either kind of command, and also for an id found in neither map.
    m_program.AfterUserCommand();
}

void ExplorerFrame::OnFolderSelected(wxTreeEvent& event)
{
    auto* data = dynamic_cast<FolderData*>(m_tree->GetItemData(event.GetItem()));
    // Store items carry no FolderData, so selecting one does nothing.
    if (!data || m_explorer->Closed())
        return;
    CFolder* folder = nullptr;
    if (SUCCEEDED(CFolder::Open(m_program.Application()->Session(), data->folder, data->store, &folder))) {
        m_explorer->put_CurrentFolder(folder);
        // Released after being handed to the explorer. Rebuild runs even if the folder failed to
        // open.
        folder->Release();
    }
    Rebuild();
}

void ExplorerFrame::OnActivate(wxActivateEvent& event)
{
    // Passes the frame's activation to the explorer while it is still open.
    if (event.GetActive() && !m_explorer->Closed())
        m_explorer->Activate();
    event.Skip();
}

void ExplorerFrame::OnClose(wxCloseEvent&)
{
    // The close is never vetoed: the explorer is closed if needed, then the frame is destroyed.
    if (!m_explorer->Closed())
        m_explorer->Close();
    Destroy();
    m_program.AfterUserCommand();
}
