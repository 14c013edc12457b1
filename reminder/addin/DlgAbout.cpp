/*
 * Shows the about dialog from a built-in template and lets the user reset the reminder engine.
 * ProcessWindowMessage routes init, destroy and button clicks to the handlers. Reset reports a
 * failing engine call in a failure box and does not close the dialog.
 */
#include "DlgAbout.h"

#include "AddinCache.h"
#include "FailureBox.h"
#include "TraceScope.h"
#include "base/DialogItems.h"
#include "base/Format.h"
#include "base/Window.h"

#include <algorithm>
#include <string>

namespace {

// As tall as its content: the explanation beside Reset has room for three lines (the longest
// language needs two).
constexpr DialogControl kControls[] = {
    {ControlKind::Icon, IDC_STATIC, 0, 14, 10, 21, 20, 0, false, IDI_LUMIVANE},
    {ControlKind::Static, IDC_STATIC, IDS_ABOUT_PRODUCT, 46, 16, 193, 10},
    {ControlKind::EtchedLine, IDC_STATIC, 0, 14, 38, 225, 1},
    {ControlKind::PushButton, IDC_BTN_RESET, IDS_ABOUT_RESET, 14, 48, 64, 14},
    {ControlKind::Static, IDC_STATIC, IDS_ABOUT_RESET_TEXT, 86, 50, 153, 24},
    {ControlKind::DefPushButton, IDOK, IDS_ABOUT_OK, 189, 80, 50, 14},
};
constexpr DialogTemplate kTemplate{IDD_ABOUT, 253, 104, IDS_ABOUT_CAPTION, kControls};

} // namespace

CDlgAbout::CDlgAbout() : CAddinDialog(kTemplate)
{
    TRACE_CTOR("CDlgAbout");
}

CDlgAbout::~CDlgAbout()
{
    TRACE_DTOR("CDlgAbout");
}

// Only button clicks of the three known ids are handled; every other message or notification
// returns FALSE, leaving it to the default handling.
BOOL CDlgAbout::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM, LRESULT& result)
{
    switch (uMsg) {
    case WM_INITDIALOG: result = OnInitDialog(); return TRUE;
    case WM_DESTROY: result = OnDestroy(); return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK: OnOK(); return TRUE;
        case IDCANCEL: OnCancel(); return TRUE;
        case IDC_BTN_RESET: OnReset(); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

LRESULT CDlgAbout::OnInitDialog()
{
    TRACE_PROC("CDlgAbout::OnInitDialog");
    CreateControls();
    // The template's caption, a blank and the product: "Support Lumivane Add-In".
    SetWindowTextA(m_hWnd, TemplateCaption().c_str());
    // The caption is read back into a 260-byte buffer, so a longer template caption arrives cut to
    // 259 characters. The product is appended only when at least one more character fits, and the
    // joined caption is cut to 259 characters again.
    char title[260] = {};
    GetWindowTextA(m_hWnd, title, sizeof title);
    const std::size_t used = std::char_traits<char>::length(title);
    if (used + 1 < sizeof title) {
        char product[WSPRINTF_LIMIT] = {};
        wsprintfA(product, " %s", "Lumivane Add-In");
        std::string caption = std::string(title) + product;
        caption.resize(std::min(caption.size(), sizeof title - 1));
        SetTitle(caption);
    }
    return TRUE;
}

LRESULT CDlgAbout::OnDestroy()
{
    TRACE_PROC("CDlgAbout::OnDestroy");
    return 0;
}

void CDlgAbout::OnOK()
{
    TRACE_PROC("CDlgAbout::OnOK");
    EndDialog(IDOK);
}

void CDlgAbout::OnCancel()
{
    TRACE_PROC("CDlgAbout::OnCancel");
    EndDialog(IDCANCEL);
}

void CDlgAbout::OnReset()
{
    // hr is handed to the trace scope by address and set on each way out, E_POINTER when the cache
    // holds no engine.
    HRESULT hr = S_OK;
    TRACE_FUNC("CDlgAbout::OnReset", &hr);
    const ComPtr<IReminderEngine> engine(AddinCache::Engine());
    if (!engine) {
        hr = E_POINTER;
        TracePrint(__FILE__, __LINE__, TL_WARNING, "No engine: nothing to reset\n");
        return;
    }
    hr = engine->Reset();
    // Set once Reset has been called, whatever its result; with no engine the flag stays as it
    // was.
    m_resetRan = true;
    if (FAILED(hr)) {
        TRACE_FAILED(Reset, hr);
        ShowFailureBox(m_hWnd, FailureText(IDS_RESET_FAILED, hr));
    }
}
