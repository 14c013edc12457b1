/*
 * Builds the test add-in's popup window: an edit box, a check box, two radio buttons and four push
 * buttons with ids 101 to 108. Its window procedure writes each interaction to TestAddInLog so
 * tests can compare logs. Timer 1, set only when HOST_TEST_TICKER exists, logs a tick and posts
 * kTickPosted, whose later handling logs the post; a sent kSum message is answered with a sum.
 * Button 108 opens a one-page property sheet through PropertySheetA, looked up in comctl32.dll at
 * run time. That page's procedure logs changed, apply and reset, and its view comes from a
 * dlopen'd library unless HOST_TEST_SHEET_NO_VIEW is set.
 */
#include "TestDialog.h"

#include "TestAddInLog.h"

#include "base/DialogItems.h"
#include "base/FileDialog.h"
#include "base/Menu.h"
#include "base/MessageBox.h"
#include "base/Module.h"
#include "base/Resources.h"
#include "base/Window.h"
#include "host/PropertySheet.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

constexpr UINT kTickPosted = WM_APP + 7;
// For example, sending kSum with wParam 2 and lParam 3 logs "sum 2 3" and returns 5.
constexpr UINT kSum = WM_APP + 8; // answers wParam + lParam

// Finds the module that contains this function by its address, without raising the module's
// reference count, so nothing needs freeing. It stays null if the lookup fails. The menu resource
// 200 is loaded from this module.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

// The page of the dialog's sheet: it logs what the sheet tells it; its command 1 tells the sheet
// it holds changes.
INT_PTR SheetPageProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Command 1 sends PSM_CHANGED to the parent sheet with this page's handle, which enables the
    // sheet's apply control.
    if (message == WM_COMMAND && LOWORD(wParam) == 1) {
        TestAddInLog("sheet page changed");
        SendMessageA(GetParent(hwnd), PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd), 0);
    } else if (message == WM_NOTIFY) {
        // For WM_NOTIFY, lParam points at an NMHDR whose code tells which sheet notification
        // arrived.
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        if (code == PSN_APPLY)
            TestAddInLog("sheet page apply");
        else if (code == PSN_RESET)
            TestAddInLog("sheet page reset");
    }
    // Returning 0 for every message leaves all default handling to the sheet.
    return 0;
}

// Loads the library named by HOST_TEST_PAGE_VIEW and calls its CreateTestPageView with the parent.
// It returns null when the library or the symbol is missing; the page structure argument is not
// used.
void* SheetPageView(void* parent, PROPSHEETPAGEA*)
{
    void* library = dlopen(HOST_TEST_PAGE_VIEW, RTLD_NOW);
    using Create = void* (*)(void*);
    auto create = library ? reinterpret_cast<Create>(dlsym(library, "CreateTestPageView")) : nullptr;
    return create ? create(parent) : nullptr;
}

// A sheet of the add-in's own, through the common controls' PropertySheetA found at run time.
INT_PTR ShowSheet(HWND owner)
{
    using Show = INT_PTR (*)(const PROPSHEETHEADERA*);
    // Returns -2 when PropertySheetA is not found, so the log then reads "sheet -2".
    const auto show = reinterpret_cast<Show>(GetProcAddress(LoadLibraryA("comctl32.dll"), "PropertySheetA"));
    if (!show)
        return -2;
    PROPSHEETPAGEA page{};
    // The version-1 size is used, so only the fields of the first page layout are read.
    page.dwSize = PROPSHEETPAGEA_V1_SIZE;
    page.dwFlags = PSP_USETITLE;
    page.pszTitle = "Sheet Page";
    page.pfnDlgProc = SheetPageProcedure;
    // HOST_TEST_SHEET_NO_VIEW: a page without a view of its own.
    page.pfnCreateWindow = std::getenv("HOST_TEST_SHEET_NO_VIEW") ? nullptr : SheetPageView;
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE makes ppsp point at page structures rather than page handles.
    // PSH_PROPTITLE yields the caption the tests look for, "Test Sheet Properties".
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
    header.hwndParent = owner;
    header.pszCaption = "Test Sheet";
    header.nPages = 1;
    header.ppsp = &page;
    // The sheet's result is logged by the caller: the tests expect 1 after OK or a queued ok, and
    // 0 after cancel.
    return show(&header);
}

std::string ItemText(HWND dialog, int id)
{
    // Text longer than 255 characters would be cut to fit; the edit box is limited to 10
    // characters anyway.
    char text[256];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

} // namespace

TestDialog::TestDialog()
{
    m_hwnd = platform::CreateMessageWindow(
        "TestDialogClass", "Test Dialog",
        [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // Only timer id 1 is handled. The count rises before logging, so the first tick logs
            // "tick 1" and posts 1, and "post 1" follows once the posted message is dispatched.
            if (message == WM_TIMER && wParam == 1) {
                TestAddInLog("tick " + std::to_string(++m_ticks));
                PostMessageA(hwnd, kTickPosted, static_cast<WPARAM>(m_ticks), 0);
                return 0;
            }
            if (message == kSum) {
                TestAddInLog("sum " + std::to_string(wParam) + " " + std::to_string(lParam));
                return static_cast<LRESULT>(wParam) + lParam;
            }
            if (message == kTickPosted) {
                TestAddInLog("post " + std::to_string(wParam));
                return 0;
            }
            // Everything except the messages above and WM_COMMAND goes to the default window
            // procedure.
            if (message != WM_COMMAND)
                return DefWindowProcA(hwnd, message, wParam, lParam);
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // Logs the edit's current text together with its modify flag from EM_GETMODIFY.
            if (id == 101 && code == EN_CHANGE) {
                const auto modified = SendDlgItemMessageA(hwnd, 101, EM_GETMODIFY, 0, 0);
                TestAddInLog("edit \"" + ItemText(hwnd, 101) + "\" modified=" + std::to_string(modified));
            } else if (code == BN_CLICKED && id >= 102 && id <= 104) {
                // The auto-styled buttons have already toggled by the time BN_CLICKED arrives, so
                // the logged state is the state after the click.
                TestAddInLog("button " + std::to_string(id) + " checked=" + std::to_string(IsDlgButtonChecked(hwnd, id)));
            } else if (code == BN_CLICKED && id == 105) {
                TestAddInLog("box " + std::to_string(MessageBoxA(hwnd, "Go on?", "Test Dialog", MB_YESNO | MB_ICONQUESTION)));
            } else if (code == BN_CLICKED && id == 106) {
                // TPM_RETURNCMD makes TrackPopupMenu return the chosen command, or 0 when the menu
                // is dismissed. The loaded menu is destroyed right after use.
                const HMENU menu = LoadMenuA(ThisModule(), MAKEINTRESOURCEA(200));
                const UINT chosen =
                    TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD | TPM_LEFTBUTTON, 0, 0, 0, hwnd, nullptr);
                DestroyMenu(menu);
                TestAddInLog("menu " + std::to_string(chosen));
            } else if (code == BN_CLICKED && id == 107) {
                char path[MAX_PATH] = "";
                OPENFILENAMEA ofn{};
                ofn.lStructSize = sizeof ofn;
                ofn.hwndOwner = hwnd;
                // The literal's own terminator supplies the second null that ends the filter list.
                ofn.lpstrFilter = "Wave Files (*.wav)\0*.wav\0";
                ofn.lpstrFile = path;
                ofn.nMaxFile = sizeof path;
                // A failed or cancelled dialog logs "file cancelled" instead of a path.
                TestAddInLog(GetOpenFileNameA(&ofn) ? "file " + std::string(path) : std::string("file cancelled"));
            } else if (code == BN_CLICKED && id == 108) {
                TestAddInLog("sheet " + std::to_string(ShowSheet(hwnd)));
            }
            // Every WM_COMMAND, handled or not, returns 0.
            return 0;
        },
        nullptr, nullptr, WS_POPUP | WS_VISIBLE);
    platform::CreateDialogItem(m_hwnd, WC_EDITA, 101, "", WS_TABSTOP);
    platform::CreateDialogItem(m_hwnd, WC_BUTTONA, 102, "Remind me", BS_AUTOCHECKBOX | WS_TABSTOP);
    platform::CreateDialogItem(m_hwnd, WC_BUTTONA, 103, "Daily", BS_AUTORADIOBUTTON | WS_GROUP);
    platform::CreateDialogItem(m_hwnd, WC_BUTTONA, 104, "Weekly", BS_AUTORADIOBUTTON);
    platform::CreateDialogItem(m_hwnd, WC_BUTTONA, 105, "Ask", BS_PUSHBUTTON | WS_GROUP);
    platform::CreateDialogItem(m_hwnd, WC_BUTTONA, 106, "Menu", BS_PUSHBUTTON);
    platform::CreateDialogItem(m_hwnd, WC_BUTTONA, 107, "Open", BS_PUSHBUTTON);
    platform::CreateDialogItem(m_hwnd, WC_BUTTONA, 108, "Sheet", BS_PUSHBUTTON);
    // EM_LIMITTEXT caps the edit box at 10 characters.
    SendDlgItemMessageA(m_hwnd, 101, EM_LIMITTEXT, 10, 0);
    if (std::getenv("HOST_TEST_TICKER"))
        SetTimer(m_hwnd, 1, 1000, nullptr);
    TestAddInLog("dialog open");
}

TestDialog::~TestDialog()
{
    // The window may already be gone, so it is destroyed only if it still exists.
    if (IsWindow(m_hwnd))
        DestroyWindow(m_hwnd);
}
