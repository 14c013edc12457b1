/*
 * Runs the modeless reminders window. It lists the engine's reminder copies held in the back
 * folder and lets the user snooze, dismiss and filter them. Each list row carries the entry ID of
 * its copy. Snoozing moves the copy's signal time. Dismissing reads the source item and store IDs
 * stored on the copy, then either switches off the source's reminder or moves a series copy on to
 * its next occurrence; it retires the copy when the source cannot be reached or changed. A
 * file-level handle registers one reminders window at a time. The object deletes itself on its
 * final message, and a tray icon blinks for pending reminders until the window is activated.
 */
#include "ReminderDialog.h"

#include "AddinCache.h"
#include "BackFolderItem.h"
#include "MapiBuffer.h"
#include "ModuleInstance.h"
#include "RegKeyEx.h"
#include "Recurrence.h"
#include "ReminderItemTrace.h"
#include "ReminderEngine.h"
#include "ReminderMessages.h"
#include "TraceScope.h"
#include "WndUtils.h"
#include "base/DialogItems.h"
#include "base/Display.h"
#include "base/MessageBox.h"
#include "base/Resources.h"
#include "base/Utf.h"
#include "base/WinTime.h"
#include "base/Window.h"
#include "system/SystemInfo.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr UINT IDS_CAPTION = 100;
constexpr UINT IDS_CONFIRM_DELETE_ALL = 433;
constexpr UINT IDS_STORE_NOT_OPENED = 701;
constexpr UINT IDS_INVALID_SPAN = 702;
constexpr UINT IDS_NOT_DISMISSED = 703;
constexpr UINT IDS_STORE_NOT_AVAILABLE = 705;
constexpr UINT IDS_ITEM_NOT_AVAILABLE = 706;
constexpr UINT IDI_ADDIN = 100;
constexpr UINT IDI_TRAY = 277;
constexpr UINT IDI_TRAY_RINGING = 278;
constexpr UINT IDB_BANNER = 265;
constexpr UINT IDB_BANNER_2 = 267;

// FILETIME counts 100-nanosecond ticks, so one minute is 60 × 10,000,000 = 600,000,000 ticks and
// one second is 10,000,000 ticks.
constexpr ULONGLONG kMinuteTicks = 600000000ULL;
constexpr ULONGLONG kSecondTicks = 10000000ULL;
// 01.01.4501 00:00, MAPI's "never".
constexpr ULONGLONG kNever = 0x0CB34557A3DD4000ULL;

// The registered reminders window. ActivateReminderWindow sets it and OnFinalMessage clears it;
// RemindersWindow treats a handle that is no longer a window as none.
HWND g_remindersWindow = nullptr;

// Dialog 106 in dialog units; it grows with its frame (the list), its buttons keep to the
// bottom-right corner.
constexpr DialogControl kControls[] = {
    {ControlKind::Picture, CReminderDialog::IDC_REM_BANNER, 0, 7, 5, 27, 24, 0, false, IDB_BANNER},
    {ControlKind::Picture, CReminderDialog::IDC_REM_BANNER_2, 0, 38, 5, 90, 24, 0, false, IDB_BANNER_2},
    {ControlKind::GroupBox, CReminderDialog::IDC_REM_GROUP_DETAILS, 1000, 7, 32, 212, 60},
    {ControlKind::Icon, CReminderDialog::IDC_REM_ICON, 0, 14, 46, 20, 20, 0, false, IDI_ADDIN},
    {ControlKind::Static, CReminderDialog::IDC_REM_DETAILS_0, 0, 40, 44, 174, 9},
    {ControlKind::Static, CReminderDialog::IDC_REM_DETAILS_1, 0, 40, 55, 174, 9},
    {ControlKind::Static, CReminderDialog::IDC_REM_DETAILS_2, 0, 40, 66, 174, 9},
    {ControlKind::Static, CReminderDialog::IDC_REM_DETAILS_3, 0, 40, 77, 174, 9},
    {ControlKind::GroupBox, CReminderDialog::IDC_REM_GROUP_VIEW, 1001, 225, 32, 108, 60},
    {ControlKind::RadioButton, CReminderDialog::IDC_REM_ALL, 1002, 231, 44, 100, 10, WS_GROUP | WS_TABSTOP},
    {ControlKind::RadioButton, CReminderDialog::IDC_REM_ACTIVE, 1003, 231, 58, 100, 10},
    {ControlKind::RadioButton, CReminderDialog::IDC_REM_FUTURE, 1004, 231, 72, 100, 10},
    {ControlKind::ListView, CReminderDialog::IDC_REM_LIST, 0, 7, 98, 326, 94},
    {ControlKind::ComboBox, CReminderDialog::IDC_REM_SPAN, 0, 7, 199, 76, 14, CBS_DROPDOWN | CBS_SORT},
    {ControlKind::PushButton, CReminderDialog::IDC_REM_AGAIN, 1005, 87, 199, 72, 14},
    {ControlKind::PushButton, CReminderDialog::IDC_REM_DELETE, 1006, 163, 199, 76, 14},
    {ControlKind::PushButton, CReminderDialog::IDC_REM_DELETE_ALL, 1007, 243, 199, 90, 14},
    {ControlKind::DefPushButton, IDOK, 1008, 283, 218, 50, 14},
};
constexpr DialogTemplate kLayout{CReminderDialog::IDD, 340, 238, IDS_CAPTION, kControls, true};

// As the window grows the details and the view boxes share its width, in the proportion of their
// widths; the list takes the rest of the growth; the snooze row keeps to the bottom-left corner,
// Close to the bottom-right one.
constexpr LONG kDetailsShare = 66;
// Each item has the anchor of its top-left corner and the anchor of its bottom-right corner, given
// as percentages of the window's growth in x and in y. For example, when the window grows 90
// pixels wider, the details box's right edge moves about 59 pixels (66 %), and the view box's left
// edge moves about 59 while its right edge moves the full 90. 66 is roughly 212 / (212 + 108), the
// proportion of the two box widths.
constexpr struct {
    int id;
    CAddinDialog::ItemAnchors anchors;
} kAnchors[] = {
    {CReminderDialog::IDC_REM_GROUP_DETAILS, {{0, 0}, {kDetailsShare, 0}}},
    {CReminderDialog::IDC_REM_DETAILS_0, {{0, 0}, {kDetailsShare, 0}}},
    {CReminderDialog::IDC_REM_DETAILS_1, {{0, 0}, {kDetailsShare, 0}}},
    {CReminderDialog::IDC_REM_DETAILS_2, {{0, 0}, {kDetailsShare, 0}}},
    {CReminderDialog::IDC_REM_DETAILS_3, {{0, 0}, {kDetailsShare, 0}}},
    {CReminderDialog::IDC_REM_GROUP_VIEW, {{kDetailsShare, 0}, {100, 0}}},
    {CReminderDialog::IDC_REM_ALL, {{kDetailsShare, 0}, {100, 0}}},
    {CReminderDialog::IDC_REM_ACTIVE, {{kDetailsShare, 0}, {100, 0}}},
    {CReminderDialog::IDC_REM_FUTURE, {{kDetailsShare, 0}, {100, 0}}},
    {CReminderDialog::IDC_REM_LIST, {{0, 0}, {100, 100}}},
    {CReminderDialog::IDC_REM_SPAN, {{0, 100}, {0, 100}}},
    {CReminderDialog::IDC_REM_AGAIN, {{0, 100}, {0, 100}}},
    {CReminderDialog::IDC_REM_DELETE, {{0, 100}, {0, 100}}},
    {CReminderDialog::IDC_REM_DELETE_ALL, {{0, 100}, {0, 100}}},
    {IDOK, {{100, 100}, {100, 100}}},
};

// Joins the two 32-bit halves into one tick count; FromTicks splits it back.
ULONGLONG Ticks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks)
{
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The current time in UTC ticks, the same scale as the stored signal times.
ULONGLONG NowTicks()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

// The unit words of a snooze span and their minutes, searched in this order.
struct Unit {
    const char* word;
    LONG minutes;
};
constexpr Unit kUnits[] = {
    {"Minute", 1},       {"Minuten", 1},    {"Minutes", 1},   {"Minuto", 1},     {"Minutos", 1},
    {"Minuti", 1},       {"Stunde", 60},    {"Stunden", 60},  {"Hour", 60},      {"Hours", 60},
    {"Hora", 60},        {"Horas", 60},     {"Ora", 60},      {"Ore", 60},       {"Tag", 1440},
    {"Tage", 1440},      {"Tagen", 1440},   {"Day", 1440},    {"Days", 1440},    {"Dia", 1440},
    {"Dias", 1440},      {"D\xC3\xAD" "a", 1440}, {"D\xC3\xAD" "as", 1440}, {"Giorno", 1440}, {"Giorni", 1440},
    {"Woche", 10080},    {"Wochen", 10080}, {"Week", 10080},  {"Weeks", 10080},  {"Semana", 10080},
    {"Semanas", 10080},  {"Settimana", 10080}, {"Settimane", 10080},
};

// The loaded string is a printf format that takes the HRESULT as an unsigned long; the result is
// cut at 511 characters.
std::string Formatted(UINT id, HRESULT hr)
{
    char text[512];
    std::snprintf(text, sizeof text, LoadAddinString(id).c_str(), static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return text;
}

// Every box uses the dialog's caption string as its title.
void Box(HWND owner, const std::string& text, UINT type = MB_ICONINFORMATION)
{
    MessageBoxA(owner, text.c_str(), LoadAddinString(IDS_CAPTION).c_str(), type);
}

// A message of a folder or store by entry ID.
HRESULT OpenMessage(IMAPIProp* container, const std::vector<BYTE>& entryId, ULONG flags, ComPtr<IMessage>& message)
{
    // The container is tried as a folder first, then as a store; if it is neither, E_INVALIDARG is
    // returned. A call that succeeds without an object gives MAPI_E_NOT_FOUND, and an object that
    // is not a message fails at As.
    ULONG type = 0;
    ComPtr<IUnknown> object;
    auto* eid = reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(entryId.data()));
    HRESULT hr = E_INVALIDARG;
    ComPtr<IMAPIFolder> folder;
    ComPtr<IMsgStore> store;
    if (SUCCEEDED(container->QueryInterface(IID_IMAPIFolder, reinterpret_cast<void**>(folder.put()))))
        hr = folder->OpenEntry(static_cast<ULONG>(entryId.size()), eid, nullptr, flags, &type, object.put());
    else if (SUCCEEDED(container->QueryInterface(IID_IMsgStore, reinterpret_cast<void**>(store.put()))))
        hr = store->OpenEntry(static_cast<ULONG>(entryId.size()), eid, nullptr, flags, &type, object.put());
    if (FAILED(hr))
        return hr;
    if (!object)
        return MAPI_E_NOT_FOUND;
    return object.As(message);
}

// The five reminder properties of an item or copy, in the order the names are resolved.
enum ReminderProp { RP_SET, RP_RECURRING, RP_PATTERN, RP_DELTA, RP_SIGNAL, RP_COUNT };

// Dismiss passes MAPI_CREATE for source items so the names get IDs there; copies are read with 0.
// Anything other than five tags and five values fails. A single value can still come back as
// PT_ERROR, so callers check each one with Is.
HRESULT ReadReminderProps(IMessage* message, ULONG flags, CMapiBuffer<SPropTagArray>& tags, CMapiBuffer<SPropValue>& values)
{
    const NamedProp names[] = {{&PSETID_Common, kPidLidReminderSet, nullptr, PT_BOOLEAN},
                               {&PSETID_Appointment, kPidLidRecurring, nullptr, PT_BOOLEAN},
                               {&PSETID_Appointment, 0x8216, nullptr, PT_BINARY},
                               {&PSETID_Common, kPidLidReminderDelta, nullptr, PT_LONG},
                               {&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME}};
    HRESULT hr = ResolveNamedProps(message, names, flags, tags.put());
    if (FAILED(hr) || !tags || tags->cValues != RP_COUNT) {
        hr = FAILED(hr) ? hr : E_FAIL;
        TRACE_FAILED(GetIDsFromNames, hr);
        return hr;
    }
    ULONG count = 0;
    hr = message->GetProps(tags.get(), 0, &count, values.put());
    if (FAILED(hr) || count != RP_COUNT) {
        hr = FAILED(hr) ? hr : E_FAIL;
        TRACE_FAILED(GetProps, hr);
        return hr;
    }
    return S_OK;
}

// A value returned as PT_ERROR fails any type check made with this.
bool Is(const SPropValue& value, ULONG type)
{
    return PROP_TYPE(value.ulPropTag) == type;
}

// Writes the copy's signal time; the result of SetProps or SaveChanges.
HRESULT WriteSignalTime(IMessage* copy, ULONG tag, const FILETIME& time)
{
    SPropValue value{};
    value.ulPropTag = CHANGE_PROP_TYPE(tag, PT_SYSTIME);
    value.Value.ft = time;
    HRESULT hr = copy->SetProps(1, &value, nullptr);
    if (FAILED(hr)) {
        TRACE_FAILED(SetProps, hr);
        return hr;
    }
    hr = copy->SaveChanges(0);
    if (FAILED(hr))
        TRACE_FAILED(SaveChanges, hr);
    return hr;
}

// The signal-time tag of a copy (no creation), or PR_NULL.
ULONG SignalTag(IMessage* copy)
{
    const NamedProp name[] = {{&PSETID_Common, kPidLidReminderSignalTime, nullptr, PT_SYSTIME}};
    CMapiBuffer<SPropTagArray> tags;
    const HRESULT hr = ResolveNamedProps(copy, name, 0, tags.put());
    // Only S_OK counts as success, so a warning result or an unresolved name gives PR_NULL;
    // warnings are traced as MAPI_E_NOT_FOUND.
    if (hr != S_OK || !tags || tags->cValues != 1 || PROP_TYPE(tags->aulPropTag[0]) == PT_ERROR) {
        TRACE_FAILED(GetIDsFromNames, FAILED(hr) ? hr : MAPI_E_NOT_FOUND);
        return PR_NULL;
    }
    return tags->aulPropTag[0];
}

} // namespace

CReminderDialog::CReminderDialog(IReminderEngine* engine) : CAddinDialog(kLayout), m_engine(engine) {}

// Removes the tray icon and destroys the three icons this object loaded.
CReminderDialog::~CReminderDialog()
{
    m_tray.DeleteTrayIcon();
    for (HICON icon : {m_bigIcon, m_smallIcon, m_trayIcon})
        if (icon)
            DestroyIcon(icon);
}

// Takes effect if it is called before the window is created; OnInitDialog reads the registry only
// when m_filter is still 0.
BOOL CReminderDialog::SetFilterType(LONG filter)
{
    m_filter = filter;
    return TRUE;
}

HWND CReminderDialog::RemindersWindow()
{
    return g_remindersWindow && IsWindow(g_remindersWindow) ? g_remindersWindow : nullptr;
}

// The window is created as a child of the desktop, with its caption taken from resources.
HWND CReminderDialog::Create()
{
    return CAddinDialog::Create(GetDesktopWindow(), LoadAddinString(IDS_CAPTION));
}

// This window becomes the registered one when none is registered or when it already is. SW_SHOW on
// a minimized registered window restores it instead.
void CReminderDialog::ActivateReminderWindow(int nCmdShow)
{
    const HWND registered = RemindersWindow();
    if (!registered || registered == m_hWnd) {
        g_remindersWindow = m_hWnd;
        ShowWindow(m_hWnd, nCmdShow);
        if (const AddinViewHooks* views = AddinViews())
            views->showModeless(*this);
        return;
    }
    // Another reminders window is open: this one goes (and the object with it).
    DestroyWindow(m_hWnd);
    ShowWindow(registered, nCmdShow == SW_SHOW && IsIconic(registered) ? SW_RESTORE : nCmdShow);
}

// Every item has a value. Items not in the table, such as the banners and the icon, get all-zero
// anchors and stay fixed at the top-left.
std::optional<CAddinDialog::ItemAnchors> CReminderDialog::Anchors(int id) const
{
    for (const auto& item : kAnchors)
        if (item.id == id)
            return item.anchors;
    return ItemAnchors{{0, 0}, {0, 0}};
}

// Unregisters the handle only if it is still the registered one. The object must be
// heap-allocated, and no member may be used after this call.
void CReminderDialog::OnFinalMessage(HWND hWnd)
{
    if (g_remindersWindow == hWnd)
        g_remindersWindow = nullptr;
    delete this;
}

void CReminderDialog::OnInitDialog()
{
    TRACE_PROC("CReminderDialog::OnInitDialog");
    CreateControls();
    m_list.Create(m_hWnd, IDC_REM_LIST);

    // The icons are loaded at the system's big and small icon sizes and destroyed by the
    // destructor.
    const int big = GetSystemMetrics(SM_CXICON);
    const int small = GetSystemMetrics(SM_CXSMICON);
    m_bigIcon = static_cast<HICON>(LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(IDI_ADDIN), IMAGE_ICON, big, big, 0));
    m_smallIcon = static_cast<HICON>(LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(IDI_ADDIN), IMAGE_ICON, small, small, 0));
    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

    if (m_filter == 0)
        LoadFilterType();
    CheckFilterButton();
    m_list.Init(m_engine.get());
    // Sent after the list is filled, so the combo and the button states match the rows just read.
    SendMessageA(m_hWnd, WMU_REMINDERS_UPDATEUI, 0, 0);
    ForceForegroundWindow(m_hWnd, FALSE);
}

LRESULT CReminderDialog::OnRemindersDue()
{
    // The rows are read again, so that rows that fell due or came in already due show (selected,
    // as due rows are); the user's selection stays. Whether that sounds is the engine's business:
    // it knows which reminders were signalled, whatever the clock did.
    std::vector<std::vector<BYTE>> selected = RowCopies(true);
    // Selection is matched by the copy's entry ID, because row indexes can change when the list is
    // read again.
    m_list.Init(m_engine.get());
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const ReminderRowData* data = m_list.RowData(row);
        if (data && std::find(selected.begin(), selected.end(), data->entryId) != selected.end())
            m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    OnUpdateUI();
    return 0;
}

// Each text is a count, a space and a unit word loaded from resources, for example "5 " followed
// by the minute word. ParseMinutes can read a choice only if the loaded word appears in kUnits.
std::vector<std::string> CReminderDialog::SnoozeChoices()
{
    struct Choice {
        int count;
        UINT unit;
    };
    static constexpr Choice choices[] = {{5, 402},  {10, 402}, {15, 402}, {30, 402}, {45, 402}, {1, 403},
                                         {2, 404},  {4, 404},  {8, 404},  {12, 404}, {1, 405},  {2, 406},
                                         {3, 406},  {4, 406},  {1, 425},  {2, 426}};
    std::vector<std::string> texts;
    for (const Choice& choice : choices)
        texts.push_back(std::to_string(choice.count) + " " + LoadAddinString(choice.unit));
    return texts;
}

// The combo is refilled on each call and enabled only while rows are selected; the first choice
// becomes the current one. Delete All depends only on whether any rows exist.
LRESULT CReminderDialog::OnUpdateUI()
{
    const HWND combo = GetDlgItem(m_hWnd, IDC_REM_SPAN);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const int selected = m_list.GetSelectedCount();
    const int rows = m_list.GetItemCount();
    EnableWindow(combo, selected > 0);
    if (selected > 0) {
        int index = -1;
        for (const std::string& text : SnoozeChoices()) {
            // Each behind the one before: the choices keep their order in the sorted combo.
            index = static_cast<int>(SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(index + 1),
                                                  reinterpret_cast<LPARAM>(text.c_str())));
            if (index == 0)
                SendMessageA(combo, CB_SETCURSEL, 0, 0);
        }
    }
    EnableWindow(GetDlgItem(m_hWnd, IDC_REM_AGAIN), selected > 0);
    EnableWindow(GetDlgItem(m_hWnd, IDC_REM_DELETE), selected > 0);
    EnableWindow(GetDlgItem(m_hWnd, IDC_REM_DELETE_ALL), rows > 0);
    return 0;
}

// Worked example: "1,5 Hours" becomes "1.5 Hours", so the number is 1.5 and the unit is 60, which
// gives 90 minutes. "0,5 Minutes" truncates to 0 and is rejected. The number and the word must be
// separated by whitespace, so "5Minutes" fails, and words after the unit are ignored. S_OK is
// returned only with at least one minute.
HRESULT CReminderDialog::ParseMinutes(const std::string& input, LONG& minutes)
{
    minutes = 0;
    std::string text = input.substr(0, 256);
    for (char& c : text)
        if (c == ',')
            c = '.';
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string::npos)
        return S_FALSE;
    // from_chars does not accept a leading '+', so it is skipped here; a '-' makes the number
    // negative, and the value is rejected.
    if (text[pos] == '+')
        ++pos;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), number);
    if (error != std::errc() || !std::isfinite(number) || number <= 0)
        return S_FALSE;
    pos = static_cast<std::size_t>(end - text.data());
    const std::size_t wordStart = text.find_first_not_of(" \t", pos);
    if (wordStart == std::string::npos || wordStart == pos)
        return S_FALSE;
    const std::size_t wordEnd = text.find_first_of(" \t", wordStart);
    const std::string word = text.substr(wordStart, wordEnd == std::string::npos ? std::string::npos : wordEnd - wordStart);
    for (const Unit& unit : kUnits) {
        if (!platform::EqualNoCase(word, unit.word))
            continue;
        const double span = std::trunc(number * unit.minutes);
        if (!(span >= 1) || span > std::numeric_limits<LONG>::max())
            return S_FALSE;
        // A snooze that reaches MAPI's "never" is no snooze.
        const auto value = static_cast<ULONGLONG>(span);
        // The same one-second pad that OnRemindAgain adds is included, so the new signal time
        // stays below "never".
        if (NowTicks() + value * kMinuteTicks + kSecondTicks >= kNever)
            return S_FALSE;
        minutes = static_cast<LONG>(value);
        return S_OK;
    }
    return S_FALSE;
}

// Reads the combo's edit text, so a span the user typed is parsed the same way as a chosen one.
HRESULT CReminderDialog::GetSelectedMinutes(LONG& minutes)
{
    return ParseMinutes(ItemText(IDC_REM_SPAN), minutes);
}

// Each selected copy's signal time becomes now + minutes + 1 s, whatever it was before. For
// example, 10 minutes adds 6,000,000,000 + 10,000,000 ticks. When every row was selected, the
// window closes through IDCANCEL; OnOK then leaves these copies alone, because their signal times
// are now in the future.
void CReminderDialog::OnRemindAgain()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderDialog::OnRemindAgain", &hr);
    const bool all = m_list.GetSelectedCount() == m_list.GetItemCount();
    LONG minutes = 0;
    hr = GetSelectedMinutes(minutes);
    if (FAILED(hr))
        return;
    if (hr == S_FALSE) {
        Box(m_hWnd, LoadAddinString(IDS_INVALID_SPAN));
        return;
    }
    const ComPtr<IMAPIFolder> folder = BackMapiFolder();
    if (!folder)
        return;
    const ULONGLONG span = static_cast<ULONGLONG>(minutes) * kMinuteTicks + kSecondTicks;
    MoveSignalTimes(folder.get(), RowCopies(true), [span](ULONGLONG, ULONGLONG now) { return std::optional(now + span); });
    hr = S_OK;
    if (all)
        SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// Both OK and Cancel end here, so closing the window always pushes due rows five minutes ahead.
// Rows whose signal time is still in the future are left unchanged. DestroyWindow then leads to
// OnFinalMessage, which deletes the object.
void CReminderDialog::OnOK()
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CReminderDialog::OnOK", &hr);
    if (const ComPtr<IMAPIFolder> folder = BackMapiFolder()) {
        // Due rows come back five minutes later.
        MoveSignalTimes(folder.get(), RowCopies(false), [](ULONGLONG signal, ULONGLONG now) {
            return now < signal ? std::nullopt : std::optional(now + 5 * kMinuteTicks + kSecondTicks);
        });
    }
    DestroyWindow(m_hWnd);
}

// "Delete all" asks for confirmation and covers every row; otherwise only the selected rows are
// dismissed. allSelected is taken before any change, and it decides at the end whether the window
// closes.
void CReminderDialog::Dismiss(bool all)
{
    HRESULT hr = S_OK;
    TRACE_FUNC(all ? "CReminderDialog::OnRemDeleteAll" : "CReminderDialog::OnRemDelete", &hr);
    if (all && MessageBoxA(m_hWnd, LoadAddinString(IDS_CONFIRM_DELETE_ALL).c_str(), LoadAddinString(IDS_CAPTION).c_str(),
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    const bool allSelected = m_list.GetSelectedCount() == m_list.GetItemCount();
    // Failure boxes only for the rows the user chose one by one.
    const bool boxes = !all;

    const ComPtr<IMAPIFolder> folder = BackMapiFolder();
    if (!folder)
        return;
    // The copy's properties that hold the source item's entry ID and its store's entry ID.
    const NamedProp copyNames[] = {CopyProp(BackFolderItem::LVEntryID), CopyProp(BackFolderItem::LVStoreID)};
    CMapiBuffer<SPropTagArray> copyTags;
    hr = ResolveNamedProps(folder.get(), copyNames, 0, copyTags.put());
    if (hr != S_OK || !copyTags || copyTags->cValues != 2) {
        hr = FAILED(hr) ? hr : E_FAIL;
        TRACE_FAILED(GetIDsFromNames, hr);
        return;
    }
    // The session comes from the cache, or failing that from the engine. The stores table is
    // reduced to PR_ENTRYID so FindRow can match a store by its ID.
    ComPtr<IMAPISession> session(AddinCache::Session());
    if (!session) {
        ComPtr<IUnknown> engineSession;
        if (SUCCEEDED(m_engine->get_MapiSession(engineSession.put())) && engineSession)
            engineSession.As(session);
    }
    ComPtr<IMAPITable> stores;
    if (!session || FAILED(hr = session->GetMsgStoresTable(0, stores.put()))) {
        hr = FAILED(hr) ? hr : E_FAIL;
        TRACE_FAILED(GetMsgStoresTable, hr);
        return;
    }
    SizedSPropTagArray(1, storeColumns) = {1, {PR_ENTRYID}};
    stores->SetColumns(reinterpret_cast<LPSPropTagArray>(&storeColumns), 0);

    const std::vector<std::vector<BYTE>> copies = RowCopies(!all);

    // A copy that can no longer be dismissed at its source: never again, or its series' next.
    auto retire = [&](const std::vector<BYTE>& id, bool recurringAllowed) {
        ComPtr<IMessage> copy;
        HRESULT result = OpenMessage(folder.get(), id, MAPI_MODIFY, copy);
        CMapiBuffer<SPropTagArray> tags;
        CMapiBuffer<SPropValue> values;
        if (SUCCEEDED(result))
            result = ReadReminderProps(copy.get(), 0, tags, values);
        if (FAILED(result)) {
            TRACE_FAILED(OpenEntry, result);
            return;
        }
        const SPropValue* v = values.get();
        FILETIME when = FromTicks(kNever);
        if (recurringAllowed && Is(v[RP_PATTERN], PT_BINARY) && Is(v[RP_DELTA], PT_LONG)) {
            const CReminderItemScope named(copy.get());
            SPropValue reference{};
            reference.ulPropTag = PROP_TAG(PT_SYSTIME, 0);
            reference.Value.ft = FromTicks(NowTicks() - 1);
            SPropValue due{}, next{};
            if (SUCCEEDED(GetReminderDueAt(&v[RP_PATTERN], v[RP_DELTA].Value.l, &reference, &due, &next)) &&
                Ticks(next.Value.ft) != 0)
                when = next.Value.ft;
        }
        result = WriteSignalTime(copy.get(), tags->aulPropTag[RP_SIGNAL], when);
        if (FAILED(result) && boxes)
            Box(m_hWnd, Formatted(IDS_NOT_DISMISSED, result));
    };

    for (const std::vector<BYTE>& id : copies) {
        ComPtr<IMessage> copy;
        if (FAILED(hr = OpenMessage(folder.get(), id, 0, copy))) {
            TRACE_FAILED(OpenEntry, hr);
            continue;
        }
        ULONG count = 0;
        CMapiBuffer<SPropValue> keys;
        hr = copy->GetProps(copyTags.get(), 0, &count, keys.put());
        // The copy was opened read-only just to read the two IDs, and it is released before the
        // source is opened.
        copy = nullptr;
        if (FAILED(hr) || count != 2 || !Is(keys.get()[0], PT_BINARY) || !Is(keys.get()[1], PT_BINARY)) {
            TRACE_FAILED(GetProps, FAILED(hr) ? hr : E_FAIL);
            continue;
        }
        const SBinary& itemId = keys.get()[0].Value.bin;
        const SBinary& storeId = keys.get()[1].Value.bin;
        SPropValue storeValue{};
        storeValue.ulPropTag = PR_ENTRYID;
        storeValue.Value.bin = storeId;
        SRestriction restriction{};
        restriction.rt = RES_PROPERTY;
        restriction.res.resProperty.relop = RELOP_EQ;
        restriction.res.resProperty.ulPropTag = PR_ENTRYID;
        restriction.res.resProperty.lpProp = &storeValue;
        hr = stores->FindRow(&restriction, BOOKMARK_BEGINNING, 0);
        if (FAILED(hr)) {
            // The store left the profile: nobody can dismiss the item there any more.
            retire(id, true);
            continue;
        }
        ComPtr<IMsgStore> store;
        hr = session->OpenMsgStore(0, storeId.cb, reinterpret_cast<LPENTRYID>(storeId.lpb), nullptr, MDB_WRITE, store.put());
        if (hr == MAPI_E_NOT_FOUND) {
            // The store stays in the profile but its file is gone: the item cannot be reached.
            TRACE_FAILED(OpenMsgStore, hr);
            retire(id, true);
            continue;
        }
        if (FAILED(hr) || !store) {
            hr = FAILED(hr) ? hr : E_FAIL;
            TRACE_FAILED(OpenMsgStore, hr);
            if (boxes)
                Box(m_hWnd, Formatted(IDS_STORE_NOT_AVAILABLE, hr));
            continue;
        }
        ComPtr<IMessage> item;
        hr = OpenMessage(store.get(), std::vector<BYTE>(itemId.lpb, itemId.lpb + itemId.cb), MAPI_MODIFY, item);
        if (hr == MAPI_E_NO_ACCESS || hr == MAPI_E_NOT_FOUND) {
            // Read-only or gone: its reminder can only end here.
            retire(id, false);
            continue;
        }
        if (FAILED(hr)) {
            TRACE_FAILED(OpenEntry, hr);
            if (boxes)
                Box(m_hWnd, Formatted(IDS_ITEM_NOT_AVAILABLE, hr));
            continue;
        }
        CMapiBuffer<SPropTagArray> itemTags;
        CMapiBuffer<SPropValue> itemValues;
        // If the source's reminder properties cannot be read, the row is skipped without a box.
        if (FAILED(hr = ReadReminderProps(item.get(), MAPI_CREATE, itemTags, itemValues)))
            continue;
        const SPropValue* iv = itemValues.get();
        const CReminderItemScope named(item.get());
        // The series path needs the reminder set, a binary pattern and a long delta. If the copy
        // cannot be opened for writing or read, control falls through, and the reminder is
        // switched off at the source.
        if (Is(iv[RP_SET], PT_BOOLEAN) && iv[RP_SET].Value.b && Is(iv[RP_PATTERN], PT_BINARY) && Is(iv[RP_DELTA], PT_LONG)) {
            ComPtr<IMessage> writable;
            CMapiBuffer<SPropTagArray> tags;
            CMapiBuffer<SPropValue> values;
            if (SUCCEEDED(OpenMessage(folder.get(), id, MAPI_MODIFY, writable)) &&
                SUCCEEDED(ReadReminderProps(writable.get(), 0, tags, values))) {
                SPropValue oldDue{};
                oldDue.ulPropTag = PROP_TAG(PT_SYSTIME, 0);
                // The next occurrence is computed from the copy's current signal time, or from
                // zero when the copy has none.
                if (Is(values.get()[RP_SIGNAL], PT_SYSTIME))
                    oldDue.Value.ft = values.get()[RP_SIGNAL].Value.ft;
                SPropValue next{};
                if (FAILED(GetNextReminderDueAt(&iv[RP_PATTERN], iv[RP_DELTA].Value.l, &oldDue, &next))) {
                    // A pattern this program cannot read: the series stays as it is at its source,
                    // only this copy ends.
                    retire(id, false);
                    continue;
                }
                if (Ticks(next.Value.ft) != 0) {
                    // The series goes on: only the copy moves to its next reminder.
                    if (PROP_TYPE(tags->aulPropTag[RP_SIGNAL]) != PT_ERROR) {
                        hr = WriteSignalTime(writable.get(), tags->aulPropTag[RP_SIGNAL], next.Value.ft);
                        if (FAILED(hr) && boxes)
                            Box(m_hWnd, Formatted(IDS_NOT_DISMISSED, hr));
                    }
                    continue;
                }
            }
        }
        // A single reminder, or a series without a further one: switched off at the source.
        SPropValue off{};
        // The tag was resolved with MAPI_CREATE, so it exists on the source item.
        off.ulPropTag = CHANGE_PROP_TYPE(itemTags->aulPropTag[RP_SET], PT_BOOLEAN);
        off.Value.b = 0;
        hr = HrSetOneProp(item.get(), &off);
        if (SUCCEEDED(hr))
            hr = item->SaveChanges(0);
        // A source that refuses the save keeps its reminder, and only the copy is retired.
        if (hr == MAPI_E_NO_ACCESS) {
            retire(id, false);
            continue;
        }
        if (FAILED(hr)) {
            TRACE_FAILED(SaveChanges, hr);
            if (boxes)
                Box(m_hWnd, Formatted(IDS_NOT_DISMISSED, hr));
        }
    }
    hr = S_OK;
    // Closes the window when all rows were dismissed or every row was selected; the close goes
    // through OnOK.
    if (all || allSelected)
        SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// Follows the engine to its back folder and then to that folder's MAPI folder. Any missing or
// failing step is traced and gives null.
ComPtr<IMAPIFolder> CReminderDialog::BackMapiFolder() const
{
    ComPtr<ILVFolder> backFolder;
    ComPtr<IUnknown> unknown;
    ComPtr<IMAPIFolder> folder;
    if (!m_engine || FAILED(m_engine->get_BackFolder(backFolder.put())) || !backFolder ||
        FAILED(backFolder->get_MAPIFolder(unknown.put())) || !unknown || FAILED(unknown.As(folder))) {
        TracePrint(__FILE__, __LINE__, TL_ERROR, "!pBackFolder failed. hr=0x%08lx\n", E_FAIL);
        return nullptr;
    }
    return folder;
}

// Returns the entry IDs in list order, either of the selected rows only or of all rows. Rows
// without data are skipped.
std::vector<std::vector<BYTE>> CReminderDialog::RowCopies(bool selectedOnly) const
{
    std::vector<std::vector<BYTE>> copies;
    for (int row = selectedOnly ? m_list.GetNextItem(-1, LVNI_SELECTED) : 0; row >= 0 && row < m_list.GetItemCount();
         row = selectedOnly ? m_list.GetNextItem(row, LVNI_SELECTED) : row + 1)
        if (const ReminderRowData* data = m_list.RowData(row))
            copies.push_back(data->entryId);
    return copies;
}

// next receives the copy's signal time and the current time, both in ticks, and returns the new
// time; nullopt leaves the copy as it is. A failed open, read or save skips one copy, while a
// failed SetProps ends the loop. Each copy is saved on its own.
void CReminderDialog::MoveSignalTimes(IMAPIFolder* folder, const std::vector<std::vector<BYTE>>& copies,
                                      const std::function<std::optional<ULONGLONG>(ULONGLONG signal, ULONGLONG now)>& next)
{
    for (const std::vector<BYTE>& id : copies) {
        ComPtr<IMessage> copy;
        HRESULT hr = OpenMessage(folder, id, MAPI_MODIFY, copy);
        if (FAILED(hr)) {
            TRACE_FAILED(OpenEntry, hr);
            continue;
        }
        const ULONG tag = SignalTag(copy.get());
        CMapiBuffer<SPropValue> value;
        if (tag == PR_NULL || FAILED(HrGetOneProp(copy.get(), CHANGE_PROP_TYPE(tag, PT_SYSTIME), value.put())) ||
            !Is(*value.get(), PT_SYSTIME))
            continue;
        const std::optional<ULONGLONG> when = next(Ticks(value->Value.ft), NowTicks());
        if (!when)
            continue;
        value->Value.ft = FromTicks(*when);
        hr = copy->SetProps(1, value.get(), nullptr);
        if (FAILED(hr)) {
            TRACE_FAILED(SetProps, hr);
            break;
        }
        if (FAILED(hr = copy->SaveChanges(0)))
            TRACE_FAILED(SaveChanges, hr);
    }
}

// Only 1, 2, 3 and 16 are kept; any other value, and a missing key or value, gives FILTER_ALL.
void CReminderDialog::LoadFilterType()
{
    CRegKeyEx key;
    DWORD value = 0;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryDWORDValue("FilterType", value) != ERROR_SUCCESS)
        value = 0;
    m_filter = value == 1 || value == 2 || value == 3 || value == 16 ? static_cast<LONG>(value) : FILTER_ALL;
}

// Creates the key if it is missing. A failure is only traced, and the dialog keeps the new filter.
void CReminderDialog::SaveFilterType() const
{
    CRegKeyEx key;
    LONG result = key.Create(HKEY_CURRENT_USER, kSettingsKey);
    if (result == ERROR_SUCCESS)
        result = key.SetDWORDValue("FilterType", static_cast<DWORD>(m_filter));
    if (result != ERROR_SUCCESS)
        TracePrint(__FILE__, __LINE__, TL_ERROR, "FilterType not written: %ld\n", result);
}

// The radio ids are taken as consecutive from IDC_REM_ALL, with filter = offset + 1: All is 1,
// Active 2 and Future 3. Filter 16 checks no button.
void CReminderDialog::CheckFilterButton()
{
    for (int id : {IDC_REM_ALL, IDC_REM_ACTIVE, IDC_REM_FUTURE})
        CheckDlgButton(m_hWnd, id, id - IDC_REM_ALL + 1 == m_filter ? BST_CHECKED : BST_UNCHECKED);
}

void CReminderDialog::RefreshList()
{
    m_list.Init(m_engine.get());
    OnUpdateUI();
}

// Uses the same id-to-filter mapping as CheckFilterButton. Clicking the current filter does
// nothing; a new one is saved, checked and read into the list.
void CReminderDialog::OnFilterCommand(int id)
{
    const LONG filter = id - IDC_REM_ALL + 1;
    if (filter == m_filter)
        return;
    m_filter = filter;
    SaveFilterType();
    CheckFilterButton();
    RefreshList();
}

// The tray icon is loaded once and then reused. The blink period is the caret blink time, or 300
// ms when that is zero.
void CReminderDialog::OnShowTrayIcon()
{
    const int size = GetSystemMetrics(SM_CXSMICON);
    if (!m_trayIcon)
        m_trayIcon = static_cast<HICON>(LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(IDI_TRAY), IMAGE_ICON, size, size, 0));
    m_tray.InstallTrayIcon(ModuleInstance(), m_hWnd, WMU_REMINDERS_TRAY, LoadAddinString(IDS_CAPTION).c_str(),
                           m_trayIcon, 0, FALSE, nullptr, nullptr, NIIF_NONE, 10);
    m_tray.RevealTrayIcon();
    m_tray.LoadCycleIcons(IDI_TRAY, IDI_TRAY_RINGING);
    const UINT blink = GetCaretBlinkTime();
    m_tray.StartIconCycle(blink ? blink : 300, -1);
}

// Any activation stops the blinking and hides the tray icon.
void CReminderDialog::OnActivate()
{
    m_tray.StopIconCycle();
    m_tray.ConcealTrayIcon();
}

BOOL CReminderDialog::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Zero unless a handler sets it. WM_INITDIALOG answers TRUE, and WM_SHOWWINDOW is swallowed.
    result = 0;
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return TRUE;
    case WMU_REMINDERS_UPDATEUI: result = OnUpdateUI(); return TRUE;
    case WM_SHOWWINDOW: return TRUE;
    case WMU_REMINDERS_GETFILTER: result = m_filter; return TRUE;
    case WMU_REMINDERS_PENDING: OnShowTrayIcon(); return TRUE;
    case WMU_REMINDERS_DUE: result = OnRemindersDue(); return TRUE;
    case WMU_REMINDERS_TRAY: result = m_tray.HandleTrayMessage(wParam, lParam); return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            OnActivate();
        return TRUE;
    case WM_ACTIVATEAPP:
        if (wParam)
            OnActivate();
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        switch (id) {
        case IDOK:
        // Cancel, including Esc and the close box, goes through OnOK, so due rows are snoozed
        // however the window is closed.
        case IDCANCEL: OnOK(); return TRUE;
        case IDC_REM_AGAIN:
            if (code != BN_CLICKED)
                return FALSE;
            OnRemindAgain();
            return TRUE;
        case IDC_REM_DELETE:
            if (code != BN_CLICKED)
                return FALSE;
            Dismiss(false);
            return TRUE;
        case IDC_REM_DELETE_ALL:
            if (code != BN_CLICKED)
                return FALSE;
            Dismiss(true);
            return TRUE;
        case IDC_REM_ALL:
        case IDC_REM_ACTIVE:
        case IDC_REM_FUTURE:
            if (code != BN_CLICKED)
                return FALSE;
            OnFilterCommand(id);
            return TRUE;
        default: return FALSE;
        }
    }
    // Notifications are reflected back to the child controls, so the list handles its own.
    case WM_NOTIFY: return ReflectNotifications(uMsg, wParam, lParam, result);
    default: return FALSE;
    }
}
