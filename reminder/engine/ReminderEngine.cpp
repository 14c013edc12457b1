// The engine object: creation and release, the session and the store collection, switching the
// engine on and off, the watched folders from the registry, and resetting the settings.
#include "ReminderEngine.h"

#include "BackFolder.h"
#include "EngineSeam.h"
#include "LVStores.h"
#include "MapiBuffer.h"
#include "MapiUtils.h"
#include "ModuleInstance.h"
#include "RegKeyEx.h"
#include "RegUtils.h"
#include "TraceScope.h"
#include "base/Handles.h"
#include "base/LastError.h"
#include "base/Synch.h"
#include "base/MessageBox.h"
#include "base/Profile.h"
#include "system/SystemInfo.h"
#include "base/SystemMessages.h"
#include "base/Utf.h"
#include "base/Window.h"
#include "com/ComBstr.h"

#include <utility>

namespace {

// The registry key under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE whose add-in subkey DoReset
// deletes.
constexpr char kHalvestaKey[] = "Software\\Halvesta";
constexpr char kAddInSubKey[] = "Lumivane Add-In";
constexpr char kCaption[] = "Lumivane Add-In";

// Uses SysStringLen rather than the terminator, so the whole BSTR is converted; a null BSTR gives
// an empty string.
std::string Text(BSTR text)
{
    return text ? platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

// Turns a registry result code into an HRESULT, mapping ERROR_SUCCESS to S_OK.
HRESULT FromWin32(LONG rc)
{
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

// The message window's procedure hands everything to the engine that owns the window.
LRESULT CALLBACK TimerWindowProc(CReminderEngine* engine, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // ProcessWindowMessage returns true for a message it handled and leaves the LRESULT in result;
    // any other message, or one arriving with no engine, gets default processing.
    if (engine && engine->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, result, 0))
        return result;
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

} // namespace

CReminderEngine::CReminderEngine()
{
    TRACE_CTOR("CReminderEngine");
}

CReminderEngine::~CReminderEngine()
{
    TRACE_DTOR("CReminderEngine");
    // The sink is unhooked before the back folder, the store collection and the session are
    // released.
    if (m_pSink) {
        m_pSink->RemoveSink();
        m_pSink = nullptr;
    }
    m_pBackFolder = nullptr;
    m_pStores = nullptr;
    m_pSession = nullptr;
    // The watched folders go before MAPI does.
    m_folders.RemoveAll();
    // Closing the mutex handle gives up the per-profile reminder lock taken in TakeReminderLock.
    if (m_reminderLock)
        CloseHandle(std::exchange(m_reminderLock, nullptr));
    // MAPIUninitialize runs only when Initialize's MAPIInitialize succeeded, so the two calls stay
    // paired.
    if (m_mapiInitialized)
        MAPIUninitialize();
}

HRESULT CReminderEngine::CreateInstance(IReminderEngine** out)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::CreateInstance", &hr);
    CReminderEngine* engine = nullptr;
    if (!out) {
        hr = E_POINTER;
        return hr;
    }
    *out = nullptr;
    hr = CreateObject(&engine);
    if (FAILED(hr)) {
        TRACE_FAILED(CreateInstance, hr);
        return hr;
    }
    *out = engine;
    return hr;
}

HRESULT CReminderEngine::FinalConstruct()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::FinalConstruct", &hr);
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    HWND parent = nullptr;
    // On NT 5 or later the window is message-only (HWND_MESSAGE parent); on any other platform it
    // is a parentless popup.
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5)
        parent = HWND_MESSAGE;
    m_hWnd = platform::CreateMessageWindow(
        "LumivaneReminderTimer", "ReminderTimer",
        [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            // Every message of the window goes through TimerWindowProc to this engine.
            return TimerWindowProc(this, hWnd, uMsg, wParam, lParam);
        },
        parent, nullptr, WS_POPUP);
    if (!m_hWnd) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        // GetLastError may report 0, which HRESULT_FROM_WIN32 would turn into S_OK, so the failure
        // is forced to E_FAIL.
        if (SUCCEEDED(hr))
            hr = E_FAIL;
        TRACE_FAILED(Create, hr);
    }
    return hr;
}

void CReminderEngine::FinalRelease()
{
    TRACE_PROC("CReminderEngine::FinalRelease");
    // Disabling first stops the timer and the watched folders while the window still exists; when
    // the engine is already disabled, put_Enabled does nothing.
    put_Enabled(VARIANT_FALSE);
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

HRESULT CReminderEngine::get_MapiSession(IUnknown** pVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::get_MapiSession", &hr);
    if (!pVal) {
        hr = E_POINTER;
        return hr;
    }
    *pVal = m_pSession.get();
    if (*pVal)
        (*pVal)->AddRef();
    return hr;
}

HRESULT CReminderEngine::Initialize(VARIANT Session)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::Initialize", &hr);
    ComPtr<IMAPISession> session;
    HRESULT queried = S_OK;
    bool logon = false;
    bool named = false;
    std::u16string profile;
    ULONG flags = MAPI_EXTENDED | MAPI_NO_MAIL;

    // An empty variant logs on to the default profile, a BSTR logs on by profile name, and an
    // object is used as the session (a null object also logs on).
    if (Session.vt != VT_EMPTY && Session.vt != VT_BSTR && Session.vt != VT_DISPATCH && Session.vt != VT_UNKNOWN) {
        hr = E_INVALIDARG;
        TRACE_FAILED(Initialize, hr);
        return hr;
    }
    // Another session: what was built on the old one goes first, the store collection included.
    if (m_enabled) {
        // A failure to disable is only traced; the old session is dropped anyway.
        const HRESULT disabled = put_Enabled(VARIANT_FALSE);
        if (FAILED(disabled))
            TRACE_FAILED(put_Enabled, disabled);
    }
    // The store collection is released before the session it was built on.
    m_pStores = nullptr;
    m_pSession = nullptr;

    switch (Session.vt) {
    case VT_EMPTY:
        logon = true;
        break;
    case VT_BSTR:
        logon = true;
        // A null BSTR logs on as VT_EMPTY does, without a profile name.
        if (Session.bstrVal) {
            named = true;
            profile.assign(Session.bstrVal, SysStringLen(Session.bstrVal));
        }
        break;
    default: // VT_DISPATCH, VT_UNKNOWN
        if (!Session.punkVal)
            logon = true;
        else
            queried = Session.punkVal->QueryInterface(IID_IMAPISession, session.put_void());
        break;
    }

    if (!m_mapiInitialized) {
        hr = MAPIInitialize(nullptr);
        if (FAILED(hr)) {
            TRACE_FAILED(MAPIInitialize, hr);
            return hr;
        }
        m_mapiInitialized = true;
    }
    if (FAILED(queried)) {
        hr = queried;
        TRACE_FAILED(QueryInterface, hr);
        return hr;
    }
    if (logon) {
        if (named)
            flags |= MAPI_NEW_SESSION | (profile.empty() ? MAPI_USE_DEFAULT : MAPI_EXPLICIT_PROFILE);
        // A writable copy, since MAPILogonEx takes a non-const pointer.
        std::u16string wide = profile;
        hr = MAPILogonEx(0, named ? reinterpret_cast<LPTSTR>(wide.data()) : nullptr, nullptr, flags | MAPI_UNICODE,
                         session.put());
        // When the Unicode logon fails, it retries with the name converted to UTF-8 and without
        // MAPI_UNICODE.
        if (FAILED(hr)) {
            std::string ansi = platform::Utf16ToUtf8(profile);
            hr = MAPILogonEx(0, named ? reinterpret_cast<LPTSTR>(ansi.data()) : nullptr, nullptr, flags,
                             session.put());
        }
        if (FAILED(hr)) {
            TRACE_FAILED(MAPILogonEx, hr);
            return hr;
        }
    }
    m_pSession = session;
    // Builds the store collection for the new session; its failure is returned, but the session
    // stays set.
    hr = get_Stores(nullptr);
    if (FAILED(hr))
        TRACE_FAILED(get_Stores, hr);
    return hr;
}

HRESULT CReminderEngine::SetReminderFolder(ILVFolder* pFolder, ReminderType newVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::SetReminderFolder", &hr);
    HRESULT result = S_OK;
    // A null folder is ignored with S_OK.
    if (!pFolder)
        return hr;
    // RT_NONE removes the folder, RT_PERSONAL and RT_PUBLIC add it, and any other type leaves the
    // watched folders unchanged; the outcome is only traced, and the call always returns S_OK.
    if (newVal == RT_NONE)
        result = m_folders.RemoveFolder(this, pFolder);
    else if (newVal == RT_PERSONAL || newVal == RT_PUBLIC)
        result = m_folders.AddFolder(this, pFolder);
    if (FAILED(result))
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "The watched folders did not change: hr=0x%08lx\n", result);
    return hr;
}

HRESULT CReminderEngine::get_Stores(ILVStores** pVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::get_Stores", &hr);
    if (pVal)
        *pVal = nullptr;
    // The collection is created on the first call, bound to this engine and the current session;
    // Initialize calls with a null pVal just to create it.
    if (!m_pStores) {
        CLVStores* stores = nullptr;
        hr = CLVStores::CreateObject(&stores);
        if (FAILED(hr)) {
            // Any creation failure is reported as E_OUTOFMEMORY.
            hr = E_OUTOFMEMORY;
            return hr;
        }
        hr = stores->Create(this, m_pSession.get());
        if (FAILED(hr)) {
            TRACE_FAILED(Create, hr);
            // The object is not attached yet, so its reference is released here.
            stores->Release();
            return hr;
        }
        // Attach takes over the reference from CreateObject without adding one.
        m_pStores.Attach(stores);
    }
    if (pVal) {
        *pVal = m_pStores.get();
        (*pVal)->AddRef();
    }
    return hr;
}

HRESULT CReminderEngine::get_BackFolder(ILVFolder** pVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::get_BackFolder", &hr);
    if (!pVal) {
        hr = E_POINTER;
        return hr;
    }
    *pVal = m_pBackFolder.get();
    // No back folder yields null with S_OK.
    if (*pVal)
        (*pVal)->AddRef();
    return hr;
}

HRESULT CReminderEngine::get_ProfileName(BSTR* pVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::get_ProfileName", &hr);
    // The profile name comes from the store collection, so it needs a successful Initialize.
    if (!m_pStores) {
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "m_pStores == NULL. failed hr=0x%08lx\n", hr);
        return hr;
    }
    hr = m_pStores->get_ProfileName(pVal);
    return hr;
}

HRESULT CReminderEngine::get_Enabled(VARIANT_BOOL* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CReminderEngine::put_Enabled(VARIANT_BOOL newVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::put_Enabled", &hr);
    const bool enable = newVal != VARIANT_FALSE;
    // Asking for the current state does nothing and returns S_OK.
    if (enable == m_enabled)
        return hr;
    hr = enable ? DoEnable() : DoDisable();
    return hr;
}

std::string CReminderEngine::ProfileKey()
{
    ComBstr key;
    // Empty when there is no store collection or the key cannot be read; callers treat an empty
    // key as no profile.
    if (!m_pStores || FAILED(m_pStores->get_ProfileKey(key.put())))
        return std::string();
    return Text(key);
}

bool CReminderEngine::SettingsOutdated()
{
    std::string user, install;
    const std::string profileKey = ProfileKey();
    ReadTimestamps(profileKey.c_str(), &user, &install);
    // Only when both stamps are 14 characters long is the user's compared with the installation's,
    // as equal-length strings ordered character by character; a missing stamp, or one of any other
    // length, never counts as outdated.
    return user.size() == 14 && install.size() == 14 && user < install;
}

void CReminderEngine::MarkDefaultFoldersOnFirstEnable()
{
    TRACE_PROC("CReminderEngine::MarkDefaultFoldersOnFirstEnable");
    const std::string profile = ProfileKey();
    if (profile.empty() || !m_pStores)
        return;
    // A profile key that exists holds the user's choice, also one that clears every folder; one
    // that cannot be read is left alone.
    CRegKeyEx key;
    // Only ERROR_FILE_NOT_FOUND, a profile with no folder settings yet, lets the default folders
    // be marked.
    if (key.Open(HKEY_CURRENT_USER, (std::string(kFoldersKey) + "\\" + profile).c_str(), KEY_READ) !=
        ERROR_FILE_NOT_FOUND)
        return;
    ComPtr<ILVStore> store;
    // Item 0 is the store DoEnable also treats as the default store.
    if (FAILED(m_pStores->get_Item(0, store.put())) || !store)
        return;
    // The appointment and task default folders are marked personal; a failure on one is traced and
    // the other is still tried.
    for (DefaultFolderType type : {DFT_IPM_APPOINTMENT, DFT_IPM_TASK}) {
        ComPtr<ILVFolder> folder;
        HRESULT hr = store->get_DefaultFolder(type, folder.put());
        if (SUCCEEDED(hr) && folder)
            hr = folder->put_ReminderType(RT_PERSONAL);
        if (FAILED(hr))
            TracePrint(__FILE__, __LINE__, TL_WARNING, "Default folder %d not marked. hr=0x%08lx\n", static_cast<int>(type),
                       hr);
    }
}

bool CReminderEngine::TakeReminderLock()
{
    // Once reminding, the lock is not taken again.
    if (m_reminding)
        return true;
    const std::string profile = ProfileKey();
    HANDLE lock = profile.empty() ? nullptr : CreateMutexA(nullptr, FALSE, ("Lumivane Reminders " + profile).c_str());
    // Without a profile key, or when the mutex cannot be created, this process reminds without
    // holding a lock.
    if (!lock)
        return m_reminding = true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Held by another process: let go at once, so that its end frees the lock.
        CloseHandle(lock);
        return false;
    }
    // The handle is kept until DoDisable or the destructor closes it, and that frees the name for
    // another process.
    m_reminderLock = lock;
    return m_reminding = true;
}

HRESULT CReminderEngine::StartWatching()
{
    // The defaults are marked before Enable walks the registry, so a first enabling already finds
    // them there; a failure to remove orphan entries stops before any folder is watched.
    MarkDefaultFoldersOnFirstEnable();
    HRESULT hr = RemoveOrphanReminderEntries();
    if (FAILED(hr))
        return hr;
    EnsureFlagDueBy();
    return Enable();
}

HRESULT CReminderEngine::DoEnable()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::DoEnable", &hr);
    ComPtr<ILVStore> defaultStore;
    // Cleared so that each store is suppressed at most once per enabling.
    m_suppressed.clear();

    EngineSeam()->InstallHook();
    hr = SetBackFolder();
    if (FAILED(hr)) {
        TRACE_FAILED(SetBackFolder, hr);
        return hr;
    }
    if (SettingsOutdated()) {
        TracePrint(__FILE__, __LINE__, TL_WARNING, "The settings are older than the installation: reset\n");
        // The reset runs with restart FALSE: m_enabled is still false here, the back-folder copies
        // and the user's settings go, and the installation's stamp stays; saving a fresh user
        // stamp afterwards makes the next comparison pass.
        DoReset(FALSE);
        const HRESULT saved = SaveUserTimestamp(ProfileKey().c_str());
        if (FAILED(saved))
            TRACE_FAILED(SaveUserTimestamp, saved);
    }
    if (TakeReminderLock()) {
        hr = StartWatching();
        if (FAILED(hr)) {
            TRACE_FAILED(Enable, hr);
            // Stores already suppressed while watching started get their default reminders back.
            RestoreSuppressedNow();
            return hr;
        }
    } else {
        // Without the lock the timer still runs, but no folder is watched.
        TracePrint(__FILE__, __LINE__, TL_WARNING, "Another process reminds for this profile: this one waits\n");
    }
    hr = EnableTimer();
    if (FAILED(hr)) {
        TRACE_FAILED(EnableTimer, hr);
        RestoreSuppressedNow();
        return hr;
    }
    // The host's reminders of the default store, whose Calendar holds the copies.
    if (SUCCEEDED(m_pStores->get_Item(0, defaultStore.put())) && defaultStore)
        SuppressStore(defaultStore.get());
    else
        TracePrint(__FILE__, __LINE__, TL_ERROR, "get_Item() failed. hr=0x%08lx\n", MAPI_E_NOT_FOUND);
    EngineSeam()->InstallOutlookMenu(TRUE);
    // m_enabled turns true only after every step succeeded; after an early failure it stays false,
    // so put_Enabled(TRUE) runs DoEnable again.
    m_enabled = true;
    return hr;
}

HRESULT CReminderEngine::DoDisable()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::DoDisable", &hr);
    // Undoes enabling: the menu and folders go first, then the lock is released for another
    // process, then the timer, reminders window and back folder go.
    EngineSeam()->InstallOutlookMenu(FALSE);
    m_folders.RemoveAll();
    if (m_reminderLock)
        CloseHandle(std::exchange(m_reminderLock, nullptr));
    m_reminding = false;
    hr = DisableTimer();
    if (FAILED(hr)) {
        TRACE_FAILED(DisableTimer, hr);
        // Any failing step returns at once with m_enabled still true, so a later
        // put_Enabled(FALSE) runs DoDisable again.
        return hr;
    }
    hr = Disable();
    if (FAILED(hr)) {
        TRACE_FAILED(Disable, hr);
        return hr;
    }
    hr = ReleaseBackFolder();
    if (FAILED(hr)) {
        TRACE_FAILED(ReleaseBackFolder, hr);
        return hr;
    }
    EngineSeam()->RemoveHook();
    if (const std::string key = ProfileKey(); !key.empty()) {
        // The saved user stamp is what SettingsOutdated compares with the installation's stamp at
        // the next enabling.
        const HRESULT saved = SaveUserTimestamp(key.c_str());
        if (FAILED(saved))
            TRACE_FAILED(SaveUserTimestamp, saved);
    }
    // Default reminders are restored from the saved records, not only from m_suppressed, which is
    // cleared afterwards.
    RestoreDefaultReminders();
    m_suppressed.clear();
    m_enabled = false;
    return hr;
}

HRESULT CReminderEngine::Disable()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::Disable", &hr);
    if (HWND window = EngineSeam()->RemindersWindow(); window && IsWindow(window))
        SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return hr;
}

void CReminderEngine::SuppressStore(ILVStore* store)
{
    TRACE_PROC("CReminderEngine::SuppressStore");
    ComBstr recordKey;
    ComPtr<IUnknown> unknown;
    ComPtr<IMsgStore> mdb;
    HRESULT hr = store->get_RecordKey(recordKey.put());
    if (FAILED(hr)) {
        TRACE_FAILED(get_RecordKey, hr);
        return;
    }
    const std::string key = Text(recordKey);
    // Stores are keyed by their record key text.
    if (m_suppressed.contains(key))
        return; // once per enabling
    hr = store->get_MDB(unknown.put());
    if (SUCCEEDED(hr) && !unknown)
        hr = MAPI_E_NOT_FOUND;
    if (SUCCEEDED(hr))
        hr = unknown.As(mdb);
    if (FAILED(hr)) {
        TRACE_FAILED(get_MDB, hr);
        return;
    }
    // Only a store whose default reminders were disabled enters the map, so one that failed is
    // tried again on the next call; the kept message store is what RestoreSuppressedNow
    // re-enables.
    hr = DisableDefaultReminders(mdb.get());
    if (FAILED(hr)) {
        TRACE_FAILED(DisableDefaultReminders, hr);
        return;
    }
    m_suppressed.emplace(key, mdb);
}

void CReminderEngine::RestoreSuppressedNow()
{
    TRACE_PROC("CReminderEngine::RestoreSuppressedNow");
    for (auto& [key, mdb] : m_suppressed) {
        const HRESULT hr = EnableDefaultReminders(mdb.get());
        if (FAILED(hr))
            TRACE_FAILED(EnableDefaultReminders, hr);
    }
    // Emptied so that a later enabling suppresses each store afresh.
    m_suppressed.clear();
}

void CReminderEngine::RestoreDefaultReminders()
{
    TRACE_PROC("CReminderEngine::RestoreDefaultReminders");
    LONG count = 0;
    if (!m_pStores || FAILED(m_pStores->get_Count(&count)))
        return;
    // Every store whose scope the add-in saved (this session's, or one an earlier session left),
    // and the default store as always.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ILVStore> store;
        ComBstr recordKey;
        ComPtr<IUnknown> unknown;
        ComPtr<IMsgStore> mdb;
        VARIANT_BOOL isDefault = VARIANT_FALSE;
        if (FAILED(m_pStores->get_Item(i, store.put())) || !store)
            continue;
        // The result is ignored; on failure isDefault stays false, so the store needs a saved
        // record to be restored.
        store->get_DefaultStore(&isDefault);
        if (FAILED(store->get_RecordKey(recordKey.put())))
            continue;
        if (!isDefault && !HasSuppressionRecord(Text(recordKey)))
            continue;
        HRESULT hr = store->get_MDB(unknown.put());
        if (SUCCEEDED(hr) && !unknown)
            hr = MAPI_E_NOT_FOUND;
        if (SUCCEEDED(hr))
            hr = unknown.As(mdb);
        if (FAILED(hr)) {
            TRACE_FAILED(get_MDB, hr);
            continue;
        }
        hr = EnableDefaultReminders(mdb.get());
        if (FAILED(hr))
            TRACE_FAILED(EnableDefaultReminders, hr);
    }
}

HRESULT CReminderEngine::Enable()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::Enable", &hr);
    CRegKeyEx folders, profile;
    LONG rc = ERROR_SUCCESS;
    std::string profileKey;
    if (!m_pStores) {
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "m_pStores == NULL. failed hr=0x%08lx\n", hr);
        return hr;
    }
    profileKey = ProfileKey();
    // An empty key fails with MAPI_E_NOT_FOUND rather than watching nothing.
    if (profileKey.empty()) {
        // Without the profile's key no reminder folder can be found: that is no success.
        hr = MAPI_E_NOT_FOUND;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "The profile's key cannot be read. hr=0x%08lx\n", hr);
        return hr;
    }
    // The layout is folders key, then profile key, then one subkey per store record key, then one
    // subkey per folder holding "eid" and "type".
    rc = folders.Open(HKEY_CURRENT_USER, kFoldersKey, KEY_ALL_ACCESS);
    if (rc == ERROR_SUCCESS)
        rc = profile.Open(folders, profileKey.c_str(), KEY_ALL_ACCESS);
    // A missing folders or profile key means nothing is configured: S_OK with nothing watched.
    if (rc == ERROR_FILE_NOT_FOUND)
        return hr;
    if (rc != ERROR_SUCCESS) {
        hr = FromWin32(rc);
        TRACE_FAILED(Open, hr);
        return hr;
    }
    // The names first: a store key whose last folder is gone goes with it while the walk runs.
    std::vector<std::string> storeKeys;
    for (DWORD index = 0;; ++index) {
        std::string storeKey;
        rc = profile.EnumKey(index, storeKey);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            hr = FromWin32(rc);
            TRACE_FAILED(RegEnumKeyEx, hr);
            return hr;
        }
        storeKeys.push_back(std::move(storeKey));
    }
    for (const std::string& storeKey : storeKeys) {
        // The first store key that fails stops the walk, and its result is returned.
        hr = EnableStoreKey(profile, storeKey, true);
        if (FAILED(hr))
            return hr;
    }
    return hr;
}

HRESULT CReminderEngine::EnableStoreKey(HKEY profileKey, const std::string& storeKeyName, bool consultRunDisabled)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::EnableStoreKey", &hr);
    CRegKeyEx storeKey;
    ComPtr<ILVStore> store;
    LONG rc = storeKey.Open(profileKey, storeKeyName.c_str(), KEY_ALL_ACCESS);
    // RunDisabled is consulted only when Enable calls with true; EnableStore passes false.
    const bool runDisabled =
        consultRunDisabled && GetPrivateProfileIntA(kIniSection, "RunDisabled", 0, kIniFile) != 0;
    // A store key that cannot be opened is skipped with S_OK, so the other stores are still
    // enabled.
    if (rc != ERROR_SUCCESS) {
        TracePrint(__FILE__, __LINE__, TL_WARNING, "Store key %s cannot be opened (%ld): skipped\n",
                   storeKeyName.c_str(), rc);
        return hr;
    }
    // GetStoreFromKey can succeed and still return no store, which means the store is no longer in
    // the profile.
    hr = m_pStores->GetStoreFromKey(ComBstr(storeKeyName), store.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetStoreFromKey, hr);
        return hr;
    }
    if (!store) {
        // The store left the profile: its folders wait for it; the keys stay.
        TracePrint(__FILE__, __LINE__, TL_WARNING, "Store %s is not in the profile: skipped\n", storeKeyName.c_str());
        return hr;
    }
    std::vector<std::string> folderKeys;
    for (DWORD index = 0;; ++index) {
        std::string folderKeyName;
        rc = storeKey.EnumKey(index, folderKeyName);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            hr = FromWin32(rc);
            TRACE_FAILED(RegEnumKeyEx, hr);
            return hr;
        }
        folderKeys.push_back(std::move(folderKeyName));
    }
    for (const std::string& folderKeyName : folderKeys) {
        CRegKeyEx folderKey;
        std::string eid, name;
        DWORD type = 0;
        DWORD valueType = 0;
        ComPtr<ILVFolder> folder;
        rc = folderKey.Open(storeKey, folderKeyName.c_str(), KEY_ALL_ACCESS);
        if (rc == ERROR_SUCCESS)
            rc = RegQueryValueExA(folderKey, "eid", nullptr, &valueType, nullptr, nullptr);
        // The value's type is checked before its text is read, so a binary "eid" is rejected
        // instead of being read as a string.
        if (rc == ERROR_SUCCESS && valueType != REG_SZ && valueType != REG_EXPAND_SZ)
            rc = ERROR_INVALID_DATA;
        if (rc == ERROR_SUCCESS)
            rc = folderKey.QueryStringValue("eid", &eid);
        if (rc == ERROR_SUCCESS && eid.empty())
            rc = ERROR_INVALID_DATA;
        if (rc == ERROR_SUCCESS)
            rc = folderKey.QueryDWORDValue("type", type);
        if (rc != ERROR_SUCCESS) {
            // A key that cannot be read is left as it is and skipped; the others still count.
            TracePrint(__FILE__, __LINE__, TL_WARNING, "Folder key %s cannot be read (%ld): skipped\n",
                       folderKeyName.c_str(), rc);
            continue;
        }
        const ReminderType reminderType =
            type == RT_PERSONAL || type == RT_PUBLIC ? static_cast<ReminderType>(type) : RT_NONE;
        // Suppression happens here before the folder is opened, so it also happens for a folder
        // that then cannot be opened; thanks to m_suppressed it happens once per store and
        // enabling.
        SuppressStore(store.get());
        HRESULT folderHr = store->GetFolderFromEID(ComBstr(eid), folder.put());
        if (SUCCEEDED(folderHr) && !folder)
            folderHr = MAPI_E_NOT_FOUND;
        if (FAILED(folderHr)) {
            TracePrint(__FILE__, __LINE__, TL_ERROR, "GetFolder() failed. hr=0x%08lx\n", folderHr);
            // A folder its store says is gone (deleted while no engine watched it) takes its copies
            // and its key with it; one whose store cannot be opened waits for the store.
            if (FolderIsGone(store.get(), folderHr)) {
                // The key's default value is the display name used in the trace and passed on; the
                // key is closed before RemoveGoneFolder deals with it.
                folderKey.QueryStringValue(nullptr, &name);
                folderKey.Close();
                RemoveGoneFolder(store.get(), storeKeyName, folderKeyName, eid, name);
            }
            continue;
        }
        // Under RunDisabled, folders are still opened, stores suppressed and gone folders removed,
        // but none is added to the watched folders.
        if (runDisabled)
            continue;
        folderHr = static_cast<IReminderEngine*>(this)->SetReminderFolder(folder.get(), reminderType);
        if (FAILED(folderHr))
            TRACE_FAILED(SetReminderFolder, folderHr);
    }
    return hr;
}

bool CReminderEngine::FolderIsGone(ILVStore* store, HRESULT openResult)
{
    // Only "not found" and "deleted" results can mean a folder is gone; any other failure keeps
    // the key.
    if (openResult != MAPI_E_NOT_FOUND && openResult != MAPI_E_OBJECT_DELETED)
        return false;
    // Only a store that opens and answers can say that a folder is not there.
    ComPtr<IUnknown> unknown, root;
    ComPtr<IMsgStore> mdb;
    ULONG type = 0;
    // Opening the store's root entry (empty entry id) shows that the store itself answers.
    return SUCCEEDED(store->get_MDB(unknown.put())) && unknown && SUCCEEDED(unknown.As(mdb)) &&
           SUCCEEDED(mdb->OpenEntry(0, nullptr, nullptr, 0, &type, root.put()));
}

void CReminderEngine::RemoveGoneFolder(ILVStore* store, const std::string& storeKey, const std::string& folderKey,
                                       std::string eid, const std::string& name)
{
    TRACE_PROC("CReminderEngine::RemoveGoneFolder");
    TracePrint(__FILE__, __LINE__, TL_WARNING, "The reminder folder \"%s\" (%s) was deleted.\n", name.c_str(),
               folderKey.c_str());
    // Writable copies, since the store's SetReminderFolder takes non-const character pointers.
    std::string key = folderKey;
    std::string display = name;
    HRESULT hr = store->SetReminderFolder(key.data(), eid.data(), display.data(), RT_NONE);
    if (FAILED(hr))
        TRACE_FAILED(SetReminderFolder, hr);
    std::vector<BYTE> storeBytes, folderBytes;
    ComPtr<IMAPIFolder> back;
    // The store and folder key names are parsed as hex bytes that identify the copies; a name that
    // does not parse, an empty result, or having no back folder leaves the copies in place.
    if (!ParseHexString(storeKey, storeBytes) || !ParseHexString(folderKey, folderBytes) || storeBytes.empty() ||
        folderBytes.empty() || !m_pBackFolder || FAILED(BackFolderMAPIFolder(back.put())))
        return; // no copy can be named, or none kept
    hr = CReminderFolders::RemoveCopies(back.get(), SBinary{static_cast<ULONG>(storeBytes.size()), storeBytes.data()},
                                        SBinary{static_cast<ULONG>(folderBytes.size()), folderBytes.data()});
    if (FAILED(hr))
        TRACE_FAILED(RemoveCopies, hr);
}

HRESULT CReminderEngine::EnableStore(BSTR RecordKey)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::EnableStore", &hr);
    CRegKeyEx folders, profile;
    const std::string recordKey = Text(RecordKey);
    const std::string profileKey = ProfileKey();
    LONG rc = ERROR_SUCCESS;
    if (!m_pStores) {
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "m_pStores == NULL. failed hr=0x%08lx\n", hr);
        return hr;
    }
    // A store without a record key, or an unreadable profile key, is ignored with S_OK.
    if (recordKey.empty() || profileKey.empty())
        return hr;
    rc = folders.Open(HKEY_CURRENT_USER, kFoldersKey, KEY_ALL_ACCESS);
    if (rc == ERROR_SUCCESS)
        rc = profile.Open(folders, profileKey.c_str(), KEY_ALL_ACCESS);
    if (rc == ERROR_SUCCESS) {
        CRegKeyEx store;
        // Opened with KEY_READ only to learn whether the store has a key; EnableStoreKey opens it
        // again.
        rc = store.Open(profile, recordKey.c_str(), KEY_READ);
    }
    if (rc == ERROR_FILE_NOT_FOUND)
        return hr;
    if (rc != ERROR_SUCCESS) {
        hr = FromWin32(rc);
        TRACE_FAILED(Open, hr);
        return hr;
    }
    // RunDisabled is not consulted, so a store added while running is watched anyway.
    hr = EnableStoreKey(profile, recordKey, false);
    return hr;
}

HRESULT CReminderEngine::DisableStore(BSTR RecordKey)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::DisableStore", &hr);
    const std::string recordKey = Text(RecordKey);
    // Only the watched folders of that store go; its registry keys stay.
    m_folders.RemoveFolders(recordKey.c_str());
    return hr;
}

// Opens the store by its entry id, reads its record key, finds the collection's store with the
// same record key, and reports whether that folder's reminder type is other than RT_NONE; with no
// matching store the answer is FALSE with S_OK.
HRESULT CReminderEngine::get_IsReminderFolder(BSTR StoreID, BSTR EntryID, VARIANT_BOOL* pVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::get_IsReminderFolder", &hr);
    SBinary storeId{};
    ComPtr<IUnknown> unknown;
    ComPtr<IMAPIProp> storeProp;
    CMapiBuffer<SPropValue> recordKey;
    ComBstr recordKeyText;
    ULONG objectType = 0;
    LONG count = 0;
    if (!pVal) {
        hr = E_POINTER;
        return hr;
    }
    *pVal = VARIANT_FALSE;
    if (!m_pSession || !m_pStores) {
        hr = MAPI_E_NOT_INITIALIZED;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "m_pStores == NULL. failed hr=0x%08lx\n", hr);
        return hr;
    }
    hr = bstr2SBin(StoreID, &storeId);
    if (FAILED(hr)) {
        TRACE_FAILED(bstr2SBin, hr);
        return hr;
    }
    hr = m_pSession->OpenEntry(storeId.cb, reinterpret_cast<LPENTRYID>(storeId.lpb), nullptr, 0, &objectType,
                               unknown.put());
    // The converted entry id is freed as soon as OpenEntry no longer needs it, before the result
    // is checked.
    FreeSBinary(&storeId);
    if (FAILED(hr)) {
        TRACE_FAILED(OpenEntry, hr);
        return hr;
    }
    hr = unknown.As(storeProp);
    if (FAILED(hr)) {
        TRACE_FAILED(QueryInterface, hr);
        return hr;
    }
    hr = HrGetOneProp(storeProp.get(), PR_RECORD_KEY, recordKey.put());
    if (FAILED(hr)) {
        TRACE_FAILED(HrGetOneProp, hr);
        return hr;
    }
    hr = SBin2bstr(&recordKey->Value.bin, recordKeyText.put());
    if (FAILED(hr)) {
        TRACE_FAILED(SBin2bstr, hr);
        return hr;
    }
    hr = m_pStores->get_Count(&count);
    if (FAILED(hr)) {
        TRACE_FAILED(get_Count, hr);
        return hr;
    }
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ILVStore> store;
        ComPtr<ILVFolder> folder;
        ComBstr key;
        ReminderType type = RT_NONE;
        hr = m_pStores->get_Item(i, store.put());
        if (FAILED(hr)) {
            TRACE_FAILED(get_Item, hr);
            return hr;
        }
        hr = store->get_RecordKey(key.put());
        if (FAILED(hr)) {
            TRACE_FAILED(get_RecordKey, hr);
            return hr;
        }
        if (Text(key) != Text(recordKeyText))
            continue;
        hr = store->GetFolderFromEID(EntryID, folder.put());
        if (FAILED(hr)) {
            TRACE_FAILED(GetFolderFromEID, hr);
            return hr;
        }
        hr = folder->get_ReminderType(&type);
        if (FAILED(hr)) {
            TRACE_FAILED(get_ReminderType, hr);
            return hr;
        }
        *pVal = type != RT_NONE ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    return hr;
}

HRESULT CReminderEngine::DoReset(BOOL restart)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::DoReset", &hr);
    // restart TRUE (Reset) disables, clears the back folder and both settings trees, then
    // re-enables if the engine was enabled; restart FALSE (from DoEnable) keeps the enabled state
    // and leaves the installation's tree.
    const bool wasEnabled = m_enabled;
    ComPtr<IMAPIFolder> folder;
    ComPtr<ILVStore> store;
    ComPtr<IUnknown> unknown;
    ComPtr<IMsgStore> mdb;
    bool atHand = false;

    if (m_pBackFolder) {
        hr = BackFolderMAPIFolder(folder.put());
        if (SUCCEEDED(hr)) {
            hr = m_pBackFolder->get_Store(store.put());
            if (SUCCEEDED(hr) && !store)
                hr = MAPI_E_NOT_FOUND;
            if (FAILED(hr))
                TRACE_FAILED(get_Store, hr);
        }
        if (SUCCEEDED(hr)) {
            hr = store->get_MDB(unknown.put());
            if (SUCCEEDED(hr) && !unknown)
                hr = MAPI_E_NOT_FOUND;
            if (SUCCEEDED(hr))
                hr = unknown.As(mdb);
            if (FAILED(hr))
                TRACE_FAILED(get_MDB, hr);
        }
        // atHand is true only when the folder, its store and the store's message store were all
        // obtained.
        atHand = SUCCEEDED(hr);
    }
    // Disabling happens only when the back folder is at hand; otherwise the engine stays enabled
    // and the final put_Enabled(TRUE) does nothing.
    if (atHand && restart)
        put_Enabled(VARIANT_FALSE);
    if (atHand) {
        CMapiBuffer<SRestriction> restriction;
        ComPtr<IMAPITable> table;
        LPSRowSet rows = nullptr;
        // Only the entry ids are needed to delete the matching associated messages.
        SizedSPropTagArray(1, columns) = {1, {PR_ENTRYID}};
        hr = GetBackFolderRestriction(folder.get(), restriction.put());
        if (FAILED(hr))
            TRACE_FAILED(GetBackFolderRestriction, hr);
        if (SUCCEEDED(hr)) {
            hr = folder->GetContentsTable(MAPI_ASSOCIATED, table.put());
            if (FAILED(hr))
                TRACE_FAILED(GetContentsTable, hr);
        }
        if (SUCCEEDED(hr)) {
            hr = HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), restriction.get(), nullptr, 0,
                                &rows);
            if (FAILED(hr))
                TRACE_FAILED(HrQueryAllRows, hr);
        }
        if (SUCCEEDED(hr) && rows && rows->cRows) {
            std::vector<SBinary> ids;
            for (ULONG i = 0; i < rows->cRows; ++i) {
                const SRow& row = rows->aRow[i];
                // Rows without an entry id are left out, so the list can be shorter than cRows.
                if (row.cValues && row.lpProps[0].ulPropTag == PR_ENTRYID)
                    ids.push_back(row.lpProps[0].Value.bin);
            }
            ENTRYLIST list{static_cast<ULONG>(ids.size()), ids.data()};
            hr = folder->DeleteMessages(&list, 0, nullptr, 0);
            if (FAILED(hr))
                TRACE_FAILED(DeleteMessages, hr);
        }
        FreeRowSet(&rows);
    }

    // The settings trees; the saved scopes of suppressed stores lie outside them and stay.
    const std::pair<HKEY, UINT> trees[] = {{HKEY_CURRENT_USER, IDS_RESET_USER_FAILED},
                                           {HKEY_LOCAL_MACHINE, IDS_RESET_MACHINE_FAILED}};
    for (const auto& [root, textId] : trees) {
        if (root == HKEY_LOCAL_MACHINE && !restart)
            break; // the installation's stamp is every user's: only an explicit reset takes it
        CRegKeyEx halvesta;
        LONG rc = halvesta.Open(root, kHalvestaKey, KEY_ALL_ACCESS);
        if (rc == ERROR_SUCCESS)
            rc = halvesta.RecurseDeleteKey(kAddInSubKey);
        // A tree that does not exist counts as reset.
        if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
            continue;
        TRACE_FAILED(RecurseDeleteKey, FromWin32(rc));
        std::string text = LoadAddinString(textId);
        LPSTR message = nullptr;
        // The system's text for the error code is appended to the loaded message, and the buffer
        // FormatMessage allocates is freed with LocalFree.
        if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(rc), 0, reinterpret_cast<LPSTR>(&message), 0, nullptr) &&
            message)
            text += message;
        if (message)
            LocalFree(message);
        // One message box per tree that could not be deleted, owned by the engine's window.
        MessageBoxA(m_hWnd, text.c_str(), kCaption, MB_ICONINFORMATION);
    }
    if (restart && wasEnabled)
        put_Enabled(VARIANT_TRUE);
    // hr carries only the back-folder steps; registry failures and the put_Enabled results are not
    // part of it.
    return hr;
}

HRESULT CReminderEngine::Reset()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::Reset", &hr);
    // An explicit reset, which also removes the installation's settings tree.
    hr = DoReset(TRUE);
    return hr;
}
