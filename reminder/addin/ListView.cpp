/*
 * Keeps a list view's columns, rows, cell texts, images, states and data in memory and serves them
 * to a toolkit view through IListModel. The control window, made as a custom dialog item of class
 * "SysListView32", hands its messages to WindowProc, which answers the list view queries from the
 * same memory. Each change calls the observer so the view can redraw. State changes, deletions and
 * user actions go to the dialog as WM_NOTIFY. Reads of widths and column order first call the
 * header reader so the view can report what it shows.
 */
#include "ListView.h"

#include "base/DialogItems.h"
#include "base/Utf.h"
#include "base/Window.h"

#include <algorithm>
#include <numeric>

namespace {

// The width LVSCW_AUTOSIZE gives a text: an average character and the cell's margins.
constexpr int kCharWidth = 7;
constexpr int kCellMargin = 12;

// The width is counted in UTF-16 units, not UTF-8 bytes: "Name" gives 4 * 7 + 12 = 40 pixels.
int TextWidth(const std::string& text)
{
    return static_cast<int>(platform::Utf8ToUtf16(text).size()) * kCharWidth + kCellMargin;
}

} // namespace

// The window goes first, so its WM_NCDESTROY can still delete the rows with their notifications.
// Gone comes last, after which the view must not call back into the list.
CListView::~CListView()
{
    DestroyWindow();
    if (m_observer)
        m_observer(Change::Gone, -1);
}

// The style and id are kept before the window exists because Notify puts m_id in every
// notification. WS_VISIBLE and WS_TABSTOP are always added. Returns FALSE when no window was made.
BOOL CListView::Create(HWND dialog, int id, DWORD style)
{
    m_style = style;
    m_id = id;
    m_hWnd = platform::CreateCustomDialogItem(
        dialog, "SysListView32", id, style | WS_VISIBLE | WS_TABSTOP,
        [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(hwnd, message, wParam, lParam); });
    return m_hWnd != nullptr;
}

// IsWindow keeps a handle the system has already destroyed from being destroyed again. The handle
// is cleared in either case.
void CListView::DestroyWindow()
{
    if (m_hWnd && IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

// The order is: the overridable hook first, then the list view queries answered from memory, then
// teardown. Anything left goes to the default procedure.
LRESULT CListView::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (ProcessWindowMessage(hwnd, message, wParam, lParam, result))
        return result;
    if (AnswerQuery(message, wParam, lParam, result))
        return result;
    if (message == WM_NCDESTROY) {
        // The rows go with the control, each with its notification.
        DeleteAllItems();
        // The rows are deleted while m_hWnd is still set, so their notifications reach the parent.
        // Once the handle is cleared, later Notify calls send nothing.
        m_hWnd = nullptr;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

namespace {

// Copies at most size - 1 bytes plus a terminator and returns the bytes copied. "Inbox" into a
// buffer of 4 gives "Inb" and 3. A null buffer or a size of zero or less copies nothing.
int CopyText(const std::string& text, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

} // namespace

// wParam is a row, a column or a count depending on the message. Each handled message returns
// true, even on failure, so it never reaches the default procedure.
bool CListView::AnswerQuery(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const
{
    const int index = static_cast<int>(wParam);
    switch (message) {
    case LVM_GETITEMCOUNT: result = GetItemCount(); return true;
    case LVM_GETITEMSTATE: result = IsRow(index) ? GetItemState(index, static_cast<UINT>(lParam)) : 0; return true;
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        // Text comes back only for an existing row and column. The result is the number of bytes
        // copied, 0 otherwise.
        result = item && IsRow(index) && item->iSubItem >= 0 && item->iSubItem < GetColumnCount()
                     ? CopyText(GetItemText(index, item->iSubItem), item->pszText, item->cchTextMax)
                     : 0;
        return true;
    }
    case LVM_GETCOLUMNA: {
        auto* column = reinterpret_cast<LVCOLUMNA*>(lParam);
        if (!column || index < 0 || index >= GetColumnCount()) {
            result = FALSE;
            return true;
        }
        const Column c = GetColumn(index);
        // The format is always filled in. The width and the text are filled in only when the mask
        // asks for them.
        column->fmt = c.format;
        if (column->mask & LVCF_WIDTH)
            column->cx = c.width;
        if (column->mask & LVCF_TEXT)
            CopyText(c.text, column->pszText, column->cchTextMax);
        result = TRUE;
        return true;
    }
    case LVM_GETCOLUMNORDERARRAY: {
        const std::vector<int> order = GetColumnOrderArray();
        auto* out = reinterpret_cast<int*>(lParam);
        // wParam must equal the column count exactly. With 3 columns, wParam 2 gives FALSE and the
        // buffer is left untouched.
        if (!out || static_cast<std::size_t>(index) != order.size()) {
            result = FALSE;
            return true;
        }
        std::copy(order.begin(), order.end(), out);
        result = TRUE;
        return true;
    }
    default: return false;
    }
}

// Handles nothing by default; a derived class can take messages here before the queries.
BOOL CListView::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&)
{
    return FALSE;
}

// Sends the notification synchronously and returns the parent's answer. lParam carries the row's
// data, or 0 for a row such as -1. Without a window, nothing is sent and the result is 0.
LRESULT CListView::Notify(UINT code, int row, UINT newState, UINT oldState, UINT changed) const
{
    if (!m_hWnd)
        return 0;
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(m_id);
    nm.hdr.code = code;
    nm.iItem = row;
    nm.iSubItem = 0;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.lParam = IsRow(row) ? m_rows[static_cast<std::size_t>(row)].data : 0;
    return SendMessageA(GetParent(m_hWnd), WM_NOTIFY, static_cast<WPARAM>(m_id), reinterpret_cast<LPARAM>(&nm));
}

void CListView::Changed(Change change, int row) const
{
    if (m_observer)
        m_observer(change, row);
}

// Turning check boxes on gives each row that has no state image the unchecked image 1. Rows that
// already have one keep it. Turning them off leaves the states as they are. Returns the previous
// style.
DWORD CListView::SetExtendedListViewStyle(DWORD style)
{
    const DWORD previous = m_exStyle;
    m_exStyle = style;
    if ((style & LVS_EX_CHECKBOXES) && !(previous & LVS_EX_CHECKBOXES))
        for (Row& row : m_rows)
            if (!(row.state & LVIS_STATEIMAGEMASK))
                row.state |= INDEXTOSTATEIMAGEMASK(1);
    Changed(Change::Rows);
    return previous;
}

void CListView::SetImageList(std::vector<HICON> images)
{
    m_images = std::move(images);
    Changed(Change::Images);
}

// The column index is clamped to [0, count]. Order indexes at or after it move up by one. The
// display position is `order` when it lies in [0, count], otherwise the column's own index.
// Example: order [1,0], insert at 1 with order -1 gives [2,0] and then [2,1,0]. Rows shorter than
// the column stay short, because missing cells read as empty text and image -1.
int CListView::InsertColumn(int column, const std::string& text, int format, int width, int order)
{
    const int count = GetColumnCount();
    column = std::clamp(column, 0, count);
    m_columns.insert(m_columns.begin() + column, Column{text, format, width});
    for (int& index : m_order)
        if (index >= column)
            ++index;
    const int at = order < 0 || order > count ? std::min(column, count) : order;
    m_order.insert(m_order.begin() + at, column);
    for (Row& row : m_rows) {
        if (static_cast<int>(row.texts.size()) > column)
            row.texts.insert(row.texts.begin() + column, std::string());
        if (static_cast<int>(row.images.size()) > column)
            row.images.insert(row.images.begin() + column, -1);
    }
    Changed(Change::Columns);
    return column;
}

// The column is removed from the display order, and indexes above it move down. Order [2,1,0]
// after deleting column 1 becomes [1,0].
BOOL CListView::DeleteColumn(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return FALSE;
    m_columns.erase(m_columns.begin() + column);
    m_order.erase(std::find(m_order.begin(), m_order.end(), column));
    for (int& index : m_order)
        if (index > column)
            --index;
    for (Row& row : m_rows) {
        if (static_cast<int>(row.texts.size()) > column)
            row.texts.erase(row.texts.begin() + column);
        if (static_cast<int>(row.images.size()) > column)
            row.images.erase(row.images.begin() + column);
    }
    Changed(Change::Columns);
    return TRUE;
}

// The first column's texts go too; the rows themselves stay, with no cells.
void CListView::DeleteAllColumns()
{
    m_columns.clear();
    m_order.clear();
    for (Row& row : m_rows) {
        row.texts.clear();
        row.images.clear();
    }
    Changed(Change::Columns);
}

// AUTOSIZE measures only the cells; AUTOSIZE_USEHEADER measures the header as well. Example:
// header "Name" (40) and cells "Ab" (26) and "Folder" (54) give 54, or 74 in column 0 with check
// boxes. An explicit negative width becomes 0.
BOOL CListView::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount())
        return FALSE;
    const bool fit = width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER;
    if (fit) {
        int widest = width == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(m_columns[static_cast<std::size_t>(column)].text) : 0;
        for (int row = 0; row < GetItemCount(); ++row)
            widest = std::max(widest, TextWidth(GetItemText(row, column)));
        // Room for the check box of the first column.
        if (column == 0 && HasCheckBoxes())
            widest += 20;
        width = widest;
    }
    Column& changed = m_columns[static_cast<std::size_t>(column)];
    changed.fitText = fit;
    changed.width = std::max(width, 0);
    Changed(Change::Columns);
    return TRUE;
}

// Exactly the given column fills; an index outside the columns, such as -1, clears fill from all
// of them.
void CListView::SetFillColumn(int column)
{
    for (int c = 0; c < GetColumnCount(); ++c)
        m_columns[static_cast<std::size_t>(c)].fill = c == column;
    Changed(Change::Columns);
}

// Only sets the flag; nothing here clears it.
void CListView::SetIconColumn(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    m_columns[static_cast<std::size_t>(column)].iconOnly = true;
    Changed(Change::Columns);
}

// The view reports its widths first, so a width the user dragged is returned. An index outside the
// columns gives 0.
int CListView::GetColumnWidth(int column) const
{
    ReadHeader();
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<std::size_t>(column)].width : 0;
}

IListModel::Column CListView::GetColumn(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<std::size_t>(column)] : Column{};
}

std::vector<int> CListView::GetColumnOrderArray() const
{
    ReadHeader();
    return m_order;
}

// The order must name each column exactly once. For example, [0,0,2] sorts to something other than
// [0,1,2] and is refused.
BOOL CListView::SetColumnOrderArray(const std::vector<int>& order)
{
    // A permutation of the columns, nothing else.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(m_columns.size());
    std::iota(all.begin(), all.end(), 0);
    if (sorted != all)
        return FALSE;
    m_order = order;
    Changed(Change::Columns);
    return TRUE;
}

void CListView::ReadHeader() const
{
    if (m_headerReader)
        m_headerReader();
}

// The row index is clamped. Only the first column's text is set, and the row starts unselected.
// With check boxes on, it starts unchecked (image 1). The parent gets no notification; only the
// observer is told.
int CListView::InsertItem(int row, const std::string& text, LPARAM data)
{
    row = std::clamp(row, 0, GetItemCount());
    Row added;
    added.texts.push_back(text);
    added.data = data;
    if (HasCheckBoxes())
        added.state = INDEXTOSTATEIMAGEMASK(1);
    m_rows.insert(m_rows.begin() + row, std::move(added));
    Changed(Change::Rows);
    return row;
}

// A list without columns still takes column 0 through max(count, 1). Missing cells in between are
// filled with empty texts.
BOOL CListView::SetItemText(int row, int column, const std::string& text)
{
    if (!IsRow(row) || column < 0 || column >= std::max(GetColumnCount(), 1))
        return FALSE;
    auto& texts = m_rows[static_cast<std::size_t>(row)].texts;
    if (static_cast<int>(texts.size()) <= column)
        texts.resize(static_cast<std::size_t>(column) + 1);
    texts[static_cast<std::size_t>(column)] = text;
    Changed(Change::Row, row);
    return TRUE;
}

std::string CListView::GetItemText(int row, int column) const
{
    if (!IsRow(row) || column < 0)
        return {};
    const auto& texts = m_rows[static_cast<std::size_t>(row)].texts;
    return column < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(column)] : std::string();
}

// Missing cells in between are filled with -1, meaning no image.
BOOL CListView::SetItemImage(int row, int column, int image)
{
    if (!IsRow(row) || column < 0 || column >= std::max(GetColumnCount(), 1))
        return FALSE;
    auto& images = m_rows[static_cast<std::size_t>(row)].images;
    if (static_cast<int>(images.size()) <= column)
        images.resize(static_cast<std::size_t>(column) + 1, -1);
    images[static_cast<std::size_t>(column)] = image;
    Changed(Change::Row, row);
    return TRUE;
}

int CListView::GetItemImage(int row, int column) const
{
    if (!IsRow(row) || column < 0)
        return -1;
    const auto& images = m_rows[static_cast<std::size_t>(row)].images;
    return column < static_cast<int>(images.size()) ? images[static_cast<std::size_t>(column)] : -1;
}

// Neither the observer nor the parent is told.
BOOL CListView::SetItemData(int row, LPARAM data)
{
    if (!IsRow(row))
        return FALSE;
    m_rows[static_cast<std::size_t>(row)].data = data;
    return TRUE;
}

LPARAM CListView::GetItemData(int row) const
{
    return IsRow(row) ? m_rows[static_cast<std::size_t>(row)].data : 0;
}

UINT CListView::GetItemState(int row, UINT mask) const
{
    return IsRow(row) ? m_rows[static_cast<std::size_t>(row)].state & mask : 0;
}

// The row must exist. A nonzero answer to LVN_ITEMCHANGING vetoes the change and returns false.
// The row is checked again because the parent may delete rows during that call. m_selectedCount
// moves by the difference in the selected bit. LVN_ITEMCHANGED reports the state the row had
// before LVN_ITEMCHANGING.
bool CListView::ChangeState(int row, UINT state, UINT mask)
{
    const UINT oldState = m_rows[static_cast<std::size_t>(row)].state;
    const UINT newState = (oldState & ~mask) | (state & mask);
    if (newState == oldState)
        return true;
    if (Notify(LVN_ITEMCHANGING, row, newState, oldState, LVIF_STATE))
        return false;
    // The dialog may have changed the rows meanwhile.
    if (!IsRow(row))
        return false;
    Row& target = m_rows[static_cast<std::size_t>(row)];
    const bool wasSelected = (target.state & LVIS_SELECTED) != 0;
    target.state = (target.state & ~mask) | (state & mask);
    const bool isSelected = (target.state & LVIS_SELECTED) != 0;
    m_selectedCount += static_cast<int>(isSelected) - static_cast<int>(wasSelected);
    Changed(Change::Row, row);
    Notify(LVN_ITEMCHANGED, row, target.state, oldState, LVIF_STATE);
    return true;
}

// Row -1 applies the change to every row, each with its own notifications and vetoes, and always
// returns TRUE.
BOOL CListView::SetItemState(int row, UINT state, UINT mask)
{
    if (row == -1) {
        for (int i = 0; i < GetItemCount(); ++i)
            ChangeState(i, state, mask);
        return TRUE;
    }
    if (!IsRow(row))
        return FALSE;
    // One selected row at most: the others let go first.
    if (IsSingleSelection() && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED))
        for (int i = 0; i < GetItemCount(); ++i)
            if (i != row && (m_rows[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
                ChangeState(i, 0, LVIS_SELECTED);
    return ChangeState(row, state, mask) ? TRUE : FALSE;
}

// The state image index sits in bits 12-15, and index 2 means checked: 0x2000 >> 12 is 2, minus 1
// is 1, so TRUE. Index 0 wraps in unsigned arithmetic and gives FALSE.
BOOL CListView::GetCheckState(int row) const
{
    return ((GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1 ? TRUE : FALSE;
}

BOOL CListView::SetCheckState(int row, BOOL checked)
{
    return SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

// LVN_DELETEITEM goes out before the erase so the parent can still read the row's data. The row is
// checked again because the parent may have deleted it meanwhile.
BOOL CListView::DeleteItem(int row)
{
    if (!IsRow(row))
        return FALSE;
    Notify(LVN_DELETEITEM, row);
    if (!IsRow(row))
        return FALSE;
    if (m_rows[static_cast<std::size_t>(row)].state & LVIS_SELECTED)
        --m_selectedCount;
    m_rows.erase(m_rows.begin() + row);
    Changed(Change::Rows);
    return TRUE;
}

// An empty list sends nothing. Otherwise LVN_DELETEALLITEMS goes out and its answer is ignored.
// One LVN_DELETEITEM follows per row, after which all rows are erased at once.
BOOL CListView::DeleteAllItems()
{
    if (m_rows.empty())
        return TRUE;
    Notify(LVN_DELETEALLITEMS, -1);
    for (int row = 0; row < GetItemCount(); ++row)
        Notify(LVN_DELETEITEM, row);
    m_rows.clear();
    m_selectedCount = 0;
    Changed(Change::Rows);
    return TRUE;
}

// The search starts after `start`, so -1 starts at row 0. Only LVNI_SELECTED is looked at; without
// it, the next row of any kind is returned. Returns -1 when nothing matches.
int CListView::GetNextItem(int start, UINT flags) const
{
    for (int row = std::max(start + 1, 0); row < GetItemCount(); ++row)
        if (!(flags & LVNI_SELECTED) || (m_rows[static_cast<std::size_t>(row)].state & LVIS_SELECTED))
            return row;
    return -1;
}

// The stable sort keeps rows that compare equal in their old order. The comparison sees each row's
// data value. States travel with their rows, so the selected count still holds.
void CListView::SortItems(const std::function<int(LPARAM, LPARAM)>& compare)
{
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](const Row& a, const Row& b) { return compare(a.data, b.data) < 0; });
    Changed(Change::Rows);
}

void CListView::SetObserver(std::function<void(Change, int)> observer)
{
    m_observer = std::move(observer);
}

void CListView::SetHeaderReader(std::function<void()> reader)
{
    m_headerReader = std::move(reader);
}

// Indexes outside the rows are ignored.
void CListView::UserSelect(const std::vector<int>& rows)
{
    std::vector<bool> chosen(m_rows.size(), false);
    for (int row : rows)
        if (IsRow(row))
            chosen[static_cast<std::size_t>(row)] = true;
    // Rows let go first, then the new ones are taken; each change is heard.
    for (int row = 0; row < GetItemCount(); ++row)
        if (!chosen[static_cast<std::size_t>(row)] && (m_rows[static_cast<std::size_t>(row)].state & LVIS_SELECTED))
            ChangeState(row, 0, LVIS_SELECTED);
    // The size check guards against rows added during the notifications of the first pass.
    for (int row = 0; row < GetItemCount() && row < static_cast<int>(chosen.size()); ++row)
        if (chosen[static_cast<std::size_t>(row)] && !(m_rows[static_cast<std::size_t>(row)].state & LVIS_SELECTED)) {
            // In a single-selection list, SetItemState deselects any other row and also sets
            // focus; a multi-selection list only gets the selected bit.
            if (IsSingleSelection())
                SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            else
                ChangeState(row, LVIS_SELECTED, LVIS_SELECTED);
        }
}

// Ignored while the list has no check boxes.
void CListView::UserCheck(int row, bool checked)
{
    if (IsRow(row) && HasCheckBoxes())
        SetCheckState(row, checked ? TRUE : FALSE);
}

void CListView::UserActivate(int row)
{
    if (IsRow(row))
        Notify(NM_DBLCLK, row);
}

// The row is passed on unchecked, so -1 goes out with data 0. The point is dropped.
void CListView::UserRightClick(int row, POINT)
{
    Notify(NM_RCLICK, row);
}

// Sent to the list's own window as a right click on the header (kHeaderId) at the screen point, so
// ProcessWindowMessage in a derived class can handle it.
void CListView::UserHeaderMenu(POINT screen)
{
    if (m_hWnd)
        SendMessageA(m_hWnd, WM_PARENTNOTIFY, MAKEWPARAM(WM_RBUTTONDOWN, kHeaderId), MAKELPARAM(screen.x, screen.y));
}

// An order that is not a permutation of the columns is dropped without notice.
void CListView::UserColumnsReordered(const std::vector<int>& order)
{
    SetColumnOrderArray(order);
}

// The width is stored without calling the observer, and fitText keeps its value. A negative width
// or an unknown column is ignored.
void CListView::UserColumnResized(int column, int width)
{
    if (column >= 0 && column < GetColumnCount() && width >= 0)
        m_columns[static_cast<std::size_t>(column)].width = width;
}
