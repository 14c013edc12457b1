/*
 * Keeps a display-less model of the conflicts list: Fill turns conflict rows into items holding
 * per-column texts, item data bits (ticks, header summaries, nothing-to-resolve) and a selection
 * flag. The accessors then derive what a view draws from those bits and each conflict's type. Keys
 * and clicks become tick toggles, which refresh the group's header summary and post a notice to
 * the parent dialog. They can also open a side's message in a MAPI form, whose sites are counted
 * through AddRef/Release. The active side is changed only through the list's own window message,
 * so the list needs Create before SetActiveSide has any effect.
 */
#include "ConflictsListCtrl.h"

#include "ConflictResource.h"
#include "ErrorText.h"
#include "MyMAPIFormViewer.h"

#include "base/DebugOutput.h"
#include "base/Locale.h"
#include "base/WinTime.h"
#include "base/Window.h"
#include "mapi/MapiForm.h"
#include "mapi/MapiTags.h"
#include "mapi/MapiUtil.h"

#include <cstdio>

namespace {

// Passed with __LINE__ to each TraceHResult call so a traced failure names its place.
constexpr const char* kFile = "ConflictsListCtrl.cpp";

// Types whose source message is missing (the local side is all there is) and whose destination
// message is missing.
bool SourceMissing(SHORT type) { return type == 1 || type == 5 || type == 7; }
bool DestinationMissing(SHORT type) { return type == 2 || type == 6; }

// Columns 2 and 3; Opposite relies on the global counterparts sitting exactly three columns later
// in the enum.
bool IsLocalText(int column)
{
    return column == CConflictsListCtrl::COL_LOCAL_SUBJECT || column == CConflictsListCtrl::COL_LOCAL_DATE;
}
bool IsGlobalText(int column)
{
    return column == CConflictsListCtrl::COL_GLOBAL_SUBJECT || column == CConflictsListCtrl::COL_GLOBAL_DATE;
}
// The column of the other side that holds the same kind of text.
int Opposite(int column) { return IsLocalText(column) ? column + 3 : column - 3; }

// A function-local static, so GetItemText can return a reference that outlives the call for
// out-of-range rows or columns.
const std::string& Empty()
{
    static const std::string empty;
    return empty;
}

} // namespace

// An all-zero FILETIME counts as no time and yields "", as does any failing conversion.
std::string ConflictTimeText(const FILETIME& time)
{
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0)
        return {};
    // The stored time is converted to local time before it is split into fields, so the shown hour
    // follows the user's time zone.
    FILETIME local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &st))
        return {};
    // Day, month, hour and minute in the order of the UI language.
    char date[32], clock[32];
    // Either call returns 0 on failure, including a result longer than the 32-char buffers, and
    // then the whole text is "".
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, platform::DayMonthPicture(LOCALE_USER_DEFAULT).c_str(), date,
                        sizeof date) ||
        !GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, clock, sizeof clock))
        return {};
    return std::string(date) + " " + clock;
}

CConflictsListCtrl::CConflictsListCtrl() = default;

// Sites are told to drop their parent first; clearing the set means a later DetachSite finds
// nothing and calls no Release.
CConflictsListCtrl::~CConflictsListCtrl()
{
    for (CMyMAPIFormViewer* site : m_sites)
        site->DetachParent();
    m_sites.clear();
    // m_hWnd is nulled on WM_NCDESTROY, so a window the dialog already destroyed is not destroyed
    // twice.
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

BOOL CConflictsListCtrl::Create(HWND dialog)
{
    m_hWnd = platform::CreateMessageWindow(
        "SysListView32", "",
        [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
            // WM_NCDESTROY bypasses WindowProc because m_hWnd is nulled first, and WindowProc's
            // default path uses m_hWnd; afterwards PostToDialog and SetActiveSide do nothing.
            if (message == WM_NCDESTROY) {
                m_hWnd = nullptr;
                return DefWindowProcA(hwnd, message, wParam, lParam);
            }
            return WindowProc(message, wParam, lParam);
        },
        dialog, nullptr, WS_CHILD | WS_VISIBLE);
    return m_hWnd != nullptr;
}

LRESULT CConflictsListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // lParam 0 selects the local side, any other value the global side; the view is told only when
    // the side actually changes.
    if (message == WMU_CONFLICT_SIDE) {
        const int side = lParam == 0 ? SIDE_LOCAL : SIDE_GLOBAL;
        if (side != m_nActiveSide) {
            m_nActiveSide = side;
            Changed();
        }
        return 0;
    }
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

void CConflictsListCtrl::PostToDialog(UINT message, LPARAM lParam)
{
    // PostMessage is asynchronous, so the dialog reacts after the current handler returns; with no
    // window or parent the notice is dropped.
    if (const HWND dialog = m_hWnd ? GetParent(m_hWnd) : nullptr)
        PostMessageA(dialog, message, 0, lParam);
}

void CConflictsListCtrl::RowChanged(int row)
{
    if (m_onRowChanged)
        m_onRowChanged(row);
}

void CConflictsListCtrl::Changed()
{
    if (m_onChanged)
        m_onChanged();
}

// --- Rows ---------------------------------------------------------------------------------------

void CConflictsListCtrl::Fill(const std::vector<ConflictRow>& rows, IConflicts* conflicts)
{
    // The new rows replace all items, so earlier ticks and selection are lost; new items start
    // with data 0 and unselected.
    m_pConflicts = conflicts;
    m_items.clear();
    m_items.reserve(rows.size());
    for (const ConflictRow& row : rows) {
        Item item;
        item.row = row;
        // A header row (pPair) fills only the two subject columns with its paths; a conflict row
        // (pEntry) fills all four text columns.
        if (row.pPair) {
            item.text[COL_LOCAL_SUBJECT] = row.pPair->strLocalPath;
            item.text[COL_GLOBAL_SUBJECT] = row.pPair->strGlobalPath;
        } else if (row.pEntry) {
            item.text[COL_LOCAL_SUBJECT] = row.pEntry->strDstSubject;
            item.text[COL_LOCAL_DATE] = ConflictTimeText(row.pEntry->ftDstTime);
            item.text[COL_GLOBAL_SUBJECT] = row.pEntry->strSrcSubject;
            item.text[COL_GLOBAL_DATE] = ConflictTimeText(row.pEntry->ftSrcTime);
        }
        m_items.push_back(std::move(item));
    }
    // From the last row up: what has nothing to resolve, and headers of groups of such rows.
    bool groupDone = true;
    // Walks bottom-up so a header is reached after its whole group. E.g. H0, type 0, type 3, H3,
    // type 4: row 4 and header 3 get NOTHING_TO_RESOLVE, row 2 clears groupDone, row 1 gets the
    // flag, header 0 gets 0.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        Item& item = m_items[static_cast<std::size_t>(i)];
        if (item.row.pEntry) {
            const SHORT type = item.row.pEntry->nType;
            if (type == 0 || type == 4 || type == 99)
                item.data = NOTHING_TO_RESOLVE;
            else
                groupDone = false;
        } else {
            // groupDone is reset for the next group up; pending conflict rows keep data 0 and need
            // ToggleCheck before they carry a tick.
            item.data = groupDone ? DWORD{NOTHING_TO_RESOLVE} : DWORD{0};
            groupDone = true;
        }
    }
    Changed();
}

// Out-of-range rows are ignored; a valid row always fires the row hook, even when the value is
// unchanged.
void CConflictsListCtrl::SetItemData(int row, DWORD data)
{
    if (!IsRow(row))
        return;
    m_items[static_cast<std::size_t>(row)].data = data;
    RowChanged(row);
}

const std::string& CConflictsListCtrl::GetItemText(int row, int column) const
{
    if (!IsRow(row) || column < 0 || column >= COL_COUNT)
        return Empty();
    return m_items[static_cast<std::size_t>(row)].text[static_cast<std::size_t>(column)];
}

// Unlike SetItemData this fires no hook, so a view redraws only when something else notifies it.
void CConflictsListCtrl::SetItemText(int row, int column, const std::string& text)
{
    if (!IsRow(row) || column < 0 || column >= COL_COUNT)
        return;
    m_items[static_cast<std::size_t>(row)].text[static_cast<std::size_t>(column)] = text;
}

// Walks up until a header is found; a row above the first header, or one out of range, gives -1.
int CConflictsListCtrl::HeaderOf(int row) const
{
    for (int i = row; i >= 0 && IsRow(i); --i)
        if (IsHeader(i))
            return i;
    return -1;
}

// Only the conflict rows up to the next header count, and rows with nothing to resolve are
// skipped.
void CConflictsListCtrl::UpdateHeader(int header)
{
    if (!IsHeader(header))
        return;
    int resolvable = 0, local = 0, global = 0;
    for (int i = header + 1; IsRow(i) && !IsHeader(i); ++i) {
        const DWORD data = GetItemData(i);
        if (data & NOTHING_TO_RESOLVE)
            continue;
        ++resolvable;
        local += (data & TICK_LOCAL) ? 1 : 0;
        global += (data & TICK_GLOBAL) ? 1 : 0;
    }
    DWORD summary = 0;
    // E.g. three resolvable rows, two ticked local and one global, give SOME_LOCAL|SOME_GLOBAL =
    // 12; all three local would give TICK_LOCAL.
    if (resolvable == 0) {
        summary = NOTHING_TO_RESOLVE;
    } else {
        if (local == resolvable)
            summary |= TICK_LOCAL;
        else if (local > 0)
            summary |= SOME_LOCAL;
        if (global == resolvable)
            summary |= TICK_GLOBAL;
        else if (global > 0)
            summary |= SOME_GLOBAL;
    }
    // Going through SetItemData fires the row hook for the header as well.
    SetItemData(header, summary);
}

// --- What a row looks like ---------------------------------------------------------------------

std::string CConflictsListCtrl::CellText(int row, int column) const
{
    if (!IsRow(row))
        return {};
    const Item& item = m_items[static_cast<std::size_t>(row)];
    // Headers and non-text columns show their stored text unchanged.
    if (!item.row.pEntry || !(IsLocalText(column) || IsGlobalText(column)))
        return GetItemText(row, column);
    const SHORT type = item.row.pEntry->nType;
    const bool local = (item.data & TICK_LOCAL) != 0;
    const bool global = (item.data & TICK_GLOBAL) != 0;
    bool other = false;
    // E.g. type 3 with the global tick: the local column shows the global subject, the global
    // column its own, so both show the kept side. Type 2 always shows global text locally.
    if (IsLocalText(column))
        // The kept global side, or the missing local one that a run fills from it.
        other = (global && !SourceMissing(type)) || DestinationMissing(type);
    else
        other = (local && !DestinationMissing(type)) || SourceMissing(type);
    return GetItemText(row, other ? Opposite(column) : column);
}

bool CConflictsListCtrl::IsCellStruckOut(int row, int column) const
{
    if (!IsRow(row))
        return false;
    const Item& item = m_items[static_cast<std::size_t>(row)];
    if (!item.row.pEntry || !(IsLocalText(column) || IsGlobalText(column)))
        return false;
    const SHORT type = item.row.pEntry->nType;
    const bool local = (item.data & TICK_LOCAL) != 0;
    const bool global = (item.data & TICK_GLOBAL) != 0;
    // E.g. type 2 ticked local strikes both columns, ticked global strikes neither, and unticked
    // strikes only the local column; source-missing types mirror this.
    if (DestinationMissing(type))
        return local || (!global && IsLocalText(column));
    if (SourceMissing(type))
        return global || (!local && IsGlobalText(column));
    return false;
}

UINT CConflictsListCtrl::RowIcon(int row) const
{
    if (!IsRow(row) || !GetRow(row).pEntry)
        return 0;
    const SHORT type = GetRow(row).pEntry->nType;
    if (type == 0)
        return IDI_DONE;
    // A pending conflict with either tick shows IDI_CURRENT; types outside every listed case fall
    // back to IDI_PENDING.
    if (IsPending(type))
        return (GetItemData(row) & (TICK_LOCAL | TICK_GLOBAL)) ? IDI_CURRENT : IDI_PENDING;
    if (type == 4 || type == 99)
        return IDI_NOTHING_TO_RESOLVE;
    return IDI_PENDING;
}

int CConflictsListCtrl::StateImage(int row, int side) const
{
    if (!IsRow(row))
        return 0;
    const DWORD data = GetItemData(row);
    const bool header = IsHeader(row);
    // Header pictures are offset by 4. E.g. a header with SOME_LOCAL asked for the local side
    // gives 6, while conflict rows ignore the SOME bits.
    const int base = header ? 4 : 0;
    if (data & NOTHING_TO_RESOLVE)
        return base + 3;
    const DWORD all = side == SIDE_LOCAL ? TICK_LOCAL : TICK_GLOBAL;
    const DWORD some = side == SIDE_LOCAL ? SOME_LOCAL : SOME_GLOBAL;
    if (data & all)
        return base + 1;
    if (header && (data & some))
        return base + 2;
    return base;
}

int CConflictsListCtrl::SideOfColumn(int column)
{
    // Columns 1 to 3 are local and 4 to 6 global; COL_STATE and anything out of range give -1, so
    // they are never highlighted.
    if (column >= COL_LOCAL_TICK && column <= COL_LOCAL_DATE)
        return SIDE_LOCAL;
    if (column >= COL_GLOBAL_TICK && column <= COL_GLOBAL_DATE)
        return SIDE_GLOBAL;
    return -1;
}

bool CConflictsListCtrl::IsCellHighlighted(int row, int column) const
{
    return IsSelected(row) && SideOfColumn(column) == m_nActiveSide;
}

// --- Modes ----------------------------------------------------------------------------------------

bool CConflictsListCtrl::IsPending(SHORT type)
{
    return type == 1 || type == 2 || type == 3 || type == 5 || type == 6 || type == 7;
}

int CConflictsListCtrl::ModeFor(SHORT type, DWORD ticks)
{
    // A row normally has at most one tick, since ToggleCheck clears the other, but SetItemData can
    // set both; then, e.g., type 3 gives 1.
    const bool global = (ticks & TICK_GLOBAL) != 0;
    const bool local = (ticks & TICK_LOCAL) != 0;
    if (!global && !local)
        return -1;
    // The kept side: the global tick decides when both are set.
    switch (type) {
    case 1:
    case 5:
    case 7:
        return global ? 4 : 3;
    case 2:
    case 6:
        return global ? 1 : 2;
    case 3:
        return global ? 1 : 3;
    default:
        return -1;
    }
}

// --- Selection and the active side ---------------------------------------------------------------

void CConflictsListCtrl::SetSelected(int row, bool selected)
{
    // Setting an unchanged state fires no hook.
    if (!IsRow(row) || m_items[static_cast<std::size_t>(row)].selected == selected)
        return;
    m_items[static_cast<std::size_t>(row)].selected = selected;
    RowChanged(row);
}

void CConflictsListCtrl::SelectOnly(int row)
{
    // Every row is visited, so all other rows are deselected; a row out of range clears the whole
    // selection.
    for (int i = 0; i < GetItemCount(); ++i)
        SetSelected(i, i == row);
}

std::vector<int> CConflictsListCtrl::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < GetItemCount(); ++i)
        if (IsSelected(i))
            rows.push_back(i);
    return rows;
}

void CConflictsListCtrl::SetActiveSide(int side)
{
    // Sent, not posted, so the side has changed by the time this returns; without a window the
    // side stays as it was.
    if (m_hWnd)
        SendMessageA(m_hWnd, WMU_CONFLICT_SIDE, 0, side == SIDE_GLOBAL ? 1 : 0);
}

std::vector<int> CConflictsListCtrl::RowsForKeys() const
{
    const std::vector<int> selected = SelectedRows();
    std::vector<int> rows;
    // A header is dropped when other rows are selected too, so a key does not both toggle its
    // group and toggle the group's rows one by one.
    for (const int row : selected)
        if (!IsHeader(row) || selected.size() == 1)
            rows.push_back(row);
    return rows;
}

// --- Ticks, keys and clicks ----------------------------------------------------------------------

void CConflictsListCtrl::ToggleCheck(int row, int side)
{
    // Rows and headers flagged nothing-to-resolve never change.
    if (!IsRow(row) || (GetItemData(row) & NOTHING_TO_RESOLVE))
        return;
    const DWORD bit = side == SIDE_GLOBAL ? TICK_GLOBAL : TICK_LOCAL;
    const DWORD other = side == SIDE_GLOBAL ? TICK_LOCAL : TICK_GLOBAL;
    if (IsHeader(row)) {
        // The direction follows the header's full tick: with every row ticked the press clears
        // them, while none or some ticked sets them all.
        const bool set = !(GetItemData(row) & bit);
        for (int i = row + 1; IsRow(i) && !IsHeader(i); ++i) {
            const DWORD data = GetItemData(i);
            if (data & NOTHING_TO_RESOLVE)
                continue;
            // Setting a side clears the other side's tick, keeping one tick per row.
            SetItemData(i, set ? (data & ~other) | bit : data & ~bit);
        }
        UpdateHeader(row);
    } else {
        const DWORD data = GetItemData(row);
        // A ticked row is cleared; an unticked row takes this side and loses the other. The
        // group's header summary is then recomputed.
        SetItemData(row, (data & bit) ? data & ~bit : (data & ~other) | bit);
        UpdateHeader(HeaderOf(row));
    }
    PostToDialog(WMU_CONFLICT_CHECK_CHANGED, 0);
}

void CConflictsListCtrl::OnKeyDown(UINT key)
{
    switch (key) {
    case VK_RETURN: {
        // Enter always opens from the subject column of the active side; header rows are skipped
        // inside OpenConflictMessage with S_FALSE.
        const int column = m_nActiveSide == SIDE_LOCAL ? COL_LOCAL_SUBJECT : COL_GLOBAL_SUBJECT;
        for (const int row : RowsForKeys())
            OpenConflictMessage(row, column);
        break;
    }
    case VK_LEFT:
        SetActiveSide(SIDE_LOCAL);
        break;
    case VK_RIGHT:
        SetActiveSide(SIDE_GLOBAL);
        break;
    default:
        break;
    }
}

void CConflictsListCtrl::OnKeyUp(UINT key)
{
    if (key != VK_SPACE)
        return;
    for (const int row : RowsForKeys())
        ToggleCheck(row, m_nActiveSide);
}

void CConflictsListCtrl::OnButtonDown(int row, int column)
{
    const int side = SideOfColumn(column);
    // A click on the state column changes neither the side nor a tick.
    if (side < 0)
        return;
    SetActiveSide(side);
    if (column == COL_LOCAL_TICK || column == COL_GLOBAL_TICK)
        ToggleCheck(row, side);
}

void CConflictsListCtrl::OnDoubleClick(int row, int column)
{
    if (IsLocalText(column) || IsGlobalText(column))
        OpenConflictMessage(row, column);
}

// --- Forms ----------------------------------------------------------------------------------------

HRESULT CConflictsListCtrl::OpenConflictMessage(int row, int column)
{
    // Headers and non-text columns give S_FALSE; both the conflicts and the profile must have been
    // set, else E_POINTER.
    if (!IsRow(row) || !GetRow(row).pEntry || !(IsLocalText(column) || IsGlobalText(column)))
        return S_FALSE;
    if (!m_pConflicts || !m_pProfile)
        return E_POINTER;
    const bool local = IsLocalText(column);

    ComPtr<IConflict> conflict;
    // The conflict is looked up by the entry's index; local columns use its destination folder and
    // message, global ones its source.
    HRESULT hr = m_pConflicts->get_Items(GetRow(row).pEntry->nIndex, conflict.put());
    if (!TraceHResult(hr, "get_Items", kFile, __LINE__))
        return hr;
    ComPtr<IUnknown> folderUnknown, messageUnknown;
    ComPtr<IStore> store;
    hr = local ? conflict->get_DestinationFolder(folderUnknown.put()) : conflict->get_SourceFolder(folderUnknown.put());
    if (!TraceHResult(hr, "get_Folder", kFile, __LINE__))
        return hr;
    hr = local ? conflict->get_DestinationMessage(messageUnknown.put())
               : conflict->get_SourceMessage(messageUnknown.put());
    if (!TraceHResult(hr, "get_Message", kFile, __LINE__))
        return hr;
    if (!folderUnknown || !messageUnknown)
        return S_FALSE; // this side has no message
    hr = local ? m_pProfile->get_Destination(store.put()) : m_pProfile->get_Source(store.put());
    if (!TraceHResult(hr, "get_Store", kFile, __LINE__))
        return hr;

    ComPtr<IMAPIFolder> folder;
    ComPtr<IMessage> message;
    ComPtr<IUnknown> sessionUnknown, mdbUnknown;
    ComPtr<IMAPISession> session;
    ComPtr<IMsgStore> mdb;
    // Each step runs only while the previous one succeeded, so the first failing hr is the one
    // returned.
    hr = folderUnknown.As(folder);
    if (TraceHResult(hr, "QueryInterface", kFile, __LINE__))
        hr = messageUnknown.As(message);
    if (TraceHResult(hr, "QueryInterface", kFile, __LINE__))
        hr = store->get_Session(sessionUnknown.put());
    if (TraceHResult(hr, "get_Session", kFile, __LINE__))
        hr = sessionUnknown.As(session);
    if (TraceHResult(hr, "QueryInterface", kFile, __LINE__))
        hr = store->get_MDB(mdbUnknown.put());
    if (TraceHResult(hr, "get_MDB", kFile, __LINE__))
        hr = mdbUnknown.As(mdb);
    if (!TraceHResult(hr, "QueryInterface", kFile, __LINE__))
        return hr;

    ComPtr<IMAPIFormMgr> formMgr;
    hr = MAPIOpenFormMgr(session.get(), formMgr.put());
    if (!TraceHResult(hr, "MAPIOpenFormMgr", kFile, __LINE__))
        return hr;

    SizedSPropTagArray(5, tags) = {5, {PR_MESSAGE_FLAGS, PR_MESSAGE_CLASS_A, PR_ACCESS, PR_ENTRYID, PR_MSG_STATUS}};
    ULONG count = 0;
    LPSPropValue props = nullptr;
    hr = message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &props);
    if (!TraceHResult(hr, "GetProps", kFile, __LINE__))
        return hr;
    // Each value is used only if its tag came back as requested; otherwise flags and status fall
    // back to 0 and the class to "IPM.Note".
    const ULONG flags = props[0].ulPropTag == PR_MESSAGE_FLAGS ? props[0].Value.l : 0;
    const std::string messageClass =
        props[1].ulPropTag == PR_MESSAGE_CLASS_A && props[1].Value.lpszA ? props[1].Value.lpszA : "IPM.Note";
    const ULONG status = props[4].ulPropTag == PR_MSG_STATUS ? props[4].Value.l : 0;
    // The class string was copied out first because lpszA points into the buffer being freed.
    MAPIFreeBuffer(props);

    ComPtr<CMyMAPIFormViewer> site;
    // Attach adopts the new viewer's initial reference rather than adding one; the viewer is given
    // this list as its parent.
    site.Attach(new CMyMAPIFormViewer(session.get(), mdb.get(), folder.get(), message.get(), nullptr, this));
    ComPtr<IMAPIMessageSite> messageSite;
    ComPtr<IMAPIViewContext> viewContext;
    hr = site->QueryInterface(IID_IMAPIMessageSite, messageSite.put_void());
    if (TraceHResult(hr, "QueryInterface", kFile, __LINE__))
        hr = site->QueryInterface(IID_IMAPIViewContext, viewContext.put_void());
    if (!TraceHResult(hr, "QueryInterface", kFile, __LINE__))
        return hr;

    ComPtr<IMAPIForm> form;
    hr = formMgr->LoadForm(reinterpret_cast<ULONG_PTR>(m_hWnd), 0, messageClass.c_str(), status, flags, folder.get(),
                           messageSite.get(), message.get(), viewContext.get(), IID_IMAPIForm, form.put_void());
    if (!TraceHResult(hr, "LoadForm", kFile, __LINE__))
        return hr;
    // The site must hold the form before DoVerb opens it; the DoVerb result is traced and returned
    // as is.
    hr = site->SetForm(form.get());
    if (!TraceHResult(hr, "SetForm", kFile, __LINE__))
        return hr;
    hr = form->DoVerb(EXCHIVERB_OPEN, viewContext.get(), reinterpret_cast<ULONG_PTR>(m_hWnd), nullptr);
    TraceHResult(hr, "DoVerb", kFile, __LINE__);
    return hr;
}

LONG CConflictsListCtrl::AddRef()
{
    OutputDebugStringA("CFolderDlg::AddRef\n");
    const LONG count = ++m_cRef;
    OutputDebugStringA(("CMessageListCtrl.m_cRef increased to " + std::to_string(count) + ".\n").c_str());
    // The dialog receives 1 while the count is above 1, i.e. some form is open, and 0 once only
    // the list's own reference remains.
    PostToDialog(WMU_FORM_COUNT_CHANGED, count > 1 ? 1 : 0);
    return count;
}

LONG CConflictsListCtrl::Release()
{
    OutputDebugStringA("CFolderDlg::Release\n");
    const LONG count = --m_cRef;
    OutputDebugStringA(("CMessageListCtrl.m_cRef decreased to " + std::to_string(count) + ".\n").c_str());
    PostToDialog(WMU_FORM_COUNT_CHANGED, count > 1 ? 1 : 0);
    return count;
}

void CConflictsListCtrl::AttachSite(CMyMAPIFormViewer* site)
{
    // The set keeps each site once, so a repeated attach adds no reference and detaching an
    // unknown site releases none.
    if (m_sites.insert(site).second)
        AddRef();
}

void CConflictsListCtrl::DetachSite(CMyMAPIFormViewer* site)
{
    if (m_sites.erase(site))
        Release();
}
