/*
 * Shows the program's main frame, with toolkit menus, toolbar, accelerators and status bar built
 * from the CMainFrame's own menu, buttons and accelerator table. Each frame command gets a toolkit
 * id on first use, and m_ids and m_commands map both ways, so the menu item, tool and key of one
 * command share an id. Toolkit command events go back to the frame's platform window as
 * WM_COMMAND, and update events ask the frame for enabled and checked states. The frame is given
 * this window with SetSite, which the destructor clears.
 */
#include "MainFrameWnd.h"

#include "DialogControls.h"
#include "OrvDoc.h"
#include "ResourceImages.h"
#include "resource.h"

#include "base/Menu.h"
#include "base/Window.h"
#include "ui/WindowBinding.h"

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace {

// The toolkit ids of the frame's commands, apart from those of popup menus.
constexpr int kFirstId = wxID_HIGHEST + 1000;
// Each toolbar picture in the strip is 16 pixels wide and 17 high.
constexpr int kToolSize = 16;
constexpr int kToolHeight = 17;

int ToolkitKey(const std::string& key)
{
    // A single character is its own key code, so "F" is the letter, not a function key.
    if (key.size() == 1)
        return static_cast<unsigned char>(key[0]);
    // Function keys go by number: "F5" gives WXK_F1 + 4.
    if (key[0] == 'F' && key.size() <= 3)
        return WXK_F1 + std::stoi(key.substr(1)) - 1;
    static const std::map<std::string, int> named = {
        {"Del", WXK_DELETE}, {"Ins", WXK_INSERT}, {"Home", WXK_HOME},     {"End", WXK_END},
        {"PgUp", WXK_PAGEUP}, {"PgDn", WXK_PAGEDOWN}, {"Esc", WXK_ESCAPE}, {"Enter", WXK_RETURN},
        {"Tab", WXK_TAB},    {"Space", WXK_SPACE},   {"Back", WXK_BACK}};
    const auto it = named.find(key);
    // Unknown names give 0, which BuildAccelerators skips.
    return it == named.end() ? 0 : it->second;
}

} // namespace

CMainFrameWnd::CMainFrameWnd(CMainFrame& frame, COrvDoc& doc)
    : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(640, 480)), m_frame(frame), m_doc(doc)
{
    // The icon is set only if it loaded.
    const wxBitmap icon = ProgramIconBitmap(IDR_MAINFRAME, 32);
    if (icon.IsOk()) {
        wxIcon frameIcon;
        frameIcon.CopyFromBitmap(icon);
        SetIcon(frameIcon);
    }
    // Menus, tools and accelerators are built before the events are bound, and the bars' states
    // and the status text are applied at once.
    BuildMenuBar();
    BuildToolBar();
    CreateStatusBar(1);
    BuildAccelerators();
    StatusTextChanged();
    BarsChanged();

    // One handler covers the 1000 ids from kFirstId, the range that ToolkitId hands out from.
    Bind(wxEVT_MENU, &CMainFrameWnd::OnCommand, this, kFirstId, kFirstId + 999);
    Bind(wxEVT_UPDATE_UI, &CMainFrameWnd::OnUpdateUI, this, kFirstId, kFirstId + 999);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrameWnd::OnClose, this);
    Bind(wxEVT_IDLE, &CMainFrameWnd::OnIdle, this);

    // The frame's platform window, which the program made, is the one this frame shows.
    m_binding = platform::ui::WindowBinding::AttachTo(this, frame.GetSafeHwnd());
    // The frame gets this window as its site only after everything is built and bound.
    m_frame.SetSite(this);
}

// Clearing the site leaves the frame no pointer to the destroyed window.
CMainFrameWnd::~CMainFrameWnd() { m_frame.SetSite(nullptr); }

bool CMainFrameWnd::Show(bool show)
{
    // The commands' states are those of now before the window shows, not after its first idle.
    if (show && !IsShown())
        UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return wxFrame::Show(show);
}

int CMainFrameWnd::ToolkitId(UINT command)
{
    if (const auto it = m_ids.find(command); it != m_ids.end())
        return it->second;
    // Ids are handed out in order of first request: the first command gets kFirstId, the next
    // kFirstId + 1, and a command asked for again gets its stored id.
    const int id = kFirstId + static_cast<int>(m_ids.size());
    m_ids[command] = id;
    m_commands[id] = command;
    return id;
}

void CMainFrameWnd::FillMenu(wxMenu& menu, HMENU source, int depth)
{
    for (const platform::MenuItemView& item : platform::MenuItems(source)) {
        if (item.state & MF_SEPARATOR) {
            menu.AppendSeparator();
        } else if ((item.state & MF_POPUP) && item.popup) {
            auto* sub = new wxMenu;
            // Below depth 8 a submenu stays empty, which bounds the recursion.
            if (depth < 8)
                FillMenu(*sub, item.popup, depth + 1);
            menu.AppendSubMenu(sub, wxString::FromUTF8(item.text));
        } else {
            // Only the toolbar and status bar toggles are check items, matching the checks that
            // OnUpdateUI sets.
            const bool check = item.id == ID_VIEW_TOOLBAR || item.id == ID_VIEW_STATUS_BAR;
            // The help string is the command's prompt, which the toolkit shows in the status bar
            // while the item is highlighted.
            menu.Append(ToolkitId(item.id), wxString::FromUTF8(item.text),
                        wxString::FromUTF8(CMainFrame::CommandPrompt(item.id)), check ? wxITEM_CHECK : wxITEM_NORMAL);
        }
    }
}

void CMainFrameWnd::BuildMenuBar()
{
    auto* bar = new wxMenuBar;
    for (const platform::MenuItemView& item : platform::MenuItems(m_frame.GetMenu())) {
        // Only top-level popups become menus; plain top-level items are left out.
        if (!(item.state & MF_POPUP) || !item.popup)
            continue;
        auto* menu = new wxMenu;
        FillMenu(*menu, item.popup, 1);
        bar->Append(menu, wxString::FromUTF8(item.text));
    }
    SetMenuBar(bar);
}

void CMainFrameWnd::BuildToolBar()
{
    wxToolBar* bar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TEXT | wxTB_NODIVIDER);
    bar->SetToolBitmapSize(wxSize(kToolSize, kToolHeight));
    const wxBitmap strip = ResourceBitmap(IDB_TOOLBAR);
    for (const CToolBarButton& button : m_frame.ToolBarButtons()) {
        wxBitmap picture;
        // Picture n is cut from x = n * 16, so image 3 needs a strip at least 64 wide and 17 high;
        // otherwise a blank bitmap is used.
        if (strip.IsOk() && strip.GetWidth() >= (button.image + 1) * kToolSize && strip.GetHeight() >= kToolHeight)
            picture = strip.GetSubBitmap(wxRect(button.image * kToolSize, 0, kToolSize, kToolHeight));
        else
            picture = wxBitmap(kToolSize, kToolHeight);
        // A disabled button's picture is grey and faint, plainly unlike an enabled one.
        bar->AddTool(ToolkitId(button.id), wxString::FromUTF8(button.label), picture, picture.ConvertToDisabled(),
                     wxITEM_NORMAL, wxString::FromUTF8(button.label));
        // ToolkitId returns the same id here as for AddTool above.
        bar->SetToolLongHelp(ToolkitId(button.id), wxString::FromUTF8(CMainFrame::CommandPrompt(button.id)));
    }
    // Realize lays out the tools just added.
    bar->Realize();
}

void CMainFrameWnd::BuildAccelerators()
{
    std::vector<wxAcceleratorEntry> entries;
    for (const CAccelerator& accelerator : m_frame.Accelerators().Entries()) {
        const int key = ToolkitKey(accelerator.key);
        // Keys that ToolkitKey does not know are left without a shortcut.
        if (key == 0)
            continue;
        int flags = wxACCEL_NORMAL;
        if (accelerator.ctrl)
            flags |= wxACCEL_CTRL;
        if (accelerator.shift)
            flags |= wxACCEL_SHIFT;
        if (accelerator.alt)
            flags |= wxACCEL_ALT;
        entries.emplace_back(flags, key, ToolkitId(accelerator.command));
    }
    // All entries form one table, which replaces any earlier one.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void CMainFrameWnd::OnCommand(wxCommandEvent& event)
{
    const auto it = m_commands.find(event.GetId());
    // Ids that are not mapped, or a frame without its platform window, are ignored.
    if (it == m_commands.end() || !m_frame.GetSafeHwnd())
        return;
    // The frame's own command id goes back as WM_COMMAND; SendMessageA runs the command before
    // returning.
    SendMessageA(m_frame.GetSafeHwnd(), WM_COMMAND, it->second, 0);
}

void CMainFrameWnd::OnUpdateUI(wxUpdateUIEvent& event)
{
    const auto it = m_commands.find(event.GetId());
    if (it == m_commands.end())
        return;
    // Every mapped command's state is asked of the frame at each update.
    event.Enable(m_frame.IsCommandEnabled(it->second));
    if (it->second == ID_VIEW_TOOLBAR || it->second == ID_VIEW_STATUS_BAR)
        event.Check(m_frame.IsCommandChecked(it->second));
}

void CMainFrameWnd::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed destroys the frame's platform window, or this window alone if
    // there is none.
    if (!event.CanVeto()) {
        // The program ends: the window goes now, saving what it keeps.
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
        else
            Destroy();
        return;
    }
    // The frame decides (a run refuses it); when it closes, its window's end ends this frame.
    event.Veto();
    // Once vetoed here, the close is handed to the frame as WM_CLOSE.
    if (m_frame.GetSafeHwnd())
        SendMessageA(m_frame.GetSafeHwnd(), WM_CLOSE, 0, 0);
}

void CMainFrameWnd::OnIdle(wxIdleEvent& event)
{
    // Skip keeps idle processing going for others.
    event.Skip();
    const std::string text = m_doc.OnIdle();
    // Only a non-empty text that differs from the current one is set on the frame.
    if (!text.empty() && m_frame.GetStatusText() != text)
        m_frame.SetStatusText(text);
}

void CMainFrameWnd::BarsChanged()
{
    if (wxToolBar* bar = GetToolBar())
        bar->Show(m_frame.IsToolBarVisible());
    if (wxStatusBar* bar = GetStatusBar())
        bar->Show(m_frame.IsStatusBarVisible());
    // SendSizeEvent makes the frame lay out its client area again after a bar is shown or hidden.
    SendSizeEvent();
}

void CMainFrameWnd::StatusTextChanged()
{
    // Until a status bar exists, the text is not set.
    if (GetStatusBar())
        SetStatusText(wxString::FromUTF8(m_frame.GetStatusText()));
}
