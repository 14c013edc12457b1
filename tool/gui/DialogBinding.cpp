/*
 * Connects a toolkit dialog window to a COrvDialog, which keeps the dialog's logic in a platform
 * window procedure. Controls are registered by id with Add. Start then attaches the procedure,
 * hooks the dialog's callbacks to the window and brings each control in line with the dialog's
 * item, and RunModal shows the window and returns the dialog's result. m_alive is shared with
 * every lambda handed out, so lambdas that outlive the binding fall back to default handling
 * instead of calling into it.
 */
#include "DialogBinding.h"

#include "DialogScripts.h"

#include "base/Window.h"
#include "ui/DialogItemBinding.h"

#include <wx/statbmp.h>
#include <wx/statbox.h>

// m_alive stays true until the destructor runs.
CDialogBinding::CDialogBinding(wxDialog* window, COrvDialog& dialog)
    : m_window(window), m_dialog(dialog), m_alive(std::make_shared<bool>(true))
{
}

CDialogBinding::~CDialogBinding()
{
    *m_alive = false;
    // These callbacks capture this, so they are cleared when the binding ends.
    m_dialog.m_onEnd = nullptr;
    m_dialog.m_onShowItem = nullptr;
    m_dialog.m_onFocus = nullptr;
    m_dialog.m_onTitle = nullptr;
}

// A later Add with the same id replaces the control.
void CDialogBinding::Add(int id, wxWindow* control) { m_controls[id] = control; }

wxWindow* CDialogBinding::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CDialogBinding::ShowItem(int id, bool show)
{
    // Show is called only on a change, and ids with no control are ignored.
    if (wxWindow* control = Control(id); control && control->IsShown() != show)
        control->Show(show);
}

bool CDialogBinding::Start()
{
    COrvDialog* dialog = &m_dialog;
    // The procedure captures the dialog pointer and the flag, not this; once the flag is false it
    // hands messages to DefWindowProcA.
    m_binding = platform::ui::WindowBinding::Attach(
        m_window, "#32770", [dialog, alive = m_alive](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
            return *alive ? dialog->WindowProc(hwnd, message, wParam, lParam)
                          : DefWindowProcA(hwnd, message, wParam, lParam);
        });
    // Without a platform window nothing is hooked, and the caller gets false.
    if (!m_binding)
        return false;
    m_dialog.m_onShowItem = [this](int id, bool show) { ShowItem(id, show); };
    m_dialog.m_onFocus = [this](int id) {
        if (wxWindow* control = Control(id))
            control->SetFocus();
    };
    m_dialog.m_onTitle = [this](const std::string& title) { m_window->SetTitle(wxString::FromUTF8(title)); };
    // Ending closes a modal window with its result, or hides a modeless one.
    m_dialog.m_onEnd = [this](int result) {
        if (m_window->IsModal())
            m_window->EndModal(result);
        else
            m_window->Hide();
    };
    // Escape is the dialog's Cancel command, with or without a Cancel button, unless that button
    // is disabled (the toolkit would look only for a button of its own cancel id).
    m_window->Bind(wxEVT_CHAR_HOOK, [this, alive = m_alive](wxKeyEvent& event) {
        const wxWindow* cancel = Control(IDCANCEL);
        // Every key except an unmodified Escape goes on to the toolkit, and so does any key once
        // the binding is gone or the dialog has no window.
        if (!*alive || event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers() || !m_dialog.GetSafeHwnd()) {
            event.Skip();
            return;
        }
        // With a disabled Cancel button, Escape is swallowed and nothing happens.
        if (!cancel || cancel->IsEnabled())
            SendMessageA(m_dialog.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    // Closing the window is the dialog's Cancel too.
    m_window->Bind(wxEVT_CLOSE_WINDOW, [this, alive = m_alive](wxCloseEvent&) {
        // The close event is not skipped, so the toolkit does not close the window itself; the
        // dialog decides, and m_onEnd ends the window.
        if (*alive && m_dialog.GetSafeHwnd())
            SendMessageA(m_dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
    });
    // The dialog gets the platform handle after its callbacks are in place and before the controls
    // are matched to its items, which needs GetDlgItem.
    m_dialog.Attach(m_binding->Handle());
    for (const auto& [id, control] : m_controls) {
        const HWND item = m_dialog.GetDlgItem(id);
        // An item that cannot be bound keeps only its label (for group boxes), its enabled state
        // and, below, its visibility.
        if (item && !platform::ui::BindDialogItem(item, control)) {
            // Group boxes and pictures: their text, enabling and place only.
            if (dynamic_cast<wxStaticBox*>(control))
                control->SetLabel(wxString::FromUTF8(m_dialog.GetItemText(id)));
            control->Enable(IsWindowEnabled(item) != FALSE);
        }
        // Every registered control, bound or not, takes its visibility from IsItemShown, including
        // a control whose id has no item.
        control->Show(m_dialog.IsItemShown(id));
    }
    // A focus item of 0 means none.
    if (const int focus = m_dialog.GetFocusItem())
        if (wxWindow* control = Control(focus))
            control->SetFocus();
    m_window->SetTitle(wxString::FromUTF8(m_dialog.GetTitle()));
    return true;
}

int CDialogBinding::RunModal()
{
    // A dialog that already ended while starting is not shown at all.
    if (!m_dialog.IsEnded()) {
        CDialogScripts::Shown(m_dialog, *m_window);
        m_window->ShowModal();
    }
    // A dialog that never ended gives IDCANCEL.
    return m_dialog.IsEnded() ? m_dialog.GetResult() : IDCANCEL;
}
