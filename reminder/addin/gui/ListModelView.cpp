#include "ListModelView.h"

#include "ColumnFit.h"
#include "ui/ToolkitLook.h"
#include "base/ListView.h"
#include "ui/ToolkitImages.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

// The rows of the model as the data view asks for them: column 0 of the view is the check box
// column when the model has check boxes; cells carry the model's icon beside the text.
class ListModelView::Rows : public wxDataViewVirtualListModel {
public:
    Rows(IListModel& model, bool checks) : wxDataViewVirtualListModel(static_cast<unsigned>(model.GetItemCount())),
                                           m_model(model), m_checks(checks)
    {
        for (HICON icon : model.GetImageList()) {
            const wxImage image = platform::ui::ImageOfIcon(icon);
            wxIcon shown;
            if (image.IsOk())
                shown.CopyFromBitmap(wxBitmap(image));
            m_icons.push_back(shown);
        }
    }

    unsigned GetColumnCount() const override
    {
        return m_gone ? 0u : static_cast<unsigned>(m_model.GetColumnCount() + (m_checks ? 1 : 0));
    }
    wxString GetColumnType(unsigned column) const override
    {
        return m_checks && column == 0 ? "bool" : "wxDataViewIconText";
    }
    // The list went: no row is asked for any more.
    void Detach()
    {
        m_gone = true;
        Reset(0);
    }

    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override
    {
        if (m_gone) {
            value = wxString();
            return;
        }
        if (m_checks && column == 0) {
            value = ((m_model.GetItemState(static_cast<int>(row), LVIS_STATEIMAGEMASK) >> 12) == 2);
            return;
        }
        const int modelColumn = static_cast<int>(column) - (m_checks ? 1 : 0);
        const wxString text = wxString::FromUTF8(m_model.GetItemText(static_cast<int>(row), modelColumn));
        const int image = m_model.GetItemImage(static_cast<int>(row), modelColumn);
        wxIcon icon;
        if (image >= 0 && static_cast<std::size_t>(image) < m_icons.size())
            icon = m_icons[static_cast<std::size_t>(image)];
        value << wxDataViewIconText(text, icon);
    }
    bool SetValueByRow(const wxVariant& value, unsigned row, unsigned column) override
    {
        if (m_gone || !(m_checks && column == 0))
            return false;
        m_model.UserCheck(static_cast<int>(row), value.GetBool());
        return true;
    }

private:
    IListModel& m_model;
    bool m_checks;
    bool m_gone = false;
    std::vector<wxIcon> m_icons;
};

ListModelView::ListModelView(wxWindow* parent, IListModel& model, const wxPoint& position, const wxSize& size)
    : wxDataViewCtrl(parent, wxID_ANY, position, size,
                     (model.IsSingleSelection() ? wxDV_SINGLE : wxDV_MULTIPLE) | wxDV_ROW_LINES | wxBORDER_SUNKEN),
      m_model(model), m_checks(model.HasCheckBoxes())
{
    m_rows = new Rows(model, m_checks);
    AssociateModel(m_rows.get());
    // Rows below the box are seen to be there.
    platform::ui::ToolkitLook::ScrollBarsInSight(*this);
    MakeColumns();
    ShowSelection();

    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) {
        if (m_quiet || m_gone)
            return;
        wxDataViewItemArray items;
        GetSelections(items);
        std::vector<int> rows;
        for (const wxDataViewItem& item : items)
            rows.push_back(static_cast<int>(m_rows->GetRow(item)));
        m_quiet = true;
        m_model.UserSelect(rows);
        m_quiet = false;
    });
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        if (!m_gone && event.GetItem().IsOk())
            m_model.UserActivate(static_cast<int>(m_rows->GetRow(event.GetItem())));
    });
    Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent& event) {
        if (m_gone)
            return;
        const wxPoint screen = wxGetMousePosition();
        const int row = event.GetItem().IsOk() ? static_cast<int>(m_rows->GetRow(event.GetItem())) : -1;
        m_model.UserRightClick(row, POINT{screen.x, screen.y});
    });
    Bind(wxEVT_DATAVIEW_COLUMN_HEADER_RIGHT_CLICK, [this](wxDataViewEvent&) {
        const wxPoint screen = wxGetMousePosition();
        // The menu's command may rebuild the columns: after this event is done.
        CallAfter([this, screen] {
            if (!m_gone)
                m_model.UserHeaderMenu(POINT{screen.x, screen.y});
        });
    });
    Bind(wxEVT_DATAVIEW_COLUMN_REORDERED, [this](wxDataViewEvent&) {
        if (!m_gone)
            ReportHeader();
    });

    // The fill column follows the control's width.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (!m_gone)
            CallAfter([this] {
                if (!m_gone)
                    Fit();
            });
    });

    m_model.SetHeaderReader([this] { ReportHeader(); });
    m_model.SetObserver([this](IListModel::Change change, int row) {
        if (change == IListModel::Change::Gone) {
            m_gone = true;
            m_rows->Detach();
            return;
        }
        if (m_quiet || m_gone)
            return;
        // Changes come in runs (a fill inserts and selects row after row): the view follows
        // once the run is over.
        switch (change) {
        case IListModel::Change::Gone: break;
        case IListModel::Change::Columns: m_columnsDirty = true; break;
        case IListModel::Change::Rows:
        case IListModel::Change::Images: m_rowsDirty = true; break;
        case IListModel::Change::Row:
            if (!m_rowsDirty && row >= 0 && row < static_cast<int>(m_rows->GetCount()))
                m_rows->RowChanged(static_cast<unsigned>(row));
            m_selectionDirty = true;
            break;
        }
        if (!m_syncPending) {
            m_syncPending = true;
            CallAfter([this] { Sync(); });
        }
    });
}

ListModelView::~ListModelView()
{
    if (!m_gone) {
        m_model.SetObserver(nullptr);
        m_model.SetHeaderReader(nullptr);
    }
}

int ListModelView::ModelColumn(const wxDataViewColumn* column) const
{
    const int index = static_cast<int>(column->GetModelColumn());
    return m_checks ? index - 1 : index;
}

void ListModelView::Sync()
{
    m_syncPending = false;
    if (m_gone)
        return;
    if (m_columnsDirty)
        MakeColumns();
    else if (m_rowsDirty)
        ShowRows();
    else if (m_selectionDirty)
        ShowSelection();
    m_columnsDirty = m_rowsDirty = m_selectionDirty = false;
}

void ListModelView::MakeColumns()
{
    ClearColumns();
    m_widths.clear();
    m_earlierWidths.clear();
    m_wanted.clear();
    if (m_checks)
        AppendToggleColumn(wxString(), 0, wxDATAVIEW_CELL_ACTIVATABLE, 24);
    const std::vector<int> order = m_model.GetColumnOrderArray();
    MeasureTexts();
    const std::map<int, int> fitted = FittedWidths(order);
    for (int index : order) {
        const IListModel::Column column = m_model.GetColumn(index);
        const wxAlignment align = column.format == LVCFMT_RIGHT    ? wxALIGN_RIGHT
                                  : column.format == LVCFMT_CENTER ? wxALIGN_CENTER
                                                                   : wxALIGN_LEFT;
        const wxString title = wxString::FromUTF8(column.text);
        // An icon column is as wide as its icon and its header; the user has nothing to size.
        const int width = column.iconOnly ? IconColumnWidth(index)
                          : column.fitText ? fitted.at(index)
                                           : std::max(column.width, 1);
        wxDataViewColumn* shown = AppendIconTextColumn(
            title, static_cast<unsigned>(index + (m_checks ? 1 : 0)), wxDATAVIEW_CELL_INERT, width, align,
            (column.iconOnly ? 0 : wxDATAVIEW_COL_RESIZABLE) | wxDATAVIEW_COL_REORDERABLE);
        if (!shown)
            continue;
        m_widths[index] = width;
        m_wanted[index] = width;
        // The width the view chose is the model's from now on. An icon column's own width stays
        // the model's: it only shows at another.
        if (column.fitText) {
            m_quiet = true;
            m_model.UserColumnResized(index, width);
            m_quiet = false;
        }
        // Texts too long for their cell or header end in "…"; the header's whole text is its tooltip.
        shown->GetRenderer()->EnableEllipsize(wxELLIPSIZE_END);
        platform::ui::ToolkitLook::HeaderLabel(*shown, title);
    }
    // Measures the rows' texts and fits the columns to them.
    ShowRows();
}

int ListModelView::ShownWidth(const wxDataViewColumn* column) const
{
    // Until the control is on the screen the toolkit knows no widths: those it was given.
    const int width = column->GetWidth();
    if (width > 0)
        return width;
    const auto it = m_widths.find(ModelColumn(column));
    return it == m_widths.end() ? 0 : it->second;
}

int ListModelView::HeaderWidth(int modelColumn) const
{
    return GetTextExtent(wxString::FromUTF8(m_model.GetColumn(modelColumn).text)).x + kHeaderPadding;
}

int ListModelView::IconColumnWidth(int modelColumn) const
{
    return std::max(HeaderWidth(modelColumn), kIconRoom + kCellPadding);
}

void ListModelView::MeasureTexts()
{
    m_needed.clear();
    // A column fitted to its texts has given way to the fill column already: it needs what it has.
    for (int index = 0; index < m_model.GetColumnCount(); ++index) {
        const IListModel::Column column = m_model.GetColumn(index);
        if (!column.fitText)
            m_needed[index] = column.iconOnly ? IconColumnWidth(index) : TextWidth(index);
    }
}

int ListModelView::TextWidth(int modelColumn) const
{
    int widest = HeaderWidth(modelColumn);
    for (int row = 0; row < m_model.GetItemCount(); ++row) {
        const int image = m_model.GetItemImage(row, modelColumn);
        const int width = GetTextExtent(wxString::FromUTF8(m_model.GetItemText(row, modelColumn))).x + kCellPadding +
                          (image >= 0 ? kIconRoom : 0);
        widest = std::max(widest, width);
    }
    return widest;
}

int ListModelView::ListWidth() const
{
    // The control's own size: its client size is not known before it is first shown.
    int width = GetSize().x - 2 * GetWindowBorderSize().x - 2;
    // Room for the vertical scroll bar when the rows need one.
    const int perPage = GetCountPerPage();
    if (perPage >= 0 && m_model.GetItemCount() > perPage)
        width -= wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    return width;
}

std::map<int, int> ListModelView::FittedWidths(const std::vector<int>& columns) const
{
    // Each sized column as wide as its widest text; where that leaves the fill column less than a
    // third of the list, the texts give way down to their headers, all in the same proportion.
    std::map<int, int> header, widest;
    int fixed = 0;
    int fill = -1;
    for (int index : columns) {
        const IListModel::Column column = m_model.GetColumn(index);
        if (column.fill)
            fill = index;
        else if (column.iconOnly)
            fixed += IconColumnWidth(index);
        else if (column.fitText) {
            header[index] = HeaderWidth(index);
            widest[index] = TextWidth(index);
        } else
            fixed += std::max(column.width, 1);
    }
    int headers = 0, texts = 0;
    for (const auto& [index, width] : widest) {
        headers += header[index];
        texts += width;
    }
    std::map<int, int> fitted = widest;
    if (fill >= 0) {
        const int room = ListWidth() - fixed - std::max(HeaderWidth(fill), ListWidth() / 3);
        if (texts > room && texts > headers) {
            const double share = std::clamp(static_cast<double>(room - headers) / (texts - headers), 0.0, 1.0);
            for (auto& [index, width] : fitted)
                width = header[index] + static_cast<int>((widest[index] - header[index]) * share);
        }
        fitted[fill] = HeaderWidth(fill);
    }
    return fitted;
}

int ListModelView::LeastWidth(int modelColumn) const
{
    // The fill column keeps its header whole, an icon column its icon; the others a few letters
    // and the "…", and as much of their header as tells it from the other headers that begin
    // alike ("Reminder Due a…", "Reminder Due i…").
    const IListModel::Column column = m_model.GetColumn(modelColumn);
    if (column.fill)
        return HeaderWidth(modelColumn);
    if (column.iconOnly)
        return std::max(GetTextExtent(wxString::FromUTF8(column.text)).x + kLabelPadding, kIconRoom + kCellPadding);
    return std::max(GetTextExtent(wxString::FromUTF8("Mm\xE2\x80\xA6")).x + kCellPadding, DistinctHeaderWidth(modelColumn));
}

int ListModelView::DistinctHeaderWidth(int modelColumn) const
{
    const wxString header = wxString::FromUTF8(m_model.GetColumn(modelColumn).text);
    std::size_t alike = 0;
    for (int index : m_model.GetColumnOrderArray()) {
        if (index == modelColumn)
            continue;
        const wxString other = wxString::FromUTF8(m_model.GetColumn(index).text);
        std::size_t same = 0;
        while (same < header.length() && same < other.length() && header[same] == other[same])
            ++same;
        alike = std::max(alike, same);
    }
    if (alike == 0)
        return 0;
    if (alike + 1 >= header.length())
        return GetTextExtent(header).x + kLabelPadding;
    return GetTextExtent(header.Left(alike + 1) + wxString::FromUTF8("\xE2\x80\xA6")).x + kLabelPadding;
}

void ListModelView::TakeUserWidths()
{
    // The toolkit tells of no column sized by the user: a width other than the one given is his.
    // A pixel or two is the toolkit's rounding; the last column on the screen also grows into
    // the room the others leave, which the user did not give it.
    constexpr int kSlack = 2;
    const wxDataViewColumn* last = nullptr;
    int all = 0;
    for (unsigned i = 0; i < GetColumnCount(); ++i) {
        const wxDataViewColumn* column = GetColumn(i);
        all += std::max(column->GetWidth(), 0);
        if (!last || GetColumnPosition(column) > GetColumnPosition(last))
            last = column;
    }
    for (unsigned i = 0; i < GetColumnCount(); ++i) {
        const wxDataViewColumn* column = GetColumn(i);
        const int modelColumn = ModelColumn(column);
        const auto given = m_widths.find(modelColumn);
        if (modelColumn < 0 || given == m_widths.end() || m_model.GetColumn(modelColumn).fill ||
            m_model.GetColumn(modelColumn).iconOnly)
            continue;
        const int shown = column->GetWidth();
        auto& earlier = m_earlierWidths[modelColumn];
        if (shown <= 0 || std::abs(shown - given->second) <= kSlack) {
            earlier.clear();
            continue;
        }
        // The toolkit shows a width given a moment ago until it has laid the columns out anew.
        if (std::any_of(earlier.begin(), earlier.end(), [&](int width) { return std::abs(shown - width) <= kSlack; }))
            continue;
        if (column == last && shown > given->second && all - shown + given->second <= m_laidOutWidth + kSlack)
            continue;
        m_wanted[modelColumn] = shown;
        given->second = shown;
        earlier.clear();
    }
}

void ListModelView::Fit()
{
    TakeUserWidths();
    std::vector<wxDataViewColumn*> shown;
    std::vector<ColumnFit::Column> columns;
    for (unsigned i = 0; i < GetColumnCount(); ++i) {
        wxDataViewColumn* column = GetColumn(i);
        const int modelColumn = ModelColumn(column);
        if (modelColumn < 0)
            continue;
        const auto wanted = m_wanted.find(modelColumn);
        const auto needed = m_needed.find(modelColumn);
        const bool fill = m_model.GetColumn(modelColumn).fill;
        shown.push_back(column);
        // A header that reads like another's when cut keeps as much as tells them apart.
        const int want = std::max(wanted == m_wanted.end() ? ShownWidth(column) : wanted->second,
                                  fill ? 0 : DistinctHeaderWidth(modelColumn));
        columns.push_back({want, LeastWidth(modelColumn), fill, needed == m_needed.end() ? 0 : needed->second});
    }
    // The check box column keeps its width.
    int room = ListWidth();
    for (unsigned i = 0; i < GetColumnCount(); ++i)
        if (ModelColumn(GetColumn(i)) < 0)
            room -= ShownWidth(GetColumn(i));
    const std::vector<int> widths = ColumnFit::Widths(columns, room);
    m_laidOutWidth = GetClientSize().x;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        int& given = m_widths[ModelColumn(shown[i])];
        if (given != widths[i]) {
            auto& earlier = m_earlierWidths[ModelColumn(shown[i])];
            earlier.push_back(given);
            if (earlier.size() > kEarlierWidths)
                earlier.pop_front();
        }
        given = widths[i];
        if (shown[i]->GetWidth() != widths[i])
            shown[i]->SetWidth(widths[i]);
    }
}

int ListModelView::WidthForHeaders() const
{
    int headers = 0, fixed = 0, fill = 0;
    bool fitted = false;
    for (int index : m_model.GetColumnOrderArray()) {
        const IListModel::Column column = m_model.GetColumn(index);
        if (column.fill)
            fill = HeaderWidth(index);
        else if (column.iconOnly)
            fixed += IconColumnWidth(index);
        else if (column.fitText) {
            fitted = true;
            headers += HeaderWidth(index);
        } else
            fixed += std::max(column.width, 1);
    }
    if (!fitted)
        return 0;
    const int list = headers + fixed + fill;
    // The control's border and scroll bar around the rows.
    return list + GetSize().x - ListWidth();
}

void ListModelView::Refit()
{
    if (!m_gone)
        MakeColumns();
}

void ListModelView::ShowWholeRows()
{
    if (m_gone || m_model.GetItemCount() < 2)
        return;
    // The rows' pitch and the header's height from where the first two rows are.
    const wxRect first = GetItemRect(m_rows->GetItem(0));
    const wxRect second = GetItemRect(m_rows->GetItem(1));
    const int pitch = second.y - first.y;
    const int rows = GetClientSize().y - first.y;
    if (pitch <= 0 || first.y < 0 || rows < pitch)
        return;
    if (const int part = rows % pitch; part > 0)
        SetSize(GetSize().x, GetSize().y - part);
}

void ListModelView::ShowRows()
{
    m_rows->Reset(static_cast<unsigned>(m_model.GetItemCount()));
    // What the columns' texts need follows the rows.
    MeasureTexts();
    Fit();
    ShowSelection();
}

void ListModelView::ShowSelection()
{
    wxDataViewItemArray items;
    for (int row = 0; row < m_model.GetItemCount(); ++row)
        if (m_model.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
            items.push_back(m_rows->GetItem(static_cast<unsigned>(row)));
    m_quiet = true;
    SetSelections(items);
    m_quiet = false;
}

void ListModelView::ReportHeader()
{
    // Widths by model column, then the order of the model's columns from left to right.
    std::vector<std::pair<unsigned, int>> shown;
    for (unsigned i = 0; i < GetColumnCount(); ++i) {
        const wxDataViewColumn* column = GetColumn(i);
        const int modelColumn = ModelColumn(column);
        if (modelColumn < 0)
            continue;
        shown.emplace_back(static_cast<unsigned>(GetColumnPosition(column)), modelColumn);
    }
    std::sort(shown.begin(), shown.end());
    std::vector<int> order;
    for (const auto& [position, modelColumn] : shown)
        order.push_back(modelColumn);
    // The widths the columns want, not those they gave way to: a stored width shows again once
    // the window is wide enough. The fill column's is the one it has.
    TakeUserWidths();
    m_quiet = true;
    for (unsigned i = 0; i < GetColumnCount(); ++i) {
        const wxDataViewColumn* column = GetColumn(i);
        const int modelColumn = ModelColumn(column);
        if (modelColumn < 0)
            continue;
        const IListModel::Column described = m_model.GetColumn(modelColumn);
        if (described.iconOnly)
            continue;
        const auto wanted = m_wanted.find(modelColumn);
        const int width = wanted != m_wanted.end() && !described.fill ? wanted->second : ShownWidth(column);
        if (width > 0)
            m_model.UserColumnResized(modelColumn, width);
    }
    if (static_cast<int>(order.size()) == m_model.GetColumnCount())
        m_model.UserColumnsReordered(order);
    m_quiet = false;
}
