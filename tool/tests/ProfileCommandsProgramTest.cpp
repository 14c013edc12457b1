// The profile commands from start to end, only through the program's dialogs: stores made with
// the store tool, the engine registered, then in the window a profile created with the wizard,
// a pair of folders associated in the editor and a branch in the advanced editor; "/autosync"
// copies both ways; then the options, the About box, and the profile renamed and deleted (its
// registry key and key databases gone).
#include "DesktopSession.h"
#include "ProgramFixture.h"
#include "RealInput.h"
#include "ToolTestSupport.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace {

using namespace programtest;
namespace fs = std::filesystem;

// The subkeys of the sync profiles' key.
std::vector<std::string> ProfileKeys()
{
    std::vector<std::string> keys;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tembrix\\profiles", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return keys;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD cch = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        keys.emplace_back(name, cch);
    }
    RegCloseKey(key);
    return keys;
}

class ProfileCommandsProgram : public Program {};

TEST_F(ProfileCommandsProgram, ProfileMadeAssociatedSyncedRenamedAndDeletedThroughTheDialogs)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    const std::string personal = (root.path() / "personal.store").string();
    const std::string publicStore = (root.path() / "public.store").string();
    MakeWork(personal, publicStore);
    for (const char* folder : {"Shared", "Shared/News"})
        Admin({"folder", "create", personal, folder});
    for (const char* folder : {"Projects", "Projects/Alpha", "News"})
        Admin({"folder", "create", publicStore, folder});
    Admin({"message", "create", publicStore, "Projects", "--subject", "Kick-off meeting"});
    Admin({"message", "create", publicStore, "Projects/Alpha", "--subject", "Alpha plan"});
    Admin({"message", "create", personal, "Shared/News", "--subject", "Press release draft"});

    // The profile, one pair of folders, and the branch Projects below Shared.
    const auto made = Run({}, "create-profile Public \"Personal Folders\" \"Public Folders\"\n"
                              "associate Public */Shared/News */News\n"
                              "answer ok\n"
                              "advanced Public global * */Shared */Projects\n"
                              "select Public\n"
                              "folders\n"
                              "quit\n");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(HasLine(made.out, "create-profile ok")) << made.out;
    EXPECT_TRUE(HasLine(made.out, "associate ok")) << made.out;
    EXPECT_TRUE(HasLine(made.out, "advanced ok")) << made.out;
    EXPECT_NE(made.out.find("folders 3 local=\"Personal Folders\" global=\"Public Folders\""), std::string::npos)
        << made.out;
    ASSERT_EQ(ProfileKeys().size(), 1u);
    const std::string key = ProfileKeys().front();

    // A run copies both ways along the three associations.
    const auto synced = Run({"/autosync", "/profile:Public"});
    EXPECT_EQ(synced.exitCode, 0) << synced.err;
    EXPECT_NE(Subjects(personal, "Shared/Projects").find("\tKick-off meeting\t"), std::string::npos);
    EXPECT_NE(Subjects(personal, "Shared/Projects/Alpha").find("\tAlpha plan\t"), std::string::npos);
    EXPECT_NE(Subjects(publicStore, "News").find("\tPress release draft\t"), std::string::npos);
    // The profile's key databases, named after its key.
    const auto databases = [&] {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(root.path() / "AppData" / "Dravenholt"))
            if (entry.path().filename().string().rfind(key, 0) == 0)
                files.push_back(entry.path().filename().string());
        return files;
    };
    EXPECT_FALSE(databases().empty()) << "the run keeps its keys";

    // Options, About, then the profile renamed and deleted.
    const auto changed = Run({}, "options start on delay 10 quit on confirm off\n"
                                 "about about\n"
                                 "rename Public Team\n"
                                 "profiles\n"
                                 "delete Team\n"
                                 "profiles\n"
                                 "quit\n");
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_TRUE(HasLine(changed.out, "options ok")) << changed.out;
    EXPECT_TRUE(HasLine(changed.out, "options start=1 delay=600 quit=1 confirm=0")) << changed.out;
    EXPECT_NE(changed.out.find("about \"Orvinta, Version 1.2\" info=\"http://www.example.com/orvinta/\""),
              std::string::npos)
        << changed.out;
    EXPECT_TRUE(HasLine(changed.out, "rename ok")) << changed.out;
    EXPECT_NE(changed.out.find("profile \"Team\""), std::string::npos) << changed.out;
    EXPECT_TRUE(HasLine(changed.out, "delete ok")) << changed.out;
    EXPECT_EQ(tooltest::SettingDword("SyncOnOutlookStart"), 1u);
    EXPECT_EQ(tooltest::SettingDword("SyncOnOutlookStartDelay"), 600u);
    EXPECT_EQ(tooltest::SettingDword("SyncOnOutlookQuit"), 1u);
    EXPECT_EQ(tooltest::SettingDword("QueryDelete"), 0u);
    EXPECT_TRUE(ProfileKeys().empty()) << "the profile's registry key is gone";
    EXPECT_TRUE(databases().empty()) << "the key databases are gone";
}

} // namespace

namespace {

// A point of a window given in hundredths of its inside's width and height.
bool ClickAt(const RealInput& input, RealInput::Window window, double xPercent, double yPercent)
{
    const auto geometry = input.geometry(window);
    return geometry && input.click(window, static_cast<int>(geometry->width * xPercent / 100),
                                   static_cast<int>(geometry->height * yPercent / 100));
}

// Waits until the text shows among the program's lines read so far, reading more as they come.
bool WaitForLine(ChildProcess& child, const std::string& start, std::string& seen)
{
    for (std::string line; !(line = child.readLine()).empty();) {
        seen += line + "\n";
        if (line.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

// Typing as a user types, with real key strokes: a name longer than a profile name may be is
// cut where the limit is while it is typed, in the wizard and in Rename; what was typed up to
// the limit stays in its order.
TEST_F(ProfileCommandsProgram, NamesTypedIntoTheWizardAndRenameStopAtTheLimitInTheirOrder)
{
    if (!StartDesktop())
        GTEST_SKIP() << "no virtual display, window manager or input tool";
    ASSERT_TRUE(desktop->ok());
    const RealInput& input = *this->input;
    MakeWork((root.path() / "personal.store").string(), (root.path() / "public.store").string());

    // The program waits for the user; a second start ends the wait.
    FirstInstance program(Script("typing.txt", "wait-activate 120\nprofiles\nwait-activate 120\nprofiles\nquit\n"),
                          {});
    ChildProcess& child = *program.child;
    const RealInput::Window frame = input.waitForTitle("^Orvinta");
    ASSERT_NE(frame, 0u) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Profile > Create... from the keyboard.
    ASSERT_TRUE(input.activate(frame)) << input.error();
    ASSERT_TRUE(input.key("alt+p")) << input.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(input.key("c")) << input.error();
    const RealInput::Window wizard = input.waitForTitle("^Create Profile$");
    ASSERT_NE(wizard, 0u) << "no wizard";
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the stores load
    // Step 1: the first store (Personal Folders); step 2: the second (Public Folders); Next.
    for (const double row : {17.0, 22.0}) {
        ASSERT_TRUE(ClickAt(input, wizard, 15, row)) << input.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(ClickAt(input, wizard, 44, 94)) << input.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Step 3: 300 characters over the proposed name.
    std::string typed;
    for (int i = 0; i < 300; ++i)
        typed += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(ClickAt(input, wizard, 50, 12)) << input.error();
    ASSERT_TRUE(input.key("ctrl+a BackSpace")) << input.error();
    ASSERT_TRUE(input.type(typed)) << input.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(input.key("Return")) << input.error();
    ASSERT_TRUE(input.waitGone(wizard)) << "the wizard stays open";

    // The wizard's profile, before the rename.
    std::string seen;
    ASSERT_EQ(Run({}).exitCode, 0);
    ASSERT_TRUE(WaitForLine(child, "profiles ", seen)) << seen;
    EXPECT_NE(seen.find("profile \"" + typed.substr(0, 64) + "\" "), std::string::npos)
        << "the wizard keeps the first 64 characters: " << seen;

    // Rename from the menu on the new profile's row, 70 characters typed.
    std::string renamed;
    for (int i = 0; i < 70; ++i)
        renamed += static_cast<char>('A' + i % 26);
    ASSERT_TRUE(input.activate(frame)) << input.error();
    ASSERT_TRUE(input.key("alt+p")) << input.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(input.key("r")) << input.error();
    const RealInput::Window rename = input.waitForTitle("^Rename Profile$");
    ASSERT_NE(rename, 0u) << "no Rename dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_TRUE(input.type(renamed)) << input.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(input.key("Return")) << input.error();
    ASSERT_TRUE(input.waitGone(rename)) << "Rename stays open";
    seen.clear();
    ASSERT_EQ(Run({}).exitCode, 0);
    ASSERT_TRUE(WaitForLine(child, "profiles ", seen)) << seen;
    EXPECT_NE(seen.find("profile \"" + renamed.substr(0, 64) + "\" "), std::string::npos)
        << "Rename keeps the first 64 characters in their order: " << seen;
    EXPECT_EQ(child.wait(), 0);
}
