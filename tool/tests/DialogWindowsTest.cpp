// The profile dialogs, the options and the About box on a virtual display, against the engine
// on real stores: the toolkit controls show what the dialogs decide, and pictures of every
// window go to build/artifacts/orvinta.
#include "DialogResource.h"
#include "DlgAppAbout.h"
#include "DlgAppAboutWnd.h"
#include "DlgOptions.h"
#include "DlgOptionsWnd.h"
#include "DlgProfileCreate.h"
#include "DlgProfileCreateWnd.h"
#include "DlgProfileDelete.h"
#include "DlgProfileDeleteWnd.h"
#include "DlgProfileEditAdv.h"
#include "DlgProfileEditAdvWnd.h"
#include "DlgProfileEdit.h"
#include "DlgProfileEditWnd.h"
#include "DlgProfileRename.h"
#include "DlgProfileRenameWnd.h"
#include "OrvApp.h"
#include "ProfileListView.h"

#include "ProfileFixture.h"
#include "RealInput.h"
#include "ToolkitTestEnvironment.h"
#include "WindowTestSupport.h"

#include "base/AnswerQueue.h"
#include "base/MessageLoop.h"
#include "base/UiLanguage.h"
#include "ui/ToolkitPlatform.h"
#include "ui/WindowCapture.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace tooltest;

// Fixture that adds a toolkit platform to the ProfileFixture's engine, profiles and stores, and
// keeps the thread's UI language so that a test which switches it leaves the next test in the
// language it found.
class DialogWindows : public ProfileFixture {
protected:
    void SetUp() override
    {
        // Checked before the base SetUp, so the toolkit check comes before any profile stores are
        // prepared.
        REQUIRE_TOOLKIT();
        ProfileFixture::SetUp();
        // Created after the base fixture and released before it in TearDown, so the windows live
        // inside the toolkit's lifetime and the toolkit inside the fixture's.
        toolkit = std::make_unique<platform::ui::ToolkitPlatform>();
        // Restored in TearDown, because the options test switches the language for each dialog it
        // builds.
        language = GetThreadUILanguage();
    }
    void TearDown() override
    {
        SetThreadUILanguage(language);
        // Settle runs before the toolkit is released, so windows already given to Destroy are gone
        // before the platform goes.
        Settle();
        toolkit.reset();
        ProfileFixture::TearDown();
    }

    // Linear search on the first column: the first matching row wins when names repeat, and -1
    // comes back when no row matches. The dialog's list and the toolkit list keep the same row
    // order, so the index serves for both.
    static int Row(const CCheckListCtrl& list, const std::string& name)
    {
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.GetItemText(row, 0) == name)
                return row;
        return -1;
    }

    // The view is a child of the frame, so destroying the frame also destroys the view.
    struct ShownList {
        wxFrame* frame;
        CProfileListView* view;
    };
    // The model's profile list filling a small frame on the screen, its names fitted.
    static ShownList ShowProfileList(CProfileListCtrl& model, const wxPoint& at = wxDefaultPosition)
    {
        // The view starts at the origin with the frame's whole client area.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Profiles", at, wxSize(360, 160));
        auto* view = new CProfileListView(frame, wxID_ANY, model, wxPoint(0, 0), frame->GetClientSize());
        // Called with -1 here and again after the model is emptied, to bring the whole view in
        // line with the model before it paints.
        view->RefreshRow(-1);
        frame->Show();
        // Fitted after Show, once the frame has its shown size.
        view->FitNameColumn();
        Settle();
        return {frame, view};
    }

    std::unique_ptr<platform::ui::ToolkitPlatform> toolkit;
    LANGID language = 0;
};

// Walks the create wizard through its three steps: each step shows only its own controls, and each
// step's warning blocks Next or Finish until the choice changes.
TEST_F(DialogWindows, WizardStepsShowInOneColumnWithTheirWarnings)
{
    ComPtr<IStore> destination;
    // The fixture profile's destination store key is given to the wizard as already used, which is
    // what greys "Personal Folders" in step 1.
    ASSERT_EQ(profile->get_Destination(destination.put()), S_OK);
    ComBstr usedKey;
    destination->get_RecordKey(usedKey.put());
    std::string name;
    {
        // The wizard writes the chosen name into name only when it finishes; the check after this
        // scope reads it.
        CDlgProfileCreate dialog(engine.get(), {usedKey.Utf8()}, name);
        auto* window = new CDlgProfileCreateWnd(nullptr, dialog);
        window->Show();
        Settle(); // the stores load once the wizard shows
        auto* local = dynamic_cast<wxListCtrl*>(window->FindWindow(IDC_LOCAL_STORES));
        ASSERT_TRUE(local);
        ASSERT_EQ(local->GetItemCount(), dialog.m_lstLocal.GetItemCount());
        // The toolkit list mirrors the dialog's own list: two local stores.
        ASSERT_EQ(local->GetItemCount(), 2);
        EXPECT_EQ(local->GetItemText(Row(dialog.m_lstLocal, "Personal Folders")).utf8_string(), "Personal Folders");
        EXPECT_EQ(window->GetTitle().utf8_string(), "Create Profile");
        EXPECT_TRUE(Shown(window, IDC_LOCAL_STORES));
        EXPECT_FALSE(Shown(window, IDC_GLOBAL_STORES));
        EXPECT_FALSE(Shown(window, IDC_PROFILE_NAME));
        // Next stays off until a free store is chosen, and Back stays off on the first step.
        EXPECT_FALSE(window->FindWindow(IDOK)->IsEnabled());
        EXPECT_FALSE(window->FindWindow(IDC_BACK)->IsEnabled());

        // A store of another profile: greyed, with the warning and its icon.
        dialog.m_lstLocal.SelectItem(Row(dialog.m_lstLocal, "Personal Folders"));
        Settle();
        EXPECT_TRUE(Shown(window, IDC_WARNING_ICON));
        EXPECT_EQ(Label(window, IDC_STEP1_WARNING), "This store is not available because it is used by another profile.");
        EXPECT_FALSE(window->FindWindow(IDOK)->IsEnabled());
        Picture(window, "profile-create-step1");

        // Archive is free, so Next turns on and the warning icon goes away; ClickItem(IDOK) then
        // moves on to step 2.
        dialog.m_lstLocal.SelectItem(Row(dialog.m_lstLocal, "Archive"));
        Settle();
        EXPECT_TRUE(window->FindWindow(IDOK)->IsEnabled());
        EXPECT_FALSE(Shown(window, IDC_WARNING_ICON));
        dialog.ClickItem(IDOK);
        // Picking Archive again in step 2 is the same store as in step 1, so the step 2 warning
        // shows.
        dialog.m_lstGlobal.SelectItem(Row(dialog.m_lstGlobal, "Archive"));
        Settle();
        EXPECT_FALSE(Shown(window, IDC_LOCAL_STORES));
        EXPECT_TRUE(Shown(window, IDC_GLOBAL_STORES));
        EXPECT_EQ(Label(window, IDC_STEP2_WARNING),
                  "This store has been chosen in the previous step. Please choose a different store.");
        EXPECT_EQ(Label(window, IDOK), "&Next >");
        Picture(window, "profile-create-step2");

        // A different global store lets the wizard reach step 3, where the button reads Finish and
        // the name is prefilled as "Profile 1".
        dialog.m_lstGlobal.SelectItem(Row(dialog.m_lstGlobal, "Public Folders"));
        dialog.ClickItem(IDOK);
        Settle();
        EXPECT_EQ(Label(window, IDOK), "&Finish");
        auto* edit = dynamic_cast<wxTextCtrl*>(window->FindWindow(IDC_PROFILE_NAME));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->GetValue().utf8_string(), "Profile 1");
        // Typing into the toolkit's edit is typing into the dialog.
        edit->SetValue("Public");
        Settle();
        EXPECT_EQ(dialog.GetItemText(IDC_PROFILE_NAME), "Public");
        // "Public" is the fixture profile's name, so Finish stays off and the step 3 warning
        // shows.
        EXPECT_FALSE(window->FindWindow(IDOK)->IsEnabled());
        EXPECT_EQ(Label(window, IDC_STEP3_WARNING), "This name is already in use. Please choose a different name.");
        Picture(window, "profile-create-step3");

        // Bigger: the texts follow the width, and the step's group stays at the bottom as in
        // steps 1 and 2.
        const wxSize before = window->FindWindow(IDC_STEP3_TEXT)->GetSize();
        const wxPoint group = window->FindWindow(IDC_STEP3_GROUP)->GetPosition();
        window->SetSize(window->GetSize() + wxSize(120, 80));
        Settle();
        EXPECT_EQ(window->FindWindow(IDC_STEP3_TEXT)->GetSize(), before + wxSize(120, 0));
        EXPECT_EQ(window->FindWindow(IDC_STEP3_GROUP)->GetPosition(), group + wxPoint(0, 80));
        // An unused name lets Finish end the dialog and hide the window. The window is destroyed
        // and settled before the dialog leaves scope.
        edit->SetValue("Archive to public");
        Settle();
        dialog.ClickItem(IDOK);
        Settle();
        EXPECT_TRUE(dialog.IsEnded());
        EXPECT_FALSE(window->IsShown());
        window->Destroy();
        Settle();
    }
    // The name set through the toolkit edit is the one the dialog hands back.
    EXPECT_EQ(name, "Archive to public");
}

TEST_F(DialogWindows, DeleteAndRenameInPictures)
{
    {
        // The profile name given to the dialog is the one its name field shows.
        CDlgProfileDelete dialog(engine.get(), "Public");
        auto* window = new CDlgProfileDeleteWnd(nullptr, dialog);
        window->Show();
        EXPECT_EQ(window->GetTitle().utf8_string(), "Delete Profile");
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(window->FindWindow(IDC_DELETE_NAME))->GetValue().utf8_string(), "Public");
        Picture(window, "profile-delete");
        window->Destroy();
        Settle(); // the window goes before its dialog
    }
    {
        // The first argument lists the names already in use, so the edit's starting state leaves
        // OK off until a new name is typed.
        CDlgProfileRename dialog({"Public"}, profiles.get(), profile.get());
        auto* window = new CDlgProfileRenameWnd(nullptr, dialog);
        window->Show();
        auto* edit = dynamic_cast<wxTextCtrl*>(window->FindWindow(IDC_RENAME_NAME));
        ASSERT_TRUE(edit);
        EXPECT_FALSE(window->FindWindow(IDOK)->IsEnabled());
        edit->SetValue("Team folders");
        Settle();
        EXPECT_TRUE(window->FindWindow(IDOK)->IsEnabled());
        Picture(window, "profile-rename");
        window->Destroy();
        Settle();
    }
}

// Builds the options dialog once in each of four languages, with start-up sync on and a delay of
// 600, and then checks that a checkbox change reaches the dialog.
TEST_F(DialogWindows, OptionsInFourLanguages)
{
    COrvApp app;
    app.SetRegistryKey("Tembrix");
    app.m_bSyncOnOutlookStart = true;
    app.m_nSyncOnOutlookStartDelay = 600;
    const struct {
        LANGID language;
        const char* name;
        const char* caption;
        const char* delay;
    } languages[] = {{1033, "en", "Options", "10 minutes"},
                     {1031, "de", "Optionen", "10 Minuten"},
                     {1036, "fr", "Options", "10 minutes"},
                     {1040, "it", "Opzioni", "10 minuti"}};
    // The language is set before each dialog is built, so the dialog loads its title and the delay
    // texts in that language.
    for (const auto& language : languages) {
        SetThreadUILanguage(language.language);
        CDlgOptions dialog(app);
        auto* window = new CDlgOptionsWnd(nullptr, dialog);
        window->Show();
        EXPECT_EQ(window->GetTitle().utf8_string(), language.caption);
        auto* delay = dynamic_cast<wxChoice*>(window->FindWindow(IDC_START_DELAY));
        ASSERT_TRUE(delay);
        // The delay choice holds 13 entries. The stored 600 shows as ten minutes in each
        // language's words, as the table's last column expects.
        EXPECT_EQ(delay->GetCount(), 13u);
        EXPECT_EQ(delay->GetStringSelection().utf8_string(), language.delay);
        EXPECT_TRUE(delay->IsEnabled());
        Picture(window, std::string("options-") + language.name);
        window->Destroy();
        Settle();
    }

    // The user's changes reach the dialog.
    SetThreadUILanguage(1033);
    CDlgOptions dialog(app);
    auto* window = new CDlgOptionsWnd(nullptr, dialog);
    window->Show();
    // wxCheckBox::SetValue sends no event, so the test sends the wxEVT_CHECKBOX a real click would
    // send to the dialog.
    auto* start = dynamic_cast<wxCheckBox*>(window->FindWindow(IDC_SYNC_ON_START));
    start->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, IDC_SYNC_ON_START);
    click.SetEventObject(start);
    start->GetEventHandler()->ProcessEvent(click);
    Settle();
    // Unchecking turns the delay choice off and, as a change, turns Accept on.
    EXPECT_FALSE(dialog.IsChecked(IDC_SYNC_ON_START));
    EXPECT_FALSE(window->FindWindow(IDC_START_DELAY)->IsEnabled());
    EXPECT_TRUE(window->FindWindow(IDC_ACCEPT)->IsEnabled());
    window->Destroy();
    Settle();
}

// Opens the profile editor on a profile that has one folder link, and checks its list, both trees
// and the status text for a pair of chosen folders.
TEST_F(DialogWindows, EditorShowsTheListTheTreesAndTheStatus)
{
    ComPtr<IFolder> inbox = EngineFolder(true, {"Inbox"});
    ASSERT_EQ(inbox->put_Source(EngineFolder(false, {"Projects"}).get()), S_OK);
    inbox.Release();
    // A message in each of Drafts and News makes both chosen folders non-empty, which adds the
    // duplicates warning to the status.
    AddMessage(personal, {"Drafts"}, "Draft");
    AddMessage(publicStore, {"News"}, "Headline");
    {
        CDlgProfileEdit dialog(engine.get(), profiles.get(), 1, profile.get(), -1);
        auto* window = new CDlgProfileEditWnd(nullptr, dialog);
        window->Show();
        Settle();
        EXPECT_EQ(window->GetTitle().utf8_string(), "Edit Profile");
        auto* list = dynamic_cast<wxListCtrl*>(window->FindWindow(IDC_FOLDER_LINKS));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(list->GetItemText(0, 0).utf8_string(), "*/Inbox");
        auto* local = dynamic_cast<wxTreeCtrl*>(window->FindWindow(IDC_LOCAL_TREE));
        ASSERT_TRUE(local);
        EXPECT_EQ(local->GetItemText(local->GetFirstVisibleItem()).utf8_string(), "Personal Folders");
        // Selections go through the dialog's own tree objects; after Settle the toolkit shows
        // their effect, the Associate button turning on.
        ASSERT_TRUE(dialog.m_treeLocal.SelectItem(ItemAt(dialog.m_treeLocal, {"Drafts"})));
        ASSERT_TRUE(dialog.m_treeGlobal.SelectItem(ItemAt(dialog.m_treeGlobal, {"News"})));
        Settle();
        EXPECT_TRUE(window->FindWindow(IDC_ASSOCIATE)->IsEnabled());
        EXPECT_EQ(Label(window, IDC_STATUS_TEXT),
                  "The selected folders can be associated. Attention:\nBoth folders contain messages. Please clear "
                  "one folder before first synchronisation to avoid duplicates.");
        EXPECT_EQ(dialog.m_treeGlobal.GetItemStateImage(ItemAt(dialog.m_treeGlobal, {"Projects"})),
                  CFolderTreeCtrl::MARK_ASSOCIATED);
        // The focus goes to the global tree before the picture, so the picture shows the focused
        // tree.
        dialog.m_treeGlobal.SetFocus();
        Settle();
        Picture(window, "profile-edit");
        // Associating the chosen pair adds a second link row to the toolkit list.
        dialog.ClickItem(IDC_ASSOCIATE);
        Settle();
        EXPECT_EQ(list->GetItemCount(), 2);
        window->Destroy();
        Settle();
    }
}

// Pictures of the advanced editor and of the About box, with checks on the titles, the global
// tree's size, the subfolder button and the About texts.
TEST_F(DialogWindows, AdvancedEditorAndAboutInPictures)
{
    {
        CDlgProfileEditAdv dialog(profiles.get(), profile.get());
        auto* window = new CDlgProfileEditAdvWnd(nullptr, dialog);
        window->Show();
        Settle();
        EXPECT_EQ(window->GetTitle().utf8_string(), "Edit Profile - Advanced - Public");
        auto* global = dynamic_cast<wxTreeCtrl*>(window->FindWindow(IDC_GLOBAL_TREE));
        ASSERT_TRUE(global);
        // The global tree holds one store item plus six folders, seven items in all.
        EXPECT_EQ(global->GetCount(), 1u + 6u) << "the store and its six folders";
        dialog.ClickItem(IDC_GLOBAL_DRIVES);
        CTreeCtrl& tree = dialog.m_treeGlobal;
        // A key press goes to Projects/Alpha while it is selected. Projects and the local Inbox
        // are then selected, after which the subfolder button must be on.
        ASSERT_TRUE(tree.SelectItem(ItemAt(tree, {"Projects", "Alpha"})));
        tree.UserKeyDown(0x20, true);
        ASSERT_TRUE(tree.SelectItem(ItemAt(tree, {"Projects"})));
        ASSERT_TRUE(dialog.m_treeLocal.SelectItem(ItemAt(dialog.m_treeLocal, {"Inbox"})));
        Settle();
        EXPECT_TRUE(window->FindWindow(IDC_ASSOCIATE_SUBFOLDERS)->IsEnabled());
        Picture(window, "profile-edit-advanced");
        window->Destroy();
        Settle();
    }
    {
        CDlgAppAbout dialog;
        auto* window = new CDlgAppAboutWnd(nullptr, dialog);
        window->Show();
        EXPECT_EQ(window->GetTitle().utf8_string(), "About...");
        EXPECT_EQ(Label(window, IDC_ABOUT_PRODUCT), "Orvinta, Version 1.2");
        // The link shows a short address, and its tip holds the full address with scheme and
        // trailing slash.
        EXPECT_EQ(window->InfoLink()->GetShownText().utf8_string(), "www.example.com/orvinta");
        EXPECT_EQ(window->InfoLink()->GetToolTipText().utf8_string(), "http://www.example.com/orvinta/");
        Picture(window, "about");
        window->Destroy();
        Settle();
    }
}


} // namespace

// The profile list's one header, "profiles", stands over each row's check box and name (no blank
// header cell before it) and reads in the text colour: the usual theme dims headers that do not
// sort, so that they look disabled.
TEST_F(DialogWindows, ProfileListHeaderReadsInTheTextColour)
{
    // The list needs at least one row, so the picture shows a checked-box row under the header.
    CProfileListCtrl model;
    model.FillProfiles(profiles.get());
    ASSERT_GT(model.GetItemCount(), 0);
    const auto [frame, view] = ShowProfileList(model);
    // Two columns: the names with their boxes under "profiles", and the run marks' column titled
    // by a single space.
    ASSERT_EQ(view->GetColumnCount(), 2u);
    EXPECT_EQ(view->GetColumn(0)->GetTitle(), "profiles");
    EXPECT_EQ(view->GetColumn(1)->GetTitle(), " ") << "the run marks' column";
    Picture(frame, "profile-list");

    // Without rows the header's label is the darkest thing in the window.
    model.DeleteAllItems();
    view->RefreshRow(-1);
    Settle();
    std::string error;
    const auto file = platform::ui::CaptureWindow(frame, "profile-list-empty", &error);
    ASSERT_FALSE(file.empty()) << error;
    // The PNG handler is added only when none is registered yet, so repeated captures do not add
    // it twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxImage image(wxString(file.string()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    // Each pixel counts by its brightest channel, and darkest keeps the lowest of these. Black
    // text at (0x20,0x20,0x20) gives 0x20 and passes; a grey (0x80,0x80,0x80) gives 0x80. Starting
    // at 255 means a window with no dark pixel fails.
    int darkest = 255;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            darkest = std::min(darkest, std::max({int{image.GetRed(x, y)}, int{image.GetGreen(x, y)},
                                                  int{image.GetBlue(x, y)}}));
    // The theme's text is near black; its dimmed header labels are mid grey.
    EXPECT_LE(darkest, 0x50) << "the header's label is dimmed";
    frame->Destroy();
    Settle();
}

// A profile name far longer than the dialogs allow (written into the settings by hand or by an
// older build) ends in "…" within its column: the run marks stay in sight at the right edge, and
// the row's tip holds the whole name.
TEST_F(DialogWindows, AVeryLongProfileNameEndsInItsColumnAndTheMarksStayInSight)
{
    // 300 letters cycling a to z: i 0 gives 'a', i 25 gives 'z', i 26 gives 'a' again.
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(SavedProfile(profiles.get(), engine.get(), name.c_str()));
    CProfileListCtrl model;
    model.FillProfiles(profiles.get());
    const int row = model.FindItem(name);
    const int other = model.FindItem("Public");
    ASSERT_GE(row, 0);
    ASSERT_GE(other, 0);
    // Both rows get a mark, so the marks column has content on the long row and on the short one.
    model.SetItemText(row, CProfileListCtrl::COL_MARK, "D");
    model.SetItemText(other, CProfileListCtrl::COL_MARK, "D");
    const auto [frame, view] = ShowProfileList(model);
    ASSERT_EQ(view->GetColumnCount(), 2u);
    // The marks cell on the long row must have a width and must end inside the client area.
    const wxRect marks = view->GetItemRect(view->RowToItem(row), view->GetColumn(1));
    EXPECT_GT(marks.width, 0);
    EXPECT_LE(view->GetColumn(0)->GetWidth() + view->GetColumn(1)->GetWidth(), view->GetClientSize().x)
        << "the name pushes the marks column out";
    EXPECT_LE(marks.GetRight(), view->GetClientSize().x);
    // Only the long name is cut: its tip holds the whole name, while "Public" fits and its tip is
    // empty.
    EXPECT_TRUE(view->IsNameCut(row));
    EXPECT_EQ(view->RowTip(row), name);
    EXPECT_FALSE(view->IsNameCut(other));
    EXPECT_EQ(view->RowTip(other), "");
    Picture(frame, "profile-list-long-name");
    frame->Destroy();
    Settle();
}

// Real clicks on the profile list: on a row's check box they change its check, on its name they
// only select the row, and a double-click on the name opens it.
TEST_F(DialogWindows, ProfileListTakesRealClicksOnItsBoxesAndNames)
{
    // Real clicks need an X display and the input tool; without either the test is skipped.
    const char* display = std::getenv("DISPLAY");
    if (!display || !RealInput::Available())
        GTEST_SKIP() << "no input tool";
    const RealInput input(display);
    CProfileListCtrl model;
    model.FillProfiles(profiles.get());
    ASSERT_EQ(model.GetItemCount(), 1);
    ASSERT_FALSE(model.GetCheck(0));
    // A known position keeps the frame on screen for the clicks.
    const auto [frame, view] = ShowProfileList(model, wxPoint(40, 40));
    int opened = -1;
    // Records the row that a double-click opens; it stays -1 if none opens.
    view->m_onActivated = [&](int row) { opened = row; };
    wxRect cell = view->GetItemRect(view->RowToItem(0), view->GetColumn(0));
    ASSERT_GT(cell.height, 0);
    // The box is taken 10 pixels into the name column and the name 80 pixels in, both at the row's
    // vertical middle. They are turned into screen coordinates because the input tool clicks on
    // the screen.
    const wxPoint box = view->GetMainWindow()->ClientToScreen(wxPoint(cell.x + 10, cell.y + cell.height / 2));
    const wxPoint name = view->GetMainWindow()->ClientToScreen(wxPoint(cell.x + 80, cell.y + cell.height / 2));
    const auto click = [&](const wxPoint& at, int count) {
        ASSERT_TRUE(input.clickScreen(at.x, at.y, 1, count)) << input.error();
        Settle();
    };

    // Order matters: a click on the name selects without checking, two clicks on the box check and
    // then uncheck, and a double-click on the name opens the row and leaves the check unchanged.
    click(name, 1);
    EXPECT_FALSE(model.GetCheck(0)) << "a click on the name";
    EXPECT_EQ(model.GetSelectedRow(), 0);
    click(box, 1);
    EXPECT_TRUE(model.GetCheck(0));
    click(box, 1);
    EXPECT_FALSE(model.GetCheck(0));
    click(name, 2);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(model.GetCheck(0));
    frame->Destroy();
    Settle();
}

namespace {

// The profile list in a window beside a button, the keyboard moved between them with the real
// Tab key: while the list has the keyboard its current row carries a focus mark, which goes with
// the keyboard (the pictures of the list with and without the keyboard differ in that row, beyond
// its box and name).
TEST_F(DialogWindows, ProfileListShowsWhereTheKeyboardIsWhileItHasIt)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !RealInput::Available())
        GTEST_SKIP() << "no input tool";
    const RealInput input(display);
    CProfileListCtrl model;
    model.FillProfiles(profiles.get());
    ASSERT_EQ(model.GetItemCount(), 1);
    // The row is selected before the window shows, so the selection colour is in both pictures and
    // only the focus mark can differ.
    model.SetItemSelected(0, true);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Profiles", wxPoint(40, 40), wxSize(360, 200));
    auto* button = new wxButton(frame, wxID_ANY, "Other", wxPoint(0, 0), wxSize(120, 32));
    auto* view = new CProfileListView(frame, wxID_ANY, model, wxPoint(0, 40), wxSize(360, 120));
    view->RefreshRow(-1);
    frame->Show();
    view->FitNameColumn();
    Settle();
    // Clicking the button first puts the keyboard there, so the first Tab moves it to the list.
    const wxPoint at = button->ClientToScreen(wxPoint(60, 16));
    ASSERT_TRUE(input.clickScreen(at.x, at.y)) << input.error();
    Settle();
    ASSERT_TRUE(button->HasFocus() || wxWindow::FindFocus() == button);

    const auto picture = [&](const char* name) {
        std::string error;
        const auto file = platform::ui::CaptureWindow(frame, name, &error);
        EXPECT_FALSE(file.empty()) << error;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        return wxImage(wxString(file.string()), wxBITMAP_TYPE_PNG);
    };
    ASSERT_TRUE(input.key("Tab")) << input.error();
    Settle();
    wxWindow* focus = wxWindow::FindFocus();
    // The focus may land on the list's inner window, whose parent is the view.
    ASSERT_TRUE(focus == view || (focus && focus->GetParent() == view)) << "Tab did not reach the list";
    const wxImage with = picture("profile-list-keyboard");
    // The second Tab takes the keyboard away from the list again.
    ASSERT_TRUE(input.key("Tab")) << input.error();
    Settle();
    const wxImage without = picture("profile-list-no-keyboard");
    ASSERT_TRUE(with.IsOk() && without.IsOk());
    // Equal sizes let the two pictures be compared pixel by pixel.
    ASSERT_EQ(with.GetSize(), without.GetSize());

    // The selected row: the lines that the selection's blue crosses nearly from edge to edge,
    // with a line above and below it for a mark around it.
    int first = -1, last = -1;
    // A line belongs to the selected row when at least 80% of its pixels are selection blue (blue
    // above 180, red below 120). At width 360 the line needs selection times 10 to reach 2880, so
    // at least 288 blue pixels. first and last span those lines.
    for (int y = 0; y < without.GetHeight(); ++y) {
        int selection = 0;
        for (int x = 0; x < without.GetWidth(); ++x)
            selection += without.GetBlue(x, y) > 180 && without.GetRed(x, y) < 120 ? 1 : 0;
        if (selection * 10 >= without.GetWidth() * 8) {
            first = first < 0 ? y : first;
            last = y;
        }
    }
    ASSERT_GE(first, 0) << "no selected row";
    // Beyond the box and the name, where only a mark around the row can differ.
    int differing = 0;
    // The band reaches one line above and below the row, clamped to the image, and covers only the
    // right half, away from the box and the name. More than 20 differing pixels there count as a
    // focus mark.
    for (int y = std::max(0, first - 1); y <= std::min(with.GetHeight() - 1, last + 1); ++y)
        for (int x = with.GetWidth() / 2; x < with.GetWidth(); ++x)
            differing += with.GetRed(x, y) != without.GetRed(x, y) || with.GetGreen(x, y) != without.GetGreen(x, y) ||
                                 with.GetBlue(x, y) != without.GetBlue(x, y)
                             ? 1
                             : 0;
    EXPECT_GT(differing, 20) << "the row looks the same with and without the keyboard";
    frame->Destroy();
    Settle();
}

} // namespace
