/*
 * Builds the window of the profile-creation dialog from controls placed in dialog units, registers
 * each with the binding under its dialog id, anchors them for resizing and starts the binding. The
 * three steps share places: both captions, both store lists and the step groups, texts and
 * warnings sit at the same rectangles. Which of them show is left to the binding, which follows
 * the dialog's items. The store lists get image lists made by laying marks over the store icon.
 */
#include "DlgProfileCreateWnd.h"

#include "DialogControls.h"
#include "DialogResource.h"
#include "DialogUnits.h"
#include "ResourceImages.h"

#include "base/Resources.h"

namespace {

// The store icon with a mark laid over it.
wxBitmap Overlay(const wxBitmap& base, const wxBitmap& mark)
{
    // Both bitmaps are worked on as images; the base gets an alpha channel so that the copied
    // pixels can be made fully opaque.
    wxImage image = base.ConvertToImage();
    const wxImage top = mark.ConvertToImage();
    if (!image.HasAlpha())
        image.InitAlpha();
    // Only the overlap of the two sizes is visited, so a larger mark is cut off.
    for (int y = 0; y < image.GetHeight() && y < top.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth() && x < top.GetWidth(); ++x)
            if (!top.HasAlpha() || top.GetAlpha(x, y) > 128) {
                image.SetRGB(x, y, top.GetRed(x, y), top.GetGreen(x, y), top.GetBlue(x, y));
                image.SetAlpha(x, y, 255);
            }
    return wxBitmap(image);
}

wxImageList* StoreImages()
{
    // Icon 152 is the store; 151 and 153 are its two marks.
    const wxBitmap store = ResourceIcon(IDI_STORE);
    // A fresh list of 16 by 16 images with masks; in the order added, index 0 is the plain store,
    // 1 the in-use mark and 2 the chosen mark.
    auto* list = new wxImageList(16, 16, true, 3);
    list->Add(store);
    list->Add(Overlay(store, ResourceIcon(IDI_STORE_IN_USE)));
    list->Add(Overlay(store, ResourceIcon(IDI_STORE_CHOSEN)));
    return list;
}

} // namespace

CDlgProfileCreateWnd::CDlgProfileCreateWnd(wxWindow* parent, CDlgProfileCreate& dialog)
    : CResizableDlg(parent, wxString(), DluSize(262, 204)), m_binding(this, dialog)
{
    // The steps' captions and lists.
    m_binding.Add(IDC_LOCAL_CAPTION, DluStatic(this, IDC_LOCAL_CAPTION, 7, 7, 150, 10));
    m_binding.Add(IDC_GLOBAL_CAPTION, DluStatic(this, IDC_GLOBAL_CAPTION, 7, 7, 150, 10));
    m_binding.Add(IDC_NAME_CAPTION, DluStatic(this, IDC_NAME_CAPTION, 7, 7, 150, 10));
    // Both lists use one rectangle, so they overlap exactly and only the shown one is seen.
    const wxRect list = DluRect(7, 18, 248, 102);
    auto* local = new CCheckListView(this, IDC_LOCAL_STORES, dialog.m_lstLocal, list.GetPosition(), list.GetSize());
    auto* global = new CCheckListView(this, IDC_GLOBAL_STORES, dialog.m_lstGlobal, list.GetPosition(), list.GetSize());
    // Each list gets its own image list, since StoreImages makes a new one on every call.
    local->SetMarkImages(StoreImages());
    global->SetMarkImages(StoreImages());
    m_binding.Add(IDC_LOCAL_STORES, local);
    m_binding.Add(IDC_GLOBAL_STORES, global);
    // Steps 1 and 2: the group below the list with its text and warning.
    wxWindow* group1 = DluGroup(this, IDC_STEP1_GROUP, 7, 124, 248, 54);
    wxWindow* group2 = DluGroup(this, IDC_STEP2_GROUP, 7, 124, 248, 54);
    wxWindow* text1 = DluStatic(this, IDC_STEP1_TEXT, 14, 135, 234, 20);
    wxWindow* text2 = DluStatic(this, IDC_STEP2_TEXT, 14, 135, 234, 20);
    wxWindow* warning1 = DluStatic(this, IDC_STEP1_WARNING, 28, 157, 220, 18);
    wxWindow* warning2 = DluStatic(this, IDC_STEP2_WARNING, 28, 157, 220, 18);
    wxWindow* icon = DluPicture(this, IDC_WARNING_ICON, 12, 158, SystemIconBitmap(IDI_WARNING, 16));
    // Step 3 is laid out as the others: the name where their list starts, the program icon and
    // what Finish does below it, and the step's group with its text and warning at their place.
    wxWindow* name = DluEdit(this, IDC_PROFILE_NAME, 7, 18, 248, 14);
    wxWindow* icon3 = DluPicture(this, IDC_STEP3_ICON, 7, 42, ProgramIconBitmap(IDI_APPLICATION_ICON, 32));
    wxWindow* text3b = DluStatic(this, IDC_STEP3_TEXT2, 38, 44, 217, 36);
    wxWindow* group3 = DluGroup(this, IDC_STEP3_GROUP, 7, 124, 248, 54);
    wxWindow* text3 = DluStatic(this, IDC_STEP3_TEXT, 14, 135, 234, 20);
    wxWindow* warning3 = DluStatic(this, IDC_STEP3_WARNING, 28, 157, 220, 18);
    // These controls only need registering; the loop pairs each with its id.
    for (const auto& [id, control] : {std::pair<int, wxWindow*>{IDC_STEP1_GROUP, group1}, {IDC_STEP2_GROUP, group2},
                                      {IDC_STEP1_TEXT, text1}, {IDC_STEP2_TEXT, text2}, {IDC_STEP1_WARNING, warning1},
                                      {IDC_STEP2_WARNING, warning2}, {IDC_WARNING_ICON, icon}, {IDC_PROFILE_NAME, name},
                                      {IDC_STEP3_ICON, icon3}, {IDC_STEP3_GROUP, group3}, {IDC_STEP3_TEXT, text3},
                                      {IDC_STEP3_TEXT2, text3b}, {IDC_STEP3_WARNING, warning3}})
        m_binding.Add(id, control);
    // The buttons.
    wxWindow* back = DluButton(this, IDC_BACK, 38, 184, 50, 14);
    wxButton* ok = DluButton(this, IDOK, 91, 184, 50, 14);
    // OK is the default button, which takes Enter.
    ok->SetDefault();
    wxWindow* cancel = DluButton(this, IDCANCEL, 149, 184, 50, 14);
    wxWindow* help = DluButton(this, IDHELP_BUTTON, 205, 184, 50, 14);
    m_binding.Add(IDC_BACK, back);
    m_binding.Add(IDOK, ok);
    m_binding.Add(IDCANCEL, cancel);
    m_binding.Add(IDHELP_BUTTON, help);

    // The buttons keep their distance to the bottom-right corner when the dialog is resized.
    for (wxWindow* button : {static_cast<wxWindow*>(ok), cancel, help, back})
        AddAnchor(button, BOTTOM_RIGHT);
    // The lists grow with the dialog in both directions.
    for (wxWindow* control : {static_cast<wxWindow*>(local), static_cast<wxWindow*>(global)})
        AddAnchor(control, TOP_LEFT, BOTTOM_RIGHT);
    // The groups, texts and warnings stay at the bottom and stretch in width.
    for (wxWindow* control : {group1, text1, warning1, group2, text2, warning2, group3, text3, warning3})
        AddAnchor(control, BOTTOM_LEFT, BOTTOM_RIGHT);
    // The name field and the step 3 text stay at the top and stretch in width.
    for (wxWindow* control : {name, text3b})
        AddAnchor(control, TOP_LEFT, TOP_RIGHT);
    // The warning icon keeps its place against the bottom-left corner, next to the warnings.
    AddAnchor(icon, BOTTOM_LEFT);
    // The binding is started after every Add, since Start matches only the controls registered by
    // then.
    m_binding.Start();
    CentreOnParent();
}
