#include "ui/ToolkitMenuTracker.h"

#include "ui/WindowBinding.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <thread>

namespace platform::ui {

namespace {

void Fill(wxMenu& target, HMENU menu, int depth, std::map<int, UINT>& commands)
{
    for (const MenuItemView& item : MenuItems(menu)) {
        if (item.state & MF_SEPARATOR) {
            target.AppendSeparator();
            continue;
        }
        const wxString text = wxString::FromUTF8(item.text);
        wxMenuItem* added = nullptr;
        if ((item.state & MF_POPUP) && item.popup) {
            auto* sub = new wxMenu;
            if (depth < 16)
                Fill(*sub, item.popup, depth + 1, commands);
            added = target.AppendSubMenu(sub, text);
        } else {
            const bool checked = (item.state & MF_CHECKED) != 0;
            const int id = wxID_HIGHEST + 1 + static_cast<int>(commands.size());
            commands[id] = item.id;
            added = target.Append(id, text, wxString(), checked ? wxITEM_CHECK : wxITEM_NORMAL);
            if (checked)
                added->Check(true);
        }
        if (item.state & (MF_GRAYED | MF_DISABLED))
            added->Enable(false);
    }
}

// The longest a click that asks for a menu is waited for to end.
constexpr auto kLongestClick = std::chrono::seconds(3);
// The most of the toolkit's queued events handled before a menu opens.
constexpr int kMostEventsBefore = 200;

bool ButtonDown()
{
    const wxMouseState state = wxGetMouseState();
    return state.LeftIsDown() || state.MiddleIsDown() || state.RightIsDown() || state.Aux1IsDown() ||
           state.Aux2IsDown();
}

// A menu asked for by a button press (a tray icon's right button) opens from the message queue,
// after the press has been handled: with the button still down, or its release still queued,
// the menu takes the release for a click beside its items and closes at once. The click ends
// first, and the events queued before the menu go where they were meant to.
void LetTheClickEnd()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kLongestClick;
    while (ButtonDown() && std::chrono::steady_clock::now() < deadline) {
        if (loop->Pending())
            loop->Dispatch();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < kMostEventsBefore && loop->Pending(); ++i)
        loop->Dispatch();
}

} // namespace

ToolkitMenuTracker::Built ToolkitMenuTracker::BuildMenu(HMENU menu)
{
    Built built;
    built.menu = std::make_unique<wxMenu>();
    Fill(*built.menu, menu, 0, built.commands);
    return built;
}

UINT ToolkitMenuTracker::Track(HMENU menu, UINT, int x, int y, HWND owner, const RECT*)
{
    wxWindow* window = owner ? WindowBinding::FrameOf(owner) : nullptr;
    if (!window && wxTheApp)
        window = wxTheApp->GetTopWindow();
    if (!window)
        return 0;
    LetTheClickEnd();
    const Built popup = BuildMenu(menu);
    // An owner that is not on the screen (a program that sits in the tray) cannot hold a popup
    // menu: a small window of the menu's own stands in for it at the point.
    wxFrame* anchor = nullptr;
    if (!window->IsShownOnScreen()) {
        anchor = new wxFrame(nullptr, wxID_ANY, wxString(), wxPoint(x, y), wxSize(1, 1),
                             wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP | wxBORDER_NONE);
        anchor->Show();
        window = anchor;
    }
    // The stand-in is not mapped yet (the window manager has it): the menu opens at the pointer,
    // which is at the point.
    const int chosen = window->GetPopupMenuSelectionFromUser(
        *popup.menu, anchor ? wxDefaultPosition : window->ScreenToClient(wxPoint(x, y)));
    if (anchor)
        anchor->Destroy();
    const auto it = popup.commands.find(chosen);
    return it == popup.commands.end() ? 0 : it->second;
}

} // namespace platform::ui
