// The host's reminder warning and the add-in's dialog hook: the German warning about an item in a
// reminder folder is answered with "Yes" before the user sees it, every other dialog is left
// alone, the diagnostic dump shows every dialog the hook sees, and the hook is there once and
// only while an enabled engine reminds.
#include "HostIntegrationFixture.h"

#include "OutlookDlgHook.h"
#include "ReminderEngine.h"
#include "Trace.h"
#include "base/DebugOutput.h"
#include "com/ComBstr.h"
#include "host/DialogHooks.h"

#include <algorithm>

using namespace addintest;

namespace {

constexpr char kVersion12[] = "12.0.6423.1000";
// Passed to Restart as the host's language. The hook answers the warning for the German host; the
// English host gets the hook but is still asked.
constexpr unsigned kGerman = 1031;
constexpr unsigned kEnglish = 1033;

// Each test starts the host itself. Tracing is kept at level 0 while it runs, so a capture holds
// only what is logged regardless of level, such as the dump.
class OutlookDlgHookTest : public HostIntegrationFixture {
protected:
    void SetUp() override
    {
        HostIntegrationFixture::SetUp();
        // TraceSetLevel returns the level it replaces. That value is kept so TearDown can put it
        // back, and no test leaves a raised level behind.
        previousLevel = TraceSetLevel(0);
    }
    void TearDown() override
    {
        HostIntegrationFixture::TearDown();
        // The fixture tears down first and only then is the level restored. Anything traced during
        // teardown still runs at the test's level.
        TraceSetLevel(previousLevel);
    }

    // German host 12 with the mailbox's "Team" a reminder folder and the engine enabled.
    void StartGerman(const char* version = kVersion12)
    {
        // Restart takes the host version and language. Everything after it sets up the add-in in
        // that host.
        Restart(version, kGerman);
        // Folders of their own for each start.
        const std::string suffix = std::to_string(++starts);
        team = NewFolder("mailbox.store", ("Team" + suffix).c_str());
        notes = NewFolder("mailbox.store", ("Notizen" + suffix).c_str());
        HRESULT hr = E_FAIL;
        // Both contexts are given the same hr, and its value is not checked afterwards.
        extensions.push_back(Extension(EECONTEXT_TASK, &hr));
        extensions.push_back(Extension(EECONTEXT_SESSION, &hr));
        // Only "Team" is marked, so "Notizen" stays an ordinary folder. The hook must not touch
        // the warning for items there.
        MarkReminderFolder(team);
        InstallViewer();
        ASSERT_TRUE(EngineEnabled());
    }

    // Runs the host's warning for an item, with "no" as the user's answer if the dialog reaches
    // them. The last output line tells who answered: kAnswered for the hook, "answer 7" for the
    // user.
    std::vector<std::string> Warn(const std::string& item) { return Run("warn " + item + " no"); }

    FolderIds team, notes;
    int previousLevel = 0;
    int starts = 0;
};

// The 6 is the control ID of the "&Ja" button, as the dump below shows. "answer 7" is the "&Nein"
// button, the "no" that Warn gives.
const std::string kAnswered = "warning answered by a hook: 6";

} // namespace

TEST_F(OutlookDlgHookTest, TheGermanWarningAboutAnItemInAReminderFolderIsAnsweredWithYes)
{
    StartGerman();
    EXPECT_TRUE(COutlookDlgHook::IsInstalled());
    // After one start there is exactly one registered dialog hook.
    EXPECT_EQ(host::DialogHookCount(), 1u);
    // The subject holds umlauts, so matching must work on the UTF-8 text around a non-ASCII
    // subject.
    const std::string meeting = NewItem(team, "Besprechung über Ämter");
    EXPECT_EQ(Warn(meeting).back(), kAnswered);

    // Elsewhere the user is asked, and answers as the host has it.
    const std::string other = NewItem(notes, "Notiz");
    const auto lines = Warn(other);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "warning \"Microsoft Office Outlook\": Die Erinnerung für \"Notiz\" wird nicht angezeigt, weil "
                        "sich das Element in einem Ordner befindet, der Erinnerungen nicht unterstützt. Sind Sie damit "
                        "einverstanden?");
    // 7 is the "no" passed by Warn, so the dialog reached the user unchanged.
    EXPECT_EQ(lines[1], "answer 7");

    // Items in the folders the host reminds of get no warning at all.
    EXPECT_EQ(Warn(NewItem(DefaultFolder(olFolderTasks), "Aufgabe")).back(), "reminder set");
}

TEST_F(OutlookDlgHookTest, EachHostVersionHasItsTitleAndText)
{
    // Each pass stops the extension before starting again, so hooks do not pile up. The starts
    // counter gives every pass its own folders.
    for (const char* version : {"9.0.0.2711", "10.0.6626.0", "11.0.8217.8221", "14.0.7015.1000"}) {
        StopExtension();
        StartGerman(version);
        EXPECT_EQ(Warn(NewItem(team, "Termin")).back(), kAnswered) << version;
        EXPECT_NE(Warn(NewItem(notes, "Termin")).back(), kAnswered) << version;
    }
    // Version 13 is no host the add-in knows the texts of.
    StopExtension();
    StartGerman("13.0.1000.1000");
    // "answer 7" means the hook let the dialog through to the user.
    EXPECT_EQ(Warn(NewItem(team, "Termin")).back(), "answer 7");
}

TEST_F(OutlookDlgHookTest, AnEnglishHostKeepsTheHookInstalledButInert)
{
    platform::DebugOutputCapture capture;
    // Level 2 is set before the restart so the start-up traces of the hook land in the capture.
    TraceSetLevel(2);
    Restart(kVersion12, kEnglish);
    team = NewFolder("mailbox.store", "Team");
    HRESULT hr = E_FAIL;
    extensions.push_back(Extension(EECONTEXT_TASK, &hr));
    extensions.push_back(Extension(EECONTEXT_SESSION, &hr));
    MarkReminderFolder(team);
    InstallViewer();
    // The trace names the full version, the language ID and the major number taken from the
    // version's first part, here 12.
    EXPECT_NE(capture.joined().find("Outlook Version: 12.0.6423.1000, LanguageID: 1033, iVersion:12\n"),
              std::string::npos);
    EXPECT_EQ(capture.joined().find("InitStrings() failed"), std::string::npos);
    EXPECT_NE(capture.joined().find("hook installed\n"), std::string::npos);
    EXPECT_EQ(host::DialogHookCount(), 1u);
    const auto lines = Warn(NewItem(team, "Meeting"));
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 only tests whether the line starts with this prefix, so the English
    // warning reached the user unchanged.
    EXPECT_EQ(lines[0].rfind("warning \"Microsoft Office Outlook\": The reminder for \"Meeting\"", 0), 0u);
}

TEST_F(OutlookDlgHookTest, TheDumpShowsEveryDialogAtDebugLevelZero)
{
    // The switch goes in before the start. WithoutTheSwitchNothingIsDumped runs the same steps
    // without it.
    WriteIni("[CL]\nDumpDialogWindows=1\n");
    StartGerman();
    platform::DebugOutputCapture capture;
    // The item lies in the ordinary folder, so the hook does not answer. The dialog is dumped
    // anyway, because the dump covers every dialog offered.
    Run("warn " + NewItem(notes, "Notiz") + " yes");
    const std::string expected = "--------------------------------------------\n"
                                 "Dump of Dialog Window:\n"
                                 "Class Name  : \"#32770\"\n"
                                 "Window Title: \"Microsoft Office Outlook\"\n"
                                 "\n"
                                 "Dump of Child Window 0:\n"
                                 "Class Name  : \"Button\"\n"
                                 "Window Title: \"&Ja\"\n"
                                 "Control ID  : 6\n"
                                 "\n"
                                 "Dump of Child Window 1:\n"
                                 "Class Name  : \"Button\"\n"
                                 "Window Title: \"&Nein\"\n"
                                 "Control ID  : 7\n"
                                 "\n"
                                 "Dump of Child Window 2:\n"
                                 "Class Name  : \"Static\"\n"
                                 "Window Title: \"\"\n"
                                 "Control ID  : 20\n"
                                 "\n"
                                 "Dump of Child Window 3:\n"
                                 "Class Name  : \"MSOUNISTAT\"\n"
                                 "Window Title: \"Die Erinnerung für \"Notiz\" wird nicht angezeigt, weil sich das "
                                 "Element in einem Ordner befindet, der Erinnerungen nicht unterstützt. Sind Sie damit "
                                 "einverstanden?\"\n"
                                 "Control ID  : -1\n"
                                 "\n"
                                 "Count of child windows: 4\n"
                                 "--------------------------------------------\n";
    EXPECT_EQ(capture.joined(), expected);

    // The host's other dialogs are offered too: Tools-Options and its reminders window.
    capture.clear();
    Run("options");
    // In the host's language, like the rest of it.
    EXPECT_NE(capture.joined().find("Window Title: \"Optionen\"\n"), std::string::npos) << capture.joined();
    EXPECT_NE(capture.joined().find("Window Title: \"Abbrechen\"\n"), std::string::npos) << capture.joined();
    capture.clear();
    Run("command ShowRemindersWindow");
    EXPECT_NE(capture.joined().find("Dump of Dialog Window:\n"), std::string::npos);
}

TEST_F(OutlookDlgHookTest, WithoutTheSwitchNothingIsDumped)
{
    StartGerman();
    platform::DebugOutputCapture capture;
    Run("warn " + NewItem(notes, "Notiz") + " yes");
    // Without the switch, and at level 0, not one line is written.
    EXPECT_EQ(capture.joined(), "");
}

TEST_F(OutlookDlgHookTest, ADialogWithFewerThanFourChildrenEndsTheTestAtTheChildren)
{
    WriteIni("[CL]\nDumpDialogWindows=1\n");
    StartGerman();
    platform::DebugOutputCapture capture;
    // Level 2 lets each failed check trace its reason. Without it the reasons would not reach the
    // capture.
    TraceSetLevel(2);
    const std::vector<host::DialogChild> three = {{"Button", "&Ja", 6}, {"Button", "&Nein", 7}, {"Static", "", 20}};
    // Three children only: the hook returns 0, which leaves the dialog to the user.
    EXPECT_EQ(host::OfferDialogToHooks("#32770", "Microsoft Office Outlook", three, team.storeId, team.entryId), 0);
    EXPECT_NE(capture.joined().find("GetClassName(hwnd_child[3]) == 0\n"), std::string::npos) << capture.joined();
    EXPECT_NE(capture.joined().find("Count of child windows: 3\n"), std::string::npos);

    // Each check that does not match gives its reason.
    struct Case {
        const char* className;
        const char* title;
        std::vector<host::DialogChild> children;
        const char* reason;
    };
    const std::string message = "Die Erinnerung für \"X\" wird nicht angezeigt, weil sich das Element in einem Ordner "
                                "befindet, der Erinnerungen nicht unterstützt. Sind Sie damit einverstanden?";
    const std::vector<host::DialogChild> yesFirst = {{"Button", "&Ja", 6}, {"Button", "&Nein", 7}, {"Static", "", 20}};
    // Builds the three standard children plus a fourth with ID -1. The class and text of that
    // fourth child are what each case varies.
    auto with = [&](const char* cls, const std::string& text) {
        auto c = yesFirst;
        c.push_back({cls, text, -1});
        return c;
    };
    // Each case breaks exactly one check and names the reason traced for it. "Die Erinnerung" is
    // shorter than the fixed text around the subject, so the computed subject length goes
    // negative. "Eine " + message breaks the start comparison (ret1), and message + " " breaks the
    // end comparison (ret2). In the last case, "Die Erinnerung f" takes 16 bytes and "ü" two more
    // in UTF-8, so substr(19) begins at the space after "für". Prefixing "Die Erinnerung fur"
    // keeps every other byte but the umlaut.
    const Case cases[] = {
        {"", "Microsoft Office Outlook", with("MSOUNISTAT", message), "GetClassName() == 0\n"},
        {"#32771", "Microsoft Office Outlook", with("MSOUNISTAT", message), "pBuffer != DialogClass\n"},
        {"#32770", "", with("MSOUNISTAT", message), "GetWindowText() == 0\n"},
        {"#32770", "Microsoft Outlook", with("MSOUNISTAT", message), "pBuffer != DialogTitle\n"},
        {"#32770", "Microsoft Office Outlook", {}, "hwnd_child[0]) != 6\n"},
        {"#32770", "Microsoft Office Outlook", with("Static", message), "pBuffer != DescriptionClass\n"},
        {"#32770", "Microsoft Office Outlook", with("MSOUNISTAT", ""), "GetWindowText(hwnd_child[3]) == 0\n"},
        {"#32770", "Microsoft Office Outlook", with("MSOUNISTAT", "Die Erinnerung"), "lenSubject < 0\n"},
        {"#32770", "Microsoft Office Outlook", with("MSOUNISTAT", "Eine " + message), "ret1 != 0\n"},
        {"#32770", "Microsoft Office Outlook", with("MSOUNISTAT", message + " "), "ret2 != 0\n"},
        // The subject may be empty; a cut umlaut is not "ü".
        {"#32770", "Microsoft Office Outlook", with("MSOUNISTAT", "Die Erinnerung fur" + message.substr(19)),
         "ret1 != 0\n"},
    };
    for (const Case& c : cases) {
        capture.clear();
        EXPECT_EQ(host::OfferDialogToHooks(c.className, c.title, c.children, team.storeId, team.entryId), 0);
        EXPECT_NE(capture.joined().find(c.reason), std::string::npos) << c.reason << capture.joined();
    }
    capture.clear();
    // The same children with the real text and the reminder folder's IDs pass every check. The
    // hook returns 6 and traces why.
    EXPECT_EQ(host::OfferDialogToHooks("#32770", "Microsoft Office Outlook", with("MSOUNISTAT", message), team.storeId,
                                       team.entryId),
              6);
    EXPECT_NE(capture.joined().find("IsReminderFolder == TRUE\n"), std::string::npos);
    EXPECT_NE(capture.joined().find("Reminder dialog suppressed\n"), std::string::npos);
}

TEST_F(OutlookDlgHookTest, TheFolderGivenWithTheDialogDecidesNotTheActiveExplorer)
{
    StartGerman();
    // The explorer shows the reminder folder, the item lies elsewhere: the warning stays.
    ASSERT_EQ(Run("folder id " + team.entryId + " " + team.storeId).back(), "folder \"Team1\"");
    const std::string other = NewItem(notes, "Notiz");
    // The item's folder passed with the dialog is "Notizen", so the explorer showing the reminder
    // folder does not matter. The user is asked.
    EXPECT_EQ(Warn(other).back(), "answer 7");
    // The other way round: the explorer on an ordinary folder, the item in the reminder folder.
    Run("close");
    Run("explorer 16");
    // Here the explorer shows an ordinary folder, yet the item's folder is "Team", so the hook
    // answers.
    EXPECT_EQ(Warn(NewItem(team, "Besprechung")).back(), kAnswered);
}

TEST_F(OutlookDlgHookTest, WithoutAFolderTheActiveWindowDecides)
{
    StartGerman();
    const std::string message = "Die Erinnerung für \"X\" wird nicht angezeigt, weil sich das Element in einem Ordner "
                                "befindet, der Erinnerungen nicht unterstützt. Sind Sie damit einverstanden?";
    const std::vector<host::DialogChild> children = {
        {"Button", "&Ja", 6}, {"Button", "&Nein", 7}, {"Static", "", 20}, {"MSOUNISTAT", message, -1}};
    // Store and entry ID are empty strings, so the hook has no folder from the dialog and must
    // find one from the active window.
    auto offer = [&] { return host::OfferDialogToHooks("#32770", "Microsoft Office Outlook", children, "", ""); };

    // An explorer: its current folder.
    EXPECT_EQ(offer(), 0); // the Inbox
    Run("folder id " + team.entryId + " " + team.storeId);
    // The explorer now shows "Team", so the same dialog is answered.
    EXPECT_EQ(offer(), 6);
    ComPtr<MAPIFolder> folder;
    // GetActiveFolder returns the folder the hook used. Its entry ID proves it is the explorer's
    // current folder.
    ASSERT_EQ(COutlookDlgHook::GetActiveFolder(folder.put()), S_OK);
    ComBstr id;
    folder->get_EntryID(id.put());
    EXPECT_EQ(id.Utf8(), team.entryId);

    // An inspector: the folder of its item, through the item's MAPI object.
    Run("display " + NewItem(notes, "Notiz"));
    // An open inspector wins over the explorer: its item in "Notizen" gives 0, although the
    // explorer still shows "Team".
    EXPECT_EQ(offer(), 0);
    Run("display " + NewItem(team, "Termin"));
    EXPECT_EQ(offer(), 6);
    ASSERT_EQ(COutlookDlgHook::GetActiveFolder(folder.put()), S_OK);
    folder->get_EntryID(id.put());
    EXPECT_EQ(id.Utf8(), team.entryId);
}

TEST_F(OutlookDlgHookTest, TwoFailedEnablesLeaveOneHookThatTheDisableRemoves)
{
    // Only a restart, with no extension started, so there is no session for the engines to use.
    Restart(kVersion12, kGerman);
    // Engines without a session fail to enable after installing the hook.
    for (int i = 0; i < 2; ++i) {
        ComPtr<IReminderEngine> engine;
        ASSERT_EQ(CReminderEngine::CreateInstance(engine.put()), S_OK);
        EXPECT_EQ(engine->put_Enabled(VARIANT_TRUE), MAPI_E_NOT_INITIALIZED);
    }
    EXPECT_EQ(host::DialogHookCount(), 1u);
    StartExtension();
    // Starting the extension with the hook already present adds no second one.
    EXPECT_EQ(host::DialogHookCount(), 1u);
    StopExtension();
    // A single stop removes the hook, even though three enables installed it.
    EXPECT_EQ(host::DialogHookCount(), 0u);
    EXPECT_FALSE(COutlookDlgHook::IsInstalled());
}

TEST_F(OutlookDlgHookTest, OnlyAnEnabledEngineTakesTheWarningAway)
{
    StartGerman();
    const std::string meeting = NewItem(team, "Besprechung");
    // A hook left behind by an engine that is disabled now answers nothing.
    ASSERT_EQ(AddinCache::Engine()->put_Enabled(VARIANT_FALSE), S_OK);
    // The hook is put back by hand after the disable. It stays inert because it asks the engine
    // whether it is enabled, not just whether it is installed.
    ASSERT_TRUE(COutlookDlgHook::InstallHook());
    EXPECT_EQ(Warn(meeting).back(), "answer 7");
    // Nor does one without any engine.
    StopExtension();
    // After StopExtension no engine is cached, which the hook must also treat as "do not answer".
    ASSERT_EQ(AddinCache::Engine(), nullptr);
    ASSERT_TRUE(COutlookDlgHook::InstallHook());
    EXPECT_EQ(Warn(meeting).back(), "answer 7");
    // The manual install is undone so the test leaves no hook behind.
    COutlookDlgHook::RemoveHook();
    EXPECT_EQ(host::DialogHookCount(), 0u);
}

TEST_F(OutlookDlgHookTest, RemovingWithoutInstallingOnlyTraces)
{
    // Removing a hook that was never installed changes nothing: it stays uninstalled and the count
    // stays 0.
    COutlookDlgHook::RemoveHook();
    EXPECT_FALSE(COutlookDlgHook::IsInstalled());
    EXPECT_EQ(host::DialogHookCount(), 0u);
    // No Application cached: the texts are unknown.
    EXPECT_EQ(COutlookDlgHook::InitStrings(), E_FAIL);
    ComPtr<MAPIFolder> folder;
    // With no Application cached there is no active window either, so GetActiveFolder fails too.
    EXPECT_EQ(COutlookDlgHook::GetActiveFolder(folder.put()), E_FAIL);
}
