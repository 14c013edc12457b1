/*
 * Builds the toolkit controls of a dialog from the model's layout template, one per template
 * entry, placing each by its dialog-unit rectangle and labelling it with a string from the model's
 * resource module. Each control made for an entry with a real id is kept by that id, so the dialog
 * can look it up and show or hide it, and it starts hidden when the model says so. Tree, list and
 * bitmap-button entries become views over objects the model hands out, and no control is made when
 * the model has none. Tree views are also recorded by their tree model in a process-wide map until
 * they are destroyed, so other code can find the view of a tree.
 */
#include "LayoutControls.h"

#include "BitmapButtonView.h"
#include "FolderImages.h"
#include "ListModelView.h"
#include "ui/ToolkitLook.h"
#include "base/DialogItems.h"
#include "base/Resources.h"
#include "base/TreeCtrl.h"
#include "base/UiLanguage.h"
#include "ui/DialogItemBinding.h"
#include "ui/DialogUnits.h"
#include "ui/ToolkitImages.h"
#include "ui/TreeCtrlView.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Tree views by their model, while they live.
std::map<const CTreeCtrl*, wxWindow*>& TreeViews()
{
    // A function-local static, so the map is made on first use and shared by every LayoutControls.
    static std::map<const CTreeCtrl*, wxWindow*> views;
    return views;
}

// Icons are loaded and shown at this square size in pixels.
constexpr int kIconSize = 32;

} // namespace

wxString ModuleString(HINSTANCE module, UINT id)
{
    // The buffer starts zeroed, so a missing string gives an empty text; longer strings are cut to
    // fit the buffer.
    char text[1024] = {};
    LoadStringA(module, id, text, sizeof text);
    return wxString::FromUTF8(text);
}

LayoutControls::LayoutControls(wxWindow* parent, IDialogModel& model) : m_parent(parent), m_model(model)
{
    // Dialog units must be set up before Make converts any template rectangle with DluRect.
    UseToolkitDialogUnits();
    // With no layout no control is made. An entry tagged with a language is made only when it
    // matches the thread's UI language; 0 means any language.
    if (const DialogTemplate* layout = model.Layout())
        for (const DialogControl& control : layout->controls)
            if (control.onlyLanguage == 0 || control.onlyLanguage == GetThreadUILanguage())
                Make(control);
}

wxWindow* LayoutControls::Control(int id) const
{
    // An unknown id, or one whose control was never made, gives null, and ShowItem then does
    // nothing.
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void LayoutControls::ShowItem(int id, bool show)
{
    if (wxWindow* control = Control(id))
        control->Show(show);
}

wxWindow* LayoutControls::TreeViewOf(const CTreeCtrl* model)
{
    const auto it = TreeViews().find(model);
    return it == TreeViews().end() ? nullptr : it->second;
}

void LayoutControls::Make(const DialogControl& control)
{
    const wxRect r = DluRect(control.x, control.y, control.cx, control.cy);
    // Static entries have no dialog item to bind to.
    const HWND item = control.id == IDC_STATIC ? nullptr : GetDlgItem(m_model.Window(), control.id);
    const HINSTANCE module = m_model.ResourceModule();
    const wxString text = control.textId ? ModuleString(module, control.textId) : wxString();
    wxWindow* made = nullptr;
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new wxButton(m_parent, wxID_ANY, text, r.GetPosition(), r.GetSize());
        if (control.kind == ControlKind::DefPushButton)
            button->SetDefault();
        made = button;
        break;
    }
    case ControlKind::CheckBox: made = new wxCheckBox(m_parent, wxID_ANY, text, r.GetPosition(), r.GetSize()); break;
    case ControlKind::RadioButton:
        made = new wxRadioButton(m_parent, wxID_ANY, text, r.GetPosition(), r.GetSize(),
                                 (control.style & WS_GROUP) ? wxRB_GROUP : 0);
        break;
    case ControlKind::Edit: made = new wxTextCtrl(m_parent, wxID_ANY, text, r.GetPosition(), r.GetSize()); break;
    case ControlKind::Static:
        made = new wxStaticText(m_parent, wxID_ANY, text, r.GetPosition(), r.GetSize(), wxST_NO_AUTORESIZE);
        break;
    case ControlKind::GroupBox: made = new wxStaticBox(m_parent, wxID_ANY, text, r.GetPosition(), r.GetSize()); break;
    // The line is always 2 pixels high, whatever height the template gives.
    case ControlKind::EtchedLine: made = new wxStaticLine(m_parent, wxID_ANY, r.GetPosition(), wxSize(r.width, 2)); break;
    case ControlKind::Icon: {
        const auto icon = static_cast<HICON>(
            LoadImageA(module, MAKEINTRESOURCEA(control.imageId), IMAGE_ICON, kIconSize, kIconSize, 0));
        const wxImage image = platform::ui::ImageOfIcon(icon);
        // The icon is copied into an image first so its handle can be freed at once; a failed load
        // shows a blank 32 by 32 bitmap.
        if (icon)
            DestroyIcon(icon);
        made = new wxStaticBitmap(m_parent, wxID_ANY, image.IsOk() ? wxBitmap(image) : wxBitmap(kIconSize, kIconSize),
                                  r.GetPosition(), wxSize(kIconSize, kIconSize));
        break;
    }
    case ControlKind::Picture: {
        const HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(control.imageId));
        const wxBitmap picture = platform::ui::BitmapOf(bitmap);
        if (bitmap)
            DeleteObject(bitmap);
        // A loaded picture shows at its own size; a failed load gives a blank bitmap the size of
        // the template rectangle.
        made = new wxStaticBitmap(m_parent, wxID_ANY, picture.IsOk() ? picture : wxBitmap(r.width, r.height),
                                  r.GetPosition(), picture.IsOk() ? picture.GetSize() : r.GetSize());
        break;
    }
    case ControlKind::Frame:
        made = new wxPanel(m_parent, wxID_ANY, r.GetPosition(), r.GetSize(), wxBORDER_SUNKEN);
        break;
    case ControlKind::Tree: {
        CTreeCtrl* tree = m_model.Tree(control.id);
        if (!tree)
            return;
        // Framed, with its scroll bar in sight: more folders than it shows are seen to be there.
        auto* view = new CTreeCtrlView(m_parent, wxID_ANY, *tree, r.GetPosition(), r.GetSize(), wxBORDER_SIMPLE);
        platform::ui::ToolkitLook::ScrollBarsInSight(*view);
        // Whole rows only: a row cut at the bottom reads as the last one.
        view->CallAfter([view] {
            const wxTreeItemId first = view->GetFirstVisibleItem();
            wxRect row;
            if (!first.IsOk() || !view->GetBoundingRect(first, row) || row.height <= 0)
                return;
            const int cut = view->GetClientSize().y % row.height;
            if (cut > 0)
                view->SetSize(view->GetSize() - wxSize(0, cut));
        });
        view->SetImages(FolderImages(module));
        view->SetMarkImages(FolderStateImages(module));
        // A newer view of the same tree replaces this entry; the destroy handler erases only while
        // the entry is still this view, so the newer entry survives.
        TreeViews()[tree] = view;
        view->Bind(wxEVT_DESTROY, [tree, view](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == view && TreeViews()[tree] == view)
                TreeViews().erase(tree);
            event.Skip();
        });
        made = view;
        break;
    }
    case ControlKind::ListView: {
        IListModel* list = m_model.List(control.id);
        if (!list)
            return;
        made = new ListModelView(m_parent, *list, r.GetPosition(), r.GetSize());
        break;
    }
    case ControlKind::ComboBox:
        made = new wxComboBox(m_parent, wxID_ANY, wxString(), r.GetPosition(), r.GetSize(), 0, nullptr, wxCB_DROPDOWN);
        break;
    case ControlKind::BitmapButton: {
        IBitmapButtonModel* button = m_model.Button(control.id);
        if (!button)
            return;
        made = new BitmapButtonView(m_parent, *button, module, text, r);
        break;
    }
    }
    if (!made)
        return;
    // These three kinds are views over the model's own objects and are not bound to the dialog
    // item.
    if (item && control.kind != ControlKind::Tree && control.kind != ControlKind::BitmapButton &&
        control.kind != ControlKind::ListView)
        platform::ui::BindDialogItem(item, made);
    // Static entries are not kept, so they can't be looked up, shown or hidden.
    if (control.id != IDC_STATIC) {
        m_controls[control.id] = made;
        if (!m_model.IsItemShown(control.id))
            made->Hide();
    }
}
