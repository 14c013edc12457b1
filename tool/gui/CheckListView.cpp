/*
 * Mirrors a CCheckListCtrl model into a report-style wxListCtrl. The model calls m_onRedraw with a
 * row, or with a negative value for all rows, and the view then syncs columns, row count and each
 * row's text, image and colours. m_applying counts nested updates, so selection events caused by
 * the view's own changes are ignored. A user's selection is passed to the model after the event,
 * and the toolkit's selection is cleared again.
 */
#include "CheckListView.h"

#include <wx/settings.h>

#include <algorithm>

namespace {

// Unpacks red from the low byte, then green, then blue: 0x00FF8040 gives red 0x40, green 0x80 and
// blue 0xFF.
wxColour FromColourRef(unsigned colour)
{
    return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

} // namespace

CCheckListView::CCheckListView(wxWindow* parent, wxWindowID id, CCheckListCtrl& model, const wxPoint& pos,
                               const wxSize& size)
    : wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN), m_model(model)
{
    // Set here and cleared in the destructor, so the model never calls a destroyed view.
    m_model.m_onRedraw = [this](int row) {
        if (row < 0)
            ShowAll();
        else
            ShowRow(row);
    };
    m_model.SetWidth(GetClientSize().x);
    ShowAll();
    Bind(wxEVT_LIST_ITEM_SELECTED, &CCheckListView::OnSelected, this);
    Bind(wxEVT_SIZE, &CCheckListView::OnSize, this);
}

CCheckListView::~CCheckListView() { m_model.m_onRedraw = nullptr; }

void CCheckListView::SetMarkImages(wxImageList* images)
{
    AssignImageList(images, wxIMAGE_LIST_SMALL);
    ShowAll();
}

void CCheckListView::ShowAll()
{
    ++m_applying;
    // Columns are rebuilt only when their count differs. Otherwise the widths are synced, except
    // for the last column, which FillLastColumn sizes.
    if (GetColumnCount() != m_model.GetColumnCount()) {
        DeleteAllColumns();
        for (int column = 0; column < m_model.GetColumnCount(); ++column)
            InsertColumn(column, wxString::FromUTF8(m_model.GetColumn(column).text), wxLIST_FORMAT_LEFT,
                         m_model.GetColumn(column).width);
    } else {
        for (int column = 0; column + 1 < m_model.GetColumnCount(); ++column)
            if (GetColumnWidth(column) != m_model.GetColumnWidth(column))
                SetColumnWidth(column, m_model.GetColumnWidth(column));
    }
    FillLastColumn();
    // Trims or pads with empty items; ShowRow fills in their contents.
    while (GetItemCount() > m_model.GetItemCount())
        DeleteItem(GetItemCount() - 1);
    while (GetItemCount() < m_model.GetItemCount())
        InsertItem(GetItemCount(), wxString());
    // The count is dropped before the loop because ShowRow raises and lowers it itself.
    --m_applying;
    for (int row = 0; row < m_model.GetItemCount(); ++row)
        ShowRow(row);
}

void CCheckListView::ShowRow(int row)
{
    // A row past the list's end triggers a full rebuild, which shows every row.
    if (row >= GetItemCount())
        return ShowAll();
    ++m_applying;
    for (int column = 0; column < m_model.GetColumnCount(); ++column)
        SetItem(row, column, wxString::FromUTF8(m_model.GetItemText(row, column)), column == 0 ? 0 : -1);
    if (GetImageList(wxIMAGE_LIST_SMALL))
        SetItemImage(row, std::min(m_model.GetCheckImage(row), GetImageList(wxIMAGE_LIST_SMALL)->GetImageCount() - 1));
    wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    switch (m_model.GetRowLook(row)) {
    case CCheckListCtrl::RowLook::Marked:
        text = FromColourRef(CCheckListCtrl::kMarkedText);
        break;
    case CCheckListCtrl::RowLook::MarkedSelected:
        text = FromColourRef(CCheckListCtrl::kMarkedText);
        back = FromColourRef(CCheckListCtrl::kMarkedSelectedBack);
        break;
    case CCheckListCtrl::RowLook::Selected:
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
        back = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        break;
    case CCheckListCtrl::RowLook::Normal:
        break;
    }
    SetItemTextColour(row, text);
    SetItemBackgroundColour(row, back);
    // The toolkit keeps no selection of its own.
    SetItemState(row, 0, wxLIST_STATE_SELECTED);
    --m_applying;
}

void CCheckListView::OnSelected(wxListEvent& event)
{
    if (m_applying)
        return;
    const int row = static_cast<int>(event.GetIndex());
    // Deferred until the toolkit finishes the selection, so ShowRow can clear it after the model
    // has taken the row.
    CallAfter([this, row] { m_model.SelectItem(row); ShowRow(row); });
}

void CCheckListView::OnSize(wxSizeEvent& event)
{
    // Skipped so that the default sizing still runs.
    event.Skip();
    const int width = GetClientSize().x;
    m_model.OnWidthChanging(width);
    ++m_applying;
    FillLastColumn();
    --m_applying;
}

void CCheckListView::FillLastColumn()
{
    // The last column takes the room the others leave, so a long path is not cut beside empty
    // space.
    const int count = m_model.GetColumnCount();
    if (count < 1 || GetColumnCount() != count)
        return;
    int others = 0;
    for (int column = 0; column + 1 < count; ++column)
        others += m_model.GetColumnWidth(column);
    // A client width of 500 with other columns of 120 and 80 gives 300. A result below
    // kMinColumnWidth is raised to that minimum.
    const int width = std::max(CCheckListCtrl::kMinColumnWidth, GetClientSize().x - others);
    // Nothing changes before the control has a width.
    if (GetClientSize().x > 0 && GetColumnWidth(count - 1) != width)
        SetColumnWidth(count - 1, width);
}
