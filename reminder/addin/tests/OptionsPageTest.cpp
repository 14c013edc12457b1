// The options page in the add-in's own sheet (the ribbon's ConfigureReminders), driven as the
// user does it: clicks and typing on its dialog items, the sheet's OK and Apply. Its Settings
// values in the real registry; the folder tree over the profile's real stores and the real engine,
// or over stand-ins where a failure is needed.
#include "OptionsFixture.h"
#include "TestDoubles.h"

#include "AddinCache.h"
#include "COMAddin.h"
#include "ExtPropertySheets.h"
#include "FolderTreeViewCtrl.h"
#include "OptionsResource.h"
#include "PropPageOptionsMain.h"
#include "ReminderEngine.h"
#include "RegKeyEx.h"
#include "base/AnswerQueue.h"
#include "base/DialogItems.h"
#include "base/MessageBox.h"
#include "base/MessageLoop.h"
#include "base/Profile.h"
#include "base/Process.h"
#include "base/Sound.h"
#include "base/UiLanguage.h"
#include "base/Window.h"
#include "host/PropertySheet.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/StoreAccess.h"
#include "mapi/StoreFile.h"
#include "base/PlatformRoot.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <functional>

using namespace addintest;

namespace {

// Fixture for the page in the add-in's own sheet. RunSheet, inherited from OptionsFixture, opens
// the sheet and hands the body both the sheet and its page. The static helpers read the page's
// dialog items and the Settings key directly, so each test checks both what a user sees and what
// was stored.
class OptionsPageTest : public OptionsFixture {
protected:
    // Runs before any sheet opens. It adds a public-folders store, a deleted "Old Tasks" task
    // folder and a "Projects" folder holding a reminder task in mailbox.store. The tree tests
    // depend on these for the three roots, the red box and the copied reminder.
    void PrepareProfile() override
    {
        const auto pub = platform::StoresDirectory() / "public.store";
        ASSERT_EQ(mapi::CreateStoreFile(pub, mapi::StoreKind::PublicFolders, u"Public Folders"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::AddStore("Work", pub), S_OK);
        AddDeletedFolder(platform::StoresDirectory() / "mailbox.store", "Old Tasks", "IPF.Task");
        AddReminderTask(platform::StoresDirectory() / "mailbox.store", "Projects", "Send the report");
    }
    // Returns null when the page has no item with that id; that is how the test-mail button's
    // absence is checked.
    static HWND Item(CPropPageOptionsMain& page, int id) { return GetDlgItem(page.m_hWnd, id); }
    // BM_CLICK goes through the control's own click handling. The page therefore gets the same
    // notifications as for a mouse click, and updates its enabling and the sheet's Apply as it
    // would for a user.
    static void Click(CPropPageOptionsMain& page, int id) { SendMessageA(Item(page, id), BM_CLICK, 0, 0); }
    static bool Checked(CPropPageOptionsMain& page, int id)
    {
        // Only BST_CHECKED counts as checked; an indeterminate button reads as unchecked.
        return IsDlgButtonChecked(page.m_hWnd, id) == BST_CHECKED;
    }
    static bool Enabled(CPropPageOptionsMain& page, int id) { return IsWindowEnabled(Item(page, id)) != FALSE; }
    static std::string Text(CPropPageOptionsMain& page, int id)
    {
        // GetDlgItemTextA stops at the buffer size and keeps room for the terminator. A text
        // longer than 1099 characters therefore comes back cut.
        char text[1100] = {};
        GetDlgItemTextA(page.m_hWnd, id, text, sizeof text);
        return text;
    }

    // Returns nullopt both when the Settings key cannot be opened and when the value is missing or
    // unreadable as a DWORD. A test can then tell "never written" apart from a stored 0.
    static std::optional<DWORD> Dword(const char* name)
    {
        CRegKeyEx key;
        DWORD value = 0;
        if (key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) != ERROR_SUCCESS ||
            key.QueryDWORDValue(name, value) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }
    // An empty stored string comes back as "" rather than nullopt. The cancelled-mail test relies
    // on this to see that Apply wrote an empty address.
    static std::optional<std::string> String(const char* name)
    {
        CRegKeyEx key;
        std::string text;
        if (key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) != ERROR_SUCCESS ||
            key.QueryStringValue(name, &text) != ERROR_SUCCESS)
            return std::nullopt;
        return text;
    }
    // Creates the key if it is missing, so a test can seed values before the sheet opens. A
    // failing ASSERT here only leaves this helper; the calling test goes on.
    static void Write(const char* name, DWORD value)
    {
        CRegKeyEx key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(name, value), ERROR_SUCCESS);
    }
    static void Write(const char* name, const char* value)
    {
        CRegKeyEx key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(name, value), ERROR_SUCCESS);
    }

    // The root of a store by its name, and a child by its name (the parent expanded first).
    static HTREEITEM Root(CFolderTreeViewCtrl& tree, const std::string& name) { return tree.FindChild(TVI_ROOT, name); }
    // Expanding lists a folder's children on demand. FindChild on a parent that was never expanded
    // finds nothing, as the empty mailbox before its first expansion shows.
    static HTREEITEM Child(CFolderTreeViewCtrl& tree, HTREEITEM parent, const std::string& name)
    {
        tree.Expand(parent, TVE_EXPAND);
        return tree.FindChild(parent, name);
    }

};

// With no Settings at all, the page shows its defaults, enables controls by its check boxes, and
// OK stores all five values.
TEST_F(OptionsPageTest, WithoutSettingsOnlyTheWindowIsCheckedAndOkWritesAllFiveValues)
{
    RunSheet([](host::PropertySheet& sheet, CPropPageOptionsMain& page) {
        EXPECT_TRUE(Checked(page, IDC_RAD_ALL));
        EXPECT_TRUE(Checked(page, IDC_CHK_REMINDERWINDOW));
        // A missing Sound is off, as the engine reads it.
        EXPECT_FALSE(Checked(page, IDC_CHK_SOUND));
        EXPECT_FALSE(Checked(page, IDC_CHK_MAIL));
        // Sound and mail are off, so their edits and the sound buttons start disabled.
        for (int id : {IDC_EDIT_SOUND, IDC_BTN_PLAY, IDC_BTN_OPEN, IDC_EDIT_MAIL})
            EXPECT_FALSE(Enabled(page, id)) << id;
        EXPECT_EQ(Text(page, IDC_EDIT_SOUND), "");
        // The hidden controls stay hidden; the test-mail button exists only in German.
        EXPECT_FALSE(page.IsItemShown(IDC_RAD_ALL));
        EXPECT_FALSE(page.IsItemShown(IDC_BTN_USER));
        EXPECT_FALSE(page.IsItemShown(IDC_TREE_PLACEHOLDER));
        // This run keeps the thread's language. Only the German resources have this item, so
        // GetDlgItem finds nothing here.
        EXPECT_EQ(Item(page, IDC_BTN_TESTMAIL), nullptr);
        // Filling the controls from defaults does not count as a change.
        EXPECT_FALSE(sheet.ApplyEnabled());

        // Checking Sound enables the file edit and Open. It also enables Apply, since the check
        // box itself changed.
        Click(page, IDC_CHK_SOUND);
        for (int id : {IDC_EDIT_SOUND, IDC_BTN_OPEN})
            EXPECT_TRUE(Enabled(page, id)) << id;
        // Play waits for a file to play.
        EXPECT_FALSE(Enabled(page, IDC_BTN_PLAY));
        EXPECT_TRUE(sheet.ApplyEnabled());
        // Play follows whether the sound edit holds text: typing a path enables it, and emptying
        // the edit disables it again.
        EXPECT_TRUE(platform::TypeDialogItemText(Item(page, IDC_EDIT_SOUND), "/sounds/bell.wav"));
        EXPECT_TRUE(Enabled(page, IDC_BTN_PLAY));
        EXPECT_TRUE(platform::TypeDialogItemText(Item(page, IDC_EDIT_SOUND), ""));
        EXPECT_FALSE(Enabled(page, IDC_BTN_PLAY));
        EXPECT_TRUE(platform::TypeDialogItemText(Item(page, IDC_EDIT_SOUND), "/sounds/bell.wav"));
        Click(page, IDC_CHK_MAIL);
        EXPECT_TRUE(Enabled(page, IDC_EDIT_MAIL));
        EXPECT_TRUE(platform::TypeDialogItemText(Item(page, IDC_EDIT_MAIL), "ann@example.org"));
        EXPECT_TRUE(sheet.Ok());
    });
    // ReminderWindow was never touched but is still written as 1. OK stores every field of the
    // page, not only the ones that changed.
    EXPECT_EQ(Dword("ReminderWindow"), 1u);
    EXPECT_EQ(Dword("Sound"), 1u);
    EXPECT_EQ(String("SoundFile"), "/sounds/bell.wav");
    EXPECT_EQ(Dword("Mail"), 1u);
    EXPECT_EQ(String("MailAddress"), "ann@example.org");
}

TEST_F(OptionsPageTest, StoredValuesAreShownAndUncheckingSoundKeepsItsFile)
{
    // MailAddress is left unwritten, so it starts absent.
    Write("ReminderWindow", 0u);
    Write("Sound", 1u);
    Write("SoundFile", "/sounds/gong.wav");
    Write("Mail", 0u);
    RunSheet([](host::PropertySheet& sheet, CPropPageOptionsMain& page) {
        EXPECT_FALSE(Checked(page, IDC_CHK_REMINDERWINDOW));
        EXPECT_TRUE(Checked(page, IDC_CHK_SOUND));
        EXPECT_EQ(Text(page, IDC_EDIT_SOUND), "/sounds/gong.wav");
        EXPECT_TRUE(Enabled(page, IDC_BTN_PLAY));
        // Loading stored values into the controls does not mark the page changed.
        EXPECT_FALSE(sheet.ApplyEnabled());

        // Unchecking Sound disables the edit and both buttons but leaves their text alone.
        Click(page, IDC_CHK_SOUND);
        EXPECT_FALSE(Enabled(page, IDC_EDIT_SOUND));
        EXPECT_FALSE(Enabled(page, IDC_BTN_PLAY));
        EXPECT_FALSE(Enabled(page, IDC_BTN_OPEN));
        EXPECT_TRUE(sheet.ApplyEnabled());
        // Apply writes the values and clears the changed state. The sheet stays open.
        EXPECT_TRUE(sheet.Apply());
        EXPECT_FALSE(sheet.ApplyEnabled());
        // Setting the text from the program marks nothing; typing does.
        SetDlgItemTextA(page.m_hWnd, IDC_EDIT_MAIL, "x");
        EXPECT_TRUE(sheet.ApplyEnabled()); // the mail address changes on any EN_CHANGE
        // Cancel after an Apply drops only the later edit. What Apply wrote stays in the registry.
        EXPECT_TRUE(sheet.Cancel());
    });
    // Sound is off but SoundFile still holds the gong, because unchecking never clears the stored
    // file.
    EXPECT_EQ(Dword("Sound"), 0u);
    EXPECT_EQ(String("SoundFile"), "/sounds/gong.wav");
    EXPECT_EQ(String("MailAddress"), ""); // applied before the cancelled change
}

// The registry here is a SQLite file in the test root. A second connection holding an exclusive
// transaction blocks the add-in's write.
TEST_F(OptionsPageTest, SettingsThatCannotBeWrittenKeepTheSheetOpenWithOneBox)
{
    RunSheet([&](host::PropertySheet& sheet, CPropPageOptionsMain& page) {
        Click(page, IDC_CHK_MAIL);
        // Another writer holds the registry: the write waits for it, then fails.
        sqlite3* other = nullptr;
        // BEGIN EXCLUSIVE takes the write lock at once, so the add-in's write can only wait and
        // then fail.
        ASSERT_EQ(sqlite3_open((root.path() / "registry.db").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // The failed write keeps the sheet open. Ok reports false.
        EXPECT_FALSE(sheet.Ok());
        // The lock is released before the retry. Otherwise the second OK would meet the same lock
        // and fail too.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_TRUE(sheet.IsOpen());
        EXPECT_TRUE(sheet.ApplyEnabled());
        // Exactly one box shows: the failure is reported once for the whole save, not once per
        // value.
        const auto boxes = platform::PromptRecords();
        ASSERT_EQ(boxes.size(), 1u);
        // The text carries the failing code in hex after "0x", so only its prefix is compared.
        EXPECT_TRUE(boxes[0].text.starts_with("The settings could not be saved (0x")) << boxes[0].text;
        EXPECT_EQ(boxes[0].caption, "Lumivane Add-In");
        // The change was kept: OK now writes it.
        EXPECT_TRUE(sheet.Ok());
    });
    EXPECT_EQ(Dword("Mail"), 1u);
}

TEST_F(OptionsPageTest, PlayIsAsynchronousAndOpenTakesTheChosenFileOnly)
{
    // Sound is on, so the edit, Play and Open are enabled from the start.
    Write("Sound", 1u);
    RunSheet([](host::PropertySheet& sheet, CPropPageOptionsMain& page) {
        // Typing sets the edit's modify flag; EM_GETMODIFY checks it before and after Play.
        EXPECT_TRUE(platform::TypeDialogItemText(Item(page, IDC_EDIT_SOUND), "/no/such.wav"));
        EXPECT_EQ(SendMessageA(Item(page, IDC_EDIT_SOUND), EM_GETMODIFY, 0, 0), TRUE);
        // Play passes the typed name on even when no such file exists. The record shows the
        // request with an empty resolved file.
        Click(page, IDC_BTN_PLAY);
        const auto sounds = platform::SoundRecords();
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].sound, "/no/such.wav");
        EXPECT_EQ(sounds[0].file, ""); // a missing file plays nothing
        // SND_FILENAME makes the string a path, SND_NODEFAULT plays no fallback for a missing
        // file, and SND_ASYNC returns without waiting for the sound.
        EXPECT_EQ(sounds[0].flags, static_cast<DWORD>(SND_FILENAME | SND_NODEFAULT | SND_ASYNC));
        // Playing clears the edit's modify flag.
        EXPECT_EQ(SendMessageA(Item(page, IDC_EDIT_SOUND), EM_GETMODIFY, 0, 0), FALSE);

        // The file dialog takes the next queued answer. "cancel" closes it without a choice, so
        // the edit keeps its text.
        ASSERT_TRUE(platform::PushAnswer("cancel"));
        Click(page, IDC_BTN_OPEN);
        EXPECT_EQ(Text(page, IDC_EDIT_SOUND), "/no/such.wav");
        // The chosen file must exist, so a small file is written before its name is queued as the
        // answer.
        const std::string chime = (platform::RootDirectory() / "chime.wav").string();
        std::ofstream(chime) << "RIFF";
        ASSERT_TRUE(platform::PushAnswer("file " + chime));
        Click(page, IDC_BTN_OPEN);
        EXPECT_EQ(Text(page, IDC_EDIT_SOUND), chime);
        const auto prompts = platform::PromptRecords();
        // Both Open clicks recorded a file-dialog prompt. The first dialog started at the edit's
        // current text.
        ASSERT_EQ(prompts.size(), 2u);
        EXPECT_EQ(prompts[0].kind, platform::PromptKind::FileDialog);
        EXPECT_EQ(prompts[0].text, "/no/such.wav");
        EXPECT_TRUE(sheet.Ok());
    });
    EXPECT_EQ(String("SoundFile"), (platform::RootDirectory() / "chime.wav").string());
}

TEST_F(OptionsPageTest, HelpOpensTheManualBesideTheAddin)
{
    namespace fs = std::filesystem;
    const fs::path record = root.path() / "opened.txt";
    const fs::path opener = root.path() / "opener";
    // The opener script appends its first argument as one line to the record file. The test can
    // then see which path the page asked the shell to open.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    // owner_all includes execute, so the shell hook can run the script.
    fs::permissions(opener, fs::perms::owner_all);
    // The variable sends the page's shell open to the script; it is unset again once the record is
    // read.
    setenv(platform::kShellOpenVariable, opener.c_str(), 1);
    RunSheet([](host::PropertySheet&, CPropPageOptionsMain& page) { Click(page, IDC_BTN_HELP); });
    std::string opened;
    // The opener runs as its own process after the click returns, so the record is polled for up
    // to 500 times 10 ms, five seconds.
    for (int i = 0; i < 500 && opened.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::getline(in, opened);
    }
    unsetenv(platform::kShellOpenVariable);
    const fs::path page(opened);
    // The manual is index.html in a folder named "Lumivane Add-In", and that file must exist.
    EXPECT_EQ(page.filename(), "index.html");
    EXPECT_EQ(page.parent_path().filename(), "Lumivane Add-In");
    EXPECT_TRUE(fs::exists(page));
}

TEST_F(OptionsPageTest, TheTestMailButtonFollowsItsSwitchInGerman)
{
    // The thread's UI language outlasts this test, so it is saved here and set back at the end.
    const LANGID before = GetThreadUILanguage();
    // German is the only language whose page has the test-mail button. It exists but stays hidden
    // until the ini switch is on.
    SetThreadUILanguage(1031);
    RunSheet([](host::PropertySheet&, CPropPageOptionsMain& page) {
        ASSERT_NE(Item(page, IDC_BTN_TESTMAIL), nullptr);
        EXPECT_FALSE(page.IsItemShown(IDC_BTN_TESTMAIL));
    });
    // The page reads TestMail from the ini file when it opens, so the second sheet shows the
    // button.
    ASSERT_TRUE(WritePrivateProfileStringA(kIniSection, "TestMail", "1", kIniFile));
    RunSheet([](host::PropertySheet&, CPropPageOptionsMain& page) {
        EXPECT_TRUE(page.IsItemShown(IDC_BTN_TESTMAIL));
        // No engine: nothing is sent, and nothing breaks.
        Click(page, IDC_BTN_TESTMAIL);
        // No engine was set in this test: the tree stays empty, and the click sends nothing.
        EXPECT_EQ(page.Tree().GetCount(), 0u);
    });
    SetThreadUILanguage(before);
}

TEST_F(OptionsPageTest, TheTreeListsTheStoresAndApplyWritesOnlyTheFolders)
{
    // The real engine lists the profile's stores, so the tree has real folders and marks.
    UseRealEngine();
    RunSheet([](host::PropertySheet& sheet, CPropPageOptionsMain& page) {
        CFolderTreeViewCtrl& tree = page.Tree();
        // There is one root per store in the profile: the personal store, the mailbox and the
        // public folders.
        ASSERT_EQ(tree.GetChildren(TVI_ROOT).size(), 3u);
        const HTREEITEM personal = Root(tree, "Personal Folders");
        const HTREEITEM mailbox = Root(tree, "Mailbox - Ann");
        const HTREEITEM pub = Root(tree, "Public Folders");
        ASSERT_TRUE(personal && mailbox && pub);
        // The default store, another one, and public folders.
        EXPECT_EQ(tree.GetItemImage(personal) + tree.GetItemImage(mailbox) + tree.GetItemImage(pub), 3);
        EXPECT_EQ(tree.GetItemImage(pub), 1);
        // A store root carries FCS_STORE, not a box a user can change.
        EXPECT_EQ(tree.GetItemStateImage(personal), FCS_STORE);

        // Lazily listed, once.
        EXPECT_TRUE(tree.GetChildren(mailbox).empty());
        const HTREEITEM calendar = Child(tree, mailbox, "Calendar");
        ASSERT_NE(calendar, nullptr);
        // Collapsing and expanding again must not list the folder a second time, so the child
        // count stays the same.
        const std::size_t listed = tree.GetChildren(mailbox).size();
        tree.Expand(mailbox, TVE_COLLAPSE);
        tree.Expand(mailbox, TVE_EXPAND);
        EXPECT_EQ(tree.GetChildren(mailbox).size(), listed);
        // Images by default-folder type.
        EXPECT_EQ(tree.GetItemImage(calendar), 10);
        EXPECT_EQ(tree.GetItemImage(Child(tree, mailbox, "Inbox")), 9);
        EXPECT_EQ(tree.GetItemImage(Child(tree, mailbox, "Deleted Items")), 6);

        // Grey boxes ignore the user.
        const HTREEITEM deleted = Child(tree, mailbox, "Deleted Items");
        EXPECT_EQ(tree.GetItemStateImage(deleted), FCS_IMPOSSIBLE);
        tree.UserClickStateIcon(deleted);
        EXPECT_EQ(tree.GetItemStateImage(deleted), FCS_IMPOSSIBLE);

        // Checking and unchecking again leaves nothing to apply.
        EXPECT_EQ(tree.GetItemStateImage(calendar), FCS_UNCHECKED);
        tree.UserClickStateIcon(calendar);
        EXPECT_EQ(tree.GetItemStateImage(calendar), FCS_CHECKED);
        EXPECT_TRUE(sheet.ApplyEnabled());
        // Space on the selected item toggles it like a click. Back at its stored state, Apply
        // turns off again: the page compares each item with its opening state, and does not count
        // clicks.
        tree.SelectItem(calendar);
        tree.UserKeyDown(VK_SPACE, false);
        EXPECT_EQ(tree.GetItemStateImage(calendar), FCS_UNCHECKED);
        EXPECT_FALSE(sheet.ApplyEnabled());

        // A second Space checks Calendar again, so the change is pending at OK.
        tree.UserKeyDown(VK_SPACE, false);
        EXPECT_TRUE(sheet.ApplyEnabled());

        // In the deleted items a reminder folder shows the red box.
        const HTREEITEM old = Child(tree, deleted, "Old Tasks");
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(tree.GetItemImage(old), 16);
        tree.UserClickStateIcon(old);
        // A reminder folder under Deleted Items shows the red FCS_WASTEBASKET box instead of the
        // green FCS_CHECKED.
        EXPECT_EQ(tree.GetItemStateImage(old), FCS_WASTEBASKET);
        // The cache holds two pending changes, Calendar and Old Tasks.
        EXPECT_EQ(tree.Cache().size(), 2u);
        EXPECT_TRUE(sheet.Ok());
    });
    // Only the folder changed: no Settings value was written.
    for (const char* name : {"ReminderWindow", "Sound", "SoundFile", "Mail", "MailAddress"})
        EXPECT_FALSE(Dword(name).has_value() || String(name).has_value()) << name;
    // The folder is a reminder folder now, in a new page too, which opens showing both marked
    // folders; a store with none stays as it was.
    RunSheet([](host::PropertySheet&, CPropPageOptionsMain& page) {
        CFolderTreeViewCtrl& tree = page.Tree();
        const HTREEITEM mailbox = Root(tree, "Mailbox - Ann");
        // The new page expands the mailbox and Deleted Items so both marked folders show. Public
        // Folders has no mark, so it stays collapsed and unlisted.
        EXPECT_TRUE(tree.IsExpanded(mailbox));
        const HTREEITEM shownDeleted = tree.FindChild(mailbox, "Deleted Items");
        ASSERT_NE(shownDeleted, nullptr);
        EXPECT_TRUE(tree.IsExpanded(shownDeleted));
        EXPECT_NE(tree.FindChild(shownDeleted, "Old Tasks"), nullptr);
        EXPECT_NE(tree.FindChild(mailbox, "Calendar"), nullptr);
        EXPECT_FALSE(tree.IsExpanded(Root(tree, "Public Folders")));
        EXPECT_TRUE(tree.GetChildren(Root(tree, "Public Folders")).empty());
        const HTREEITEM calendar = Child(tree, mailbox, "Calendar");
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(tree.GetItemStateImage(calendar), FCS_CHECKED);
        EXPECT_EQ(tree.GetItemStateImage(Child(tree, Child(tree, mailbox, "Deleted Items"), "Old Tasks")),
                  FCS_WASTEBASKET);
    });
}

TEST_F(OptionsPageTest, AMarkedFolderHasItsRemindersCopiedIntoTheBackFolder)
{
    UseRealEngine();
    ComPtr<IExchExt> viewer = Extension(EECONTEXT_VIEWER);
    ASSERT_TRUE(EngineEnabled());
    // Counts the associated rows in the engine's back folder. It returns -1 as soon as any step of
    // the chain fails, since the || stops at the first failure.
    const auto copies = [] {
        ComPtr<ILVFolder> back;
        ComPtr<IUnknown> unknown;
        ComPtr<IMAPIFolder> folder;
        ComPtr<IMAPITable> table;
        ULONG rows = 0;
        if (FAILED(AddinCache::Engine()->get_BackFolder(back.put())) || FAILED(back->get_MAPIFolder(unknown.put())) ||
            FAILED(unknown.As(folder)) || FAILED(folder->GetContentsTable(MAPI_ASSOCIATED, table.put())) ||
            FAILED(table->GetRowCount(0, &rows)))
            return -1;
        return static_cast<int>(rows);
    };
    // The count is taken before the sheet, so only the copy caused by marking Projects is
    // measured.
    const int before = copies();
    RunSheet([](host::PropertySheet& sheet, CPropPageOptionsMain& page) {
        CFolderTreeViewCtrl& tree = page.Tree();
        const HTREEITEM projects = Child(tree, Root(tree, "Mailbox - Ann"), "Projects");
        ASSERT_NE(projects, nullptr);
        tree.UserClickStateIcon(projects);
        EXPECT_TRUE(sheet.Ok());
    });
    // The copy happens after OK returns. The loop pumps pending messages and waits for up to 50
    // times 10 ms for the count to change.
    for (int i = 0; i < 50 && copies() == before; ++i) {
        platform::MessageLoop::Current().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(copies(), before + 1);
    // The viewer extension is held from before the engine check until the copy has been counted.
    viewer = nullptr;
}

TEST_F(OptionsPageTest, WithoutAnEngineThePageOpensWithAnEmptyTree)
{
    RunSheet([](host::PropertySheet& sheet, CPropPageOptionsMain& page) {
        EXPECT_EQ(page.Tree().GetCount(), 0u);
        // Without an engine, the page configures nothing, and Init rejects a null engine with
        // E_POINTER.
        EXPECT_EQ(page.ConfiguringEngine(), nullptr);
        EXPECT_EQ(page.Tree().Init(nullptr), E_POINTER);
        // OK still succeeds when there is nothing to write.
        EXPECT_TRUE(sheet.Ok());
    });
}

TEST_F(OptionsPageTest, AFolderThatCannotBeChangedKeepsTheSheetOpenWithOneBox)
{
    std::vector<std::string> log;
    CStubEngine* engine = nullptr;
    ASSERT_EQ(CStubEngine::CreateObject(&engine), S_OK);
    // The stub engine writes its calls into this local vector. ClearEngine runs at the end, before
    // the vector goes out of scope.
    engine->log = &log;
    AddinCache::SetEngine(engine);
    engine->Release();
    CStubFolder* folder = nullptr;
    ASSERT_EQ(CStubFolder::CreateObject(&folder), S_OK);
    ComPtr<CStubFolder> stuck;
    stuck.Attach(folder);
    // putResult makes the stub folder's write return E_ACCESSDENIED.
    stuck->putResult = E_ACCESSDENIED;

    RunSheet([&](host::PropertySheet& sheet, CPropPageOptionsMain& page) {
        EXPECT_EQ(page.ConfiguringEngine(), engine);
        // A change of the stub folder to RT_PUBLIC goes straight into the tree's cache, which
        // enables Apply just as a click would.
        page.Tree().UpdateCache(stuck.get(), RT_PUBLIC);
        EXPECT_TRUE(sheet.ApplyEnabled());
        // The failed folder write keeps the sheet open with Apply still on and shows one
        // information box.
        EXPECT_FALSE(sheet.Ok());
        EXPECT_TRUE(sheet.IsOpen());
        EXPECT_TRUE(sheet.ApplyEnabled());
        const auto boxes = platform::PromptRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, platform::PromptKind::MessageBox);
        EXPECT_EQ(boxes[0].caption, "Lumivane Add-In");
        EXPECT_EQ(boxes[0].text, "Some reminder folders could not be changed.");
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
        // Once the folder can be written, Apply goes through.
        stuck->putResult = S_OK;
        EXPECT_TRUE(sheet.Ok());
    });
    // After the retry, the folder stored RT_PUBLIC and the engine recorded a single entry for it,
    // with no trace of the failed attempt.
    EXPECT_EQ(stuck->stored, RT_PUBLIC);
    ASSERT_EQ(engine->folders.size(), 1u);
    EXPECT_EQ(engine->folders[0].second, RT_PUBLIC);
    AddinCache::ClearEngine(); // before its log goes
}

TEST_F(OptionsPageTest, ConfiguringEndsOnTheEngineItBeganOn)
{
    std::vector<std::string> first, second;
    CStubEngine* a = nullptr;
    CStubEngine* b = nullptr;
    ASSERT_EQ(CStubEngine::CreateObject(&a), S_OK);
    ASSERT_EQ(CStubEngine::CreateObject(&b), S_OK);
    a->log = &first;
    b->log = &second;
    ComPtr<CStubEngine> keepA;
    keepA.Attach(a);
    ComPtr<CStubEngine> keepB;
    keepB.Attach(b);
    // Engine a is current when the sheet opens, so the page starts configuring on it.
    AddinCache::SetEngine(a);
    RunSheet([&](host::PropertySheet&, CPropPageOptionsMain&) {
        EXPECT_EQ(a->configuring, 1);
        // Swapping the engine while the sheet is open does not move the end call. "configured"
        // still goes to engine a, and engine b hears nothing.
        AddinCache::SetEngine(b);
    });
    EXPECT_EQ(first, (std::vector<std::string>{"configuring", "configured"}));
    EXPECT_TRUE(second.empty());
    AddinCache::ClearEngine();
}

TEST_F(OptionsPageTest, ThePropertySheetsObjectGivesThePageToOneSheetAtATime)
{
    IUnknown* made = nullptr;
    // The creation reference in `made` is handed to the ComPtr through Attach.
    ASSERT_EQ(CreateExtPropertySheets(nullptr, &made), S_OK);
    ComPtr<IUnknown> unknown;
    unknown.Attach(made);
    ComPtr<IExchExtPropertySheets> sheets;
    ASSERT_EQ(unknown.As(sheets), S_OK);
    // It answers its own interface and IUnknown only.
    ComPtr<IUnknown> other;
    EXPECT_EQ(sheets->QueryInterface(uuidof<IExchExtSessionEvents>(), other.put_void()), E_NOINTERFACE);
    EXPECT_EQ(sheets->QueryInterface(IID_IExchExtCommands, other.put_void()), E_NOINTERFACE);

    // Only the Tools-Options sheet gets a page. Every other flag, including 0 and the unknown 9,
    // gets none.
    EXPECT_EQ(sheets->GetMaxPageCount(EEPS_TOOLSOPTIONS), 1u);
    for (ULONG flags : std::initializer_list<ULONG>{EEPS_MESSAGE, EEPS_FOLDER, EEPS_STORE, 0, 9})
        EXPECT_EQ(sheets->GetMaxPageCount(flags), 0u) << flags;

    // Two slots, so the second GetPages writes beside the first page rather than over it.
    PROPSHEETPAGEA pages[2]{};
    ULONG count = 0;
    ASSERT_EQ(sheets->GetPages(nullptr, EEPS_TOOLSOPTIONS, &pages[0], &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(pages[0].dwSize, 52u);
    // The page has a title and a callback; the sheet calls that callback to release the page
    // below.
    EXPECT_EQ(pages[0].dwFlags, static_cast<DWORD>(PSP_USETITLE | PSP_USECALLBACK));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(pages[0].pszTemplate), 107u);
    EXPECT_STREQ(pages[0].pszTitle, "Lumivane Add-In");
    EXPECT_NE(pages[0].pfnCreateWindow, nullptr);
    // A second sheet gets nothing until the first lets go; the message sheets never get one.
    count = 0;
    EXPECT_EQ(sheets->GetPages(nullptr, EEPS_TOOLSOPTIONS, &pages[1], &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(sheets->GetPages(nullptr, EEPS_MESSAGE, &pages[1], &count), S_OK);
    EXPECT_EQ(count, 0u);
    sheets->FreePages(&pages[0], 0, 1); // not the Options dialog's: the page stays given
    EXPECT_TRUE(CExtPropertySheets::PagesGiven());
    // Only a free with EEPS_TOOLSOPTIONS clears the given state.
    sheets->FreePages(&pages[0], EEPS_TOOLSOPTIONS, 1);
    EXPECT_FALSE(CExtPropertySheets::PagesGiven());
    // The release callback runs as a sheet would run it when its page goes. After it, a new
    // Tools-Options request gets the page again.
    pages[0].pfnCallback(nullptr, PSPCB_RELEASE, &pages[0]);
    ASSERT_EQ(sheets->GetPages(nullptr, EEPS_TOOLSOPTIONS, &pages[1], &count), S_OK);
    EXPECT_EQ(count, 1u);
    sheets->FreePages(&pages[1], EEPS_TOOLSOPTIONS, 1);
    pages[1].pfnCallback(nullptr, PSPCB_RELEASE, &pages[1]);

    // The session events leave new mail to the host.
    ASSERT_EQ(CreateExtSessionEvents(nullptr, &made), S_OK);
    ComPtr<IUnknown> eventsUnknown;
    eventsUnknown.Attach(made);
    ComPtr<IExchExtSessionEvents> events;
    ASSERT_EQ(eventsUnknown.As(events), S_OK);
    // S_FALSE from OnDelivery leaves the new mail's handling to the host.
    EXPECT_EQ(events->OnDelivery(nullptr), S_FALSE);
    // The session events object does not answer for the property-sheets interface either.
    EXPECT_EQ(events->QueryInterface(uuidof<IExchExtPropertySheets>(), other.put_void()), E_NOINTERFACE);
}

} // namespace
