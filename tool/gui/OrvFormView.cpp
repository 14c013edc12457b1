/*
 * Builds the form's controls at fixed design positions, links the display-free view's list models
 * to the on-screen list views through callbacks, and carries out what the view asks of its site:
 * labels, progress, cursors, title and bars. The constructor makes the controls first, then
 * creates the view and sets this form as its site. OnInitialUpdate must come once the frame holds
 * the form: it anchors the controls, fits the frame, then starts the view. The test commands share
 * a token with the form, cleared by the destructor, and each checks it before touching the view.
 */
#include "OrvFormView.h"

#include "MainFrame.h"
#include "FolderLinkListView.h"
#include "ProfileListView.h"
#include "ResourceImages.h"
#include "ScriptCommands.h"
#include "StaticExCtrl.h"
#include "ToolStrings.h"
#include "resource.h"

#include "base/Window.h"
#include "ui/ToolkitLoop.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// The form as designed; it grows with the frame and scrolls when made smaller.
constexpr int kMargin = 10;
constexpr int kDesignWidth = 540;
constexpr int kDesignHeight = 470;

// Loads a resource string, held as UTF-8, as a toolkit string.
wxString Text(unsigned id) { return wxString::FromUTF8(LoadResString(id)); }

} // namespace

COrvFormView::COrvFormView(wxFrame* frame, HWND frameWindow, COrvApp& app, COrvDoc& doc)
    : CResizableFormView(frame, wxSize(kDesignWidth, kDesignHeight)), m_frame(frame), m_hwndFrame(frameWindow),
      m_view(app, doc)
{
    SetBackgroundColour(ToolkitColour(kColourViewBackground));
    CreateControls();
    // With no frame window, the view's window goes under the message-only parent.
    m_view.Create(frameWindow ? frameWindow : HWND_MESSAGE, frameWindow);
    m_view.SetSite(this);
    // The view's list models report row changes to the on-screen lists through these callbacks;
    // they capture this, so the destructor clears them.
    m_view.m_wndProfiles.m_onRowChanged = [this](int row) { m_profiles->RefreshRow(row); };
    m_view.m_wndFolderLinks.m_onRowChanged = [this](int row) { m_folderLinks->RefreshRow(row); };
    m_view.m_wndFolderLinks.m_onEnsureVisible = [this](int row) { m_folderLinks->EnsureRowVisible(row); };
    m_profiles->m_onActivated = [this](int row) { m_view.OnProfileDblClk(row); };
    m_folderLinks->m_onActivated = [this](int row) { m_view.OnFolderDblClk(row); };
    // A click takes the same path into the view as the command itself.
    m_sync->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_view.OnCommand(IDC_SYNCHRONISE); });
}

COrvFormView::~COrvFormView()
{
    *m_alive = false;
    // The view is destroyed after this body runs; clearing its site and callbacks leaves it no
    // pointer into this form.
    m_view.SetSite(nullptr);
    m_view.m_wndProfiles.m_onRowChanged = nullptr;
    m_view.m_wndFolderLinks.m_onRowChanged = nullptr;
    m_view.m_wndFolderLinks.m_onEnsureVisible = nullptr;
    // Balances every BeginWaitCursor still open, since the toolkit's busy cursor nests: two open
    // calls need two ends.
    while (m_nWaitCursors > 0)
        EndWaitCursor();
}

void COrvFormView::CreateControls()
{
    // The lists span the design width less both margins: 540 - 20 = 520.
    const int width = kDesignWidth - 2 * kMargin;
    m_labelProfiles = new wxStaticText(this, wxID_ANY, Text(IDS_VIEW_PROFILES), wxPoint(kMargin, kMargin));
    m_profiles = new CProfileListView(this, IDC_PROFILES, m_view.m_wndProfiles, wxPoint(kMargin, 30),
                                      wxSize(width, 120));

    m_sync = new wxButton(this, IDC_SYNCHRONISE, Text(IDS_VIEW_SYNCHRONISE), wxPoint(kMargin, 160));
    const wxSize button = m_sync->GetBestSize();
    // The button is at least 120 wide. Example: a 120-wide button puts gaugeLeft at 140 and makes
    // the gauge 540 - 10 - 140 = 390 wide.
    m_sync->SetSize(std::max(button.x, 120), button.y);
    // The 18-high gauge is centred on the button: a button 26 high puts its top at 160 + 4 = 164.
    const int gaugeLeft = kMargin + m_sync->GetSize().x + kMargin;
    // The theme's progress bar, as every other control; hidden until the first run.
    m_progress = new wxGauge(this, IDC_PROGRESS, 100, wxPoint(gaugeLeft, 160 + (button.y - 18) / 2),
                             wxSize(kDesignWidth - kMargin - gaugeLeft, 18), wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_progress->Hide();

    // The labels' column is as wide as its longest text in this language.
    const int rowTop = 160 + button.y + 12;
    // The rows are 24 apart, starting 12 below the button; a button 26 high gives rowTop 198.
    m_labelState = new wxStaticText(this, wxID_ANY, Text(IDS_VIEW_STATE), wxPoint(kMargin, rowTop));
    m_labelLocal = new wxStaticText(this, wxID_ANY, Text(IDS_VIEW_LOCAL_STORE), wxPoint(kMargin, rowTop + 24));
    m_labelGlobal = new wxStaticText(this, wxID_ANY, Text(IDS_VIEW_GLOBAL_STORE), wxPoint(kMargin, rowTop + 48));
    int labels = 0;
    for (const wxStaticText* label : {m_labelState, m_labelLocal, m_labelGlobal})
        labels = std::max(labels, label->GetBestSize().x);
    // Example: if the longest label is 90 wide, values start at 110 and are 540 - 10 - 110 = 420
    // wide.
    const int valueLeft = kMargin + labels + kMargin;
    const int valueWidth = kDesignWidth - kMargin - valueLeft;
    const int lineHeight = m_labelState->GetBestSize().y;
    // A fixed width, cut with an ellipsis, keeps a long state text inside its column.
    m_state = new wxStaticText(this, IDC_STATE, "", wxPoint(valueLeft, rowTop), wxSize(valueWidth, lineHeight),
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    m_localStore = new CStaticExCtrl(this, IDC_LOCAL_STORE, m_view.m_wndLocalStore, wxPoint(valueLeft, rowTop + 24),
                                     wxSize(valueWidth, lineHeight));
    m_globalStore = new CStaticExCtrl(this, IDC_GLOBAL_STORE, m_view.m_wndGlobalStore,
                                      wxPoint(valueLeft, rowTop + 48), wxSize(valueWidth, lineHeight));

    const wxBitmap banner = ResourceBitmap(IDB_BANNER);
    // If the bitmap fails to load, a fixed size keeps the layout below it.
    const wxSize bannerSize = banner.IsOk() ? banner.GetSize() : wxSize(216, 44);
    // With the fallback size: 470 - 10 - 44 = 416.
    const int bannerTop = kDesignHeight - kMargin - bannerSize.y;
    const int listTop = rowTop + 74;
    // The folder list fills the space from listTop down to 8 above the banner. Example: rowTop 198
    // gives listTop 272 and a height of 416 - 8 - 272 = 136.
    m_folderLinks = new CFolderLinkListView(this, IDC_FOLDER_LINKS, m_view.m_wndFolderLinks,
                                            wxPoint(kMargin, listTop), wxSize(width, bannerTop - 8 - listTop));
    m_banner = new wxStaticBitmap(this, IDC_BANNER, banner, wxPoint(kMargin, bannerTop), bannerSize);
}

void COrvFormView::OnInitialUpdate()
{
    // These controls stretch only sideways; the folder list grows both ways.
    AddAnchor(m_profiles, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_progress, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_state, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_localStore, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_globalStore, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_folderLinks, TOP_LEFT, BOTTOM_RIGHT);
    // The banner keeps its size at the bottom-left.
    AddAnchor(m_banner, BOTTOM_LEFT);
    CResizableFormView::OnInitialUpdate();
    // The frame fits the view.
    m_frame->SetClientSize(DesignSize());
    m_frame->Layout();
    m_view.OnInitialUpdate();
    // Shows the state the view's start has just set.
    ControlsChanged();
}

void COrvFormView::ControlsChanged()
{
    // The values are read from the view's models, not passed in, so any change needs only this one
    // call.
    m_state->SetLabelText(wxString::FromUTF8(m_view.m_strState));
    m_localStore->TextChanged();
    m_globalStore->TextChanged();
    const bool enable = m_view.IsCommandEnabled(IDC_SYNCHRONISE);
    // A disabled button loses the keyboard, and with it the frame's keys: the list takes it.
    if (!enable && m_sync->HasFocus())
        m_profiles->SetFocus();
    m_sync->Enable(enable);
}

void COrvFormView::ProgressChanged()
{
    // The pass colours the view keeps are those of an unthemed bar; the theme draws its own.
    const CProgressState& state = m_view.m_progress;
    // The range is at least 1 and the value stays within it. Example: lower 10, upper 50, pos 60
    // gives range 40 and value 40; lower = upper gives range 1.
    const int range = std::max(1, state.upper - state.lower);
    m_progress->SetRange(range);
    m_progress->SetValue(std::clamp(state.pos - state.lower, 0, range));
    m_progress->Show(state.visible);
}

void COrvFormView::SetRunCursor(bool running)
{
    // The "working in the background" cursor over the whole view while a run is active.
    const wxCursor cursor = running ? wxCursor(wxCURSOR_ARROWWAIT) : wxNullCursor;
    // The children get the cursor too, so it also shows over the controls; wxNullCursor puts the
    // default back.
    SetCursor(cursor);
    for (wxWindow* child : GetChildren())
        child->SetCursor(cursor);
}

void COrvFormView::RunStateChanged(bool running)
{
    SetRunCursor(running);
    // The frame's keys need a control of the window with the keyboard.
    if (!running && !wxWindow::FindFocus() && m_frame->IsActive())
        m_profiles->SetFocus();
}

void COrvFormView::BeginWaitCursor()
{
    // The count lets the destructor end any calls left open.
    ++m_nWaitCursors;
    wxBeginBusyCursor();
}

void COrvFormView::EndWaitCursor()
{
    // An extra End is ignored, so neither the count nor the toolkit's nesting drops below zero.
    if (m_nWaitCursors == 0)
        return;
    --m_nWaitCursors;
    wxEndBusyCursor();
}

void COrvFormView::SetFrameTitle(const std::string& title)
{
    // When there is a platform window, the title goes to it directly.
    if (m_hwndFrame)
        SetWindowTextA(m_hwndFrame, title.c_str());
    else
        m_frame->SetTitle(wxString::FromUTF8(title));
}

// Only a request to hide acts here. The toggle command is sent only while the bar is visible, so
// it always hides it; a request to show does nothing.
void COrvFormView::ShowToolBar(bool show)
{
    // The frame's command that toggles the toolbar hides it.
    if (m_pMainFrame && !show && m_pMainFrame->IsToolBarVisible() && m_hwndFrame)
        SendMessageA(m_hwndFrame, WM_COMMAND, ID_VIEW_TOOLBAR, 0);
}

void COrvFormView::ShowStatusBar(bool show)
{
    if (m_pMainFrame)
        m_pMainFrame->ShowStatusBar(show);
}

void COrvFormView::FitProfileColumns() { m_profiles->FitNameColumn(); }

void COrvFormView::EnsureProfileVisible(int row) { m_profiles->EnsureRowVisible(row); }

bool COrvFormView::IsProfileListVisible() const { return m_profiles->IsShownOnScreen(); }

// --- Test commands ------------------------------------------------------------------------------

int COrvFormView::RowNamed(const std::vector<std::string>& words) const
{
    // Joins the words with single spaces: {"Work", "Mail"} gives "Work Mail". The caller reads a
    // negative row as no match.
    std::string name;
    for (const auto& word : words)
        name += (name.empty() ? "" : " ") + word;
    return m_view.m_wndProfiles.FindItem(name);
}

void COrvFormView::PrintProfiles(std::ostream& out) const
{
    const auto& list = m_view.m_wndProfiles;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const auto& row = list.GetRow(i);
        // One line per row, in a fixed key=value form for a script to compare.
        out << "profile \"" << row.name << "\" checked=" << (row.checked ? 1 : 0)
            << " stores=" << list.GetProfileState(i) << " deactivated=" << (list.IsDeactivated(i) ? 1 : 0)
            << " selected=" << (row.selected ? 1 : 0) << " mark=" << (row.mark.empty() ? "-" : row.mark);
        if (!row.failure.empty())
            out << " failure=\"" << row.failure << "\"";
        if (const std::string reason = list.UnavailableReason(i); !reason.empty())
            out << " reason=\"" << reason << "\"";
        out << std::endl;
    }
    out << "profiles " << list.GetItemCount() << std::endl;
}

void COrvFormView::PrintFolders(std::ostream& out) const
{
    // Named by image index; an index outside 0..12 prints "?".
    static const char* const kImages[] = {"empty", "folder", "mail", "contact", "note", "task", "appointment",
                                          "journal", "link", "pending", "current", "second-pass", "done"};
    const auto& list = m_view.m_wndFolderLinks;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const auto& row = list.GetRow(i);
        // Only the link column's image is reported.
        const int image = row.image[CFolderLinkListCtrl::COL_LINK];
        out << "folder \"" << list.FullLocalPath(row.key) << "\" \"" << list.FullGlobalPath(row.key)
            << "\" image=" << (image >= 0 && image < 13 ? kImages[image] : "?") << std::endl;
    }
    out << "folders " << list.GetItemCount() << " local=\"" << m_view.m_wndLocalStore.GetFullText()
        << "\" global=\"" << m_view.m_wndGlobalStore.GetFullText() << "\"" << std::endl;
}

void COrvFormView::AddCommands(CScriptCommands& commands, platform::ui::ToolkitLoop& loop)
{
    // The view may go while a command waits (a run that ends the program): the commands hold
    // only a token that says whether it is still there.
    auto alive = m_alive;
    // A command on the profile row of that name, answered "NAME ok" or "NAME refused".
    const auto onProfile = [this, alive, &commands](const std::string& name, auto action) {
        // The name and the action are copied into the command, because onProfile's arguments go
        // when the registration ends. `commands` must outlive every command it holds.
        commands.Add(name, [this, alive, name, action](const std::vector<std::string>& args, std::ostream& out) {
            if (!*alive)
                return false;
            const int row = RowNamed(args);
            if (row < 0)
                out << "error: no profile of that name" << std::endl;
            else
                out << name << (action(row) ? " ok" : " refused") << std::endl;
            return true;
        });
    };
    // The action's result picks the answer: "check ok" or "check refused".
    onProfile("check", [this](int row) { return m_view.m_wndProfiles.SetCheck(row, true); });
    onProfile("select", [this](int row) { return m_view.m_wndProfiles.SetItemSelected(row, true); });
    commands.Add("sync", [this, alive](const std::vector<std::string>&, std::ostream& out) {
        if (!*alive)
            return false;
        // A disabled sync is reported but does not end the script.
        if (!m_view.IsCommandEnabled(IDC_SYNCHRONISE)) {
            out << "sync disabled" << std::endl;
            return true;
        }
        m_view.OnCommand(IDC_SYNCHRONISE);
        out << "sync started" << std::endl;
        return true;
    });
    commands.Add("wait-idle", [this, alive, &loop](const std::vector<std::string>& args, std::ostream& out) {
        // The default wait is 60 seconds; a non-numeric argument gives 0.
        const int seconds = args.empty() ? 60 : std::atoi(args[0].c_str());
        // Idle means no run and no live worker; the check also stops the wait at once if the view
        // goes.
        const bool idle = loop.RunUntil(
            [&] { return !*alive || (!m_view.IsRunning() && !m_view.IsWorkerAlive()); },
            std::chrono::seconds(seconds));
        // Returning false ends the script once the view has gone during the wait.
        if (!*alive) {
            out << "idle closed" << std::endl;
            return false;
        }
        if (idle)
            out << "idle state=\"" << m_view.m_strState << "\"" << std::endl;
        else
            out << "busy" << std::endl;
        return true;
    });
    commands.Add("profiles", [this, alive](const std::vector<std::string>&, std::ostream& out) {
        if (!*alive)
            return false;
        PrintProfiles(out);
        return true;
    });
    commands.Add("folders", [this, alive](const std::vector<std::string>&, std::ostream& out) {
        if (!*alive)
            return false;
        PrintFolders(out);
        return true;
    });
}
