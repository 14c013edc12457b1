// The profile list on the screen: a toolkit data view over the CProfileListCtrl model. A row
// shows, under the "profiles" header, its native check box (drawn inactive while the profile's
// stores are missing or another checked profile shares one), its name (red while a store is missing; ending in "…" where the column
// is too narrow for it) and the run's mark as an icon; a name cut short, why a row is red and a
// failed run's reason are the row's tip. A click on a check box asks the model, which may refuse
// it; a selection the view refuses is put back.
#pragma once

#include "ProfileListCtrl.h"

#include <wx/bitmap.h>
#include <wx/dataview.h>

#include <functional>
#include <string>
#include <vector>

class CProfileListView : public wxDataViewListCtrl {
public:
    CProfileListView(wxWindow* parent, wxWindowID id, CProfileListCtrl& model, const wxPoint& pos, const wxSize& size);

    // The model's row changed (-1: all rows, and their number may have changed).
    void RefreshRow(int row);
    void EnsureRowVisible(int row);
    // Column 0 of the profile names takes the width the marks leave.
    void FitNameColumn();
    // Whether the row's name is longer than its column shows (it ends in "…" there).
    bool IsNameCut(int row) const;
    // The row's tip: its name when cut short, why it is red, why its run failed ("" for none).
    std::string RowTip(int row) const;

    // A double click or Enter on a row.
    std::function<void(int row)> m_onActivated;

private:
    enum : unsigned { COLUMN_NAME = 0, COLUMN_MARK = 1 };
    static constexpr int kMarkWidth = 26;

    std::vector<wxVariant> RowValues(int row) const;
    void SyncSelection();
    // The focus mark goes to the selected row while the list has the keyboard.
    void UpdateFocusMark();
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnActivated(wxDataViewEvent& event);
    void OnMotion(wxMouseEvent& event);

    CProfileListCtrl& m_model;
    std::vector<wxBitmap> m_marks;
    bool m_bSyncing = false;
    bool m_bHasKeyboard = false;
    int m_nFocusMarkRow = -1;
    wxDataViewColumn* m_nameColumn = nullptr;
};
