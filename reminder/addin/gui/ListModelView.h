// A report list of the add-in on the screen: a toolkit data view over a list model (IListModel).
// It shows the model's columns, rows, icons, check boxes and selection, follows the model's
// changes, and hands the user's selection, double clicks, check boxes, header menu, moved and
// sized columns back to the model.
#pragma once

#include "base/WinMessages.h"
// After the platform types it uses.
#include "IListModel.h"

#include <wx/dataview.h>

#include <deque>
#include <map>

class ListModelView : public wxDataViewCtrl {
public:
    // The header button's padding around its text, and a cell's around its content, with the
    // room an icon takes beside a cell's text.
    static constexpr int kHeaderPadding = 40;
    // The least room a header's label itself needs beside its text.
    static constexpr int kLabelPadding = 24;
    static constexpr int kCellPadding = 16;
    static constexpr int kIconRoom = 20;

    ListModelView(wxWindow* parent, IListModel& model, const wxPoint& position, const wxSize& size);
    ~ListModelView() override;

    // The control's width at which every header of a list whose columns are fitted to their
    // texts shows whole (0: the columns have widths of their own).
    int WidthForHeaders() const;
    // Lays the columns out anew for the control's width now, texts measured again.
    void Refit();
    // Gives up the part of a row at the bottom, so that the last row shown is a whole one (for a
    // list of fixed size, once it is on the screen).
    void ShowWholeRows();

private:
    class Rows;

    // Brings the view up to the model's changes since the last time.
    void Sync();
    void MakeColumns();
    void ShowRows();
    void ShowSelection();
    // The model column of a view column (-1: the check box column).
    int ModelColumn(const wxDataViewColumn* column) const;
    void ReportHeader();
    // The width of a model column's header, and of its widest text, its header's or a cell's, in
    // the view's font.
    int HeaderWidth(int modelColumn) const;
    int TextWidth(int modelColumn) const;
    // The width of a column that shows icons only.
    int IconColumnWidth(int modelColumn) const;
    // What each model column's texts need (m_needed), measured again.
    void MeasureTexts();
    // The widths of the model's sized columns among `columns` (fitText, and the fill column's
    // least width).
    std::map<int, int> FittedWidths(const std::vector<int>& columns) const;
    // The width the rows have.
    int ListWidth() const;
    // Lays the columns out for the control's width: the widths they want when they fit, the
    // fill column the rest; else they give way (ColumnFit).
    void Fit();
    // Columns whose width differs from the one they were given were sized by the user: that
    // width is then the one they want.
    void TakeUserWidths();
    // The width that shows as much of a column's header as tells it from the other headers that
    // begin alike ("Reminder Due a…", "Reminder Due i…"); 0 when none does.
    int DistinctHeaderWidth(int modelColumn) const;
    // The least width a column gives way to.
    int LeastWidth(int modelColumn) const;
    // A column's width on the screen, or the one it was given while it is not shown yet.
    int ShownWidth(const wxDataViewColumn* column) const;

    IListModel& m_model;
    wxObjectDataPtr<Rows> m_rows;
    bool m_checks = false;
    // While the view tells the model what it shows, the model's echo changes nothing.
    bool m_quiet = false;
    bool m_gone = false;
    bool m_syncPending = false;
    bool m_columnsDirty = false;
    bool m_rowsDirty = false;
    bool m_selectionDirty = false;
    // The widths given to the columns, by model column.
    std::map<int, int> m_widths;
    // The widths the columns want (stored, fitted to their texts or set by the user), by model
    // column; they show whenever the control is wide enough.
    std::map<int, int> m_wanted;
    // Widths given before the one given last, which the toolkit may show still (a few, by model
    // column): no width the user chose.
    static constexpr std::size_t kEarlierWidths = 8;
    std::map<int, std::deque<int>> m_earlierWidths;
    // The width each model column's header and cells need to show whole.
    std::map<int, int> m_needed;
    // The control's width when the columns were laid out last.
    int m_laidOutWidth = 0;
};
