// Client extensions in the host: the list from .ecf files and the registry, the contexts the
// maps enable, the callbacks, delivery, and the Tools-Options pages.
#include "HostFixture.h"
#include "base/MessageBox.h"

#include "com/ModuleLock.h"
#include "host/ExtensionCallback.h"
#include "host/ExtensionList.h"
#include "host/PropertyPages.h"
#include "host/HostRegistration.h"
#include "VirtualDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

// Fixture for extension tests: each test starts with the host registered under the temporary root.
// The helpers below write extension sources, set the reload marker and filter the test add-in's
// log.
class Extensions : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        std::string error;
        // Registration must succeed before any test writes into host::AddinsFolder(); the error
        // text is printed when it fails.
        ASSERT_TRUE(host::RegisterHost("/usr/bin/mailhost", root.path() / "Host", error)) << error;
    }

    // Writes an .ecf file named after the extension. The two maps are written exactly as given, so
    // a test can pass malformed maps and an empty interface map. path defaults to the test add-in
    // library.
    void WriteEcf(const std::string& name, const std::string& contexts, const std::string& interfaces,
                  const std::string& path = HOST_TEST_EXTENSION)
    {
        // The opened file is a temporary, so it is flushed and closed at the end of this
        // statement, before any host reads it.
        std::ofstream(host::AddinsFolder() / (name + ".ecf"))
            << "[General]\nDisplay Name=" << name << "\nEntry Point=5\nClient Version=4.0\nPath=" << path
            << "\n[Exchange Client Compatibility]\nExchange Registry=0\nExchange Context Map=" << contexts
            << "\nExchange Interface Map=" << interfaces << "\n";
    }

    // Setting this marker value under the extensions key makes the next host read the extension
    // list from its sources again instead of keeping the list it has stored.
    void SetMarker()
    {
        SetString(HKEY_LOCAL_MACHINE, host::kExtensionsKey, host::kReloadMarker,
                  "4.0;Outxxx.dll;7;000000000000000;0000000000;OutXXX");
    }

    // Returns the add-in log lines that begin with prefix, in log order; rfind(prefix, 0) == 0 is
    // a starts-with test.
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const auto& l : AddInLog())
            if (l.rfind(prefix, 0) == 0)
                lines.push_back(l);
        return lines;
    }
};

} // namespace

TEST_F(Extensions, EcfExtensionIsInstalledInTheContextsOfItsMap)
{
    // In the context map, character i (counting from 1) enables context i. "11000000000101"
    // enables contexts 1, 2, 12 and 14, and "0010010" enables interfaces 3 and 6.
    WriteEcf("Test Extension", "11000000000101", "0010010");
    host::HostOptions options;
    // The build part of this version, 6423, is 0x1917; it shows up as version=000d1917 in each
    // install line.
    options.version = "12.0.6423.1000";
    auto program = StartHost(options);
    // Contexts are installed in startup order 14, 1, 2, and no disabled context appears.
    EXPECT_EQ(Matching("ext "), (std::vector<std::string>{
                                    "ext install 14 version=000d1917",
                                    "ext app 12.0.6423.1000",
                                    "ext install 1 version=000d1917",
                                    "ext session ok",
                                    "ext explorers f001", // the sink the task context advised
                                    "ext install 2 version=000d1917",
                                    "ext viewer 12.0.6423.1000",
                                }));
    // A second explorer gets its own viewer object in context 2.
    program->Execute("explorer 9");
    EXPECT_EQ(AddInLog().back(), "ext viewer 12.0.6423.1000");
    program->Execute("close"); // the second explorer's viewer object goes with it
    EXPECT_EQ(AddInLog().back(), "ext release 2");

    // Delivery reaches the extension because its maps enable it; the no-delivery test below
    // differs only in interface position 3.
    program->Execute("newmail");
    EXPECT_EQ(AddInLog().back(), "ext delivery");

    out.str("");
    program->Execute("options");
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"page \"General\"", "page \"Test Page\""}));
    auto log = AddInLog();
    // Opening the dialog creates the extension's page, so its last three log lines come from that
    // page.
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"page addref", "page create", "page initdialog Test Page"}));
    // OK applies with argument 1, then the page is destroyed and released, the pages are freed,
    // and context 12 is released. An Apply button press logs "page apply 0" instead.
    program->Execute("options ok");
    log = AddInLog();
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"page apply 1", "page destroy", "page release", "ext freepages 4 1",
                                        "ext release 12"}));

    program->Stop();
    // Five releases: context 2 twice, plus 12, 1 and 14; 14 was installed first and goes last.
    EXPECT_EQ(Matching("ext release").size(), 5u); // viewer x2, property sheets, session, task
    EXPECT_EQ(AddInLog().back(), "ext release 14");
}

TEST_F(Extensions, RegistryValueWithASessionOnlyMap)
{
    // A registry value with four fields: version, library, entry point and context map "1". With
    // no interface map, only context 1 is enabled.
    SetString(HKEY_LOCAL_MACHINE, host::kExtensionsKey, "Test",
              std::string("4.0;") + HOST_TEST_EXTENSION + ";ExchEntryPoint;1");
    auto program = StartHost();
    // No version is set in the options here; the build part 0x1b67 is 7015.
    EXPECT_EQ(Matching("ext install"), std::vector<std::string>{"ext install 1 version=000d1b67"});
    out.str("");
    program->Execute("options");
    // Context 12 is not in the map, so the sheet holds only the host's General page.
    EXPECT_EQ(Lines(out.str()), std::vector<std::string>{"page \"General\""});
}

TEST_F(Extensions, WithoutSessionEventsInTheMapNoDeliveryIsReported)
{
    // The context map "1" enables only context 1. The interface map lacks the position 3 that the
    // first test enables, so new mail reaches nothing.
    WriteEcf("Test Extension", "1", "0000010");
    auto program = StartHost();
    program->Execute("newmail");
    EXPECT_TRUE(Matching("ext delivery").empty());
}

TEST_F(Extensions, TheListIsReadAgainOnlyAfterTheMarker)
{
    {
        // With no sources the list is empty, and that empty list is kept like any other.
        auto program = StartHost(); // nothing yet: an empty list is kept
        EXPECT_EQ(program->Extensions()->LoadedCount(), 0u);
    }
    WriteEcf("Test Extension", "1", "");
    {
        auto program = StartHost();
        // A new .ecf alone is not noticed; the stored empty list is still used.
        EXPECT_EQ(program->Extensions()->LoadedCount(), 0u);
    }
    SetMarker();
    {
        // The marker makes this host read the sources again.
        auto program = StartHost();
        EXPECT_EQ(program->Extensions()->LoadedCount(), 1u);
    }
    // The marker is consumed and the new list kept.
    HKEY key = nullptr;
    // After the marker has been acted on, its value is deleted, so the next start does not read
    // the sources once more.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, host::kExtensionsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, host::kReloadMarker, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    auto program = StartHost();
    // This host has no marker, so it uses the stored list, which now holds the extension.
    EXPECT_EQ(program->Extensions()->LoadedCount(), 1u);
}

TEST_F(Extensions, UnusableSourcesAreReportedAndSkipped)
{
    // Five sources, of which only "Test Extension" is usable. This one lacks Path and Entry Point.
    std::ofstream(host::AddinsFolder() / "broken.ecf") << "[General]\nDisplay Name=Broken\n";
    // The library path points to a file that does not exist, so loading fails at start.
    WriteEcf("Missing Library", "1", "", (root.path() / "nothing.so").string());
    // A map may hold only 0 and 1, and this one contains a 2.
    WriteEcf("Bad Map", "12", "");
    // A registry value with two fields is refused; the ExtensionEntry test shows that three fields
    // are accepted.
    SetString(HKEY_LOCAL_MACHINE, host::kExtensionsKey, "Short", "4.0;lib.so");
    WriteEcf("Test Extension", "1", "");
    // Without the marker the sources would not be read again, and none of these problems would be
    // reported.
    SetMarker();
    auto program = StartHost();
    EXPECT_EQ(program->Extensions()->LoadedCount(), 1u);
    const std::string text = out.str();
    EXPECT_NE(text.find("broken.ecf names no Path or Entry Point in [General]"), std::string::npos);
    EXPECT_NE(text.find("Bad Map.ecf has a map of other digits than 0 and 1"), std::string::npos);
    EXPECT_NE(text.find("extension value \"Short\" is not"), std::string::npos);
    EXPECT_NE(text.find("extension Missing Library not loaded: "), std::string::npos);
}

TEST_F(Extensions, ADamagedCacheIsReadAgainFromTheSources)
{
    WriteEcf("Test Extension", "1", "");
    // The cache folder may not exist yet, and the ofstream below does not create folders.
    std::filesystem::create_directories(host::ExtensionList::CacheFile().parent_path());
    // Text that does not parse makes the host report damage and rebuild the list from the .ecf
    // sources.
    std::ofstream(host::ExtensionList::CacheFile()) << "{ not json";
    auto program = StartHost();
    EXPECT_EQ(program->Extensions()->LoadedCount(), 1u);
    EXPECT_NE(out.str().find("is damaged"), std::string::npos);
}

TEST_F(Extensions, HostsStartingAtOnceEachWriteTheCacheWhole)
{
    WriteEcf("Test Extension", "1", "");
    const auto script = root.path() / "script.txt";
    std::ofstream(script) << "quit\n";
    // Rounds of hosts started together, each without a cache, so that all of them write it.
    constexpr int kRounds = 4, kHosts = 6;
    for (int round = 0; round < kRounds; ++round) {
        // Removing the cache makes every host in this round build and write it.
        std::filesystem::remove(host::ExtensionList::CacheFile());
        std::string command;
        for (int i = 0; i < kHosts; ++i)
            command += std::string(MAILHOST_PROGRAM) + " --headless --version 12.0.6423.1000 --script '" + script.string() +
                       "' > '" + (root.path() / ("host" + std::to_string(i) + ".txt")).string() + "' 2>&1 &\n";
        command += "wait\n";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (int i = 0; i < kHosts; ++i) {
            std::ifstream in(root.path() / ("host" + std::to_string(i) + ".txt"));
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Each host must write the cache without error and still load the extension.
            EXPECT_EQ(text.find("cannot be written"), std::string::npos) << text;
            EXPECT_NE(text.find("extension Test Extension loaded"), std::string::npos) << text;
        }
        // What is left is one whole list, read by the next host as it stands.
        std::vector<std::string> problems;
        // Load reads the cache that the racing hosts left. Any problem or a wrong count would mean
        // a partial or mixed write.
        const auto list = host::ExtensionList::Load(problems);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        EXPECT_EQ(list.size(), 1u);
    }
    std::vector<std::string> leftovers;
    // Files ending in .new left in the cache folder would be write-in-progress files that were
    // never moved into place.
    for (const auto& entry : std::filesystem::directory_iterator(host::ExtensionList::CacheFile().parent_path()))
        if (entry.path().extension() == ".new")
            leftovers.push_back(entry.path().filename().string());
    EXPECT_TRUE(leftovers.empty()) << ::testing::PrintToString(leftovers);
}

// Objects of the host library made from another module (here the test program) count in the
// host library's module lock alone: creating and releasing them leaves this module's count as
// it was, so this module's DllCanUnloadNow is not held up by them.
TEST(HostModuleLocks, HostObjectsMadeElsewhereCountInTheHostLibrary)
{
    // The lock count is read before and after, so objects made outside these two calls do not
    // affect the check.
    const LONG before = platform::com::ModuleLockCount();
    CExtensionCallback* callback = nullptr;
    ASSERT_EQ(CExtensionCallback::CreateObject(&callback, *host::HostVersion::Parse("14.0.7015.1000"), nullptr, nullptr),
              S_OK);
    CPropertyPages* pages = nullptr;
    ASSERT_EQ(CPropertyPages::CreateObject(&pages), S_OK);
    // Creating the objects leaves this module's count unchanged.
    EXPECT_EQ(platform::com::ModuleLockCount(), before);
    ULONG version = 0;
    EXPECT_EQ(callback->GetVersion(&version, EECBGV_GETBUILDVERSION), S_OK);
    // The build number sits in the low bits under 0x000D0000: for 14.0.7015.1000 that gives
    // 0x000D1B67.
    EXPECT_EQ(version, 0x000D0000u | 7015u);
    callback->Release();
    pages->Release();
    EXPECT_EQ(platform::com::ModuleLockCount(), before);
}

TEST(ExtensionEntry, MapsEnableByPosition)
{
    host::ExtensionEntry e;
    std::string problem;
    // Five fields: version, library, entry point, context map, interface map.
    ASSERT_TRUE(host::ExtensionList::ParseRegistryValue("x", "4.0;lib.so;5;11000000000101;0010010", e, problem));
    for (ULONG c : {1u, 2u, 12u, 14u})
        EXPECT_TRUE(e.ContextEnabled(c)) << c;
    // Context 0 has no position in the map, and the positions past the string's end (15) count as
    // disabled.
    for (ULONG c : {0u, 3u, 4u, 11u, 13u, 15u})
        EXPECT_FALSE(e.ContextEnabled(c)) << c;
    EXPECT_TRUE(e.InterfaceEnabled(3));
    EXPECT_TRUE(e.InterfaceEnabled(6));
    EXPECT_FALSE(e.InterfaceEnabled(1));
    // With only three fields there are no maps, and every context is enabled, as context 7 shows.
    ASSERT_TRUE(host::ExtensionList::ParseRegistryValue("x", "4.0;lib.so;5", e, problem));
    EXPECT_TRUE(e.ContextEnabled(7));
    // A version field other than 4.0, as here 5.0, makes parsing fail.
    EXPECT_FALSE(host::ExtensionList::ParseRegistryValue("x", "5.0;lib.so;5", e, problem));
}

namespace {

// Tests of the Tools-Options dialog with the test extension's page (context 12) in place.
class OptionsPages : public Extensions {
protected:
    // Starts a host with the extension, opens the dialog, and then marks the log and clears the
    // output, so tests see only what happens after the dialog is open.
    std::unique_ptr<host::HostProgram> OpenOptions()
    {
        WriteEcf("Test Extension", "11000000000101", "0010010");
        auto program = StartHost();
        program->Execute("options");
        logStart = AddInLog().size();
        out.str("");
        return program;
    }
    // The add-in's log lines since the dialog opened.
    std::vector<std::string> PageLog() const
    {
        const auto log = AddInLog();
        // logStart is the log size when the dialog opened; the cast matches the iterator's
        // difference type.
        return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(logStart), log.end());
    }
    void TearDown() override
    {
        // Clears the switches the test page reads, so that a failed test does not leave them set
        // for the next one.
        unsetenv("HOST_TEST_PAGE_INVALID");
        unsetenv("HOST_TEST_PAGE_STAY");
        Extensions::TearDown();
    }
    // Index into AddInLog() of the first line after OpenOptions.
    std::size_t logStart = 0;
};

} // namespace

TEST_F(OptionsPages, SelectApplyAndCancelReachThePageInTheSheetsOrder)
{
    auto program = OpenOptions();
    // Selecting page 1 gives the extension's page setactive. Leaving it for page 0 later gives
    // killactive first.
    program->Execute("options select 1");
    // Apply goes to the active page with argument 0; OK uses 1 (see the first test).
    program->Execute("options apply");
    program->Execute("options select 0");
    program->Execute("options select 1");
    program->Execute("options cancel");
    // Each command prints one line, and cancel closes the dialog.
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"page 1", "options applied", "page 0", "page 1",
                                                           "options closed"}));
    // Cancel first asks the page with querycancel, then resets, destroys and releases it, and then
    // the pages and context 12 are freed.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page setactive", "page killactive", "page apply 0",
                                                   "page killactive", "page setactive", "page querycancel",
                                                   "page reset", "page destroy", "page release",
                                                   "ext freepages 4 1", "ext release 12"}));
    EXPECT_FALSE(program->Options()->IsOpen());
}

TEST_F(OptionsPages, APageWithInvalidDataKeepsTheDialogOpenAndBecomesActive)
{
    auto program = OpenOptions();
    // With this variable set, the test page refuses the data it is given to apply.
    setenv("HOST_TEST_PAGE_INVALID", "1", 1);
    program->Execute("options ok");
    EXPECT_EQ(Lines(out.str()), std::vector<std::string>{"options stay open"});
    // The refused apply makes the host make that page active again, so the user can correct it.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page apply 1", "page setactive"}));
    EXPECT_TRUE(program->Options()->IsOpen());
    EXPECT_EQ(program->Options()->Active(), 1u);
    unsetenv("HOST_TEST_PAGE_INVALID");
    program->Execute("options ok");
    EXPECT_FALSE(program->Options()->IsOpen());
    const auto log = PageLog();
    // The first two entries come from the refused OK; the second OK deactivates, applies and
    // destroys.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.begin() + 5),
              (std::vector<std::string>{"page killactive", "page apply 1", "page destroy"}));
}

TEST_F(OptionsPages, APageMayRefuseCancelAndTheHostClosingTheDialogResetsIt)
{
    auto program = OpenOptions();
    program->Execute("options select 1");
    // With this variable set, the page refuses querycancel.
    setenv("HOST_TEST_PAGE_STAY", "1", 1);
    program->Execute("options cancel");
    EXPECT_TRUE(program->Options()->IsOpen());
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"page 1", "options stay open"}));
    // Only pages 0 and 1 exist, so selecting 9 prints an error and changes nothing.
    program->Execute("options select 9");
    EXPECT_NE(out.str().find("error: no options page 9"), std::string::npos);
    program->Stop(); // the open dialog goes as if cancelled, without asking
    const auto log = PageLog();
    // Only one querycancel appears: Stop resets and destroys the page without asking it again.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
              (std::vector<std::string>{"page setactive", "page querycancel", "page reset", "page destroy",
                                        "page release", "ext freepages 4 1"}));
}

TEST_F(OptionsPages, TheWindowedOptionsDialogShowsTheExtensionsPageViewAndClosesWithOk)
{
    // The windowed tests need an X server; without Xvfb they are skipped, not failed.
    if (!VirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    WriteEcf("Test Extension", "11000000000101", "0010010");
    std::vector<std::string> lines;
    std::string text;
    ASSERT_EQ(RunWindowedHost("options\noptions select 1\noptions ok\nquit\n", lines, &text), 0) << text;
    // Of the 2 pages, the extension's page has a page view.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "options window shown: 2 pages, 1 page views"), lines.end())
        << text;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "options closed"), lines.end()) << text;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "host stopped");
    const auto log = AddInLog();
    const auto view = std::find(log.begin(), log.end(), "page view Test Page");
    ASSERT_NE(view, log.end());
    // view - 1 is valid because initdialog is expected right before the page view; the window's OK
    // then applies with argument 1.
    EXPECT_EQ(std::vector<std::string>(view - 1, view + 6),
              (std::vector<std::string>{"page initdialog Test Page", "page view Test Page", "page setactive",
                                        "page killactive", "page apply 1", "page destroy", "page release"}));
}

TEST_F(OptionsPages, TheApplyButtonFollowsWhatThePagesSay)
{
    auto program = OpenOptions();
    // A bare "options" on an open dialog lists the pages, marks the active one and shows the Apply
    // state.
    program->Execute("options");
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"page \"General\" (active)", "page \"Test Page\"",
                                                           "apply disabled"}));
    // The page says it holds changes, as after the user changed a control.
    out.str("");
    // WM_COMMAND 1 sent to the test page makes it report changes, and 2 takes them back; the send
    // returns 0.
    program->Execute("send \"Options/Test Page\" WM_COMMAND 1");
    program->Execute("options select 1");
    program->Execute("options");
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"send WM_COMMAND result 0", "page 1", "page \"General\"",
                                                           "page \"Test Page\" (active)", "apply enabled"}));
    EXPECT_TRUE(program->Options()->ApplyEnabled());
    // It takes that back; says it again; a successful Apply disables the button.
    program->Execute("send \"Options/Test Page\" WM_COMMAND 2");
    EXPECT_FALSE(program->Options()->ApplyEnabled());
    program->Execute("send \"Options/Test Page\" WM_COMMAND 1");
    setenv("HOST_TEST_PAGE_INVALID", "1", 1);
    program->Execute("options apply");
    // Only a successful Apply clears the pending state.
    EXPECT_TRUE(program->Options()->ApplyEnabled()); // a refused Apply keeps the changes pending
    unsetenv("HOST_TEST_PAGE_INVALID");
    out.str("");
    program->Execute("options apply");
    program->Execute("options");
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"options applied", "page \"General\"",
                                                           "page \"Test Page\" (active)", "apply disabled"}));
}

namespace {

// One dialog as a hook saw it: class and title, each child as class|text|id, and the answer
// returned.
struct SeenDialog {
    std::string title;
    std::vector<std::string> children;
    int answer = 0;
};

// Dialog hook that records each dialog. Its return value is the answer: 0 leaves the dialog to the
// host, and a button id ends it as that button.
int SeeDialog(const HOSTDIALOG* dialog, void* context)
{
    auto& seen = *static_cast<std::vector<SeenDialog>*>(context);
    SeenDialog s;
    s.title = std::string(dialog->className) + " " + dialog->title;
    for (UINT i = 0; i < dialog->childCount; ++i)
        s.children.push_back(std::string(dialog->children[i].className) + "|" + dialog->children[i].text + "|" +
                             std::to_string(dialog->children[i].controlId));
    seen.push_back(s);
    // IDCANCEL is 2, which appears below as "ended by a hook: 2".
    return seen.size() == 1 ? 0 : IDCANCEL; // the first dialog stays, the next ones are ended
}

} // namespace

TEST_F(OptionsPages, TheHostsOwnDialogsAreOfferedToDialogHooks)
{
    WriteEcf("Test Extension", "11000000000101", "0010010");
    auto program = StartHost();
    std::vector<SeenDialog> seen;
    // The hook stays installed until HostRemoveDialogHook below, so every later host dialog
    // reaches SeeDialog.
    HDIALOGHOOK hook = HostInstallDialogHook(SeeDialog, &seen);
    out.str("");
    program->Execute("options");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "#32770 Options");
    // Child ids: 12320 is the tab control, 1 is OK, 2 is Cancel and 12321 is Apply. Each page is a
    // child dialog with id 0.
    EXPECT_EQ(seen[0].children, (std::vector<std::string>{"SysTabControl32||12320", "Button|OK|1", "Button|Cancel|2",
                                                           "Button|&Apply|12321", "#32770|General|0",
                                                           "#32770|Test Page|0"}));
    EXPECT_TRUE(program->Options()->IsOpen());
    // Closes the first dialog normally, since the hook answered 0 for it.
    program->Execute("options cancel");

    // A hook that answers ends the dialog at once, as if the user had pressed that button.
    program->Execute("options");
    // The second dialog gets IDCANCEL from the hook and is never left open.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(program->Options()->IsOpen());
    EXPECT_NE(out.str().find("options ended by a hook: 2\n"), std::string::npos) << out.str();

    program->Execute("command ShowRemindersWindow");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].title, "#32770 Reminders");
    EXPECT_EQ(seen[2].children, (std::vector<std::string>{"SysListView32||100", "Button|&Dismiss|101",
                                                           "Button|&Snooze|102"}));
    EXPECT_NE(out.str().find("reminders window ended by a hook: 2\n"), std::string::npos) << out.str();
    // The hook ended the reminders window, so its normal report is absent.
    EXPECT_EQ(out.str().find("reminders window: "), std::string::npos);
    EXPECT_TRUE(HostRemoveDialogHook(hook));
    // With the hook removed, the window runs as usual and reports its count.
    program->Execute("command ShowRemindersWindow");
    EXPECT_NE(out.str().find("reminders window: 0 due"), std::string::npos);
}

TEST_F(OptionsPages, TheOptionsWindowFollowsTheScriptsSelectionAndTheApplyState)
{
    if (!VirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    WriteEcf("Test Extension", "11000000000101", "0010010");
    std::vector<std::string> lines;
    std::string text;
    const std::string script = "options\n"
                               "screenshot Options options-opened\n"
                               "options select 1\n"
                               "send \"Options/Test Page\" WM_COMMAND 1\n"
                               "options\n"
                               "screenshot Options options-page-changed\n"
                               "click-item Options 12321\n"
                               "options\n"
                               "click-item Options 2\n"
                               "windows\n"
                               "quit\n";
    ASSERT_EQ(RunWindowedHost(script, lines, &text), 0) << text;
    EXPECT_TRUE(HasLine(lines, "apply enabled")) << text;
    EXPECT_TRUE(HasLine(lines, "apply disabled")) << text;
    EXPECT_TRUE(HasLine(lines, "page \"Test Page\" (active)")) << text;
    EXPECT_TRUE(HasLine(lines, "click-item 2 \"Cancel\"")) << text;
    // The "windows" command lists no Options window, because Cancel closed it.
    EXPECT_EQ(text.find("window \"Options\""), std::string::npos) << text; // closed by Cancel
    const auto log = AddInLog();
    // The window's Apply button applies with argument 0, and Cancel resets the page.
    EXPECT_NE(std::find(log.begin(), log.end(), "page apply 0"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "page reset"), log.end());
}
