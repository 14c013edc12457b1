#include "ProfileListView.h"

#include "ui/ToolkitLook.h"
#include "ResourceImages.h"
#include "ToolStrings.h"
#include "resource.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

// The check box cell's value: bit 1 checked, bit 2 drawn inactive, bit 3 the row with the
// keyboard's focus mark.
constexpr long kChecked = 1;
constexpr long kInactive = 2;
constexpr long kFocusMark = 4;

// The "profiles" column: the toolkit's native check box in front of the profile's name, as one
// cell under one header. Its value is a list {flags, name}. A click on the box asks the model to
// change the row's check; a click on the name only selects the row.
class CCheckNameRenderer : public wxDataViewCustomRenderer {
public:
    explicit CCheckNameRenderer(std::function<void(unsigned row)> toggle)
        : wxDataViewCustomRenderer("list", wxDATAVIEW_CELL_ACTIVATABLE, wxALIGN_LEFT), m_toggle(std::move(toggle))
    {
    }

    bool SetValue(const wxVariant& value) override
    {
        m_flags = value.GetCount() > 0 ? value[0].GetLong() : 0;
        m_name = value.GetCount() > 1 ? value[1].GetString() : wxString();
        return true;
    }
    bool GetValue(wxVariant& value) const override
    {
        value = Value(m_flags, m_name);
        return true;
    }
    wxSize GetSize() const override
    {
        const wxSize box = BoxSize();
        const wxSize text = GetTextExtent(m_name);
        return wxSize(NameLeft(box) + text.x, std::max(box.y, text.y));
    }

    bool Render(wxRect cell, wxDC* dc, int state) override
    {
        const wxSize box = BoxSize();
        int flags = (m_flags & kChecked) ? int{wxCONTROL_CHECKED} : 0;
        if (m_flags & kInactive)
            flags |= wxCONTROL_DISABLED;
        const wxRect boxRect(cell.x + kIndent, cell.y + (cell.height - box.y) / 2, box.x, box.y);
        if (m_flags & kInactive) {
            // The theme draws a disabled check box in a data view as an enabled one: the inactive
            // box is drawn aside and faded halfway into the row's background.
            const wxColour back = wxSystemSettings::GetColour((state & wxDATAVIEW_CELL_SELECTED) ? wxSYS_COLOUR_HIGHLIGHT
                                                                                                 : wxSYS_COLOUR_LISTBOX);
            wxBitmap drawn(box.x, box.y);
            {
                wxMemoryDC memory(drawn);
                memory.SetBackground(wxBrush(back));
                memory.Clear();
                wxRendererNative::Get().DrawCheckBox(GetView(), memory, wxRect(0, 0, box.x, box.y), flags);
            }
            wxImage faded = drawn.ConvertToImage();
            unsigned char* rgb = faded.GetData();
            const unsigned char backRgb[3] = {back.Red(), back.Green(), back.Blue()};
            for (int i = 0; i < box.x * box.y * 3; ++i)
                rgb[i] = static_cast<unsigned char>((rgb[i] + backRgb[i % 3]) / 2);
            dc->DrawBitmap(wxBitmap(faded), boxRect.GetPosition());
        } else {
            wxRendererNative::Get().DrawCheckBox(GetView(), *dc, boxRect, flags);
        }
        RenderText(m_name, NameLeft(box), cell, dc, state);
        if (m_flags & kFocusMark) {
            // The theme marks no row of a list whose rows have a box of their own: a dotted frame
            // in the row's text colour says where the keyboard is.
            const wxColour text = wxSystemSettings::GetColour((state & wxDATAVIEW_CELL_SELECTED) ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                                                 : wxSYS_COLOUR_LISTBOXTEXT);
            dc->SetPen(wxPen(text, 1, wxPENSTYLE_DOT));
            dc->SetBrush(*wxTRANSPARENT_BRUSH);
            // Across the whole column (the first, from the row's left edge), not just the name.
            const int width = std::max(cell.width, GetOwner() ? GetOwner()->GetWidth() - 2 * cell.x : 0);
            dc->DrawRectangle(cell.x + 1, cell.y + 1, width - 2, cell.height - 2);
        }
        return true;
    }

    bool ActivateCell(const wxRect&, wxDataViewModel* model, const wxDataViewItem& item, unsigned,
                      const wxMouseEvent* mouse) override
    {
        // The mouse position is relative to the cell; a key (no mouse) toggles too.
        if (mouse && mouse->GetX() >= kIndent + BoxSize().x + kGap / 2)
            return false;
        m_toggle(static_cast<wxDataViewIndexListModel*>(model)->GetRow(item));
        return true;
    }

    static wxVariant Value(long flags, const wxString& name)
    {
        // A list variant keeps copies of what is appended to it.
        wxVariant value;
        value.NullList();
        value.Append(wxVariant(flags));
        value.Append(wxVariant(name));
        return value;
    }

    // Where the name starts in its cell, after a check box of the given size.
    static int NameLeft(const wxSize& box) { return kIndent + box.x + kGap; }

private:
    static constexpr int kIndent = 2;
    static constexpr int kGap = 6;

    wxSize BoxSize() const
    {
        return GetView() ? wxRendererNative::Get().GetCheckBoxSize(GetView()) : wxSize(16, 16);
    }

    std::function<void(unsigned row)> m_toggle;
    long m_flags = 0;
    wxString m_name;
};

// The list's store: rows drawn red while a store of their profile is missing.
class CProfileListStore : public wxDataViewListStore {
public:
    explicit CProfileListStore(const CProfileListCtrl& model) : m_model(model) {}

    bool GetAttrByRow(unsigned row, unsigned, wxDataViewItemAttr& attr) const override
    {
        if (m_model.GetProfileState(static_cast<int>(row)) == CProfileListCtrl::STORES_AVAILABLE)
            return false;
        attr.SetColour(wxColour(255, 0, 0));
        return true;
    }

private:
    const CProfileListCtrl& m_model;
};

} // namespace

CProfileListView::CProfileListView(wxWindow* parent, wxWindowID id, CProfileListCtrl& model, const wxPoint& pos,
                                   const wxSize& size)
    : wxDataViewListCtrl(parent, id, pos, size, wxDV_SINGLE), m_model(model)
{
    platform::ui::ToolkitLook::ReadableHeaders();
    auto* store = new CProfileListStore(m_model);
    AssociateModel(store);
    store->DecRef();

    for (const unsigned icon : CProfileListCtrl::ImageIcons())
        m_marks.push_back(ResourceIcon(icon));

    auto* checkName = new CCheckNameRenderer([this](unsigned row) {
        const int r = static_cast<int>(row);
        m_model.SetCheck(r, !m_model.GetCheck(r));
        RefreshRow(r);
    });
    // A name longer than its column ends in "…" (the row's tip holds it whole).
    checkName->EnableEllipsize(wxELLIPSIZE_END);
    m_nameColumn = new wxDataViewColumn(wxString::FromUTF8(LoadResString(IDS_COLUMN_PROFILES)), checkName,
                                        COLUMN_NAME, 200, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    AppendColumn(m_nameColumn, "list");
    AppendColumn(
        new wxDataViewColumn(" ", new wxDataViewBitmapRenderer("wxBitmap"), COLUMN_MARK, kMarkWidth, wxALIGN_CENTER, 0),
        "wxBitmap");

    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        FitNameColumn();
    });
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CProfileListView::OnSelectionChanged, this);
    // The keyboard reaches the list's own window or its rows' window, as the toolkit has it.
    std::vector<wxWindow*> keyboardWindows{this};
    if (GetMainWindow() != this)
        keyboardWindows.push_back(GetMainWindow());
    for (wxWindow* window : keyboardWindows) {
        window->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            m_bHasKeyboard = true;
            UpdateFocusMark();
        });
        window->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            m_bHasKeyboard = false;
            UpdateFocusMark();
        });
    }
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &CProfileListView::OnActivated, this);
    GetMainWindow()->Bind(wxEVT_MOTION, &CProfileListView::OnMotion, this);
}

std::vector<wxVariant> CProfileListView::RowValues(int row) const
{
    const auto& r = m_model.GetRow(row);
    // A profile without its stores keeps its check for later but runs nowhere: its box shows
    // no tick.
    const bool available = m_model.GetProfileState(row) == CProfileListCtrl::STORES_AVAILABLE;
    long flags = r.checked && available ? kChecked : 0;
    if (!available || m_model.IsDeactivated(row))
        flags |= kInactive;
    if (row == m_nFocusMarkRow)
        flags |= kFocusMark;
    wxVariant mark;
    mark << m_marks.at(static_cast<std::size_t>(CProfileListCtrl::MarkImage(r.mark)));
    return {CCheckNameRenderer::Value(flags, wxString::FromUTF8(r.name)), mark};
}

void CProfileListView::RefreshRow(int row)
{
    if (row < 0 || m_model.GetItemCount() != GetItemCount()) {
        m_bSyncing = true;
        DeleteAllItems();
        for (int i = 0; i < m_model.GetItemCount(); ++i) {
            const auto values = RowValues(i);
            AppendItem(wxVector<wxVariant>(values.begin(), values.end()));
        }
        m_bSyncing = false;
        SyncSelection();
        return;
    }
    if (!m_model.IsRow(row))
        return;
    const auto values = RowValues(row);
    for (unsigned column = 0; column < values.size(); ++column)
        SetValue(values[column], static_cast<unsigned>(row), column);
    SyncSelection();
}

void CProfileListView::UpdateFocusMark()
{
    const int wanted = m_bHasKeyboard ? m_model.GetSelectedRow() : -1;
    if (wanted == m_nFocusMarkRow)
        return;
    const int old = m_nFocusMarkRow;
    m_nFocusMarkRow = wanted;
    for (const int row : {old, wanted}) {
        if (row < 0 || row >= GetItemCount() || !m_model.IsRow(row))
            continue;
        const auto values = RowValues(row);
        SetValue(values[COLUMN_NAME], static_cast<unsigned>(row), COLUMN_NAME);
    }
}

void CProfileListView::SyncSelection()
{
    UpdateFocusMark();
    const int wanted = m_model.GetSelectedRow();
    if (GetSelectedRow() == wanted)
        return;
    m_bSyncing = true;
    if (wanted < 0)
        UnselectAll();
    else
        SelectRow(static_cast<unsigned>(wanted));
    m_bSyncing = false;
}

void CProfileListView::EnsureRowVisible(int row)
{
    if (row >= 0 && row < GetItemCount())
        EnsureVisible(RowToItem(row));
}

void CProfileListView::FitNameColumn()
{
    // The width the list leaves beside the other columns, so that the marks stand at the right
    // edge and stay in sight whatever the names' lengths; a longer name ends in "…". Never
    // narrower than the header.
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const int header = dc.GetTextExtent(m_nameColumn->GetTitle()).x + 24;
    // The marks column's own width: the toolkit widens the last column into the room left, and
    // what it reports then would narrow the names at every fit.
    const int free = GetClientSize().x - kMarkWidth - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X) - 4;
    m_nameColumn->SetWidth(std::max(header, free));
}

bool CProfileListView::IsNameCut(int row) const
{
    if (!m_model.IsRow(row))
        return false;
    wxClientDC dc(const_cast<CProfileListView*>(this));
    dc.SetFont(GetFont());
    const int left =
        CCheckNameRenderer::NameLeft(wxRendererNative::Get().GetCheckBoxSize(const_cast<CProfileListView*>(this)));
    return dc.GetTextExtent(wxString::FromUTF8(m_model.GetRow(row).name)).x + left + 4 > m_nameColumn->GetWidth();
}

void CProfileListView::OnSelectionChanged(wxDataViewEvent&)
{
    if (m_bSyncing)
        return;
    const int row = GetSelectedRow();
    const int current = m_model.GetSelectedRow();
    if (row == current)
        return;
    if (row == wxNOT_FOUND)
        m_model.SetItemSelected(current, false);
    else
        m_model.SetItemSelected(row, true);
    // A refused selection goes back to what the model holds.
    SyncSelection();
    UpdateFocusMark();
}

void CProfileListView::OnActivated(wxDataViewEvent& event)
{
    const int row = ItemToRow(event.GetItem());
    if (row != wxNOT_FOUND && m_onActivated)
        m_onActivated(row);
}

std::string CProfileListView::RowTip(int row) const
{
    if (!m_model.IsRow(row))
        return {};
    // A name cut short shows whole; a red row says which store is missing; a failed run says
    // why it failed.
    std::string text = IsNameCut(row) ? m_model.GetRow(row).name : std::string();
    for (const std::string& part : {m_model.UnavailableReason(row), m_model.GetRow(row).failure})
        if (!part.empty())
            text += (text.empty() ? "" : "\n") + part;
    return text;
}

void CProfileListView::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    HitTest(event.GetPosition(), item, column);
    const int row = ItemToRow(item);
    const std::string text = row == wxNOT_FOUND ? std::string() : RowTip(row);
    const wxString tip = wxString::FromUTF8(text);
    if (GetMainWindow()->GetToolTipText() != tip)
        GetMainWindow()->SetToolTip(tip);
}
