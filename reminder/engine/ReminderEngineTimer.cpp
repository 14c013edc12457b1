// The engine's clock: the window timer, the earliest reminder time among the copies, and
// raising the reminders (mail, sound, the reminders window) once that time has passed.
#include "ReminderEngine.h"

#include "BackFolder.h"
#include "BackFolderItem.h"
#include "EngineSeam.h"
#include "MapiBuffer.h"
#include "MapiUtils.h"
#include "RegKeyEx.h"
#include "ReminderMessages.h"
#include "TimeUtils.h"
#include "TraceScope.h"
#include "base/LastError.h"
#include "WndUtils.h"
#include "base/Profile.h"
#include "base/Sound.h"
#include "base/WinTime.h"
#include "base/Window.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// Set while one ShowReminders runs (on the host's thread): a call that comes in meanwhile,
// from a message dispatched inside it, raises nothing.
bool g_raising = false;

class CRaisingFlag {
public:
    CRaisingFlag() { g_raising = true; }
    ~CRaisingFlag() { g_raising = false; }
    CRaisingFlag(const CRaisingFlag&) = delete;
    CRaisingFlag& operator=(const CRaisingFlag&) = delete;
};

void TraceTime(int line, const char* format, const FILETIME& time)
{
    SYSTEMTIME st{};
    FileTimeToSystemTime(&time, &st);
    TracePrint(__FILE__, line, TL_DEBUG, format, st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute, st.wSecond);
}

bool ReadSettingsDword(const char* name, DWORD& value)
{
    CRegKeyEx key;
    return key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) == ERROR_SUCCESS &&
           key.QueryDWORDValue(name, value) == ERROR_SUCCESS;
}

std::string ReadSettingsString(const char* name)
{
    CRegKeyEx key;
    std::string value;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) == ERROR_SUCCESS)
        key.QueryStringValue(name, &value);
    return value;
}

} // namespace

HRESULT CReminderEngine::EnableTimer()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::EnableTimer", &hr);
    if (GetPrivateProfileIntA(kIniSection, "RunDisabled", 0, kIniFile) != 0)
        return hr;
    // Seconds in 64 bits: a long interval must not wrap to a short one.
    const ULONGLONG elapse =
        std::min<ULONGLONG>(static_cast<ULONGLONG>(m_updateInterval) * 1000ULL, USER_TIMER_MAXIMUM);
    m_timerId = SetTimer(m_hWnd, 1, static_cast<UINT>(elapse), nullptr);
    if (m_timerId == 0) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        if (SUCCEEDED(hr))
            hr = E_FAIL;
        TRACE_FAILED(SetTimer, hr);
    }
    return hr;
}

HRESULT CReminderEngine::DisableTimer()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::DisableTimer", &hr);
    if (m_timerId) {
        KillTimer(m_hWnd, m_timerId);
        m_timerId = 0;
    }
    return hr;
}

HRESULT CReminderEngine::get_UpdateInterval(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_updateInterval;
    return S_OK;
}

HRESULT CReminderEngine::put_UpdateInterval(LONG newVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::put_UpdateInterval", &hr);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (newVal <= 0)
        return hr;
    m_updateInterval = newVal;
    hr = get_Enabled(&enabled);
    if (FAILED(hr))
        return hr;
    // The new period takes effect at once, unless the options hold the timer off: then when they
    // let go.
    if (enabled && m_configuring == 0)
        EnableTimer();
    return hr;
}

HRESULT CReminderEngine::get_Configuring(VARIANT_BOOL* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_configuring != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CReminderEngine::put_Configuring(VARIANT_BOOL newVal)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::put_Configuring", &hr);
    if (newVal != VARIANT_FALSE) {
        if (m_configuring++ == 0)
            DisableTimer();
    } else if (m_configuring > 0) {
        // An end of configuring that no beginning matched (a page made before the engine) changes
        // nothing.
        if (--m_configuring == 0 && m_enabled)
            EnableTimer();
    }
    return hr;
}

BOOL CReminderEngine::ProcessWindowMessage(HWND, UINT uMsg, WPARAM, LPARAM, LRESULT& lResult, DWORD dwMsgMapID)
{
    if (dwMsgMapID != 0) {
        TracePrint(__FILE__, __LINE__, TL_ERROR, "Invalid message map ID (%i)\n", static_cast<int>(dwMsgMapID));
        return FALSE;
    }
    if (uMsg == WM_TIMER) {
        lResult = OnTimer();
        return TRUE;
    }
    return FALSE;
}

LRESULT CReminderEngine::OnTimer()
{
    TRACE_PROC("CReminderEngine::OnTimer");
    TracePrint(__FILE__, __LINE__, TL_DEBUG, "OnTimer: %lx \n", static_cast<unsigned long>(GetTickCount()));
    if (m_configuring != 0) {
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "Configuring, skipping all actions\n");
        return 0;
    }
    if (!m_reminding && m_enabled) {
        // Another process of the profile reminds; this one takes over once that one has gone.
        if (!TakeReminderLock())
            return 0;
        const HRESULT hr = StartWatching();
        if (FAILED(hr))
            TRACE_FAILED(StartWatching, hr);
    }
    if (m_pSink && m_pSink->WaitingForStore())
        m_pSink->ReloadTable();
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    TraceTime(__LINE__, "Now:           %02d.%02d.%04d %02d:%02d:%02d\n", now);
    TraceTime(__LINE__, "Next Reminder: %02d.%02d.%04d %02d:%02d:%02d\n", m_ftNextReminder);
    // None (all bits set) never lies before now.
    if (CompareFileTime(&m_ftNextReminder, &now) < 0)
        static_cast<IReminderEngine*>(this)->ShowReminders();
    return 0;
}

HRESULT CReminderEngine::SetNextReminder(LONG_PTR dwReminder)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::SetNextReminder", &hr);
    if (dwReminder == 0) {
        m_ftNextReminder = {0xFFFFFFFF, 0xFFFFFFFF};
        TracePrint(__FILE__, __LINE__, TL_DEBUG, "Next Reminder set to nothing\n");
        return hr;
    }
    const FILETIME* offered = reinterpret_cast<const FILETIME*>(dwReminder);
    if (CompareFileTime(&m_ftNextReminder, offered) >= 0) {
        m_ftNextReminder = *offered;
        FILETIME local{};
        if (UtcToLocalFileTime(offered, &local))
            TraceTime(__LINE__, "Next Reminder: %02d.%02d.%04d %02d:%02d:%02d\n", local);
    }
    return hr;
}

HRESULT CReminderEngine::ShowReminders()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::ShowReminders", &hr);
    if (g_raising)
        return hr;
    CRaisingFlag raising;
    bool mail = false;
    std::string address;
    GetMailSettings(mail, address);
    if (mail && !address.empty()) {
        // The copies live in the back folder, which only an enabled engine has.
        if (m_pBackFolder)
            SentReminderMails(address);
        else
            TracePrint(__FILE__, __LINE__, TL_WARNING, "No back folder: no reminder mail\n");
    }
    HWND window = EngineSeam()->RemindersWindow();
    // What fell due since the last raising, by item and time, so that a clock set back does not
    // sound a reminder again. When the copies cannot be read, only a window that opens sounds.
    const std::optional<std::size_t> newlyDue = NoteNewlyDue();
    DWORD showWindow = 1;
    if (!window && ReadSettingsDword("ReminderWindow", showWindow) && showWindow == 0) {
        // "Show reminder window" is off: nothing dismisses a reminder, so the sound alone tells of
        // each one, once.
        if (newlyDue.value_or(0) > 0 && ReminderSoundEnabled())
            PlayReminderSound();
        return hr;
    }
    if (!window) {
        if (newlyDue.value_or(1) > 0 && ReminderSoundEnabled())
            PlayReminderSound();
        const HRESULT opened = EngineSeam()->OpenRemindersWindow(this, 2);
        if (FAILED(opened))
            TracePrint(__FILE__, __LINE__, TL_WARNING, "No reminders window: hr=0x%08lx\n", opened);
    } else {
        // The open window lists what fell due or came in already due, with one sound for them all.
        SendMessageA(window, WMU_REMINDERS_DUE, 0, 0);
        if (newlyDue.value_or(0) > 0 && ReminderSoundEnabled())
            PlayReminderSound();
    }
    if (window && GetForegroundWindow() != window) {
        if (GetPrivateProfileIntA(kIniSection, "AlwaysPopUp", 0, kIniFile) == 0)
            SendMessageA(window, WMU_REMINDERS_PENDING, 0, 0);
        else
            ForceForegroundWindow(window, TRUE);
    }
    return hr;
}

std::optional<std::size_t> CReminderEngine::NoteNewlyDue()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderEngine::NoteNewlyDue", &hr);
    enum { COL_SIGNAL, COL_SET, COL_STORE_KEY, COL_RECORD_KEY, COL_STORE_ID, COL_ENTRYID, COL_COUNT };
    ComPtr<IMAPIFolder> folder;
    ComPtr<IMAPITable> table;
    CMapiBuffer<SPropTagArray> named;
    CMapiBuffer<SRestriction> restriction;
    const NamedProp names[] = {{&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME},
                               // a flag, or a number another program stored
                               {&PSETID_Common, kPidLidReminderSet, nullptr, PT_UNSPECIFIED},
                               CopyProp(BackFolderItem::LVStoreRecordKey), CopyProp(BackFolderItem::LVRecordKey),
                               CopyProp(BackFolderItem::LVStoreID)};
    if (!m_pBackFolder)
        return std::nullopt;
    hr = BackFolderMAPIFolder(folder.put());
    if (FAILED(hr))
        return std::nullopt;
    hr = ResolveNamedProps(folder.get(), names, 0, named.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        return std::nullopt;
    }
    hr = S_OK;
    SizedSPropTagArray(COL_COUNT, columns) = {
        COL_COUNT,
        {named->aulPropTag[0], named->aulPropTag[1], named->aulPropTag[2], named->aulPropTag[3], named->aulPropTag[4],
         PR_ENTRYID}};
    // A name no copy has yet reads as a missing column.
    for (ULONG i = 0; i < COL_ENTRYID; ++i)
        if (PROP_TYPE(columns.aulPropTag[i]) == PT_ERROR)
            columns.aulPropTag[i] = PR_NULL;
    if (FAILED(hr = folder->GetContentsTable(MAPI_ASSOCIATED, table.put()))) {
        TRACE_FAILED(GetContentsTable, hr);
        return std::nullopt;
    }
    if (FAILED(hr = GetBackFolderRestriction(folder.get(), restriction.put()))) {
        TRACE_FAILED(GetBackFolderRestriction, hr);
        return std::nullopt;
    }
    LPSRowSet rows = nullptr;
    if (FAILED(hr = HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), restriction.get(), nullptr, 0,
                                   &rows))) {
        TRACE_FAILED(HrQueryAllRows, hr);
        return std::nullopt;
    }
    FILETIME nowTime{};
    GetSystemTimeAsFileTime(&nowTime);
    const ULONGLONG now = platform::FileTimeToUInt64(nowTime);
    const auto binary = [](const SPropValue& value) {
        return PROP_TYPE(value.ulPropTag) == PT_BINARY
                   ? std::string(reinterpret_cast<const char*>(value.Value.bin.lpb), value.Value.bin.cb)
                   : std::string();
    };
    std::set<std::string> held;
    std::map<std::string, bool> reachable; // by the store's entry ID
    std::size_t fresh = 0;
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        if (row.cValues < COL_COUNT || PROP_TYPE(row.lpProps[COL_SIGNAL].ulPropTag) != PT_SYSTIME ||
            !ReminderSetFlag(row.lpProps[COL_SET]).value_or(false))
            continue;
        // The item by its store's and its own record key (the copy's entry ID for a copy without
        // them), and the time it reminds at.
        std::string item = binary(row.lpProps[COL_STORE_KEY]);
        const std::string record = binary(row.lpProps[COL_RECORD_KEY]);
        item = item.empty() || record.empty() ? "copy:" + binary(row.lpProps[COL_ENTRYID])
                                              : std::to_string(item.size()) + ':' + item + record;
        const ULONGLONG signal = platform::FileTimeToUInt64(row.lpProps[COL_SIGNAL].Value.ft);
        std::string key = std::to_string(signal) + '@' + item;
        // A copy whose store cannot be opened waits for it, as the back folder's sink has it wait:
        // it sounds when it is raised, not now.
        if (const SPropValue& store = row.lpProps[COL_STORE_ID]; m_pSink && PROP_TYPE(store.ulPropTag) == PT_BINARY) {
            auto known = reachable.find(binary(store));
            if (known == reachable.end())
                known = reachable.emplace(binary(store), m_pSink->StoreReachable(store.Value.bin)).first;
            if (!known->second) {
                if (m_signalled.contains(key))
                    held.insert(std::move(key));
                continue;
            }
        }
        if (signal <= now && m_signalled.insert(key).second)
            ++fresh;
        held.insert(std::move(key));
    }
    FreeRowSet(&rows);
    std::erase_if(m_signalled, [&](const std::string& key) { return !held.contains(key); });
    TracePrint(__FILE__, __LINE__, TL_DEBUG, "Newly due: %u\n", static_cast<unsigned>(fresh));
    return fresh;
}

void CReminderEngine::GetMailSettings(bool& mail, std::string& address)
{
    TRACE_PROC("CReminderEngine::GetMailSettings");
    DWORD value = 0;
    mail = ReadSettingsDword("Mail", value) && value != 0;
    address = ReadSettingsString("MailAddress");
    TracePrint(__FILE__, __LINE__, TL_DEBUG, "SentMail: %s, Mailaddress: %s\n", mail ? "true" : "false",
               address.c_str());
}

BOOL CReminderEngine::ReminderSoundEnabled()
{
    DWORD value = 0;
    return ReadSettingsDword("Sound", value) && value != 0 ? TRUE : FALSE;
}

void CReminderEngine::PlayReminderSound()
{
    TRACE_PROC("CReminderEngine::PlayReminderSound");
    const std::string file = ReadSettingsString("SoundFile");
    // Played in the background: the host's thread goes on (and the window opens) at once.
    if (!PlaySoundA(file.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT | SND_ASYNC))
        TracePrint(__FILE__, __LINE__, TL_WARNING, "PlaySound(%s) played nothing\n", file.c_str());
}
