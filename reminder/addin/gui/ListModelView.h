// A report list of the add-in on the screen: a toolkit data view over a list model (IListModel).
// It shows the model's columns, rows, icons, check boxes and selection, follows the model's
// changes, and hands the user's selection, double clicks, check boxes, header menu, moved and
// sized columns back to the model.
#pragma once

#include "base/WinMessages.h"
// After the platform types it uses.
#include "IListModel.h"

#include <wx/dataview.h>

#include <map>

class ListModelView : public wxDataViewCtrl {
public:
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
    // The control's width when the columns were laid out last.
    int m_laidOutWidth = 0;
};
