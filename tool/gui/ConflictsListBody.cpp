/*
 * Draws the conflicts list's rows itself in a vertically scrolled window, and turns mouse and key
 * input into calls on the CConflictsListCtrl model, which holds the rows, their texts, ticks and
 * selection. Column widths are not kept here: the owner's function m_widths is asked at each paint
 * and hit test, so the body always follows the header. The body keeps only the focus row and the
 * selection anchor. RowsChanged must be called after the model's rows change, so that the scroll
 * range, the focus and the picture catch up.
 */
#include "ConflictsListBody.h"

#include "ConflictResource.h"
#include "ResourceImages.h"

#include "base/WinMessages.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace {

// The list's colours (COLORREF values).
constexpr COLORREF kHeaderFill = 0xDBBE9B;
constexpr COLORREF kHeaderLine = 0xB4B4B4;
constexpr COLORREF kColumnLine = 0x606060;
constexpr COLORREF kStruckText = 0x808080;
constexpr COLORREF kWhite = 0xFFFFFF;
// Space in pixels left free at both sides of each text box.
constexpr int kPadding = 4;

// The renderer's check box state for an image of the state list (0 none, 1 ticked, 2 partly
// ticked, 3 nothing to resolve; 4 to 7 the same on headers).
int CheckBoxFlags(int image)
{
    // image % 4 folds the header images 4 to 7 onto 0 to 3, so image 6 gives 2 and draws a partly
    // ticked box; 0 and 4 give no flags, an empty enabled box.
    switch (image % 4) {
    case 1: return wxCONTROL_CHECKED;
    case 2: return wxCONTROL_UNDETERMINED;
    case 3: return wxCONTROL_DISABLED;
    default: return 0;
    }
}

} // namespace

CConflictsListBody::CConflictsListBody(wxWindow* parent, CConflictsListCtrl& list,
                                       std::function<std::array<int, 7>()> widths)
    : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxVSCROLL),
      m_list(list), m_widths(std::move(widths))
{
    // This paint style lets OnPaint fill every pixel itself through the buffered DC, with no
    // separate erase step that would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    // The row count is taken from the model once here; later changes reach the window only through
    // RowsChanged.
    SetRowCount(static_cast<size_t>(m_list.GetItemCount()));
    Bind(wxEVT_PAINT, &CConflictsListBody::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CConflictsListBody::OnMouseDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CConflictsListBody::OnMouseDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CConflictsListBody::OnDoubleClick, this);
    Bind(wxEVT_KEY_DOWN, &CConflictsListBody::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CConflictsListBody::OnKeyUp, this);
    // Focus changes the selection's colours and the focus rectangle, so the rows are redrawn; Skip
    // keeps the toolkit's own focus handling.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
}

// Every row has the same height, which lets OnKeyDown, OnPaint and CellOnScreen work out pages and
// positions by multiplying by kRowHeight.
wxCoord CConflictsListBody::OnGetRowHeight(size_t) const { return kRowHeight; }

void CConflictsListBody::RowsChanged()
{
    // SetRowCount is called only when the count really differs, leaving the scroll state alone
    // when only the content changed.
    if (GetRowCount() != static_cast<size_t>(m_list.GetItemCount()))
        SetRowCount(static_cast<size_t>(m_list.GetItemCount()));
    // Keeps the focus inside the rows: with 3 rows left and the focus on row 5 it moves to row 2,
    // and with no rows it becomes -1.
    if (m_nFocus >= m_list.GetItemCount())
        m_nFocus = m_list.GetItemCount() - 1;
    Refresh();
}

void CConflictsListBody::RefreshOneRow(int row)
{
    // Out-of-range rows, including -1 for no focus, are ignored, so callers can pass an old focus
    // without checking it.
    if (row >= 0 && static_cast<size_t>(row) < GetRowCount())
        RefreshRow(static_cast<size_t>(row));
}

void CConflictsListBody::EnsureRowVisible(int row)
{
    // Scrolls only when needed; ScrollToRow puts the row at the top of the view.
    if (row >= 0 && static_cast<size_t>(row) < GetRowCount() && !IsRowVisible(static_cast<size_t>(row)))
        ScrollToRow(static_cast<size_t>(row));
}

int CConflictsListBody::RowAt(int y) const
{
    // VirtualHitTest maps a client y to a row index with the scroll position included; a point
    // below the last row gives -1 rather than a row the model does not have.
    const int row = VirtualHitTest(y);
    return row == wxNOT_FOUND || row >= m_list.GetItemCount() ? -1 : row;
}

int CConflictsListBody::ColumnAt(int x) const
{
    // Walks the columns left to right, summing widths. With the default widths
    // 20,20,150,50,20,150,50, x = 45 falls in the third column (40 to 189), and any x of 460 or
    // more, or a negative x, gives -1.
    const auto widths = m_widths();
    int left = 0;
    for (int column = 0; column < CConflictsListCtrl::COL_COUNT; ++column) {
        if (x >= left && x < left + widths[static_cast<std::size_t>(column)])
            return column;
        left += widths[static_cast<std::size_t>(column)];
    }
    return -1;
}

wxPoint CConflictsListBody::CellOnScreen(int row, int column)
{
    // The row is scrolled into view first, because the y below is computed from the first visible
    // row and would otherwise lie outside the window.
    EnsureRowVisible(row);
    const auto widths = m_widths();
    int left = 0;
    for (int c = 0; c < column && c < CConflictsListCtrl::COL_COUNT; ++c)
        left += widths[static_cast<std::size_t>(c)];
    // A column out of range has width 0, so the point lands on the left edge that the loop
    // computed.
    const int width = column >= 0 && column < CConflictsListCtrl::COL_COUNT ? widths[static_cast<std::size_t>(column)] : 0;
    const int top = (row - static_cast<int>(GetVisibleRowsBegin())) * kRowHeight;
    // The point is at most 30 pixels into the cell, at the row's middle. With the default widths,
    // column 2 of the row two below the first visible one gives x = 40 + min(75, 30) = 70 and y =
    // 2 * 17 + 8 = 42, before the conversion to screen coordinates.
    return ClientToScreen(wxPoint(left + std::min(width / 2, 30), top + kRowHeight / 2));
}

const wxBitmap& CConflictsListBody::Icon(UINT id)
{
    // Icons are loaded once per resource id and kept for the window's life; a bitmap that failed
    // to load is kept too, and DrawRow checks IsOk before drawing it.
    auto it = m_icons.find(id);
    if (it == m_icons.end())
        it = m_icons.emplace(id, ResourceIcon(id)).first;
    return it->second;
}

void CConflictsListBody::OnPaint(wxPaintEvent&)
{
    // Drawing is buffered, and the whole client area is cleared to white so the space below the
    // last row stays empty.
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Widths are read once per paint, so all rows of one paint share the same column edges.
    const auto widths = m_widths();
    const wxSize client = GetClientSize();
    int y = 0;
    // Only visible rows are drawn, each 17 pixels below the last, stopping at the client's bottom
    // even if the visible range reaches further.
    for (size_t row = GetVisibleRowsBegin(); row < GetVisibleRowsEnd() && y < client.y; ++row, y += kRowHeight)
        DrawRow(dc, static_cast<int>(row), wxRect(0, y, client.x, kRowHeight), widths);
}

void CConflictsListBody::DrawRow(wxDC& dc, int row, const wxRect& rect, const std::array<int, 7>& widths)
{
    using L = CConflictsListCtrl;
    // Prefix sums of the widths: x[c] is the left edge of column c and x[c + 1] its right edge.
    // With the defaults, x is 0,20,40,190,240,260,410,460.
    std::array<int, L::COL_COUNT + 1> x{};
    for (int column = 0; column < L::COL_COUNT; ++column)
        x[static_cast<std::size_t>(column) + 1] = x[static_cast<std::size_t>(column)] + widths[static_cast<std::size_t>(column)];
    // cell(first, last) spans columns first to last inclusive, at the row's full height.
    const auto cell = [&](int first, int last) {
        return wxRect(x[static_cast<std::size_t>(first)], rect.y,
                      x[static_cast<std::size_t>(last) + 1] - x[static_cast<std::size_t>(first)], rect.height);
    };
    const bool header = m_list.IsHeader(row);
    const bool selected = m_list.IsSelected(row);
    const int active = m_list.GetActiveSide();

    // The background is filled first, in the header or row colour, with no outline.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToolkitColour(header ? kHeaderFill : kWhite)));
    dc.DrawRectangle(rect);
    wxRendererNative& renderer = wxRendererNative::Get();
    if (selected) {
        // Only the active side's half shows the selection, in the system's selection colours.
        renderer.DrawItemSelectionRect(this, dc,
                                       active == L::SIDE_LOCAL ? cell(L::COL_LOCAL_TICK, L::COL_LOCAL_DATE)
                                                               : cell(L::COL_GLOBAL_TICK, L::COL_GLOBAL_DATE),
                                       wxCONTROL_SELECTED | (HasFocus() ? int{wxCONTROL_FOCUSED} : 0));
    }
    // Header rows get a line on their top and bottom edges; DrawLine leaves out its end point,
    // hence GetRight() + 1.
    if (header) {
        dc.SetPen(wxPen(ToolkitColour(kHeaderLine)));
        dc.DrawLine(rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetTop());
        dc.DrawLine(rect.GetLeft(), rect.GetBottom(), rect.GetRight() + 1, rect.GetBottom());
    }
    dc.SetPen(wxPen(ToolkitColour(kColumnLine)));
    // Vertical lines at the left edges of the two tick columns split the state column, the local
    // side and the global side.
    for (const int column : {L::COL_LOCAL_TICK, L::COL_GLOBAL_TICK})
        dc.DrawLine(x[static_cast<std::size_t>(column)], rect.GetTop(), x[static_cast<std::size_t>(column)],
                    rect.GetBottom() + 1);

    // The conflict's icon and the two tick boxes.
    if (const UINT icon = m_list.RowIcon(row)) {
        // The icon is centred in the state column; a row icon of 0 draws nothing.
        const wxRect box = cell(L::COL_STATE, L::COL_STATE);
        const wxBitmap& picture = Icon(icon);
        if (picture.IsOk())
            dc.DrawBitmap(picture, box.x + (box.width - picture.GetWidth()) / 2,
                          box.y + (box.height - picture.GetHeight()) / 2, true);
    }
    const wxSize tick = renderer.GetCheckBoxSize(this);
    for (const int side : {L::SIDE_LOCAL, L::SIDE_GLOBAL}) {
        const wxRect box = cell(side == L::SIDE_LOCAL ? L::COL_LOCAL_TICK : L::COL_GLOBAL_TICK,
                                side == L::SIDE_LOCAL ? L::COL_LOCAL_TICK : L::COL_GLOBAL_TICK);
        // The tick box is centred in its column, one pixel right of exact centre; its state comes
        // from the model's image for that side, mapped by CheckBoxFlags.
        renderer.DrawCheckBox(this, dc,
                              wxRect(box.x + (box.width - tick.x) / 2 + 1, box.y + (box.height - tick.y) / 2, tick.x,
                                     tick.y),
                              CheckBoxFlags(m_list.StateImage(row, side)));
    }

    // Texts: a header's paths across two columns each, a conflict's four texts.
    const wxFont normal = GetFont();
    // A struck-through copy of the font, for cells the model reports as struck out.
    wxFont struck = normal;
    struck.SetStrikethrough(true);
    const auto text = [&](int first, int last, int column) {
        // The text box is the cell less kPadding on each side, and the text is shortened with an
        // ellipsis at its end to fit that width.
        const wxRect box = cell(first, last).Deflate(kPadding, 0);
        // Highlighted colours appear only on the active side of a selected row, matching the half
        // that DrawItemSelectionRect painted.
        const bool highlighted = selected && L::SideOfColumn(column) == active;
        const bool grey = !header && m_list.IsCellStruckOut(row, column);
        dc.SetFont(grey ? struck : normal);
        // The selection's text colour wins over grey, but a struck-out cell on the highlighted
        // side keeps its struck font.
        dc.SetTextForeground(highlighted ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                         : grey ? ToolkitColour(kStruckText)
                                                : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
        const wxString shown =
            wxControl::Ellipsize(wxString::FromUTF8(m_list.CellText(row, column)), dc, wxELLIPSIZE_END, box.width);
        // The clipper keeps a text from painting past its box, and it ends with the lambda's
        // scope.
        wxDCClipper clip(dc, box);
        dc.DrawLabel(shown, box, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    };
    // A header's text spans the subject and date columns of each side, and is taken from the
    // subject column.
    if (header) {
        text(L::COL_LOCAL_SUBJECT, L::COL_LOCAL_DATE, L::COL_LOCAL_SUBJECT);
        text(L::COL_GLOBAL_SUBJECT, L::COL_GLOBAL_DATE, L::COL_GLOBAL_SUBJECT);
    } else {
        for (const int column : {L::COL_LOCAL_SUBJECT, L::COL_LOCAL_DATE, L::COL_GLOBAL_SUBJECT, L::COL_GLOBAL_DATE})
            text(column, column, column);
    }
    // The focus rectangle sits one pixel inside the row at top and bottom, and appears only while
    // the window has focus.
    if (row == m_nFocus && HasFocus())
        renderer.DrawFocusRect(this, dc, rect.Deflate(0, 1));
}

void CConflictsListBody::Select(int row, bool toggle, bool extend)
{
    // Negative rows (no row under the mouse, or an empty model's -1) change nothing.
    if (row < 0)
        return;
    // Shift selects exactly the rows between the anchor and the row and clears all others. The
    // anchor stays put, so further Shift keys grow or shrink the range from the same row. Without
    // an anchor, Shift acts like a plain or Ctrl selection.
    if (extend && m_nAnchor >= 0) {
        const int from = std::min(m_nAnchor, row), to = std::max(m_nAnchor, row);
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            m_list.SetSelected(i, i >= from && i <= to);
    } else if (toggle) {
        // Ctrl flips one row and makes it the new anchor, leaving the other rows as they are.
        m_list.SetSelected(row, !m_list.IsSelected(row));
        m_nAnchor = row;
    } else {
        m_list.SelectOnly(row);
        m_nAnchor = row;
    }
    // The focus moves to the row, and the old and new focus rows are redrawn so the focus
    // rectangle moves with it.
    const int previous = m_nFocus;
    m_nFocus = row;
    RefreshOneRow(previous);
    RefreshOneRow(row);
    EnsureRowVisible(row);
}

void CConflictsListBody::OnMouseDown(wxMouseEvent& event)
{
    // Taking focus first sends later keys here and lets the selection draw in its focused look.
    SetFocus();
    const int row = RowAt(event.GetY());
    const int column = ColumnAt(event.GetX());
    // A press below the last row clears the selection and is not passed to the model.
    if (row < 0) {
        m_list.SelectOnly(-1);
        return;
    }
    // A right-button press keeps a selection it falls into.
    if (!event.RightDown() || !m_list.IsSelected(row))
        Select(row, event.ControlDown(), event.ShiftDown());
    // The model receives every press on a row, after the selection is settled, with the column
    // under it, or -1 when x is beyond the last column.
    m_list.OnButtonDown(row, column);
}

void CConflictsListBody::OnDoubleClick(wxMouseEvent& event)
{
    const int row = RowAt(event.GetY());
    // The model gets the double-click's row and column; a double-click below the rows does
    // nothing.
    if (row >= 0)
        m_list.OnDoubleClick(row, ColumnAt(event.GetX()));
}

void CConflictsListBody::OnKeyDown(wxKeyEvent& event)
{
    const int count = m_list.GetItemCount();
    // A page is the number of whole rows that fit, less one: a client 200 pixels high holds 11
    // rows of 17, so PageDown moves 10.
    const int page = std::max(1, GetClientSize().y / kRowHeight - 1);
    int target = -1;
    switch (event.GetKeyCode()) {
    // With no focus (-1), Up and Down both land on row 0.
    case WXK_UP: target = std::max(0, m_nFocus - 1); break;
    case WXK_DOWN: target = std::min(count - 1, m_nFocus + 1); break;
    case WXK_PAGEUP: target = std::max(0, m_nFocus - page); break;
    case WXK_PAGEDOWN: target = std::min(count - 1, m_nFocus + page); break;
    case WXK_HOME: target = 0; break;
    case WXK_END: target = count - 1; break;
    case WXK_RETURN:
    // Enter, Left and Right go to the model as platform key codes and do not move the selection.
    case WXK_NUMPAD_ENTER: m_list.OnKeyDown(VK_RETURN); return;
    case WXK_LEFT: m_list.OnKeyDown(VK_LEFT); return;
    case WXK_RIGHT: m_list.OnKeyDown(VK_RIGHT); return;
    case WXK_SPACE: return; // it acts when released
    // The window receives Tab because of wxWANTS_CHARS, so it moves the focus to the next or
    // previous control itself.
    case WXK_TAB: Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward); return;
    // Other keys are skipped so that the parent and the accelerators can handle them.
    default: event.Skip(); return;
    }
    // With an empty model the targets would be -1, so nothing is selected.
    if (count > 0)
        Select(target, event.ControlDown(), event.ShiftDown());
}

void CConflictsListBody::OnKeyUp(wxKeyEvent& event)
{
    // Space acts on release, paired with OnKeyDown ignoring its press; other releases pass on.
    if (event.GetKeyCode() == WXK_SPACE)
        m_list.OnKeyUp(VK_SPACE);
    else
        event.Skip();
}
