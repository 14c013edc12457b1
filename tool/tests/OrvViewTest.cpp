// The main view without a display: reading the profiles and their stores, the selected
// profile's stores, the checked selection kept from one start to the next, the commands' rules,
// the profile commands through their dialogs, the row-icon memory, and what the view shows of a
// run's progress.
#include "ViewFixture.h"

#include "ProfileDialogs.h"

namespace {

using namespace tooltest;

// ViewTest adds nothing to ViewFixture; it only groups the tests that share the fixture's view,
// document, app, fake profiles and registry helpers.
class ViewTest : public ViewFixture {};

TEST_F(ViewTest, EveryProfileIsReadAndAnUnavailableStoreMarksItsRow)
{
    // With its destination store null, B can read only its global store, so its row is expected to
    // get state 2, while A and C, with both stores, get 3.
    auto missing = Profile("B");
    missing.destination = nullptr;
    MakeView({Profile("A"), missing, Profile("C")});
    // LoadProfileInfo reports false because one store failed, yet it still fills every row, as the
    // checks below show.
    EXPECT_FALSE(view->LoadProfileInfo());
    ASSERT_EQ(view->m_wndProfiles.GetItemCount(), 3);
    EXPECT_EQ(view->m_wndProfiles.GetProfileState(Row("A")), 3);
    EXPECT_EQ(view->m_wndProfiles.GetProfileState(Row("B")), 2) << "only its global store";
    EXPECT_EQ(view->m_wndProfiles.GetProfileState(Row("C")), 3) << "read although an earlier store failed";
    // C's keys being filled shows the reading went on past B; on a mail-client start, in the next
    // test, it stops at the failing profile instead.
    EXPECT_EQ(view->m_wndProfiles.FindRecord("C")->strDestKey, "d-C");
    EXPECT_EQ(view->m_wndProfiles.FindRecord("C")->strSrcKey, "s-C");
    // Row 0 is selected and shown.
    EXPECT_EQ(view->m_wndProfiles.GetSelectedRow(), 0);
    EXPECT_EQ(view->m_wndLocalStore.GetFullText(), "Local A");
    // An available local store is drawn in colour 0, against 0x0000FF for the unavailable one
    // below.
    EXPECT_EQ(view->m_wndLocalStore.GetStaticColour(), 0x000000u);
    EXPECT_EQ(view->m_wndGlobalStore.GetFullText(), "Global A");
    EXPECT_TRUE(view->m_bUsable);
    EXPECT_TRUE(view->m_bRowSelected);

    // The unavailable profile: "Not available" in red, not usable, never counts as checked.
    ASSERT_TRUE(view->m_wndProfiles.SetItemSelected(Row("B"), true));
    EXPECT_EQ(view->m_wndLocalStore.GetFullText(), "Not available");
    EXPECT_EQ(view->m_wndLocalStore.GetStaticColour(), 0x0000FFu);
    EXPECT_EQ(view->m_wndGlobalStore.GetFullText(), "Global B");
    EXPECT_FALSE(view->m_bUsable);
    EXPECT_FALSE(view->m_bUsableEdit);
    // Checking only B leaves no checked profile that counts, so m_bAnyChecked and the sync button
    // stay off; one usable check, C, turns both on.
    Check("B");
    EXPECT_FALSE(view->CountsAsChecked(Row("B")));
    EXPECT_FALSE(view->m_bAnyChecked);
    EXPECT_FALSE(view->m_bSyncButtonEnabled);
    Check("C");
    EXPECT_TRUE(view->m_bAnyChecked);
    EXPECT_TRUE(view->m_bSyncButtonEnabled);

    // Deselected: nothing shown.
    view->m_wndProfiles.SetItemSelected(Row("B"), false);
    // Clearing the selection empties both store texts and clears m_bRowSelected.
    EXPECT_EQ(view->m_wndLocalStore.GetFullText(), "");
    EXPECT_EQ(view->m_wndGlobalStore.GetFullText(), "");
    EXPECT_FALSE(view->m_bRowSelected);
}

// On a scheduled mail-client start, an unavailable store makes the view close silently and skip
// saving the checked selection.
TEST_F(ViewTest, MailClientStartWithAnUnavailableStoreClosesWithoutSaving)
{
    auto missing = Profile("B");
    // Here the source store is the missing one, unlike the destination in the first test.
    missing.source = nullptr;
    MakeView({Profile("A"), missing, Profile("C")});
    // The saved selection is "A", its terminating zero and the list's closing zero: 3 bytes.
    WriteValue("CheckedProfiles", REG_MULTI_SZ, std::string("A\0\0", 3));
    app->m_bSyncOnOutlookStart = true;
    app->ScheduleSync(SYNC_OLSTART);
    view->OnInitialUpdate();
    // m_bCloseSilently is set during OnInitialUpdate itself, before any message is pumped.
    EXPECT_TRUE(view->m_bCloseSilently);
    // The loop stopped at the unavailable profile.
    EXPECT_EQ(view->m_wndProfiles.FindRecord("C")->strDestKey, "");
    // The close itself only happens once the queue is pumped; closes counts it exactly once.
    Pump();
    EXPECT_EQ(closes, 1);
    // A check made after the silent close is not written when the view is destroyed: the value
    // still holds the 3 bytes written before.
    view->m_wndProfiles.SetCheck(Row("C"), true);
    view.reset();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(ReadValue("CheckedProfiles", type, data));
    EXPECT_EQ(data, std::string("A\0\0", 3)) << "the selection was not saved";
}

TEST_F(ViewTest, WithoutProfilesTheListIsEmptyAndNothingCanRun)
{
    MakeView({});
    // Releasing the document's collection makes OnInitialUpdate run with no profiles at all.
    doc->m_pProfiles.Release();
    view->OnInitialUpdate();
    EXPECT_EQ(view->m_wndProfiles.GetItemCount(), 0);
    EXPECT_EQ(view->m_wndFolderLinks.GetItemCount(), 0);
    EXPECT_FALSE(view->m_bSyncButtonEnabled);
    // Every profile and sync command, Create included, stays off without a collection.
    for (UINT id : {ID_PROFILE_CREATE, ID_PROFILE_EDIT, ID_PROFILE_RENAME, ID_PROFILE_DELETE, ID_SYNCHRONIZE,
                    ID_SYNCHRONIZE2, ID_PROFILE_EDIT_ALTERNATIVE})
        EXPECT_FALSE(view->IsCommandEnabled(id)) << id;
    // No message box is raised for the missing collection.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ViewTest, TheCheckedSelectionIsKeptFromOneStartToTheNext)
{
    MakeView({Profile("A"), Profile("B"), Profile("C")});
    view->OnInitialUpdate();
    // C is checked before A, yet A is saved first: the value follows list order, not click order.
    Check("C");
    Check("A");
    EXPECT_TRUE(view->m_bChecksChanged);
    // Destroying the view is what writes the checked names.
    view.reset();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(ReadValue("CheckedProfiles", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // Each name ends with a zero and one more zero closes the list: "A", zero, "C", zero, zero
    // makes 5 bytes.
    EXPECT_EQ(data, std::string("A\0C\0\0", 5)) << "in list order";

    // NewView builds a fresh view over the same settings, so only the registry carries the checks
    // across.
    NewView();
    view->OnInitialUpdate();
    EXPECT_TRUE(view->m_wndProfiles.GetCheck(Row("A")));
    EXPECT_FALSE(view->m_wndProfiles.GetCheck(Row("B")));
    EXPECT_TRUE(view->m_wndProfiles.GetCheck(Row("C")));
}

TEST_F(ViewTest, TheSavedNamesEndWhereTheValueEnds)
{
    // "Bx" begins with "B", so reading past B's end or matching by prefix would wrongly check it.
    MakeView({Profile("A"), Profile("B"), Profile("Bx")});
    // No terminating zeros, and a longer value beside it in the key.
    WriteValue("CheckedProfiles", REG_MULTI_SZ, std::string("A\0B", 3));
    // A longer binary value in the same key; CheckedProfiles must be read with its own length, 3
    // bytes.
    WriteValue("Other", REG_BINARY, std::string(64, 'x'));
    view->OnInitialUpdate();
    // Without terminators, "A\0B" still gives A and B: B's name ends where the value ends, and Bx
    // stays unchecked.
    EXPECT_TRUE(view->m_wndProfiles.GetCheck(Row("A")));
    EXPECT_TRUE(view->m_wndProfiles.GetCheck(Row("B")));
    EXPECT_FALSE(view->m_wndProfiles.GetCheck(Row("Bx")));

    // The same kind of name, now stored as REG_SZ instead of REG_MULTI_SZ.
    WriteValue("CheckedProfiles", REG_SZ, std::string("Bx\0", 3));
    view->m_wndProfiles.SetCheck(Row("A"), false);
    // LoadCheckedProfiles refuses any type but REG_MULTI_SZ with ERROR_INVALID_DATA and checks
    // nothing.
    EXPECT_EQ(view->LoadCheckedProfiles(), ERROR_INVALID_DATA) << "a text of another type is no selection";
    EXPECT_FALSE(view->m_wndProfiles.GetCheck(Row("Bx")));
}

TEST_F(ViewTest, ACommandLineProfileReplacesTheSavedSelection)
{
    MakeView({Profile("A"), Profile("B")});
    WriteValue("CheckedProfiles", REG_MULTI_SZ, std::string("A\0\0", 3));
    // A profile named on the command line takes the place of the saved selection: A, though saved,
    // stays unchecked and only B is checked.
    app->m_strCmdLineProfile = "B";
    view->OnInitialUpdate();
    EXPECT_FALSE(view->m_wndProfiles.GetCheck(Row("A")));
    EXPECT_TRUE(view->m_wndProfiles.GetCheck(Row("B")));
    // Checks set from the command line are no change, so m_bChecksChanged stays false and nothing
    // is written on destruction.
    EXPECT_FALSE(view->m_bChecksChanged);
    view.reset();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(ReadValue("CheckedProfiles", type, data));
    EXPECT_EQ(data, std::string("A\0\0", 3)) << "unchanged checks are not saved";

    // A name that no profile has: nothing checked, nothing loaded; the user's change is saved.
    app->m_strCmdLineProfile = "Nobody";
    NewView();
    view->OnInitialUpdate();
    EXPECT_FALSE(view->m_wndProfiles.GetCheck(Row("A")));
    EXPECT_FALSE(view->m_wndProfiles.GetCheck(Row("B")));
    // A check the user then makes marks the checks as changed, so on destruction B alone is saved.
    Check("B");
    view.reset();
    ASSERT_TRUE(ReadValue("CheckedProfiles", type, data));
    EXPECT_EQ(data, std::string("B\0\0", 3));
}

// The tool bar, status bar and frame placement are read from the settings, and the frame title is
// set.
TEST_F(ViewTest, TheFramesBarsAndPlacementComeFromTheSettings)
{
    MakeView({Profile("A")});
    // Site records the view's calls to its frame: -1 means a call never came, 0 or 1 the flag it
    // was given.
    struct Site : COrvViewSite {
        void ShowToolBar(bool show) override { toolBar = show ? 1 : 0; }
        void ShowStatusBar(bool show) override { statusBar = show ? 1 : 0; }
        void SetFrameTitle(const std::string& text) override { title = text; }
        int toolBar = -1;
        int statusBar = -1;
        std::string title;
    } site;
    view->SetSite(&site);
    // A DWORD of zero for ToolBar and StatusBar asks for both bars hidden.
    DWORD zero = 0;
    WriteValue("ToolBar", REG_DWORD, std::string(reinterpret_cast<const char*>(&zero), 4));
    WriteValue("StatusBar", REG_DWORD, std::string(reinterpret_cast<const char*>(&zero), 4));
    // The placement is stored as the raw bytes of a WINDOWPLACEMENT whose length field matches its
    // size.
    WINDOWPLACEMENT stored{};
    stored.length = sizeof(stored);
    stored.showCmd = SW_SHOWNORMAL;
    stored.rcNormalPosition = {100, 120, 600, 520};
    WriteValue("MainFramePos", REG_BINARY, std::string(reinterpret_cast<const char*>(&stored), sizeof(stored)));
    view->OnInitialUpdate();
    EXPECT_EQ(site.toolBar, 0);
    EXPECT_EQ(site.statusBar, 0);
    EXPECT_EQ(site.title, "Orvinta - Version 1.2");
    WINDOWPLACEMENT now{};
    now.length = sizeof(now);
    // The placement is read back from the real frame window, so the view must have applied it to
    // the window.
    ASSERT_TRUE(GetWindowPlacement(frame, &now));
    EXPECT_EQ(now.rcNormalPosition.left, 100);
    EXPECT_EQ(now.rcNormalPosition.bottom, 520);

    // Off every display's work area, or not 44 bytes: not applied.
    for (const std::string& value :
         {std::string(reinterpret_cast<const char*>(&stored), sizeof(stored) - 4),
          [&] {
              // A rectangle at 3000,3000 is taken to lie off every work area of the test display.
              WINDOWPLACEMENT far = stored;
              far.rcNormalPosition = {3000, 3000, 3400, 3300};
              return std::string(reinterpret_cast<const char*>(&far), sizeof(far));
          }()}) {
        // Before each case the frame is moved to left 10, so a value that is not applied leaves
        // left at 10.
        WINDOWPLACEMENT reset = stored;
        reset.rcNormalPosition = {10, 10, 300, 200};
        SetWindowPlacement(frame, &reset);
        WriteValue("MainFramePos", REG_BINARY, value);
        NewView();
        view->OnInitialUpdate();
        ASSERT_TRUE(GetWindowPlacement(frame, &now));
        EXPECT_EQ(now.rcNormalPosition.left, 10);
    }
}

TEST_F(ViewTest, CommandsFollowTheirRules)
{
    MakeView({Profile("A"), Profile("B")});
    view->OnInitialUpdate();
    Check("A");
    // No engine: nothing that reaches it.
    EXPECT_FALSE(view->IsCommandEnabled(ID_SYNCHRONIZE));
    doc->m_pEngine = Make<FakeSyncEngine>().get();
    // Once the document has an engine, both sync commands are on.
    EXPECT_TRUE(view->IsCommandEnabled(ID_SYNCHRONIZE));
    EXPECT_TRUE(view->IsCommandEnabled(ID_SYNCHRONIZE2));
    // No dialogs in the program yet: the profile commands stay off.
    EXPECT_FALSE(view->IsCommandEnabled(ID_PROFILE_CREATE));
    EXPECT_FALSE(view->IsCommandEnabled(ID_OPTIONS));
    EXPECT_FALSE(view->IsCommandEnabled(0));
    // OnCommand returns false for an id the view does not handle.
    EXPECT_FALSE(view->OnCommand(57665)) << "not one of the view's";
    // While m_bProfileDialogOpen is set, sync is off even with an engine and a checked profile.
    view->m_bProfileDialogOpen = true;
    EXPECT_FALSE(view->IsCommandEnabled(ID_SYNCHRONIZE)) << "a profile dialog is open";
}

// Profile dialogs that change the fake collection as the real ones change the engine's.
class FakeDialogs : public IProfileDialogs {
public:
    // FakeDialogs keeps references to the view and the fake collection; both must outlive it.
    FakeDialogs(COrvView& view, FakeProfiles& profiles) : m_view(view), m_profiles(profiles) {}

    bool CreateProfile(COrvDoc&, std::string& newName) override
    {
        // Taken while the dialog runs: whether the view marked a dialog open and turned sync off
        // because of it.
        sawDialogOpen = m_view.m_bProfileDialogOpen && !m_view.IsCommandEnabled(ID_SYNCHRONIZE);
        // Adds "New" and hands back its name whatever answer is, so the view can select the new
        // row on reload.
        m_profiles.AddProfile(Profile("New"));
        newName = "New";
        return answer;
    }
    bool DeleteProfile(COrvDoc&, const std::string& name) override
    {
        m_profiles.RemoveProfile(name);
        return answer;
    }
    bool RenameProfile(COrvDoc&, LONG index, const std::string& oldName, std::string& newName) override
    {
        // Records the index the view passes; the new name is the old one with "2" added, so "C"
        // becomes "C2".
        renamedIndex = index;
        newName = oldName + "2";
        m_profiles.RenameProfile(oldName, newName);
        return answer;
    }
    bool EditProfile(COrvDoc&, LONG index, IProfile*, int folderRow) override
    {
        // Each edit is recorded as "edit", the index and the folder row.
        edits.push_back("edit " + std::to_string(index) + " " + std::to_string(folderRow));
        return answer;
    }
    bool EditProfileAdvanced(COrvDoc&, IProfile*) override
    {
        edits.push_back("advanced");
        return answer;
    }
    void Options(COrvDoc&) override { edits.push_back("options"); }

    // What every dialog reports; it stays true throughout these tests.
    bool answer = true;
    bool sawDialogOpen = false;
    LONG renamedIndex = 0;
    std::vector<std::string> edits;

private:
    COrvView& m_view;
    FakeProfiles& m_profiles;
};

TEST_F(ViewTest, ProfileCommandsReloadTheListKeepingChecksMarksAndImages)
{
    MakeView({Profile("A"), Profile("B"), Profile("C")});
    // An engine and the fake dialogs together turn the profile commands on.
    doc->m_pEngine = Make<FakeSyncEngine>().get();
    FakeDialogs dialogs(*view, *profiles);
    view->SetProfileDialogs(&dialogs);
    view->OnInitialUpdate();
    Check("C");
    // A "D" in C's mark column, to see that a reload keeps it.
    view->m_wndProfiles.SetItemText(Row("C"), CProfileListCtrl::COL_MARK, "D");
    EXPECT_TRUE(view->IsCommandEnabled(ID_PROFILE_CREATE));

    // Create runs its dialog with m_bProfileDialogOpen set and clears it afterwards.
    ASSERT_TRUE(view->OnCommand(ID_PROFILE_CREATE));
    EXPECT_TRUE(dialogs.sawDialogOpen);
    EXPECT_FALSE(view->m_bProfileDialogOpen);
    // After the reload the new row is selected and shown, and C keeps its check and its mark.
    ASSERT_EQ(view->m_wndProfiles.GetItemCount(), 4);
    EXPECT_EQ(view->m_wndProfiles.GetSelectedRow(), Row("New"));
    EXPECT_EQ(view->m_wndLocalStore.GetFullText(), "Local New");
    EXPECT_TRUE(view->m_wndProfiles.GetCheck(Row("C")));
    EXPECT_EQ(view->m_wndProfiles.GetRow(Row("C")).mark, "D");

    // Rename keeps the profile's remembered images.
    view->m_wndProfiles.SetItemSelected(Row("C"), true);
    // Remembered icons are keyed by m_strNextProfileName, two bars and the row's first folder key:
    // row 0 here gives "C||k1".
    view->m_strNextProfileName = "C";
    view->m_wndFolderLinks.AddFolderLinks("*/X", Make<FakeFolder>(u"X", u"k1").get(), "*/Y",
                                          Make<FakeFolder>(u"Y", u"k2").get());
    view->RememberRowIcon(0, CFolderLinkListCtrl::IMG_DONE);
    ASSERT_TRUE(view->OnCommand(ID_PROFILE_RENAME));
    // The rename dialog gets index 3 for C; the edits below get index 2 for B.
    EXPECT_EQ(dialogs.renamedIndex, 3);
    EXPECT_EQ(view->m_wndProfiles.GetSelectedRow(), Row("C2"));
    EXPECT_TRUE(view->m_wndProfiles.GetCheck(Row("C2")));
    // Renaming moves C's remembered icons to C2's key.
    EXPECT_EQ(view->RowIcons().count("C||k1"), 0u);
    EXPECT_EQ(view->RowIcons().at("C2||k1"), CFolderLinkListCtrl::IMG_DONE);

    // Delete selects the row above and forgets the images.
    ASSERT_TRUE(view->OnCommand(ID_PROFILE_DELETE));
    EXPECT_EQ(Row("C2"), -1);
    EXPECT_EQ(view->m_wndProfiles.GetSelectedRow(), Row("B"));
    EXPECT_TRUE(view->RowIcons().empty());

    // Edit opens the editor, or the advanced one when that is the default.
    ASSERT_TRUE(view->OnCommand(ID_PROFILE_EDIT));
    app->m_bAdvancedEditIsDefault = true;
    ASSERT_TRUE(view->OnCommand(ID_PROFILE_EDIT));
    ASSERT_TRUE(view->OnCommand(ID_PROFILE_EDIT_ALTERNATIVE));
    ASSERT_TRUE(view->OnCommand(ID_OPTIONS));
    EXPECT_EQ(dialogs.edits, (std::vector<std::string>{"edit 2 -1", "advanced", "edit 2 -1", "options"}));

    // Deleting the only rows one by one ends with an empty folder list.
    for (const char* name : {"A", "B", "New"}) {
        view->m_wndProfiles.SetItemSelected(Row(name), true);
        ASSERT_TRUE(view->OnCommand(ID_PROFILE_DELETE)) << name;
    }
    EXPECT_EQ(view->m_wndProfiles.GetItemCount(), 0);
    EXPECT_EQ(view->m_wndFolderLinks.GetItemCount(), 0);
}

TEST_F(ViewTest, TheRowIconMemoryIsKeptPerProfile)
{
    MakeView({Profile("A")});
    auto inbox = Make<FakeFolder>(u"Inbox", u"k1");
    auto news = Make<FakeFolder>(u"News", u"k2");
    // Row 0's first folder has key k1, row 1's has k2.
    view->m_wndFolderLinks.AddFolderLinks("*/Inbox", inbox.get(), "*/P", news.get());
    view->m_wndFolderLinks.AddFolderLinks("*/News", news.get(), "*/Q", inbox.get());
    view->m_strNextProfileName = "Work";
    // Remembering row 1 twice keeps only the last image; row 0 under "Workshop" adds a third key:
    // Work||k1, Work||k2 and Workshop||k1.
    view->RememberRowIcon(0, CFolderLinkListCtrl::IMG_DONE);
    view->RememberRowIcon(1, CFolderLinkListCtrl::IMG_PENDING);
    view->RememberRowIcon(1, CFolderLinkListCtrl::IMG_SECOND_PASS);
    view->m_strNextProfileName = "Workshop";
    view->RememberRowIcon(0, CFolderLinkListCtrl::IMG_CURRENT);
    EXPECT_EQ(view->RowIcons().size(), 3u);
    EXPECT_EQ(view->RowIcons().at("Work||k2"), CFolderLinkListCtrl::IMG_SECOND_PASS);

    // Only keys whose profile part is exactly "Work" move; "Workshop", which merely begins the
    // same, stays.
    view->RenameProfileIcons("Work", "Home");
    EXPECT_EQ(view->RowIcons().count("Work||k1"), 0u);
    EXPECT_EQ(view->RowIcons().at("Home||k1"), CFolderLinkListCtrl::IMG_DONE);
    EXPECT_EQ(view->RowIcons().at("Workshop||k1"), CFolderLinkListCtrl::IMG_CURRENT) << "another profile's";

    // Forgetting Home drops its two keys and leaves Workshop's one.
    view->ForgetProfileIcons("Home");
    EXPECT_EQ(view->RowIcons().size(), 1u);
    EXPECT_EQ(view->RowIcons().count("Workshop||k1"), 1u);
}

TEST_F(ViewTest, AfterARunAnotherProfileAndBackShowsTheRunsImages)
{
    MakeView({Profile("A"), Profile("B")});
    view->OnInitialUpdate();
    view->m_wndFolderLinks.AddFolderLinks("*/Inbox", Make<FakeFolder>(u"Inbox", u"k1").get(), "*/P",
                                          Make<FakeFolder>(u"P", u"k2").get());
    view->m_strNextProfileName = "A";
    // Row 0 is remembered as done for profile A.
    view->RememberRowIcon(0, CFolderLinkListCtrl::IMG_DONE);
    // The fakes' stores have no folders: put the row back as a fill from the engine would.
    view->RestoreRowIcons(Row("A"));
    // Restoring A's row puts back the remembered done image.
    EXPECT_EQ(view->m_wndFolderLinks.GetItemImage(0, CFolderLinkListCtrl::COL_LINK), CFolderLinkListCtrl::IMG_DONE);
    view->m_wndFolderLinks.SetItemImage(0, CFolderLinkListCtrl::COL_LINK, CFolderLinkListCtrl::IMG_LINK);
    // B has nothing remembered, so the row keeps the image it already has.
    view->RestoreRowIcons(Row("B"));
    EXPECT_EQ(view->m_wndFolderLinks.GetItemImage(0, CFolderLinkListCtrl::COL_LINK), CFolderLinkListCtrl::IMG_LINK);
}

// --- Progress ---------------------------------------------------------------------------------

class ProgressTest : public ViewFixture {
protected:
    // Each test starts with profile A, two rows whose first folders have keys k1 and k2, and a
    // status sink.
    void SetUp() override
    {
        MakeView({Profile("A")});
        view->m_strNextProfileName = "A";
        view->m_wndFolderLinks.AddFolderLinks("*/Inbox", Make<FakeFolder>(u"Inbox", u"k1").get(), "*/P",
                                              Make<FakeFolder>(u"P", u"s1").get());
        view->m_wndFolderLinks.AddFolderLinks("*/News", Make<FakeFolder>(u"News", u"k2").get(), "*/Q",
                                              Make<FakeFolder>(u"Q", u"s2").get());
        ASSERT_EQ(CreateStatusSink(sink.put()), S_OK);
        // The sink is pointed at the view's window; each helper below pumps after calling it,
        // before the view's state is checked.
        static_cast<CSyncStatusSink*>(sink.get())->m_hWndView = view->GetSafeHwnd();
    }
    void TearDown() override
    {
        // The sink is released before the fixture's teardown.
        sink.Release();
        ViewFixture::TearDown();
    }
    void Info(const char16_t* text)
    {
        // Information takes a BSTR, so the text is allocated for the call and freed after it.
        BSTR b = SysAllocString(text);
        sink->Information(b);
        SysFreeString(b);
        Pump();
    }
    void Folder(const char16_t* key)
    {
        // Detach hands the fake folder's reference to the call.
        sink->CurrentFolder(Make<FakeFolder>(u"F", key).Detach());
        Pump();
    }
    void Messages(LONG current, LONG total)
    {
        sink->MessagesProgress(current, total);
        Pump();
    }
    // The image shown in a row's link column.
    int Image(int row) const { return view->m_wndFolderLinks.GetItemImage(row, CFolderLinkListCtrl::COL_LINK); }

    ComPtr<IStatus> sink;
};

TEST_F(ProgressTest, StatusTextsShowByTheirBeginnings)
{
    // A text beginning as one of the known steps is replaced by a fixed text: "done." becomes
    // "Releasing profile...".
    Info(u"Initializing..");
    EXPECT_EQ(view->m_strState, "Initialising profile...");
    Info(u"preparing folder...");
    EXPECT_EQ(view->m_strState, "Analysing folder...");
    Info(u"processing folder...");
    EXPECT_EQ(view->m_strState, "Synchronising folder...");
    Info(u"done.");
    EXPECT_EQ(view->m_strState, "Releasing profile...");
    // Lower-case "initializing" matches no beginning, so it is shown as it came.
    Info(u"initializing");
    EXPECT_EQ(view->m_strState, "initializing") << "compared with letter case";
    Info(u"Something else");
    EXPECT_EQ(view->m_strState, "Something else");
    // StatusText keeps the last text received.
    EXPECT_EQ(CSyncStatusSink::StatusText(), "Something else");
}

TEST_F(ProgressTest, EachFolderGoesThroughItsTwoPasses)
{
    // A folder count of 0 marks every row pending.
    sink->FoldersProgress(0, 2);
    Pump();
    EXPECT_EQ(Image(0), CFolderLinkListCtrl::IMG_PENDING);
    EXPECT_EQ(Image(1), CFolderLinkListCtrl::IMG_PENDING);
    sink->FoldersProgress(1, 2);
    Pump();
    // CurrentFolder with k1 finds row 0, marks it current and makes it m_nCurFolderRow.
    Folder(u"k1");
    EXPECT_EQ(Image(0), CFolderLinkListCtrl::IMG_CURRENT);
    EXPECT_EQ(view->m_nCurFolderRow, 0);

    // Messages(0, 3) starts the first pass: a range up to 3 at position 0, in the first pass's
    // colours.
    Messages(0, 3);
    EXPECT_EQ(view->m_progress.background, 0x800000u);
    EXPECT_EQ(view->m_progress.bar, 0xC0C0C0u);
    EXPECT_EQ(view->m_progress.upper, 3);
    EXPECT_EQ(view->m_progress.pos, 0);
    Messages(2, 3);
    EXPECT_EQ(view->m_progress.pos, 2);
    // Reaching 3 of 3 ends the first pass: m_nPhase becomes 1 and the row stays current.
    Messages(3, 3);
    EXPECT_EQ(view->m_nPhase, 1);
    EXPECT_EQ(Image(0), CFolderLinkListCtrl::IMG_CURRENT);

    // The next count starts the second pass: colours swapped, and the row shows the second-pass
    // image.
    Messages(0, 4);
    EXPECT_EQ(view->m_progress.background, 0xC0C0C0u) << "the second pass swaps the colours";
    EXPECT_EQ(view->m_progress.bar, 0x800000u);
    EXPECT_EQ(Image(0), CFolderLinkListCtrl::IMG_SECOND_PASS);
    // At 4 of 4 the row is done and the phase goes back to 0.
    Messages(4, 4);
    EXPECT_EQ(Image(0), CFolderLinkListCtrl::IMG_DONE);
    EXPECT_EQ(view->m_nPhase, 0);

    // A folder whose passes have nothing: a full bar, and straight to done in its second pass.
    Folder(u"k2");
    // A total of 0 gives a range of 1 at position 1, a full bar, and ends the first pass at once.
    Messages(0, 0);
    EXPECT_EQ(view->m_progress.upper, 1);
    EXPECT_EQ(view->m_progress.pos, 1);
    EXPECT_EQ(view->m_nPhase, 1);
    // A second 0 of 0 ends the second pass, so the row is done.
    Messages(0, 0);
    EXPECT_EQ(Image(1), CFolderLinkListCtrl::IMG_DONE);
    EXPECT_EQ(view->m_nPhase, 0);

    // Remembered for the profile.
    EXPECT_EQ(view->RowIcons().at("A||k1"), CFolderLinkListCtrl::IMG_DONE);
    EXPECT_EQ(view->RowIcons().at("A||k2"), CFolderLinkListCtrl::IMG_DONE);
}

// The next folder's analysis reads all its items before its first pass counts any: meanwhile
// the bar is empty, not full from the folder before.
TEST_F(ProgressTest, AnalysingTheNextFolderEmptiesTheBarTheLastPassFilled)
{
    // The first folder goes through both passes, so the bar ends full.
    sink->FoldersProgress(0, 2);
    Pump();
    Folder(u"k1");
    Messages(0, 2);
    Messages(2, 2);
    Messages(0, 3);
    Messages(3, 3);
    EXPECT_EQ(view->m_progress.pos, view->m_progress.upper) << "a pass ends full";
    Folder(u"k2");
    Info(u"preparing folder...");
    EXPECT_EQ(view->m_strState, "Analysing folder...");
    // Analysing the next folder puts the bar back to its lower end before any count arrives.
    EXPECT_EQ(view->m_progress.pos, view->m_progress.lower);
    Messages(0, 5);
    Messages(1, 5);
    EXPECT_EQ(view->m_progress.pos, 1);
    EXPECT_EQ(view->m_progress.upper, 5);
}

TEST_F(ProgressTest, AFolderStartsWithItsFirstPassAfterAnEarlyStop)
{
    // The second pass stops at 1 of 2, so m_nPhase is still 1.
    Folder(u"k1");
    Messages(0, 2);
    Messages(2, 2);
    Messages(0, 2);
    Messages(1, 2); // the second pass stops here
    EXPECT_EQ(view->m_nPhase, 1);
    // A new current folder puts the phase back to 0.
    Folder(u"k2");
    EXPECT_EQ(view->m_nPhase, 0);
    // So its first count is a first pass, and its end leaves the row current, not done.
    Messages(0, 5);
    EXPECT_EQ(view->m_progress.background, 0x800000u) << "the first pass's colours";
    EXPECT_EQ(Image(1), CFolderLinkListCtrl::IMG_CURRENT) << "not yet in its second pass";
    Messages(5, 5);
    EXPECT_EQ(Image(1), CFolderLinkListCtrl::IMG_CURRENT) << "not done after one pass";
}

TEST_F(ProgressTest, AFolderWithoutARowLeavesTheEarlierRowToTheProgress)
{
    Folder(u"k1");
    Messages(0, 1);
    Messages(1, 1);
    // A key no row has keeps m_nCurFolderRow at 0 but still resets the phase.
    Folder(u"unknown");
    EXPECT_EQ(view->m_nCurFolderRow, 0);
    EXPECT_EQ(view->m_nPhase, 0);
    // The counts that follow go to row 0 as a fresh first and second pass, ending done.
    Messages(0, 1);
    EXPECT_EQ(view->m_progress.background, 0x800000u);
    Messages(1, 1);
    Messages(0, 1);
    EXPECT_EQ(Image(0), CFolderLinkListCtrl::IMG_SECOND_PASS);
    Messages(1, 1);
    EXPECT_EQ(Image(0), CFolderLinkListCtrl::IMG_DONE);
}

TEST_F(ProgressTest, OtherFolderCountsChangeNothing)
{
    // FoldersProgress with a current count other than 0 leaves the row's image and remembers
    // nothing.
    view->m_wndFolderLinks.SetItemImage(0, CFolderLinkListCtrl::COL_LINK, CFolderLinkListCtrl::IMG_DONE);
    sink->FoldersProgress(1, 2);
    Pump();
    EXPECT_EQ(Image(0), CFolderLinkListCtrl::IMG_DONE);
    EXPECT_TRUE(view->RowIcons().empty());
}

} // namespace
