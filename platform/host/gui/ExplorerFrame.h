// ExplorerFrame: the window of one explorer: its menu bar made from the explorer's command
// bars, the ribbon's tabs above the panes, the folder tree of the session's stores and the
// items of the current folder. It only shows the object model and passes the user's actions
// to it (Execute of a control, Press of a ribbon button, CurrentFolder).
#pragma once

#include "base/ResourceImage.h"
#include "com/ComPtr.h"
#include "host/Explorer.h"
#include "host/HostProgram.h"

#include "ui/WindowBinding.h"

#include <memory>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class ExplorerFrame : public wxFrame {
public:
    ExplorerFrame(host::HostProgram& program, CExplorer* explorer);

    CExplorer* Explorer() const { return m_explorer.get(); }
    // Shows the object model's state again (menus, ribbon, items).
    void Rebuild();

private:
    // What the menu bar shows of one control: its menu's depth, caption, state and face.
    struct ShownMenuItem {
        int depth = 0;
        bool popup = false;
        bool beginGroup = false;
        bool enabled = true;
        std::u16string caption;
        std::optional<ImagePixels> face;
        bool operator==(const ShownMenuItem&) const = default;
    };

    // The menu bar as the command bars have it now.
    std::vector<ShownMenuItem> MenuBarModel() const;
    void BuildMenuBar();
    // The command bars change behind the window (an add-in's button on an explorer event, its
    // face, a timer): the menu bar follows once the events are handled, but never under an
    // open menu. The folder pane keeps its width until the user moves the sash.
    void OnIdle(wxIdleEvent& event);
    void BuildMenus();
    void BuildFolderTree();
    void ShowItems();
    // The menu a script dropped down, shown open under its title; gone when none is.
    void ShowDroppedMenu();
    void OnMenu(wxCommandEvent& event);
    void OnFolderSelected(wxTreeEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnActivate(wxActivateEvent& event);

    host::HostProgram& m_program;
    ComPtr<CExplorer> m_explorer;
    wxTreeCtrl* m_tree = nullptr;
    wxListCtrl* m_items = nullptr;
    wxPanel* m_ribbon = nullptr;
    wxWindow* m_dropped = nullptr;
    std::map<int, ComPtr<CommandBarControl>> m_menuControls;
    std::vector<ShownMenuItem> m_shownMenuBar;
    int m_openMenus = 0;
    wxSplitterWindow* m_split = nullptr;
    bool m_sashMovedByUser = false;
    // Commands of the menu bar or the ribbon under way (one may open a modal window).
    int m_runningCommands = 0;
    std::vector<std::unique_ptr<wxMenuBar>> m_retiredMenuBars;
    std::map<int, std::string> m_ribbonButtons;
    // The platform window the program and scripts know this window by.
    std::shared_ptr<platform::ui::WindowBinding> m_binding;
};
