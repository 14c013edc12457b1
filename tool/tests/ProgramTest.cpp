// The program as users and the mail client's add-in start it: start-up decisions, one instance
// per user with the hand-over of a second start, the engine connection and its failure, the
// user-interface language, and the start by the host when the mail client starts.
#include "ProgramFixture.h"

#include "base/PlatformRoot.h"

namespace {

using namespace programtest;
namespace fs = std::filesystem;

// DISPLAY is removed from the child's environment, and this test stores no start-up setting. Under
// these conditions /olstart exits 0 without printing even the script's state line. -OLSTOP, in
// upper case, is accepted just as silently.
TEST_F(Program, MailClientStartWithTheSettingOffEndsAtOnceWithoutAWindow)
{
    ChildOptions noDisplay;
    noDisplay.environment["DISPLAY"] = std::nullopt;
    const auto result = Run({"/olstart"}, "state\nquit\n", noDisplay);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const auto stop = Run({"-OLSTOP"}, "state\nquit\n", noDisplay);
    EXPECT_EQ(stop.exitCode, 0);
    EXPECT_EQ(stop.out, "");
}

// A word without a switch sign stops start-up with exit code 2, and the message names the word.
TEST_F(Program, WordWithoutSwitchSignEndsStartUp)
{
    const auto result = Run({"olstart"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Unknown command line word: olstart"), std::string::npos) << result.err;
}

// Register is not called here, so the engine cannot load. The failure must appear exactly once on
// the error output. The window still opens, and the state line shows engine=none.
TEST_F(Program, UnregisteredEngineIsReportedOnceAndTheWindowStillOpens)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    const auto result = Run({}, "state\nquit\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Count(result.err, "The engine could not be loaded."), 1u) << result.err;
    EXPECT_NE(result.out.find("state window=normal pending=0 due=none engine=none profiles=none running=0"),
              std::string::npos)
        << result.out;
}

TEST_F(Program, RegisteredEngineConnectsAndTheFrameShowsInFourLanguages)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    Register();
    for (const auto& [lcid, name] : std::vector<std::pair<std::string, std::string>>{
             {"1033", "frame-en"}, {"1031", "frame-de"}, {"1036", "frame-fr"}, {"1040", "frame-it"}}) {
        // The state line must report the middle LCID. For example, "/LCID0 /LCID1036 /LCID1031"
        // must give lcid=1036, so neither the zero before it nor the 1031 after it wins.
        const auto result = Run({"/LCID0", "/LCID" + lcid, "/LCID1031"}, "state\nscreenshot " + name + "\nquit\n");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("engine=connected profiles=0 running=0 lcid=" + lcid), std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("screenshot "), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(name + ".png"), std::string::npos) << result.out;
    }
}

// Help Topics where the desktop has no program that opens web pages: a box says so and names
// the page, instead of nothing happening.
TEST_F(Program, HelpTopicsWithoutADesktopOpenerSayWhy)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    // PATH holds only an empty folder and PLATFORM_SHELL_OPEN is removed, so the child can find no
    // opener.
    const fs::path bin = root.path() / "bin";
    fs::create_directories(bin);
    ChildOptions bare;
    bare.environment["PATH"] = bin.string();
    bare.environment["PLATFORM_SHELL_OPEN"] = std::nullopt;
    const auto result = Run({}, "help\nquit\n", bare);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("The help cannot be shown: no program on this desktop opens its pages."),
              std::string::npos)
        << result.err;
    // The message must name Manual/101.html in the program's own folder.
    EXPECT_NE(result.err.find((fs::path(ORVINTA_PROGRAM).parent_path() / "Manual" / "101.html").string()),
              std::string::npos)
        << result.err;
}

TEST_F(Program, SecondAutosyncStartHandsItsRunOverAndEndsSilently)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    // "wait-activate 60" makes the first instance wait for the hand-over between its two state
    // lines.
    const std::string script = Script("first.txt", "state\nwait-activate 60\nstate\nquit\n");
    FirstInstance first(script, {});
    // readLine blocks until the first state line arrives, so the first instance is surely running
    // before the second start.
    const std::string before = first.child->readLine();
    EXPECT_NE(before.find("state window=normal pending=0 due=none"), std::string::npos) << before;

    const auto second = Run({"/autosync"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");
    // An /autosync start hands over "activate 3". The first instance then shows three pending runs
    // with due at 0 or below.
    EXPECT_EQ(first.child->readLine(), "activate 3");
    const std::string after = first.child->readLine();
    EXPECT_NE(after.find("state window=normal pending=3 due="), std::string::npos) << after;
    EXPECT_LE(Field(after, "due"), 0) << "due at once: " << after;
    EXPECT_EQ(first.child->wait(), 0);
}

TEST_F(Program, PlainSecondStartShowsItsMessageAndCancelsTheScheduledRun)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    // With the setting on and a delay of 300 seconds, /olstart opens minimised with one run
    // pending. That run is due in 295 to 300 seconds; the range allows for the time before the
    // state line is written.
    SetDword(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", "SyncOnOutlookStart", 1);
    SetDword(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", "SyncOnOutlookStartDelay", 300);
    const std::string script = Script("first.txt", "state\nwait-activate 60\nstate\nquit\n");
    FirstInstance first(script, {"/olstart"});
    const std::string before = first.child->readLine();
    EXPECT_NE(before.find("state window=minimized pending=1 due="), std::string::npos) << before;
    EXPECT_GE(Field(before, "due"), 295) << before;
    EXPECT_LE(Field(before, "due"), 300) << before;

    // A start with no arguments reports that the program is already running and hands over
    // "activate 0". The first instance then shows pending=0 and due=none, so the scheduled run is
    // gone.
    const auto second = Run({});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(second.err.find("The Orvinta is already running."), std::string::npos) << second.err;
    EXPECT_EQ(first.child->readLine(), "activate 0");
    const std::string after = first.child->readLine();
    EXPECT_NE(after.find("pending=0 due=none "), std::string::npos) << after;
    EXPECT_EQ(first.child->wait(), 0);
}

// The mail client starts with the engine's add-in, which runs "orvinta /olstart".
class MailClientStart : public Program {
protected:
    // These are the same store steps as MakeWork, each checked with ASSERT. Next, the add-in's
    // start command "orvinta /olstart" is written under the machine key, and the per-user setting
    // is set to 0 or 1 with a delay of 300.
    void Prepare(DWORD syncOnStart)
    {
        Register();
        const std::string personal = (root.path() / "personal.store").string();
        const std::string publicStore = (root.path() / "public.store").string();
        ASSERT_EQ(RunChild(MAPIADMIN_PROGRAM, {"profile", "create", "Work"}).exitCode, 0);
        ASSERT_EQ(RunChild(MAPIADMIN_PROGRAM, {"store", "create", personal, "--name", "Personal Folders", "--profile",
                                               "Work"})
                      .exitCode,
                  0);
        ASSERT_EQ(RunChild(MAPIADMIN_PROGRAM,
                           {"store", "create", publicStore, "--kind", "public", "--name", "Public Folders"})
                      .exitCode,
                  0);
        ASSERT_EQ(RunChild(MAPIADMIN_PROGRAM, {"store", "attach", "Work", publicStore}).exitCode, 0);
        SetString(HKEY_LOCAL_MACHINE, "Software\\Tembrix", "StartCmd", "orvinta /olstart");
        SetDword(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", "SyncOnOutlookStart", syncOnStart);
        SetDword(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", "SyncOnOutlookStartDelay", 300);
    }

    // The host, headless, with nothing to do: what it and the program it started wrote, once
    // both have ended (the program writes to the host's output, which it inherits).
    std::string StartMailClient(int* exitCode)
    {
        // The program started by the host inherits ORVINTA_SCRIPT from the host's environment.
        ChildProcess host(MAILHOST_PROGRAM, {"--headless", "--profile", "Work"},
                          {{"ORVINTA_SCRIPT", Script("started.txt", "state\nquit\n")}});
        host.closeInput();
        std::string out;
        // Lines are collected until readLine returns an empty string.
        for (std::string line = host.readLine(); !line.empty(); line = host.readLine())
            out += line + "\n";
        *exitCode = host.wait();
        return out;
    }
};

// With the setting at 0, the add-in still connects. The started program writes no state line, so
// it ends before running its script.
TEST_F(MailClientStart, WithTheSettingOffTheProgramEndsWithoutAWindow)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    Prepare(0);
    int exitCode = -1;
    const std::string out = StartMailClient(&exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(out.find("add-in Tembrix.ComAddIn connected"), std::string::npos) << out;
    EXPECT_EQ(out.find("state window="), std::string::npos) << out;
}

TEST_F(MailClientStart, WithTheSettingOnItOpensMinimisedWithTheRunDueAfterTheDelay)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    Prepare(1);
    int exitCode = -1;
    const std::string out = StartMailClient(&exitCode);
    EXPECT_EQ(exitCode, 0);
    const auto pos = out.find("state window=minimized pending=1 due=");
    ASSERT_NE(pos, std::string::npos) << out;
    // Only the program's state line is cut out of the host's combined output, so Field reads that
    // line's due alone. The test checks a lower bound only.
    const std::string line = out.substr(pos, out.find('\n', pos) - pos);
    EXPECT_GE(Field(line, "due"), 295) << line;
    // profiles=0 holds because only a MAPI profile was made here; no sync profile exists.
    EXPECT_NE(line.find(" engine=connected profiles=0 "), std::string::npos) << line;
}

} // namespace
