// A dialog of the add-in on the screen: a toolkit dialog with the controls of the dialog's
// layout, bound to the dialog's window (caption, placement, closing) and told by the logic
// what changes (items shown or hidden, the end of a modal run). A dialog that names a tree it
// has no control for (the zoom dialog) borrows that tree's view into its frame while it runs,
// and gives it back at its end. A resizable one lets its frames and trees grow and keeps its
// buttons in the bottom-right corner, and opens wide enough for the headers of a list whose
// columns fit their texts; a fixed one's lists show whole rows. The zoom dialog has a size grip
// in its bottom-right corner, as the suite's other resizable windows do.
#pragma once

#include "AddinViews.h"
#include "LayoutControls.h"
#include "ui/WindowBinding.h"

#include <wx/dialog.h>

#include <memory>
#include <vector>

class CSizeGripWnd;
class ListModelView;

class AddinDialogWnd : public wxDialog, public IDialogView {
public:
    AddinDialogWnd(wxWindow* parent, IDialogModel& model);
    ~AddinDialogWnd() override;

    // Runs the dialog modally until its logic ends it; its result.
    INT_PTR Run();

    // IDialogView
    void OnShowItem(int id, bool show) override;
    void OnEnd(INT_PTR result) override;
    void OnModelGone() override;

private:
    void BorrowTree();
    void ReturnTree();
    void FollowSize();
    // Without stored column widths, wide enough for the lists' headers.
    void WidenForHeaders();
    // The list views among the layout's controls.
    std::vector<ListModelView*> Lists() const;

    IDialogModel& m_model;
    bool m_modelGone = false;
    LayoutControls m_controls;
    std::shared_ptr<platform::ui::WindowBinding> m_binding;
    wxSize m_initialClient;
    // The borrowed tree view, its home and its place there.
    wxWindow* m_tree = nullptr;
    wxWindow* m_treeHome = nullptr;
    wxRect m_treeHomeRect;
    wxRect m_treeRect;
    CSizeGripWnd* m_grip = nullptr;
};
