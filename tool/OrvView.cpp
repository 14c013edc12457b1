/*
 * Runs the main view's models on the window thread. Create makes a message window whose procedure
 * sends the run's posted messages and the worker's calls to their handlers. OnInitialUpdate fills
 * the profile list through LoadProfileInfo, checks the command-line profile or the selection saved
 * in the registry, starts the one-second timer and restores the frame's bars and placement.
 * Selecting a profile row reads its two stores in ShowProfileFolders, which keeps the row's
 * CProfileRecord (store keys and flags) in step with what the engine returns. Profile commands
 * pass through OnCommand and IsCommandEnabled; those that change the list keep each row's mark and
 * check by name across the reload.
 */
#include "OrvView.h"

#include "ErrorText.h"
#include "OrvApp.h"
#include "OrvDoc.h"
#include "OrvViewSite.h"
#include "ProfileDialogs.h"
#include "RegKey.h"
#include "ToolStrings.h"
#include "resource.h"

#include "base/Display.h"
#include "base/Handles.h"
#include "base/MessageBox.h"
#include "base/MessageLoop.h"
#include "base/Sound.h"
#include "base/Window.h"
#include "com/ComBstr.h"
#include "mapi/MapiCodes.h"
#include "registry/Registry.h"

#include <cstring>
#include <vector>

namespace {

// The one-second timer of scheduled runs.
constexpr UINT_PTR kTimerId = 0;
// Registry value holding the checked profile names as REG_MULTI_SZ: written by
// SaveCheckedProfiles, read by LoadCheckedProfiles.
constexpr const char* kCheckedProfiles = "CheckedProfiles";
// Joins a profile name and a folder row's key in m_rowIcons, such as "Work" and "Inbox" into
// "Work||Inbox", so that one profile's entries form a single sorted range found by prefix.
constexpr const char* kIconKeySeparator = "||";

// Site used while no display is set, so m_pSite is never null and calls through it need no check;
// SetSite falls back to it.
COrvViewSite g_noDisplay;


// Leaves value untouched on a missing value, a wrong type or a wrong size, so callers keep their
// defaults.
bool ReadDword(HKEY key, const char* name, DWORD& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD cb = sizeof(data);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb) != ERROR_SUCCESS ||
        type != REG_DWORD || cb != sizeof(DWORD))
        return false;
    value = data;
    return true;
}

// hr receives the call's result, so the caller can treat a failed name read as an unavailable
// store; the name is empty then.
std::string StoreName(IStore* store, HRESULT& hr)
{
    ComBstr name;
    hr = store->get_StoreName(name.put());
    return SUCCEEDED(hr) ? name.Utf8() : std::string();
}

} // namespace

// Sets the profile-dialog flag while a command's dialog is open.
class CProfileDialogScope {
public:
    // The flag is true for the scope's life and is reset on every exit, early returns included, so
    // Options and Synchronise stay disabled only while the dialog is open.
    explicit CProfileDialogScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CProfileDialogScope() { m_flag = false; }
    CProfileDialogScope(const CProfileDialogScope&) = delete;
    CProfileDialogScope& operator=(const CProfileDialogScope&) = delete;

private:
    bool& m_flag;
};

// The site starts as the no-display one; the lambdas capture this, so the destructor clears them.
COrvView::COrvView(COrvApp& app, COrvDoc& doc) : m_app(app), m_doc(doc)
{
    m_pSite = &g_noDisplay;
    // Auto-reset event (bManualReset FALSE): each SetEvent releases exactly one wait.
    m_hSyncEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_wndProfiles.m_isVisible = [this] { return m_pSite->IsProfileListVisible(); };
    m_wndProfiles.m_onSelectionChanging = [this](int row) { return OnProfileSelectionChanging(row); };
    m_wndProfiles.m_onItemChanged = [this](int row, bool checkChanged, bool selectionChanged) {
        OnProfileItemChanged(row, checkChanged, selectionChanged);
    };
    m_wndFolderLinks.m_onSelectionChanging = [this](int row) { return OnFolderSelectionChanging(row); };
}

COrvView::~COrvView()
{
    if (m_worker.joinable()) {
        // The view goes during a run: the worker asks for no further profile and its calls to
        // the window thread run no more; what it already posted is let through until it ends.
        m_bAbort = true;
        m_nNextProfile = 0;
        SetEvent(m_hSyncEvent);
        // The wait keeps dispatching the window thread's messages rather than blocking in join, so
        // requests the worker posts (a next-profile request is answered with none, since
        // m_nNextProfile is 0) still get handled and the worker can reach its end.
        platform::MessageLoop::Current().RunUntil([this] { return m_bWorkerDone.load(); });
        m_worker.join();
    }
    // DestroyWindow sends WM_DESTROY, so OnDestroy runs here when it has not run before and saves
    // the checked selection.
    if (m_hWnd)
        DestroyWindow(m_hWnd);
    // The callbacks capture this; clearing them keeps the controls, destroyed after this body,
    // from calling into the view.
    m_wndProfiles.m_onItemChanged = nullptr;
    m_wndProfiles.m_onSelectionChanging = nullptr;
    m_wndFolderLinks.m_onSelectionChanging = nullptr;
    CloseHandle(m_hSyncEvent);
}

// A null site restores the no-display one.
void COrvView::SetSite(COrvViewSite* site) { m_pSite = site ? site : &g_noDisplay; }

bool COrvView::Create(HWND parent, HWND frame)
{
    m_hWndFrame = frame;
    m_hWnd = platform::CreateMessageWindow(
        "OrvView", "",
        [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
            // WM_NCDESTROY is the window's last message; clearing m_hWnd lets OnDestroy,
            // OnStopTimer and the destructor see that no window is left.
            if (message == WM_NCDESTROY) {
                m_hWnd = nullptr;
                return DefWindowProcA(hwnd, message, wParam, lParam);
            }
            return WindowProc(message, wParam, lParam);
        },
        parent, nullptr, parent && parent != HWND_MESSAGE ? WS_CHILD : WS_POPUP);
    // Only a created window is registered, so the document sends WMU_KILLTIMER to live windows
    // alone.
    if (m_hWnd)
        m_doc.AddView(m_hWnd);
    return m_hWnd != nullptr;
}

LRESULT COrvView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // While the view goes during a run, only the worker's request for a next profile is
    // answered (with none).
    if (m_bAbort && message >= WM_APP && message != WMU_NEXT_PROFILE)
        return 0;
    switch (message) {
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WMU_KILLTIMER:
        OnStopTimer();
        return 0;
    case WMU_NEXT_PROFILE:
        OnNextProfile(wParam != 0);
        return 0;
    case WMU_PROFILE_SYNCED:
        OnProfileSynced(static_cast<HRESULT>(lParam));
        return 0;
    case WMU_SYNC_DONE:
        OnSyncDone();
        return 0;
    case WMU_STATUS_INFO:
        OnStatusInformation();
        return 0;
    case WMU_STATUS_FOLDERS:
        // wParam and lParam carry the current and total counts.
        OnStatusFoldersProgress(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return 0;
    case WMU_STATUS_MESSAGES:
        OnStatusMessagesProgress(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return 0;
    case WMU_STATUS_FOLDER:
        OnStatusCurrentFolder();
        return 0;
    // lParam points at a std::function owned by the caller; it is called here and its result
    // returned, so it must stay valid until this handler returns. A null pointer or an abort gives
    // 0.
    case WMU_WORKER_CALL:
        if (m_bAbort || !lParam)
            return 0;
        return (*reinterpret_cast<const std::function<LRESULT()>*>(lParam))();
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return DefWindowProcA(m_hWnd, message, wParam, lParam);
    }
}

void COrvView::MessageBox(const std::string& text, UINT type) const
{
    // No owner window: the box is not tied to the view's window; its caption is the application's
    // name.
    MessageBoxA(nullptr, text.c_str(), m_app.m_strAppName.c_str(), type);
}

void COrvView::ControlsChanged() { m_pSite->ControlsChanged(); }

void COrvView::ProgressChanged() { m_pSite->ProgressChanged(); }

// --- Start and end ------------------------------------------------------------------------------

void COrvView::OnInitialUpdate()
{
    m_pSite->SetFrameTitle(LoadResString(IDS_TITLE));
    m_progress.background = kColourWhite;
    ProgressChanged();

    m_bLoading = true;
    // LoadProfileInfo is false only when a profile or store could not be opened; for these two
    // starts it stops at the first such failure.
    if (!LoadProfileInfo() &&
        (m_app.m_nPendingSync == SYNC_OLSTART || m_app.m_nPendingSync == SYNC_OLSTOP)) {
        // Started for the mail client's start or quit while a store is unavailable: the program
        // ends without saving anything.
        m_bCloseSilently = true;
        // Posted, so the frame handles WM_CLOSE from the message loop after this returns;
        // m_bCloseSilently makes OnDestroy skip saving the selection.
        PostMessageA(m_hWndFrame, WM_CLOSE, 0, 0);
        return;
    }
    m_bLoading = false;

    // A command-line profile replaces the saved selection: the saved one is then not read at all.
    if (!SelectCommandLineProfile())
        LoadCheckedProfiles();
    // The 1000 ms timer that OnTimer handles; OnStopTimer and OnDestroy kill it by kTimerId.
    m_nTimer = SetTimer(m_hWnd, kTimerId, 1000, nullptr);
    ApplyFramePlacement();
    UpdateUiState();
}

void COrvView::ApplyFramePlacement()
{
    CRegKey key;
    // Creating the key when absent makes a first start read nothing and keep the default bars and
    // placement.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_app.SettingsKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return;
    DWORD value = 0;
    // The toolbar is hidden only by a stored 0; a missing value leaves it shown. The status bar
    // follows a stored value either way.
    if (ReadDword(key.get(), "ToolBar", value) && value == 0)
        m_pSite->ShowToolBar(false);
    if (ReadDword(key.get(), "StatusBar", value))
        m_pSite->ShowStatusBar(value != 0);

    // The buffer first has a placement's exact size; on ERROR_MORE_DATA it grows to the reported
    // size and is read again, and the size check below still rejects anything that is not exactly
    // one WINDOWPLACEMENT.
    std::vector<BYTE> data(sizeof(WINDOWPLACEMENT));
    DWORD type = 0;
    DWORD cb = static_cast<DWORD>(data.size());
    LONG rc = RegQueryValueExA(key.get(), "MainFramePos", nullptr, &type, data.data(), &cb);
    if (rc == ERROR_MORE_DATA) {
        data.resize(cb);
        rc = RegQueryValueExA(key.get(), "MainFramePos", nullptr, &type, data.data(), &cb);
    }
    if (rc != ERROR_SUCCESS || cb != sizeof(WINDOWPLACEMENT) || !m_hWndFrame)
        return;
    WINDOWPLACEMENT stored{};
    // Copied out of the byte buffer, which need not be aligned for the struct.
    std::memcpy(&stored, data.data(), sizeof(stored));
    // Only a placement that lies on a display's work area: one from another screen layout would
    // open the window where nobody sees it.
    const RECT& rect = stored.rcNormalPosition;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // MONITOR_DEFAULTTONULL gives null for a rectangle on no display; the rectangle must then lie
    // wholly inside that display's work area, so one with right 2400 on a work area ending at 1920
    // is rejected.
    const HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
    if (!monitor || !GetMonitorInfoA(monitor, &info) || rect.left < info.rcWork.left || rect.top < info.rcWork.top ||
        rect.right > info.rcWork.right || rect.bottom > info.rcWork.bottom)
        return;
    WINDOWPLACEMENT current{};
    current.length = sizeof(current);
    if (!GetWindowPlacement(m_hWndFrame, &current))
        return;
    SetWindowPlacement(m_hWndFrame, &current);
    // The stored bytes may carry any length; SetWindowPlacement needs it to be the struct's size.
    stored.length = sizeof(stored);
    // A window that was minimised when it closed opens normally: how it shows is start-up's.
    if (stored.showCmd == SW_SHOWMINIMIZED || stored.showCmd == SW_MINIMIZE)
        stored.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(m_hWndFrame, &stored);
}

void COrvView::OnDestroy()
{
    // The guard makes a second call, from WM_DESTROY or from the destructor, return at once, so
    // the selection is saved once.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    if (m_hWnd) {
        KillTimer(m_hWnd, kTimerId);
        m_doc.RemoveView(m_hWnd);
    }
    if (m_bCloseSilently)
        return;
    // Saved when no command-line profile was given, or when the user changed checks since; a
    // command-line start alone keeps the earlier saved selection instead of overwriting it with
    // its one profile.
    if (m_app.m_strCmdLineProfile.empty() || m_bChecksChanged)
        if (SaveCheckedProfiles() != ERROR_SUCCESS)
            MessageBox(LoadResString(IDS_SELECTION_NOT_SAVED), MB_OK | MB_ICONEXCLAMATION);
}

void COrvView::OnStopTimer()
{
    // m_hWnd is null once WM_NCDESTROY has run.
    if (m_hWnd)
        KillTimer(m_hWnd, kTimerId);
}

// --- Profiles and associations ------------------------------------------------------------------

bool COrvView::LoadProfileInfo()
{
    // Null when the document has no profiles; FillProfiles gets it as it is, and get_Items below
    // is guarded.
    IProfiles* profiles = m_doc.m_pProfiles.get();
    m_wndProfiles.FillProfiles(profiles);
    m_pSite->FitProfileColumns();
    // An empty list counts as success: no store failed.
    if (m_wndProfiles.GetItemCount() == 0) {
        m_wndProfiles.SetItemSelected(0, true);
        m_wndProfiles.SetItemFocused(0);
        return true;
    }
    // A start or quit of the mail client closes the program when a store is missing: the rest
    // need not be read then. Any other start reads every profile's stores.
    const bool stopEarly = m_app.m_nPendingSync == SYNC_OLSTART || m_app.m_nPendingSync == SYNC_OLSTOP;
    bool result = true;
    for (int i = 0; i < m_wndProfiles.GetItemCount(); ++i) {
        // A row without a record is reported and skipped, without turning the result false.
        CProfileRecord* record = m_wndProfiles.FindRecord(m_wndProfiles.GetRow(i).name);
        if (!record) {
            MessageBox("Error on loading Profile Information.", MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // Flags are reset so that only stores opened now are marked.
        record->nStoreFlags = 0;
        ComPtr<IProfile> profile;
        if (!profiles || FAILED(profiles->get_Items(m_wndProfiles.GetItemData(i), profile.put())) || !profile) {
            result = false;
            if (stopEarly)
                return false;
            continue;
        }
        // Destination first, then source; each failing store turns the result false.
        for (const bool destination : {true, false}) {
            ComPtr<IStore> store;
            const HRESULT hr = destination ? profile->get_Destination(store.put()) : profile->get_Source(store.put());
            if (FAILED(hr) || !store) {
                result = false;
                if (stopEarly)
                    return false;
                continue;
            }
            ComBstr key;
            // A store whose record key cannot be read stays unflagged but does not count as a
            // failure.
            if (SUCCEEDED(store->get_RecordKey(key.put()))) {
                (destination ? record->strDestKey : record->strSrcKey) = key.Utf8();
                record->nStoreFlags |= destination ? CProfileListCtrl::STORE_DESTINATION : CProfileListCtrl::STORE_SOURCE;
            }
        }
    }
    m_wndProfiles.RedrawItems();
    m_wndProfiles.SetItemSelected(0, true);
    m_wndProfiles.SetItemFocused(0);
    return result;
}

void COrvView::SetStoreName(CStaticEx& label, const std::string& name, bool available)
{
    if (available) {
        label.SetWindowText(name);
        label.SetStaticColour(kColourBlack);
    } else {
        label.SetWindowText(LoadResString(IDS_NOT_AVAILABLE));
        label.SetStaticColour(kColourRed);
    }
}

void COrvView::ClearProfileFolders()
{
    m_wndFolderLinks.DeleteAllItems();
    m_wndLocalStore.SetWindowText("");
    m_wndGlobalStore.SetWindowText("");
}

void COrvView::ShowProfileFolders(int row)
{
    // Both flags are cleared first, so every return below leaves edit and rename disabled until
    // both stores are found.
    m_bUsable = m_bUsableEdit = false;
    if (!m_wndProfiles.IsRow(row)) {
        ClearProfileFolders();
        ControlsChanged();
        return;
    }
    // During a run the selected row is not read again; its flags stay cleared, matching the
    // !m_bRunning rule below.
    if (m_bRunning && row == m_wndProfiles.GetSelectedRow())
        return;

    m_pSite->BeginWaitCursor();
    const std::string name = m_wndProfiles.GetRow(row).name;
    // Works on a copy (a default record when none exists), written back with SetRecord once both
    // stores are read.
    CProfileRecord record;
    if (const CProfileRecord* found = m_wndProfiles.FindRecord(name))
        record = *found;
    const int flagsBefore = record.nStoreFlags;
    m_wndProfiles.SetItemText(row, CProfileListCtrl::COL_INFO, "");

    IProfiles* profiles = m_doc.m_pProfiles.get();
    ComPtr<IProfile> profile;
    const bool haveProfile =
        profiles && SUCCEEDED(profiles->get_Items(m_wndProfiles.GetItemData(row), profile.put())) && profile;
    bool bothAvailable = haveProfile;
    for (const bool destination : {true, false}) {
        CStaticEx& label = destination ? m_wndLocalStore : m_wndGlobalStore;
        const int flag = destination ? CProfileListCtrl::STORE_DESTINATION : CProfileListCtrl::STORE_SOURCE;
        std::string& key = destination ? record.strDestKey : record.strSrcKey;
        ComPtr<IStore> store;
        // Without a profile both stores take the failure path and show as not available.
        HRESULT hr = !haveProfile      ? E_POINTER
                     : destination ? profile->get_Destination(store.put())
                                   : profile->get_Source(store.put());
        // Success with a null store is treated as not found.
        if (SUCCEEDED(hr) && !store)
            hr = MAPI_E_NOT_FOUND;
        std::string storeName;
        if (SUCCEEDED(hr))
            storeName = StoreName(store.get(), hr);
        if (SUCCEEDED(hr)) {
            SetStoreName(label, storeName, true);
            // A key already known is kept; it is read only for a store not flagged yet.
            if (!(record.nStoreFlags & flag)) {
                ComBstr recordKey;
                if (SUCCEEDED(store->get_RecordKey(recordKey.put()))) {
                    key = recordKey.Utf8();
                    record.nStoreFlags |= flag;
                }
            }
        } else {
            SetStoreName(label, "", false);
            bothAvailable = false;
            // A store that fails loses its flag and key, so the row's state reflects what opens
            // now.
            record.nStoreFlags &= ~flag;
            key.clear();
        }
    }
    // Usable: both stores there and no run active.
    m_bUsable = m_bUsableEdit = bothAvailable && !m_bRunning;
    m_wndProfiles.SetRecord(name, record);
    // A profile whose store went since its run is no longer done.
    if (!bothAvailable && m_wndProfiles.GetRow(row).mark == "D")
        m_wndProfiles.SetItemText(row, CProfileListCtrl::COL_MARK, "");
    // Flags changed, as when a checked profile's source store was unknown and now opens:
    // unchecking and checking again makes the list judge the check with the new stores.
    if (record.nStoreFlags != flagsBefore && m_wndProfiles.GetCheck(row)) {
        // The shared-store rule is applied anew to the stores now known.
        m_wndProfiles.SetCheck(row, false);
        m_wndProfiles.SetCheck(row, true);
    }
    m_wndFolderLinks.FillFolderLinks(profiles, m_wndProfiles.GetItemData(row));
    m_pSite->EndWaitCursor();
    ControlsChanged();
}

void COrvView::OnProfileItemChanged(int row, bool checkChanged, bool selectionChanged)
{
    // Any check change marks the selection as the user's, so OnDestroy saves it even after a
    // command-line start.
    if (checkChanged)
        m_bChecksChanged = true;
    // Selection changes during a run are ignored here; OnProfileSelectionChanging refuses them
    // too.
    if (selectionChanged && !m_bRunning) {
        if (m_wndProfiles.IsRow(row) && m_wndProfiles.GetRow(row).selected) {
            ShowProfileFolders(row);
            RestoreRowIcons(row);
        } else {
            ClearProfileFolders();
            m_bUsable = m_bUsableEdit = false;
            m_wndProfiles.SetItemText(row, CProfileListCtrl::COL_INFO, "");
        }
    }
    UpdateUiState();
}

bool COrvView::CountsAsChecked(int row) const
{
    // A check alone is not enough: a row whose stores are not available takes no part in a run.
    return m_wndProfiles.GetCheck(row) && m_wndProfiles.GetProfileState(row) == CProfileListCtrl::STORES_AVAILABLE;
}

void COrvView::UpdateUiState()
{
    m_bRowSelected = m_wndProfiles.GetSelectedRow() >= 0;
    m_bAnyChecked = false;
    // The loop stops at the first row that counts.
    for (int i = 0; i < m_wndProfiles.GetItemCount() && !m_bAnyChecked; ++i)
        m_bAnyChecked = CountsAsChecked(i);
    m_bSyncButtonEnabled = !m_bRunning && m_bAnyChecked;
    ControlsChanged();
}

bool COrvView::OnProfileSelectionChanging(int)
{
    if (!m_bRunning)
        return true;
    MessageBeep(MB_ICONASTERISK);
    return false;
}

bool COrvView::OnFolderSelectionChanging(int)
{
    // m_bProgrammaticSelection lets the view's own folder-row selection through during a run; the
    // user's is refused with a beep.
    if (!m_bRunning || m_bProgrammaticSelection)
        return true;
    MessageBeep(MB_ICONASTERISK);
    return false;
}

void COrvView::OnProfileDblClk(int)
{
    if (!m_bRunning && m_bUsableEdit)
        OnCommand(ID_PROFILE_EDIT);
}

void COrvView::OnFolderDblClk(int row)
{
    // The double-clicked folder row must also be the selected one; it is handed to the editor as
    // the row to preselect.
    if (m_bRunning || !m_bUsableEdit || !m_pDialogs || !m_wndFolderLinks.IsRow(row) ||
        !m_wndFolderLinks.GetRow(row).selected)
        return;
    OnProfileEditStandard(row);
}

// --- Checked selection --------------------------------------------------------------------------

bool COrvView::SelectCommandLineProfile()
{
    if (m_app.m_strCmdLineProfile.empty())
        return false;
    // A name not in the list checks nothing, yet the result is still true, so the saved selection
    // stays unread.
    const int row = m_wndProfiles.FindItem(m_app.m_strCmdLineProfile);
    if (row >= 0)
        m_wndProfiles.SetCheck(row, true);
    // Reset after its own SetCheck, which reports a check change, so this check does not count as
    // the user's.
    m_bChecksChanged = false;
    return true;
}

LONG COrvView::LoadCheckedProfiles()
{
    CRegKey key;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, m_app.SettingsKey().c_str(), 0, KEY_READ, key.put());
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD longest = 0;
    // longest is the largest data size among the key's values; the buffer gets one byte more,
    // which stays zero, and cb limits the read to longest.
    rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest,
                          nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<BYTE> data(longest + 1);
    DWORD type = 0;
    DWORD cb = longest;
    rc = RegQueryValueExA(key.get(), kCheckedProfiles, nullptr, &type, data.data(), &cb);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type != REG_MULTI_SZ)
        return ERROR_INVALID_DATA;
    // The names end where the value's bytes end, whether or not its last zeros are there.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), std::min<std::size_t>(cb, data.size()));
    // Bytes "A\0B\0\0" give "A" and "B", then an empty name ends the list; "A\0B" without its
    // zeros gives the same two names.
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\0', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string name(text.substr(pos, end - pos));
        if (name.empty())
            break;
        // Names no longer in the list are ignored.
        const int row = m_wndProfiles.FindItem(name);
        if (row >= 0)
            m_wndProfiles.SetCheck(row, true);
        pos = end + 1;
    }
    return ERROR_SUCCESS;
}

LONG COrvView::SaveCheckedProfiles()
{
    std::string data;
    // Each checked name is followed by a zero, and one more zero ends the list; with none checked
    // the value is a single zero byte. GetCheck alone decides, so checked rows with missing stores
    // are kept.
    for (int i = 0; i < m_wndProfiles.GetItemCount(); ++i)
        if (m_wndProfiles.GetCheck(i)) {
            data += m_wndProfiles.GetRow(i).name;
            data += '\0';
        }
    data += '\0';
    CRegKey key;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, m_app.SettingsKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExA(key.get(), kCheckedProfiles, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()));
    return rc;
}

// --- Row-icon memory ----------------------------------------------------------------------------

void COrvView::RememberRowIcon(int folderRow, int image)
{
    if (!m_wndFolderLinks.IsRow(folderRow))
        return;
    // The key uses m_strNextProfileName, the profile being run, not the selected row's profile.
    m_rowIcons[m_strNextProfileName + kIconKeySeparator + m_wndFolderLinks.GetItemKey(folderRow)] = image;
}

void COrvView::RestoreRowIcons(int profileRow)
{
    if (!m_wndProfiles.IsRow(profileRow))
        return;
    const std::string prefix = m_wndProfiles.GetRow(profileRow).name + kIconKeySeparator;
    for (int i = 0; i < m_wndFolderLinks.GetItemCount(); ++i) {
        const auto it = m_rowIcons.find(prefix + m_wndFolderLinks.GetItemKey(i));
        if (it != m_rowIcons.end())
            m_wndFolderLinks.SetItemImage(i, CFolderLinkListCtrl::COL_LINK, it->second);
    }
}

void COrvView::ForgetProfileIcons(const std::string& name)
{
    const std::string prefix = name + kIconKeySeparator;
    // Keys sharing the prefix sort together, so the range starts at lower_bound and ends at the
    // first key without it.
    for (auto it = m_rowIcons.lower_bound(prefix); it != m_rowIcons.end() && it->first.starts_with(prefix);)
        it = m_rowIcons.erase(it);
}

void COrvView::RenameProfileIcons(const std::string& oldName, const std::string& newName)
{
    const std::string prefix = oldName + kIconKeySeparator;
    // Collected apart and inserted after the loop, so new keys that sort inside the old range are
    // not met again by it; entries already under newName are overwritten.
    std::map<std::string, int> moved;
    for (auto it = m_rowIcons.lower_bound(prefix); it != m_rowIcons.end() && it->first.starts_with(prefix);) {
        moved[newName + kIconKeySeparator + it->first.substr(prefix.size())] = it->second;
        it = m_rowIcons.erase(it);
    }
    for (auto& [key, image] : moved)
        m_rowIcons[key] = image;
}

// --- Commands -----------------------------------------------------------------------------------

bool COrvView::IsCommandEnabled(UINT id) const
{
    // Commands that reach the engine need it there.
    const bool engine = m_doc.m_pEngine && m_doc.m_pProfiles;
    // Profile dialogs need both the dialog interface and the engine; Options needs only the
    // interface.
    const bool dialogs = m_pDialogs != nullptr && engine;
    switch (id) {
    case ID_PROFILE_CREATE:
        return !m_bRunning && dialogs;
    case ID_PROFILE_EDIT:
    case ID_PROFILE_EDIT_ALTERNATIVE:
        return !m_bRunning && m_bUsableEdit && dialogs;
    case ID_PROFILE_RENAME:
        return !m_bRunning && m_bUsable && dialogs;
    case ID_PROFILE_DELETE:
        return !m_bRunning && m_bRowSelected && dialogs;
    case ID_OPTIONS:
        return !m_bRunning && !m_bProfileDialogOpen && m_pDialogs != nullptr;
    case ID_SYNCHRONIZE:
    case ID_SYNCHRONIZE2:
    case IDC_SYNCHRONISE:
        return !m_bRunning && m_bAnyChecked && !m_bProfileDialogOpen && engine;
    default:
        return false;
    }
}

bool COrvView::OnCommand(UINT id)
{
    // The first switch separates the view's commands from others (false lets the caller route
    // those elsewhere); a disabled command of the view's is still answered true and does nothing.
    switch (id) {
    case ID_PROFILE_CREATE:
    case ID_PROFILE_EDIT:
    case ID_PROFILE_EDIT_ALTERNATIVE:
    case ID_PROFILE_RENAME:
    case ID_PROFILE_DELETE:
    case ID_OPTIONS:
    case ID_SYNCHRONIZE:
    case ID_SYNCHRONIZE2:
    case IDC_SYNCHRONISE:
        break;
    default:
        return false;
    }
    if (!IsCommandEnabled(id))
        return true;
    switch (id) {
    case ID_PROFILE_CREATE:
        OnProfileCreate();
        break;
    case ID_PROFILE_EDIT:
        OnProfileEdit();
        break;
    case ID_PROFILE_EDIT_ALTERNATIVE:
        OnProfileEditAlternative();
        break;
    case ID_PROFILE_RENAME:
        OnProfileRename();
        break;
    case ID_PROFILE_DELETE:
        OnProfileDelete();
        break;
    case ID_OPTIONS:
        OnOptions();
        break;
    // The three sync ids start an unscheduled run.
    default:
        StartSync();
        break;
    }
    return true;
}

std::map<std::string, COrvView::SavedRow> COrvView::SaveRows() const
{
    std::map<std::string, SavedRow> saved;
    // Keyed by name; with duplicate names the last row wins.
    for (int i = 0; i < m_wndProfiles.GetItemCount(); ++i)
        saved[m_wndProfiles.GetRow(i).name] = SavedRow{m_wndProfiles.GetRow(i).mark, m_wndProfiles.GetCheck(i)};
    return saved;
}

void COrvView::ReloadRows(const std::map<std::string, SavedRow>& saved)
{
    // Rows not in the snapshot, such as a new profile, keep what LoadProfileInfo gave; checks are
    // only added, never cleared.
    for (int i = 0; i < m_wndProfiles.GetItemCount(); ++i) {
        const auto it = saved.find(m_wndProfiles.GetRow(i).name);
        if (it == saved.end())
            continue;
        m_wndProfiles.SetItemText(i, CProfileListCtrl::COL_MARK, it->second.mark);
        if (it->second.checked)
            m_wndProfiles.SetCheck(i, true);
    }
}

void COrvView::SelectAndShow(int row)
{
    if (!m_wndProfiles.IsRow(row))
        return;
    // Selected anew, so that its stores and folders are read again.
    m_wndProfiles.SetItemSelected(row, false);
    m_wndProfiles.SetItemSelected(row, true);
    m_wndProfiles.SetItemFocused(row);
    m_pSite->EnsureProfileVisible(row);
}

void COrvView::OnProfileCreate()
{
    if (!m_pDialogs)
        return;
    std::string newName;
    {
        // The scope ends before the reload, so the flag is false again when UpdateUiState runs.
        CProfileDialogScope open(m_bProfileDialogOpen);
        if (!m_pDialogs->CreateProfile(m_doc, newName))
            return;
    }
    m_pSite->BeginWaitCursor();
    // Snapshot taken before LoadProfileInfo refills the list.
    const auto saved = SaveRows();
    LoadProfileInfo();
    ReloadRows(saved);
    // FindItem gives -1 for a missing name, and SelectAndShow then does nothing.
    SelectAndShow(m_wndProfiles.FindItem(newName));
    m_pSite->EndWaitCursor();
    UpdateUiState();
}

void COrvView::OnProfileDelete()
{
    const int row = m_wndProfiles.GetSelectedRow();
    if (!m_pDialogs || row < 0)
        return;
    const std::string name = m_wndProfiles.GetRow(row).name;
    {
        CProfileDialogScope open(m_bProfileDialogOpen);
        if (!m_pDialogs->DeleteProfile(m_doc, name))
            return;
    }
    m_pSite->BeginWaitCursor();
    // The profile's icons, record and snapshot entry go before the reload, so nothing of the
    // deleted profile comes back.
    ForgetProfileIcons(name);
    m_wndProfiles.RemoveRecord(name);
    m_wndLocalStore.SetWindowText("");
    m_wndGlobalStore.SetWindowText("");
    auto saved = SaveRows();
    saved.erase(name);
    LoadProfileInfo();
    ReloadRows(saved);
    // The row above the deleted one, or row 0 when row 0 went: deleting row 3 selects row 2.
    const int above = row > 0 ? row - 1 : 0;
    if (m_wndProfiles.IsRow(above)) {
        m_wndProfiles.SetItemSelected(above, true);
        m_wndProfiles.SetItemFocused(above);
        m_pSite->EnsureProfileVisible(above);
    }
    if (m_wndProfiles.GetItemCount() == 0)
        m_wndFolderLinks.DeleteAllItems();
    m_pSite->EndWaitCursor();
    UpdateUiState();
}

void COrvView::OnProfileRename()
{
    const int row = m_wndProfiles.GetSelectedRow();
    if (!m_pDialogs || row < 0)
        return;
    const std::string oldName = m_wndProfiles.GetRow(row).name;
    std::string newName;
    {
        CProfileDialogScope open(m_bProfileDialogOpen);
        if (!m_pDialogs->RenameProfile(m_doc, m_wndProfiles.GetItemData(row), oldName, newName))
            return;
    }
    m_pSite->BeginWaitCursor();
    // The record moves to the new name before the reload, so LoadProfileInfo finds it under that
    // name.
    if (const CProfileRecord* record = m_wndProfiles.FindRecord(oldName)) {
        const CProfileRecord moved = *record;
        m_wndProfiles.RemoveRecord(oldName);
        m_wndProfiles.SetRecord(newName, moved);
    }
    // Renamed in the list first, so SaveRows stores the row's mark and check under the new name.
    m_wndProfiles.SetItemText(row, CProfileListCtrl::COL_NAME, newName);
    const auto saved = SaveRows();
    LoadProfileInfo();
    RenameProfileIcons(oldName, newName);
    ReloadRows(saved);
    SelectAndShow(m_wndProfiles.FindItem(newName));
    m_pSite->EndWaitCursor();
    UpdateUiState();
}

void COrvView::OnProfileEdit()
{
    if (m_app.m_bAdvancedEditIsDefault)
        OnProfileEditAdvanced();
    else
        OnProfileEditStandard(-1);
}

void COrvView::OnProfileEditAlternative()
{
    if (m_app.m_bAdvancedEditIsDefault)
        OnProfileEditStandard(-1);
    else
        OnProfileEditAdvanced();
}

ComPtr<IProfile> COrvView::SelectedProfile(int& row) const
{
    row = m_wndProfiles.GetSelectedRow();
    IProfiles* profiles = m_doc.m_pProfiles.get();
    ComPtr<IProfile> profile;
    // On failure the profile is released, so null comes back for no selected row, no collection or
    // a failed read.
    if (row < 0 || !profiles || FAILED(profiles->get_Items(m_wndProfiles.GetItemData(row), profile.put())))
        profile.Release();
    return profile;
}

void COrvView::OnProfileEditStandard(int folderRow)
{
    int row = -1;
    const ComPtr<IProfile> profile = SelectedProfile(row);
    if (!m_pDialogs || !profile)
        return;
    bool changed = false;
    {
        CProfileDialogScope open(m_bProfileDialogOpen);
        // folderRow is the folder row to preselect, -1 for none.
        changed = m_pDialogs->EditProfile(m_doc, m_wndProfiles.GetItemData(row), profile.get(), folderRow);
    }
    // Selected anew so that the stores and associations the dialog may have changed are read
    // again.
    if (changed)
        SelectAndShow(row);
    UpdateUiState();
}

void COrvView::OnProfileEditAdvanced()
{
    int row = -1;
    const ComPtr<IProfile> profile = SelectedProfile(row);
    if (!m_pDialogs || !profile)
        return;
    bool changed = false;
    {
        CProfileDialogScope open(m_bProfileDialogOpen);
        changed = m_pDialogs->EditProfileAdvanced(m_doc, profile.get());
    }
    if (changed)
        SelectAndShow(row);
    UpdateUiState();
}

void COrvView::OnOptions()
{
    if (!m_pDialogs)
        return;
    {
        CProfileDialogScope open(m_bProfileDialogOpen);
        m_pDialogs->Options(m_doc);
    }
    UpdateUiState();
}
