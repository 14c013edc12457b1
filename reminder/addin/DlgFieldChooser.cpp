/*
 * Lets the user reorder, show or hide and resize a reminder list's columns, working on copies of
 * them. The constructor copies the columns into m_columns by their order, and each list row keeps
 * a pointer to one copy as its item data. OK writes the copies back to the list in row order, so
 * Cancel leaves the list untouched. m_quiet stops the notification handlers while the code itself
 * changes rows, checks or the width text, and UpdateControls keeps the buttons and the width edit
 * in step with the selected row.
 */
#include "DlgFieldChooser.h"

#include "ColumnLayout.h"
#include "ModuleInstance.h"
#include "ReminderListCtrl.h"
#include "base/DialogItems.h"
#include "base/ListView.h"
#include "base/Window.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

constexpr UINT IDS_CAPTION = 1020;
constexpr UINT IDS_INSTRUCTION = 1021;
constexpr UINT IDS_FIELDS = 1022;
constexpr UINT IDS_UP = 1023;
constexpr UINT IDS_DOWN = 1024;
constexpr UINT IDS_SHOW = 1025;
constexpr UINT IDS_HIDE = 1026;
constexpr UINT IDS_WIDTH = 1027;
constexpr UINT IDS_OK = 1028;
constexpr UINT IDS_CANCEL = 1029;
constexpr UINT IDS_FIELDNAME = 530;

// Dialog 263 in dialog units.
constexpr DialogControl kControls[] = {
    {ControlKind::Static, CDlgFieldChooser::IDC_INSTRUCTION, IDS_INSTRUCTION, 7, 7, 206, 18},
    {ControlKind::Static, CDlgFieldChooser::IDC_FIELDS_LABEL, IDS_FIELDS, 7, 28, 150, 9},
    {ControlKind::ListView, CDlgFieldChooser::IDC_FIELDS, 0, 7, 39, 150, 118, WS_TABSTOP},
    {ControlKind::PushButton, CDlgFieldChooser::IDC_UP, IDS_UP, 163, 39, 50, 14},
    {ControlKind::PushButton, CDlgFieldChooser::IDC_DOWN, IDS_DOWN, 163, 57, 50, 14},
    {ControlKind::PushButton, CDlgFieldChooser::IDC_SHOW, IDS_SHOW, 163, 75, 50, 14},
    {ControlKind::PushButton, CDlgFieldChooser::IDC_HIDE, IDS_HIDE, 163, 93, 50, 14},
    {ControlKind::Static, CDlgFieldChooser::IDC_WIDTH_LABEL, IDS_WIDTH, 7, 164, 100, 9},
    {ControlKind::Edit, CDlgFieldChooser::IDC_WIDTH, 0, 110, 162, 30, 12},
    {ControlKind::DefPushButton, IDOK, IDS_OK, 109, 181, 50, 14},
    {ControlKind::PushButton, IDCANCEL, IDS_CANCEL, 163, 181, 50, 14},
};
constexpr DialogTemplate kLayout{CDlgFieldChooser::IDD, 220, 202, IDS_CAPTION, kControls};

// The state image index sits in bits 12 to 15; with check boxes, index 2 is the checked box and 1
// the unchecked one.
bool IsChecked(UINT state)
{
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

} // namespace

CDlgFieldChooser::CDlgFieldChooser(CReminderListCtrl* list) : CAddinDialog(kLayout), m_list(list)
{
    // Columns whose order lies outside m_columns are dropped; the rest land at the index of their
    // order, so the rows later come in that order.
    const std::vector<CReminderColumn> shown = ColumnLayout::InDisplayOrder(list->Columns(), list->HeaderOrder());
    for (const CReminderColumn& column : shown) {
        const auto order = static_cast<std::size_t>(column.GetOrder());
        if (order < m_columns.size())
            m_columns[order] = column;
    }
}

CReminderColumn* CDlgFieldChooser::RowColumn(int row) const
{
    return reinterpret_cast<CReminderColumn*>(m_fields.GetItemData(row));
}

void CDlgFieldChooser::OnInitDialog()
{
    CreateControls();
    m_fields.Create(m_hWnd, IDC_FIELDS, CListView::LVS_SINGLESEL);

    // Quiet while the rows are filled, so the check states set here neither write visibility back
    // nor get refused as the last shown column.
    m_quiet = true;
    m_fields.SetExtendedListViewStyle(LVS_EX_CHECKBOXES);
    m_fields.InsertColumn(0, LoadAddinString(IDS_FIELDNAME), LVCFMT_LEFT, 100);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        CReminderColumn& column = m_columns[i];
        const int row = m_fields.InsertItem(static_cast<int>(i), column.GetName(), reinterpret_cast<LPARAM>(&column));
        m_fields.SetCheckState(row, column.IsVisible() ? TRUE : FALSE);
    }
    m_quiet = false;
    m_fields.SetColumnWidth(0, LVSCW_AUTOSIZE);
    // At most three characters of width can be typed.
    SendDlgItemMessageA(m_hWnd, IDC_WIDTH, EM_LIMITTEXT, 3, 0);
    UpdateControls();
}

int CDlgFieldChooser::Selected() const
{
    return m_fields.GetNextItem(-1, LVNI_SELECTED);
}

int CDlgFieldChooser::CheckedCount() const
{
    int count = 0;
    for (int row = 0; row < m_fields.GetItemCount(); ++row)
        if (m_fields.GetCheckState(row))
            ++count;
    return count;
}

void CDlgFieldChooser::UpdateControls()
{
    const int sel = Selected();
    const int n = m_fields.GetItemCount();
    const bool has = sel >= 0;
    EnableWindow(GetDlgItem(m_hWnd, IDC_UP), has && sel > 0);
    EnableWindow(GetDlgItem(m_hWnd, IDC_DOWN), has && sel < n - 1);
    EnableWindow(GetDlgItem(m_hWnd, IDC_SHOW), has && !m_fields.GetCheckState(sel));
    // Hide needs another checked row, so at least one column stays shown.
    EnableWindow(GetDlgItem(m_hWnd, IDC_HIDE), has && m_fields.GetCheckState(sel) && CheckedCount() >= 2);
    const CReminderColumn* column = has ? RowColumn(sel) : nullptr;
    // Shown without the edit's notification reaching the width again.
    const bool quiet = m_quiet;
    m_quiet = true;
    SetDlgItemTextA(m_hWnd, IDC_WIDTH, column ? std::to_string(column->GetWidth()).c_str() : "");
    // The caller's quiet state is put back rather than cleared, so a caller that was quiet stays
    // quiet.
    m_quiet = quiet;
}

// Swaps everything the two rows hold, so each column's pointer and check travel together, then
// renumbers both columns by their new rows: swapping rows 2 and 3 gives the column now at row 2
// order 2.
void CDlgFieldChooser::MoveItem(int a, int b)
{
    const int n = m_fields.GetItemCount();
    if (a < 0 || b < 0 || a >= n || b >= n)
        return;
    // Quiet so the swapped checks reach neither the visibility handler nor the last-column guard.
    m_quiet = true;
    const std::string textA = m_fields.GetItemText(a, 0);
    const std::string textB = m_fields.GetItemText(b, 0);
    const LPARAM dataA = m_fields.GetItemData(a);
    const LPARAM dataB = m_fields.GetItemData(b);
    const BOOL checkA = m_fields.GetCheckState(a);
    const BOOL checkB = m_fields.GetCheckState(b);
    m_fields.SetItemText(a, 0, textB);
    m_fields.SetItemText(b, 0, textA);
    m_fields.SetItemData(a, dataB);
    m_fields.SetItemData(b, dataA);
    m_fields.SetCheckState(a, checkB);
    m_fields.SetCheckState(b, checkA);
    if (CReminderColumn* column = RowColumn(a))
        column->SetOrder(a);
    if (CReminderColumn* column = RowColumn(b))
        column->SetOrder(b);
    m_quiet = false;
}

void CDlgFieldChooser::OnUp()
{
    const int sel = Selected();
    if (sel <= 0)
        return;
    MoveItem(sel, sel - 1);
    // The selection follows the moved item; the list is single-select, so the old row loses it.
    m_fields.SetItemState(sel - 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateControls();
}

void CDlgFieldChooser::OnDown()
{
    const int sel = Selected();
    if (sel < 0 || sel >= m_fields.GetItemCount() - 1)
        return;
    MoveItem(sel, sel + 1);
    m_fields.SetItemState(sel + 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateControls();
}

void CDlgFieldChooser::OnShow(bool show)
{
    const int sel = Selected();
    // Not quiet: the check change goes through OnListItemChanging and OnListItemChanged, which set
    // the column's visibility.
    if (sel >= 0)
        m_fields.SetCheckState(sel, show ? TRUE : FALSE);
    UpdateControls();
}

void CDlgFieldChooser::OnEditFieldWithChange()
{
    if (m_quiet)
        return;
    // Only a whole number of pixels the stored layout can hold; anything else leaves the width.
    const std::string text = ItemText(IDC_WIDTH);
    int width = 0;
    // from_chars takes no blanks or sign, so "120" sets 120 while "", " 12" or "12a" leave the
    // width as it was; zero and widths above the layout's maximum are refused too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (error != std::errc() || end != text.data() + text.size() || width < 1 || width > ColumnLayout::kMaxWidth)
        return;
    const int sel = Selected();
    if (sel >= 0)
        if (CReminderColumn* column = RowColumn(sel))
            column->SetWidth(width);
}

// Example: with one checked row, clicking its box turns state image 2 into 1, and returning TRUE
// refuses the change. A change to no state image at all is let through.
BOOL CDlgFieldChooser::OnListItemChanging(const NMLISTVIEW* change)
{
    if (m_quiet || !(change->uChanged & LVIF_STATE))
        return FALSE;
    // The last shown column cannot be hidden.
    if (IsChecked(change->uOldState) && !IsChecked(change->uNewState) &&
        (change->uNewState & LVIS_STATEIMAGEMASK) != 0 && CheckedCount() < 2)
        return TRUE;
    return FALSE;
}

void CDlgFieldChooser::OnListItemChanged(const NMLISTVIEW* change)
{
    // Selection changes arrive here too; they rewrite the column's unchanged visibility and
    // refresh the buttons and the width text.
    if (m_quiet || !(change->uChanged & LVIF_STATE))
        return;
    if (CReminderColumn* column = RowColumn(change->iItem))
        column->SetVisible(m_fields.GetCheckState(change->iItem) != FALSE);
    UpdateControls();
}

void CDlgFieldChooser::OnOK()
{
    std::vector<CReminderColumn>& target = m_list->Columns();
    // Rows beyond the list's own column count are skipped. Each copy gets its row as its order
    // before it replaces the list's column at that index.
    for (int row = 0; row < m_fields.GetItemCount() && row < static_cast<int>(target.size()); ++row)
        if (CReminderColumn* column = RowColumn(row)) {
            column->SetOrder(row);
            target[static_cast<std::size_t>(row)] = *column;
        }
    EndDialog(IDOK);
}

BOOL CDlgFieldChooser::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return TRUE;
    case WM_COMMAND:
        // Button ids are acted on for any notification code; only the width edit looks at
        // EN_CHANGE.
        switch (LOWORD(wParam)) {
        case IDOK: OnOK(); return TRUE;
        case IDCANCEL: EndDialog(IDCANCEL); return TRUE;
        case IDC_UP: OnUp(); return TRUE;
        case IDC_DOWN: OnDown(); return TRUE;
        case IDC_SHOW: OnShow(true); return TRUE;
        case IDC_HIDE: OnShow(false); return TRUE;
        case IDC_WIDTH:
            if (HIWORD(wParam) == EN_CHANGE) {
                OnEditFieldWithChange();
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
        }
    case WM_NOTIFY: {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (!change || change->hdr.idFrom != static_cast<UINT_PTR>(IDC_FIELDS))
            return FALSE;
        if (change->hdr.code == LVN_ITEMCHANGING) {
            // TRUE as the result refuses the pending item change.
            result = OnListItemChanging(change);
            return TRUE;
        }
        if (change->hdr.code == LVN_ITEMCHANGED) {
            OnListItemChanged(change);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}
