// Toolkit controls bound to dialog items: the program's texts and check states show in the
// controls, and the user's typing and clicks reach the dialog as on the platform.
#include "ToolkitTestEnvironment.h"

#include "base/DialogItems.h"
#include "base/Resources.h"
#include "base/Window.h"
#include "ui/DialogItemBinding.h"
#include "ui/ToolkitPlatform.h"
#include "ui/WindowCapture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

namespace {

// One WM_COMMAND as the dialog saw it: the item id (LOWORD), the notification code (HIWORD), and
// that item's check state and EM_GETMODIFY result, both read while the notification is handled.
struct Note {
    int id;
    int code;
    UINT check;
    int modified;
};

// Sends the control the event a user's click gives.
void Click(wxWindow* control, wxEventType type)
{
    wxCommandEvent click(type, control->GetId());
    click.SetEventObject(control);
    click.SetInt(1);
    control->GetEventHandler()->ProcessEvent(click);
}

} // namespace

TEST(DialogItemBinding, ControlsShowTheItemsAndReportTheUsersChanges)
{
    REQUIRE_TOOLKIT();
    platform::ui::ToolkitPlatform toolkit;
    std::vector<Note> notes;
    // Each WM_COMMAND is recorded together with the item's state read inside the procedure. This
    // proves the state is already updated when the notification arrives, not only afterwards.
    const HWND dialog = platform::CreateMessageWindow("#32770", "Profile", [&](HWND h, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_COMMAND)
            notes.push_back({LOWORD(w), HIWORD(w), IsDlgButtonChecked(h, LOWORD(w)),
                             static_cast<int>(SendDlgItemMessageA(h, LOWORD(w), EM_GETMODIFY, 0, 0))});
        return 0;
    });
    platform::CreateDialogItem(dialog, WC_STATICA, 10, "Name:", 0);
    const HWND name = platform::CreateDialogItem(dialog, WC_EDITA, 11, "Work", 0);
    const HWND mail = platform::CreateDialogItem(dialog, WC_BUTTONA, 12, "Send a mail", BS_AUTOCHECKBOX);
    const HWND daily = platform::CreateDialogItem(dialog, WC_BUTTONA, 13, "Daily", BS_AUTORADIOBUTTON | WS_GROUP);
    const HWND weekly = platform::CreateDialogItem(dialog, WC_BUTTONA, 14, "Weekly", BS_AUTORADIOBUTTON);
    const HWND ok = platform::CreateDialogItem(dialog, WC_BUTTONA, 1, "OK", BS_DEFPUSHBUTTON | WS_GROUP);
    // The edit item is limited to 8 characters, so the user's "Quarterly reports" (17 characters)
    // is cut to "Quarterl" further down.
    SendMessageA(name, EM_LIMITTEXT, 8, 0);
    // Item 13 is checked before any control is bound, to show that binding copies the existing
    // state into the control.
    CheckDlgButton(dialog, 13, BST_CHECKED);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Profile", wxDefaultPosition, wxSize(360, 220));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* label = new wxStaticText(panel, wxID_ANY, "");
    auto* edit = new wxTextCtrl(panel, wxID_ANY);
    auto* box = new wxCheckBox(panel, wxID_ANY, "");
    auto* first = new wxRadioButton(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* second = new wxRadioButton(panel, wxID_ANY, "");
    auto* button = new wxButton(panel, wxID_ANY, "");
    // The path item is made after the controls exist; its text still shows once it is bound.
    const HWND path = platform::CreateDialogItem(dialog, WC_EDITA, 15, "/profiles/work", 0);
    auto* shown = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    for (wxWindow* w : std::vector<wxWindow*>{label, edit, box, first, second, button, shown})
        sizer->Add(w, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
    panel->SetSizer(sizer);
    ASSERT_TRUE(platform::ui::BindDialogItem(GetDlgItem(dialog, 10), label));
    ASSERT_TRUE(platform::ui::BindDialogItem(name, edit));
    ASSERT_TRUE(platform::ui::BindDialogItem(mail, box));
    ASSERT_TRUE(platform::ui::BindDialogItem(daily, first));
    ASSERT_TRUE(platform::ui::BindDialogItem(weekly, second));
    ASSERT_TRUE(platform::ui::BindDialogItem(ok, button));
    // The dialog window itself is refused as an item. The edit control stays bound to item 11, as
    // the later text checks show.
    EXPECT_FALSE(platform::ui::BindDialogItem(dialog, edit));
    ASSERT_TRUE(platform::ui::BindDialogItem(path, shown));
    // The frame is shown only after all bindings exist; the checks below run on the shown
    // controls.
    frame->Show();
    // A read-only field is read, not visited: Tab passes it by.
    EXPECT_EQ(shown->GetValue(), "/profiles/work");
    EXPECT_FALSE(shown->AcceptsFocusFromKeyboard());
    EXPECT_TRUE(edit->AcceptsFocusFromKeyboard());

    // The items' state shows at once.
    EXPECT_EQ(edit->GetValue(), "Work");
    EXPECT_EQ(box->GetLabel(), "Send a mail");
    EXPECT_EQ(label->GetLabel(), "Name:");
    EXPECT_TRUE(first->GetValue());
    EXPECT_EQ(button->GetLabel(), "OK");

    // The program's changes.
    SetDlgItemTextA(dialog, 11, "Orders");
    EXPECT_EQ(edit->GetValue(), "Orders");
    CheckDlgButton(dialog, 12, BST_CHECKED);
    EXPECT_TRUE(box->GetValue());
    EnableWindow(mail, FALSE);
    EXPECT_FALSE(box->IsEnabled());
    EnableWindow(mail, TRUE);
    // The program's own changes above may have produced notifications; clearing them leaves only
    // the user's actions to be counted.
    notes.clear();

    // The user types: cut at the limit, marked modified, EN_CHANGE.
    edit->SetValue("Quarterly reports");
    char text[32];
    GetDlgItemTextA(dialog, 11, text, sizeof text);
    EXPECT_STREQ(text, "Quarterl");
    EXPECT_EQ(edit->GetValue(), "Quarterl");
    // The last note must be EN_CHANGE with the modify flag already TRUE when the dialog handles
    // it.
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().code, EN_CHANGE);
    EXPECT_EQ(notes.back().modified, TRUE);

    // The user clicks the check box, the second radio button and the button.
    notes.clear();
    // The control is unchecked first because Click does not change its value; the binding reports
    // the control's state, so notes[0].check is BST_UNCHECKED.
    box->SetValue(false);
    Click(box, wxEVT_CHECKBOX);
    // Items 13 and 14 form one automatic radio group: WS_GROUP on 13 starts it and WS_GROUP on the
    // OK item ends it. Choosing 14 must therefore uncheck 13 in both the item and its control.
    second->SetValue(true);
    Click(second, wxEVT_RADIOBUTTON);
    Click(button, wxEVT_BUTTON);
    // Exactly one note for each of the three clicks; a radio group change must not add a second
    // notification.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].id, 12);
    EXPECT_EQ(notes[0].code, BN_CLICKED);
    EXPECT_EQ(notes[0].check, UINT(BST_UNCHECKED));
    EXPECT_FALSE(box->GetValue());
    EXPECT_EQ(notes[1].id, 14);
    EXPECT_EQ(notes[1].check, UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 13), UINT(BST_UNCHECKED));
    EXPECT_FALSE(first->GetValue());
    EXPECT_EQ(notes[2].id, 1);

    std::string error;
    EXPECT_FALSE(platform::ui::CaptureWindow(frame, "dialog-items", &error).empty()) << error;
    frame->Destroy();
    // Destroy is deferred, so the loop runs briefly to actually delete the frame and its controls
    // before the items are used again.
    toolkit.Loop().RunFor(std::chrono::milliseconds(50));
    // The items outlive their controls.
    SetDlgItemTextA(dialog, 11, "Home");
    DestroyWindow(dialog);
}

TEST(DialogItemBinding, AComboBoxShowsTheListAndAPictureItsIcon)
{
    REQUIRE_TOOLKIT();
    platform::ui::ToolkitPlatform toolkit;
    std::vector<Note> notes;
    const HWND dialog = platform::CreateMessageWindow("#32770", "Snooze", [&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_COMMAND)
            notes.push_back({LOWORD(w), HIWORD(w), 0, 0});
        return 0;
    });
    // CBS_DROPDOWN gives an editable list, which is why typing produces CBN_EDITCHANGE further
    // down.
    const HWND combo = platform::CreateDialogItem(dialog, WC_COMBOBOXA, 240, "", CBS_DROPDOWN);
    const HWND group = platform::CreateDialogItem(dialog, WC_BUTTONA, 246, "Details", BS_GROUPBOX);
    const HWND picture = platform::CreateDialogItem(dialog, WC_STATICA, 229, "", SS_ICON);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Snooze", wxDefaultPosition, wxSize(300, 200));
    // The static box is bound to the group box item and takes its "Details" label.
    auto* box = new wxStaticBox(frame, wxID_ANY, "", wxPoint(4, 4), wxSize(280, 180));
    auto* choices = new wxComboBox(frame, wxID_ANY, "", wxPoint(12, 30), wxSize(200, -1));
    auto* bitmap = new wxStaticBitmap(frame, wxID_ANY, wxNullBitmap, wxPoint(12, 80), wxSize(32, 32));
    ASSERT_TRUE(platform::ui::BindDialogItem(combo, choices));
    ASSERT_TRUE(platform::ui::BindDialogItem(group, box));
    ASSERT_TRUE(platform::ui::BindDialogItem(picture, bitmap));
    frame->Show();
    EXPECT_EQ(box->GetLabel(), "Details");

    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("5 minutes"));
    SendMessageA(combo, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("10 minutes"));
    // CB_ADDSTRING appends "5 minutes" at index 0 and CB_INSERTSTRING puts "10 minutes" at index
    // 1. Selecting index 1 therefore sets the control's text to "10 minutes".
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    ASSERT_EQ(choices->GetCount(), 2u);
    EXPECT_EQ(choices->GetString(0), "5 minutes");
    EXPECT_EQ(choices->GetValue(), "10 minutes");

    // The user chooses the first entry, then types.
    choices->SetSelection(0);
    wxCommandEvent chosen(wxEVT_COMBOBOX, choices->GetId());
    chosen.SetEventObject(choices);
    chosen.SetInt(0);
    // The user's choice is sent as a wxEVT_COMBOBOX event with index 0, and the item's current
    // selection must follow, reporting CBN_SELCHANGE.
    choices->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().code, CBN_SELCHANGE);
    notes.clear();
    // Setting the control's text stands in for typing; the combo item's window text must become "2
    // hours" and the dialog must get CBN_EDITCHANGE.
    choices->SetValue("2 hours");
    char text[32];
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "2 hours");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().code, CBN_EDITCHANGE);

    // The program fills the list anew: the control follows without taking the edit's text away.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // After CB_RESETCONTENT the list is rebuilt with two entries. Selecting index 1 replaces the
    // typed "2 hours" with "1 hour" in both the control and the item.
    SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("15 minutes"));
    SendMessageA(combo, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("1 hour"));
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    ASSERT_EQ(choices->GetCount(), 2u);
    EXPECT_EQ(choices->GetString(0), "15 minutes");
    EXPECT_EQ(choices->GetValue(), "1 hour");
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "1 hour");

    // The picture item starts with no icon, so its bitmap is not valid until STM_SETICON. The icon
    // set then shows as a 32-pixel-wide bitmap.
    EXPECT_FALSE(bitmap->GetBitmap().IsOk());
    SendMessageA(picture, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_INFORMATION)), 0);
    EXPECT_TRUE(bitmap->GetBitmap().IsOk());
    EXPECT_EQ(bitmap->GetBitmap().GetWidth(), 32);
    // The same teardown as the first test: the frame is destroyed, the loop runs briefly, and then
    // the dialog is destroyed.
    frame->Destroy();
    toolkit.Loop().RunFor(std::chrono::milliseconds(50));
    DestroyWindow(dialog);
}
