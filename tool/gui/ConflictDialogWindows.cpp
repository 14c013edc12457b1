/*
 * Runs the conflicts dialog in a toolkit window and registers script commands that read and drive
 * whichever dialog is showing. Run publishes the dialog and its window in m_pDialog and m_pWindow
 * during the modal loop and restores the earlier pair afterwards, so nested runs work. Each dialog
 * command checks for a dialog, runs its action and then runs the loop for 30 ms, so posted work
 * finishes before the next command. Each command writes a one-line reply of words and key=value
 * pairs, and its bad-argument case also replies with a single error line.
 */
#include "ConflictDialogWindows.h"

#include "ConflictResource.h"
#include "DialogResource.h"
#include "DlgConflicts.h"
#include "ConflictsListBody.h"
#include "ConflictsListView.h"
#include "DlgConflictsWnd.h"
#include "ScriptCommands.h"

#include "mapi/BuiltInForm.h"
#include "mapi/OpenForms.h"
#include "ui/ToolkitLoop.h"

#include <chrono>
#include <cstdlib>

namespace {

using L = CConflictsListCtrl;

// NOTHING_TO_RESOLVE wins over everything. Headers also report "both" and partial ticks as "some",
// while rows check local first, so a row with both bits reads "local".
const char* TickText(DWORD data, bool header)
{
    if (data & L::NOTHING_TO_RESOLVE)
        return "done";
    if (header) {
        if ((data & L::TICK_LOCAL) && (data & L::TICK_GLOBAL))
            return "both";
        if (data & L::TICK_LOCAL)
            return "local";
        if (data & L::TICK_GLOBAL)
            return "global";
        if (data & (L::SOME_LOCAL | L::SOME_GLOBAL))
            return "some";
        return "none";
    }
    if (data & L::TICK_LOCAL)
        return "local";
    if (data & L::TICK_GLOBAL)
        return "global";
    return "none";
}

const char* IconText(UINT icon)
{
    switch (icon) {
    case IDI_PENDING: return "open";
    case IDI_CURRENT: return "ticked";
    case IDI_DONE: return "resolved";
    case IDI_NOTHING_TO_RESOLVE: return "nothing";
    default: return "-";
    }
}

// "local" or "global"; -1 for another word.
int Side(const std::string& word)
{
    if (word == "local")
        return L::SIDE_LOCAL;
    if (word == "global")
        return L::SIDE_GLOBAL;
    return -1;
}

} // namespace

CConflictDialogWindows::CConflictDialogWindows(wxWindow* parent) : m_parent(parent) {}

int CConflictDialogWindows::Run(CDlgConflicts& dialog)
{
    // The parent is used only while it is shown.
    CDlgConflictsWnd window(m_parent && m_parent->IsShown() ? m_parent : nullptr, dialog);
    // Saved so that a dialog run from inside another one gives the outer pair back when it ends.
    CDlgConflicts* previousDialog = m_pDialog;
    CDlgConflictsWnd* previousWindow = m_pWindow;
    m_pDialog = &dialog;
    m_pWindow = &window;
    if (m_onShown)
        window.CallAfter([this, &dialog] {
            if (!dialog.IsEnded())
                m_onShown(dialog);
        });
    const int result = window.RunModal();
    m_pDialog = previousDialog;
    m_pWindow = previousWindow;
    return result;
}

void CConflictDialogWindows::PrintRows(std::ostream& out) const
{
    // Requires a dialog in m_pDialog; every command that calls this checks for it first.
    const CDlgConflicts& dialog = *m_pDialog;
    const L& list = dialog.m_wndList;
    out << "conflicts \"" << dialog.GetTitle() << "\" mode=" << dialog.GetMode() << " rows=" << list.GetItemCount()
        << " commit=" << (dialog.IsItemEnabled(IDC_COMMIT) ? 1 : 0) << " close=" << (dialog.IsItemEnabled(IDOK) ? 1 : 0)
        << " cancel=" << (dialog.IsItemEnabled(IDCANCEL) ? 1 : 0) << " forms=" << (list.FormCount() - 1) << std::endl;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const DWORD data = list.GetItemData(row);
        out << "row " << row;
        if (list.IsHeader(row)) {
            out << " header \"" << list.CellText(row, L::COL_LOCAL_SUBJECT) << "\" \""
                << list.CellText(row, L::COL_GLOBAL_SUBJECT) << "\" tick=" << TickText(data, true) << std::endl;
            continue;
        }
        out << " type=" << list.GetRow(row).pEntry->nType << " tick=" << TickText(data, false)
            << " icon=" << IconText(list.RowIcon(row));
        // Each subject is followed by the column after it, which is printed in quotes only when it
        // is not empty.
        for (const int column : {L::COL_LOCAL_SUBJECT, L::COL_GLOBAL_SUBJECT}) {
            out << (column == L::COL_LOCAL_SUBJECT ? " local=\"" : " global=\"") << list.CellText(row, column) << "\"";
            if (!list.CellText(row, column + 1).empty())
                out << " \"" << list.CellText(row, column + 1) << "\"";
            if (list.IsCellStruckOut(row, column))
                out << " struck";
        }
        out << std::endl;
    }
}

void CConflictDialogWindows::AddCommands(CScriptCommands& commands, platform::ui::ToolkitLoop& loop)
{
    // A command on the dialog showing now; the loop then runs what it posted.
    const auto onDialog = [this, &commands, &loop](const std::string& name, auto action) {
        // The name and action are copied into the command. The loop is held by reference, so it
        // must outlive the registered commands.
        commands.Add(name, [this, &loop, name, action](const std::vector<std::string>& args, std::ostream& out) {
            if (!m_pDialog) {
                out << "error: no conflicts dialog" << std::endl;
                // A missing dialog is reported in the output, yet the command still returns true.
                return true;
            }
            action(*m_pDialog, args, out);
            loop.RunFor(std::chrono::milliseconds(30));
            return true;
        });
    };
    onDialog("conflicts", [this](CDlgConflicts&, const std::vector<std::string>&, std::ostream& out) { PrintRows(out); });
    onDialog("tick", [](CDlgConflicts& dialog, const std::vector<std::string>& args, std::ostream& out) {
        // Exactly two arguments are needed. atoi turns a word that is not a number into 0, so the
        // IsRow check decides whether the row is valid.
        const int row = args.size() == 2 ? std::atoi(args[0].c_str()) : -1;
        const int side = args.size() == 2 ? Side(args[1]) : -1;
        if (!dialog.m_wndList.IsRow(row) || side < 0) {
            out << "error: tick ROW local|global" << std::endl;
            return;
        }
        // Comparing the item data before and after tells "ok" from "unchanged".
        const DWORD before = dialog.m_wndList.GetItemData(row);
        dialog.m_wndList.ToggleCheck(row, side);
        out << "tick " << row << " " << args[1]
            << (dialog.m_wndList.GetItemData(row) == before ? " unchanged" : " ok") << std::endl;
    });
    onDialog("tick-all", [](CDlgConflicts& dialog, const std::vector<std::string>& args, std::ostream& out) {
        const int side = args.size() == 1 ? Side(args[0]) : -1;
        if (side < 0) {
            out << "error: tick-all local|global" << std::endl;
            return;
        }
        // Every header that does not have the side on all its rows yet.
        L& list = dialog.m_wndList;
        // For "global", headers carrying TICK_GLOBAL or NOTHING_TO_RESOLVE are skipped, and each
        // other header is toggled once.
        const DWORD all = side == L::SIDE_LOCAL ? L::TICK_LOCAL : L::TICK_GLOBAL;
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.IsHeader(row) && !(list.GetItemData(row) & (all | L::NOTHING_TO_RESOLVE)))
                list.ToggleCheck(row, side);
        out << "tick-all " << args[0] << " ok" << std::endl;
    });
    onDialog("open", [](CDlgConflicts& dialog, const std::vector<std::string>& args, std::ostream& out) {
        const int row = args.size() == 2 ? std::atoi(args[0].c_str()) : -1;
        const int side = args.size() == 2 ? Side(args[1]) : -1;
        if (!dialog.m_wndList.IsRow(row) || side < 0) {
            out << "error: open ROW local|global" << std::endl;
            return;
        }
        const HRESULT hr = dialog.m_wndList.OpenConflictMessage(
            row, side == L::SIDE_LOCAL ? L::COL_LOCAL_SUBJECT : L::COL_GLOBAL_SUBJECT);
        // S_OK reads "ok", S_FALSE reads "nothing" and any other result reads "failed".
        out << "open " << row << " " << args[1] << (hr == S_OK ? " ok" : hr == S_FALSE ? " nothing" : " failed")
            << " forms=" << (dialog.m_wndList.FormCount() - 1) << std::endl;
    });
    // Where a user points at a row's text on the screen, for real clicks from outside.
    onDialog("where", [this, &loop](CDlgConflicts& dialog, const std::vector<std::string>& args, std::ostream& out) {
        const int row = args.size() == 2 ? std::atoi(args[0].c_str()) : -1;
        const int side = args.size() == 2 ? Side(args[1]) : -1;
        if (!dialog.m_wndList.IsRow(row) || side < 0 || !m_pWindow || !m_pWindow->List()) {
            out << "error: where ROW local|global" << std::endl;
            return;
        }
        // Waits before reading the cell position, so the window has been placed.
        loop.RunFor(std::chrono::milliseconds(300)); // the window manager places a new window
        const wxPoint at = m_pWindow->List()->Body()->CellOnScreen(
            row, side == L::SIDE_LOCAL ? L::COL_LOCAL_SUBJECT : L::COL_GLOBAL_SUBJECT);
        out << "where " << row << " " << args[1] << " x=" << at.x << " y=" << at.y << std::endl;
    });
    // Lets the user work (real input) until this many forms are open, or the seconds pass.
    onDialog("wait-forms", [&loop](CDlgConflicts& dialog, const std::vector<std::string>& args, std::ostream& out) {
        // Defaults are 0 forms and 30 seconds. Waiting stops when the dialog ends or the count
        // matches exactly.
        const int wanted = args.empty() ? 0 : std::atoi(args[0].c_str());
        const int seconds = args.size() < 2 ? 30 : std::atoi(args[1].c_str());
        loop.RunUntil([&] { return dialog.IsEnded() || dialog.m_wndList.FormCount() - 1 == wanted; },
                      std::chrono::seconds(seconds));
        out << "forms " << (dialog.m_wndList.FormCount() - 1) << std::endl;
    });
    // Registered directly rather than through onDialog, so it works even when no dialog is
    // showing.
    commands.Add("close-forms", [&loop](const std::vector<std::string>&, std::ostream& out) {
        int closed = 0;
        for (const auto& form : mapi::OpenForms())
            closed += SUCCEEDED(form->CommandClose()) ? 1 : 0;
        loop.RunFor(std::chrono::milliseconds(30));
        out << "close-forms " << closed << std::endl;
        return true;
    });
    onDialog("commit", [](CDlgConflicts& dialog, const std::vector<std::string>&, std::ostream& out) {
        if (!dialog.IsItemEnabled(IDC_COMMIT)) {
            out << "commit disabled" << std::endl;
            return;
        }
        // An open form keeps Commit from acting (the dialog says so).
        const bool refused = dialog.IsFormOpen();
        dialog.ClickItem(IDC_COMMIT);
        out << "commit " << (refused ? "refused" : "done") << std::endl;
    });
    onDialog("close", [](CDlgConflicts& dialog, const std::vector<std::string>&, std::ostream& out) {
        // Close when nothing is left, else Cancel; a form that is open keeps the dialog.
        const int button = dialog.IsItemEnabled(IDOK) ? IDOK : IDCANCEL;
        dialog.ClickItem(button);
        // Read right after the click: a dialog that has not ended reports "refused".
        out << "close " << (dialog.IsEnded() ? (button == IDOK ? "closed" : "cancelled") : "refused") << std::endl;
    });
}
