// The program's runs from start to end: stores made with the store tool, the engine registered,
// a sync profile and its associations made through the engine's COM interface, then
// "orvinta /autosync" (the run ends, the program quits, items are copied both ways and the end
// sound plays), a run from the window with its pictures, and the suite's run script on a fresh
// root, twice.
#include "DesktopSession.h"
#include "ProgramFixture.h"
#include "RealInput.h"

#include "com/ComPtr.h"
#include "mapi/MapiTags.h"
#include "mapi/MapiUtil.h"
#include "mapi/StoreAccess.h"

#include "FileBytes.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <sstream>
#include <thread>

namespace {

using namespace programtest;
namespace fs = std::filesystem;

class SyncProgram : public StoresProgram {
protected:
    // Work: Personal Folders with Shared/Projects and Shared/News, Public Folders with Projects
    // (two items) and News; Shared/News holds one item. The profile "Public" associates the pairs.
    void MakeStores()
    {
        MakeWork(personal, publicStore);
        for (const char* folder : {"Shared", "Shared/Projects", "Shared/News"})
            Admin({"folder", "create", personal, folder});
        for (const char* folder : {"Projects", "News"})
            Admin({"folder", "create", publicStore, folder});
        Admin({"message", "create", publicStore, "Projects", "--subject", "Kick-off meeting"});
        Admin({"message", "create", publicStore, "Projects", "--subject", "Project plan"});
        Admin({"message", "create", personal, "Shared/News", "--subject", "Press release draft"});
        const auto setup = RunChild(SYNCSETUP_PROGRAM, {"create", "Public", "--source", "Public Folders",
                                                        "--destination", "Personal Folders", "--link",
                                                        "Shared/Projects=Projects", "--link", "Shared/News=News"});
        ASSERT_EQ(setup.exitCode, 0) << setup.err;
        EXPECT_NE(setup.out.find("link Shared/News = News made"), std::string::npos) << setup.out;
    }

    // A second profile whose global store is gone: a mailbox that was in the MAPI profile "Home"
    // until it was taken out.
    void MakeProfileWithoutItsStore()
    {
        const std::string archive = (root.path() / "archive.store").string();
        const std::string mailbox = (root.path() / "mailbox.store").string();
        Admin({"profile", "create", "Home"});
        Admin({"store", "create", archive, "--name", "Archive", "--profile", "Home"});
        Admin({"store", "create", mailbox, "--kind", "mailbox", "--name", "Mailbox - Ann", "--profile", "Home"});
        const auto setup = RunChild(SYNCSETUP_PROGRAM, {"create", "Mailbox", "--source", "Mailbox - Ann",
                                                        "--destination", "Archive", "--link", "Inbox=Inbox"});
        ASSERT_EQ(setup.exitCode, 0) << setup.err;
        Admin({"store", "detach", "Home", mailbox});
    }
};

// Many new items in a public folder, written straight into its store file.
void AddPublicItems(const std::string& file, const std::string& folderName, int count)
{
    ComPtr<IMsgStore> store;
    ASSERT_EQ(mapi::OpenStoreFile(file, MDB_WRITE, store.put()), S_OK);
    LPSPropValue subtree = nullptr;
    ASSERT_EQ(HrGetOneProp(store.get(), PR_IPM_SUBTREE_ENTRYID, &subtree), S_OK);
    ComPtr<IUnknown> unknown;
    ULONG type = 0;
    ASSERT_EQ(store->OpenEntry(subtree->Value.bin.cb, reinterpret_cast<LPENTRYID>(subtree->Value.bin.lpb), nullptr,
                               MAPI_MODIFY, &type, unknown.put()),
              S_OK);
    MAPIFreeBuffer(subtree);
    ComPtr<IMAPIFolder> top;
    unknown.As(top);
    ComPtr<IMAPIFolder> folder;
    ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char*>(folderName.c_str()), nullptr, nullptr,
                                OPEN_IF_EXISTS, folder.put()),
              S_OK);
    for (int i = 0; i < count; ++i) {
        ComPtr<IMessage> message;
        ASSERT_EQ(folder->CreateMessage(nullptr, 0, message.put()), S_OK);
        std::string subject = "Notice " + std::to_string(i);
        SPropValue prop{};
        prop.ulPropTag = PR_SUBJECT_A;
        prop.Value.lpszA = subject.data();
        ASSERT_EQ(message->SetProps(1, &prop, nullptr), S_OK);
        ASSERT_EQ(message->SaveChanges(0), S_OK);
    }
}

TEST_F(SyncProgram, AutosyncCopiesBothWaysQuitsAndPlaysTheEndSound)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    MakeStores();
    // The end sound's event names the built file; the player writes down what it was given.
    SetString(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\orvinta\\OrvintaDone\\.Default", "",
              ORVINTA_DONE_SOUND);
    const fs::path played = root.path() / "played.txt";
    const fs::path player = root.path() / "player.sh";
    std::ofstream(player) << "#!/bin/sh\necho \"$1\" >> '" << played.string() << "'\n";
    fs::permissions(player, fs::perms::owner_all);
    ChildOptions options;
    options.environment["PLATFORM_SOUND_PLAYER"] = player.string();

    const auto started = std::chrono::steady_clock::now();
    const auto result = Run({"/autosync", "/profile:Public"}, "", options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << "it quit after the run";

    const std::string local = Subjects(personal, "Shared/Projects");
    EXPECT_NE(local.find("\tKick-off meeting\t"), std::string::npos) << local;
    EXPECT_NE(local.find("\tProject plan\t"), std::string::npos) << local;
    const std::string global = Subjects(publicStore, "News");
    EXPECT_NE(global.find("\tPress release draft\t"), std::string::npos) << global;

    // The player runs on its own; it has written its line within moments.
    std::string sound;
    for (int i = 0; i < 50 && sound.empty(); ++i) {
        std::ifstream in(played);
        std::getline(in, sound);
        if (sound.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(sound, ORVINTA_DONE_SOUND);
}

TEST_F(SyncProgram, TheWindowShowsTheProfilesARunAndTheImagesItLeft)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    MakeStores();
    MakeProfileWithoutItsStore();
    const auto result = Run({}, "profiles\n"
                                "select Mailbox\n"
                                "folders\n"
                                "screenshot view-unavailable\n"
                                "check Public\n"
                                "check Mailbox\n"
                                "select Public\n"
                                "screenshot view-profiles\n"
                                "sync\n"
                                "screenshot view-running\n"
                                "select Mailbox\n"
                                "wait-idle 60\n"
                                "profiles\n"
                                "folders\n"
                                "screenshot view-done\n"
                                "select Mailbox\n"
                                "select Public\n"
                                "folders\n"
                                "quit\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string& out = result.out;
    EXPECT_NE(out.find("profile \"Public\" checked=0 stores=3 deactivated=0 "), std::string::npos) << out;
    EXPECT_NE(out.find("profile \"Mailbox\" checked=0 stores=1 "), std::string::npos) << out;
    EXPECT_TRUE(HasLine(out, "folders 0 local=\"Archive\" global=\"Not available\"")) << out;
    EXPECT_TRUE(HasLine(out, "sync started")) << out;
    EXPECT_TRUE(HasLine(out, "select refused")) << "no other profile while the run is active: " << out;
    EXPECT_TRUE(HasLine(out, "idle state=\"Synchronisation complete.\"")) << out;
    EXPECT_TRUE(HasLine(out, "profile \"Public\" checked=1 stores=3 deactivated=0 selected=1 mark=D")) << out;
    EXPECT_NE(out.find("profile \"Mailbox\" checked=1 stores=1 deactivated=0 selected=0 mark=-"),
              std::string::npos)
        << "an unavailable profile never runs: " << out;
    EXPECT_NE(out.find("mark=- reason=\"The global store of this profile is not available.\""), std::string::npos)
        << "a red profile says why: " << out;
    // After the run, and again after another profile was shown: the run's images.
    EXPECT_EQ(Count(out, "folder \"*/Shared/Projects\" \"*/Projects\" image=done"), 2u) << out;
    EXPECT_EQ(Count(out, "folder \"*/Shared/News\" \"*/News\" image=done"), 2u) << out;
    for (const char* picture : {"view-unavailable", "view-profiles", "view-running", "view-done"})
        EXPECT_NE(out.find(std::string(picture) + ".png"), std::string::npos) << out;
}

// The window's pixels (0xRRGGBB, row by row) as the display shows them; empty when they cannot be
// read.
std::vector<std::vector<unsigned long>> WindowPixels(const std::string& displayName, RealInput::Window window)
{
    std::vector<std::vector<unsigned long>> pixels;
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return pixels;
    XWindowAttributes attributes{};
    XImage* image = XGetWindowAttributes(display, window, &attributes)
                        ? XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                    static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)
                        : nullptr;
    if (image) {
        for (int y = 0; y < attributes.height; ++y) {
            pixels.emplace_back();
            for (int x = 0; x < attributes.width; ++x)
                pixels.back().push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

// A profile whose global store is gone: its row is red and its box inactive, and the box shows
// no tick while the profile's check is kept for when the store is back (it runs nowhere).
TEST_F(SyncProgram, TheRedRowOfAProfileWithoutItsStoreShowsNoTick)
{
    if (!StartDisplay() || !RealInput::Available())
        GTEST_SKIP() << "no virtual display or input tool";
    MakeStores();
    MakeProfileWithoutItsStore();
    FirstInstance program(Script("red.txt", "check Mailbox\nselect Public\nprofiles\nscreenshot view-red-checked\n"
                                            "wait-activate 60\nquit\n"),
                          {});
    ChildProcess& child = *program.child;
    std::string seen;
    for (std::string line; seen.find("view-red-checked.png") == std::string::npos && !(line = child.readLine()).empty();)
        seen += line + "\n";
    EXPECT_NE(seen.find("profile \"Mailbox\" checked=1 stores=1 deactivated=0 selected=0"), std::string::npos) << seen;
    ASSERT_NE(seen.find("view-red-checked.png"), std::string::npos) << seen;

    const RealInput input(display->name());
    const auto windows = input.findByTitle("^Orvinta");
    ASSERT_FALSE(windows.empty());
    const auto pixels = WindowPixels(display->name(), windows.front());
    ASSERT_FALSE(pixels.empty());
    const auto red = [](unsigned long p) { return static_cast<int>((p >> 16) & 0xFF); };
    const auto green = [](unsigned long p) { return static_cast<int>((p >> 8) & 0xFF); };
    const auto blue = [](unsigned long p) { return static_cast<int>(p & 0xFF); };
    // The red row: the lines of the picture with the red name in them. Left of the name lies the
    // box: its frame shows, and nothing of a tick's coloured fill.
    int redLines = 0, frame = 0, tick = 0;
    for (const auto& line : pixels) {
        std::size_t name = line.size();
        for (std::size_t x = 0; x < line.size() && name == line.size(); ++x)
            if (red(line[x]) > 180 && green(line[x]) < 90 && blue(line[x]) < 90)
                name = x;
        if (name == line.size())
            continue;
        ++redLines;
        for (std::size_t x = name > 40 ? name - 40 : 0; x < name; ++x) {
            const unsigned long p = line[x];
            frame += std::min({red(p), green(p), blue(p)}) < 235 ? 1 : 0;
            tick += blue(p) > red(p) + 40 && blue(p) > green(p) + 10 ? 1 : 0;
        }
    }
    EXPECT_GT(redLines, 4) << "no red row";
    EXPECT_GT(frame, 10) << "no box beside the red name";
    EXPECT_EQ(tick, 0) << "the red row's box shows a tick";
    ASSERT_EQ(Run({}).exitCode, 0);
    EXPECT_EQ(child.wait(), 0);
}

// A profile whose name is far longer than the dialogs allow (made outside them, as by hand or by
// an older build) runs like any other; its row ends in "…" within the list, and the run's mark
// beside it stays in sight: the selected row shows the green mark of a finished run.
TEST_F(SyncProgram, AProfileWithAVeryLongNameRunsAndItsRowKeepsTheMarkInSight)
{
    if (!StartDisplay() || !RealInput::Available())
        GTEST_SKIP() << "no virtual display or input tool";
    MakeStores();
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += static_cast<char>('a' + i % 26);
    const auto setup = RunChild(SYNCSETUP_PROGRAM, {"create", name, "--source", "Public Folders", "--destination",
                                                    "Personal Folders", "--link", "Shared/News=News"});
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    FirstInstance program(Script("long.txt", "check " + name +
                                                 "\nsync\nwait-idle 60\nprofiles\nscreenshot view-long-name\n"
                                                 "wait-activate 60\nquit\n"),
                          {});
    ChildProcess& child = *program.child;
    std::string seen;
    for (std::string line; seen.find("view-long-name.png") == std::string::npos && !(line = child.readLine()).empty();)
        seen += line + "\n";
    EXPECT_NE(seen.find("profile \"" + name + "\" checked=1 stores=3 deactivated=0 selected=1 mark=D"),
              std::string::npos)
        << "the whole name is kept and its run is done: " << seen;
    ASSERT_NE(seen.find("view-long-name.png"), std::string::npos) << seen;

    const RealInput input(display->name());
    const auto windows = input.findByTitle("^Orvinta");
    ASSERT_FALSE(windows.empty());
    const auto pixels = WindowPixels(display->name(), windows.front());
    ASSERT_FALSE(pixels.empty());
    // The selected row: the rows of the window the selection's blue crosses nearly from edge to
    // edge. The mark's green shows in it.
    const auto red = [](unsigned long p) { return static_cast<int>((p >> 16) & 0xFF); };
    const auto green = [](unsigned long p) { return static_cast<int>((p >> 8) & 0xFF); };
    const auto blue = [](unsigned long p) { return static_cast<int>(p & 0xFF); };
    int selectedRows = 0, markPixels = 0;
    for (const auto& row : pixels) {
        int selection = 0;
        for (unsigned long p : row)
            selection += blue(p) > 180 && red(p) < 120 && green(p) < 170 ? 1 : 0;
        if (selection * 100 < static_cast<int>(row.size()) * 85)
            continue;
        ++selectedRows;
        for (unsigned long p : row)
            markPixels += green(p) > 120 && green(p) > red(p) + 60 && green(p) > blue(p) + 30 ? 1 : 0;
    }
    // (The keyboard's dotted frame around the row takes its top and bottom lines.)
    EXPECT_GT(selectedRows, 6) << "no selected row";
    EXPECT_GT(markPixels, 5) << "the run's mark is out of sight";
    ASSERT_EQ(Run({}).exitCode, 0);
    EXPECT_EQ(child.wait(), 0);
}

// The pages of one table of a store file that hold its rows (not the continuations of long
// values, whose bytes SQLite cannot check), as SQLite counts them.
std::vector<long> PagesOf(const std::string& file, const std::string& table)
{
    const auto list = RunChild("/usr/bin/sqlite3", {"-readonly", file,
                                                    "SELECT pageno FROM dbstat WHERE name = '" + table +
                                                        "' AND pagetype <> 'overflow' ORDER BY pageno"});
    std::vector<long> pages;
    std::istringstream in(list.out);
    for (long page = 0; in >> page;)
        pages.push_back(page);
    return pages;
}

// A store file damaged in any one of its tables: the profile shows that store "Not available"
// (never an available store with an empty association list), Synchronise is not offered for it,
// a run asked for on the command line does not run, and nothing is written over the damage.
TEST_F(SyncProgram, ADamagedStoreIsNotAvailableWhicheverTableHoldsTheDamage)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    if (!fs::exists("/usr/bin/sqlite3"))
        GTEST_SKIP() << "no sqlite3 program to find a table's pages";
    MakeStores();
    // Bodies long enough to lie in the table of large values, and named properties.
    for (const auto& [file, folder] : {std::pair{personal, "Shared/News"}, std::pair{publicStore, "News"}})
        Admin({"message", "create", file, folder, "--subject", "Long", "--body", std::string(3000, 'x'), "--named",
               "PSETID_Common/#0x8503/bool=true"});
    for (const std::string& file : {personal, publicStore})
        ASSERT_FALSE(fs::exists(file + "-wal") && fs::file_size(file + "-wal") > 0) << "all of it is in the file";
    const std::string personalBytes = ReadFileBytes(personal), publicBytes = ReadFileBytes(publicStore);
    auto restore = [&] {
        for (const auto& [file, bytes] : {std::pair{personal, personalBytes}, std::pair{publicStore, publicBytes}}) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            for (const char* suffix : {".damaged", "-wal", "-shm"})
                fs::remove(file + suffix);
        }
    };

    for (const bool damagePublic : {true, false}) {
        const std::string& file = damagePublic ? publicStore : personal;
        for (const char* table : {"objects", "props", "names", "bigvalues", "changes", "sqlite_sequence"}) {
            restore();
            const std::vector<long> pages = PagesOf(file, table);
            ASSERT_FALSE(pages.empty()) << table;
            OverwriteFileBytes(file, static_cast<std::size_t>(pages[pages.size() / 2]) * 4096 - 600,
                               std::string(600, '\xFF'));
            const std::string damaged = ReadFileBytes(file);
            const auto result = Run({}, "select Public\nfolders\nprofiles\nquit\n");
            EXPECT_EQ(result.exitCode, 0) << result.err;
            const std::string where = std::string(damagePublic ? "public" : "personal") + " store, table " + table;
            EXPECT_TRUE(HasLine(result.out, damagePublic ? "folders 0 local=\"Personal Folders\" global=\"Not available\""
                                                         : "folders 0 local=\"Not available\" global=\"Public Folders\""))
                << where << ": " << result.out;
            EXPECT_EQ(result.out.find("profile \"Public\" checked=0 stores=3 "), std::string::npos)
                << where << ": " << result.out;
            EXPECT_TRUE(damaged == ReadFileBytes(file)) << where << ": nothing is written over a damaged store";
        }
    }

    // A run asked for over the damaged public store.
    restore();
    OverwriteFileBytes(publicStore, static_cast<std::size_t>(PagesOf(publicStore, "props").back()) * 4096 - 600,
                       std::string(600, '\xFF'));
    const std::string damaged = ReadFileBytes(publicStore);
    const auto run = Run({}, "select Public\ncheck Public\nsync\nwait-idle 30\nprofiles\nquit\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "sync disabled")) << run.out;
    EXPECT_NE(run.out.find("profile \"Public\" checked=1 stores=1 "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Synchronisation complete."), std::string::npos) << run.out;
    const auto autosync = Run({"/autosync", "/profile:Public"});
    EXPECT_EQ(autosync.exitCode, 0) << autosync.err;
    EXPECT_TRUE(damaged == ReadFileBytes(publicStore));
}

// A public store too large to be checked whole when it is opened, damaged in a table that the
// profile's first reads meet: the damage found by a read makes the store "Not available" as a
// check on opening would, and nothing is written over it. Damage that only a run's reads meet (in
// the change journal) ends the run "with errors" and stores no time, so nothing that changed in
// the failed folder is later taken for in step.
TEST_F(SyncProgram, DamageThatAReadMeetsInALargeStoreMakesItNotAvailable)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    if (!fs::exists("/usr/bin/sqlite3"))
        GTEST_SKIP() << "no sqlite3 program to find a table's pages";
    MakeStores();
    for (int i = 0; i < 30; ++i)
        Admin({"message", "create", publicStore, "Projects", "--subject", "Report " + std::to_string(i), "--body",
               std::string(100000, static_cast<char>('a' + i % 26))});
    ASSERT_GT(fs::file_size(publicStore), 4u << 20) << "larger than a store checked whole on open";
    const std::string pristine = ReadFileBytes(publicStore);
    for (const std::string table : {"objects", "props", "changes"}) {
        SCOPED_TRACE(table);
        std::ofstream(publicStore, std::ios::binary | std::ios::trunc) << pristine;
        for (const char* suffix : {".damaged", "-wal", "-shm"})
            fs::remove(publicStore + suffix);
        const std::vector<long> pages = PagesOf(publicStore, table);
        ASSERT_FALSE(pages.empty());
        OverwriteFileBytes(publicStore, static_cast<std::size_t>(pages[pages.size() / 2]) * 4096 - 600,
                           std::string(600, '\xFF'));
        const std::string damaged = ReadFileBytes(publicStore);
        const auto run = Run({}, "select Public\ncheck Public\nsync\nwait-idle 60\nfolders\nquit\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (table == "changes") {
            EXPECT_NE(run.out.find("Synchronisation completed with errors."), std::string::npos) << run.out;
        } else {
            EXPECT_TRUE(HasLine(run.out, "sync disabled")) << run.out;
            EXPECT_TRUE(HasLine(run.out, "folders 0 local=\"Personal Folders\" global=\"Not available\"")) << run.out;
        }
        EXPECT_EQ(run.out.find("Synchronisation complete."), std::string::npos) << run.out;
        EXPECT_TRUE(damaged == ReadFileBytes(publicStore));
    }
}

// Stores in a folder the user may not write (root may write anything, so as root the programs run
// as the user "nobody", who owns the rest of the platform root): they are read, not taken for
// damaged, so the mail client starts and the profile shows both stores.
TEST_F(SyncProgram, StoresInAFolderTheUserMayNotWriteAreRead)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    std::vector<std::string> asUser;
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv: no way to run as an ordinary user";
        asUser = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    auto runAsUser = [&](const std::string& program, std::vector<std::string> args, ChildOptions options = {}) {
        if (asUser.empty())
            return RunChild(program, args, options);
        args.insert(args.begin(), program);
        args.insert(args.begin(), asUser.begin(), asUser.end());
        options.environment["HOME"] = root.path().string();
        return RunChild("/usr/bin/setpriv", args, options);
    };
    const fs::path closed = root.path() / "closed";
    fs::create_directory(closed);
    personal = (closed / "personal.store").string();
    publicStore = (closed / "public.store").string();
    MakeStores();
    const std::string personalBytes = ReadFileBytes(personal), publicBytes = ReadFileBytes(publicStore);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (!asUser.empty()) {
        // The rest of the root is the user's own.
        ASSERT_EQ(chown(root.path().c_str(), 65534, 65534), 0);
        for (auto it = fs::recursive_directory_iterator(root.path()); it != fs::recursive_directory_iterator(); ++it) {
            if (it->path() == closed) {
                it.disable_recursion_pending();
                continue;
            }
            ASSERT_EQ(lchown(it->path().c_str(), 65534, 65534), 0) << it->path();
        }
    }

    const auto host = runAsUser(MAILHOST_PROGRAM, {"--headless", "--profile", "Work"});
    EXPECT_EQ(host.exitCode, 0) << host.err;
    EXPECT_NE(host.out.find("host stopped"), std::string::npos) << host.out << host.err;
    EXPECT_EQ(host.err.find("damaged"), std::string::npos) << host.err;

    ChildOptions options;
    options.environment["ORVINTA_SCRIPT"] = Script("read-only.txt", "select Public\nfolders\nquit\n");
    const auto shown = runAsUser(ORVINTA_PROGRAM, {}, options);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(HasLine(shown.out, "folders 2 local=\"Personal Folders\" global=\"Public Folders\"")) << shown.out;
    EXPECT_TRUE(personalBytes == ReadFileBytes(personal));
    EXPECT_TRUE(publicBytes == ReadFileBytes(publicStore));
    for (const std::string& file : {personal, publicStore})
        EXPECT_FALSE(fs::exists(file + ".damaged"));
    fs::permissions(closed, fs::perms::owner_all);
}

TEST_F(SyncProgram, ARunOfAnUnregisteredEngineHasNothingToDo)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    const auto result = Run({"/autosync"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Count(result.err, "The engine could not be loaded."), 1u) << result.err;
}

TEST_F(SyncProgram, TheRunScriptSetsUpRunsAndChecksTheDemoTwice)
{
    const fs::path demoRoot = root.path() / "run-root";
    ChildOptions options;
    options.environment["PLATFORM_ROOT"] = demoRoot.string();
    options.environment["DISPLAY"] = std::nullopt;
    options.environment["BUILD_DIR"] = SUITE_BUILD_DIR;
    options.environment["SUITE_SANITIZE"] = SUITE_SANITIZE_SETTING;
    for (int round = 1; round <= 2; ++round) {
        const auto result = RunChild(SUITE_RUN_SCRIPT, {}, options);
        ASSERT_EQ(result.exitCode, 0) << "round " << round << "\n" << result.out << result.err;
        EXPECT_EQ(result.out.find("Making the demo set-up") != std::string::npos, round == 1) << result.out;
        EXPECT_NE(result.out.find("Shared/Projects (Personal Folders) <-> Projects (Public Folders): 2 and 2 items"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("    global: Press release draft"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Every sample item is in both stores."), std::string::npos) << result.out;
    }
}

} // namespace

// The window's close box during a long run: the notice says the program quits after the run; the
// run ends while the notice is still open; once it is dismissed the window closes and the
// program ends normally, its placement saved.
TEST_F(SyncProgram, TheCloseBoxDuringARunClosesTheWindowOnceItsNoticeIsDismissed)
{
    if (!StartDesktop())
        GTEST_SKIP() << "no virtual display, window manager or input tool";
    ASSERT_TRUE(desktop->ok());
    const RealInput& input = *this->input;
    MakeStores();
    AddPublicItems(publicStore, "Projects", 3000);
    unsetenv("PLATFORM_MESSAGEBOX"); // the notice is a real window

    FirstInstance program(Script("close.txt", "check Public\nsync\nwait-activate 60\nquit\n"), {});
    ChildProcess& child = *program.child;
    child.readLine(); // the profile ticked
    ASSERT_EQ(child.readLine(), "sync started");
    const RealInput::Window frame = input.waitForTitle("^Orvinta");
    ASSERT_NE(frame, 0u) << "no window; the program's windows: " << input.findByClass("orvinta").size();
    ASSERT_TRUE(input.clickCloseBox(frame)) << input.error();
    // The notice bears the program's name, as the window does.
    RealInput::Window notice = 0;
    for (int i = 0; i < 150 && notice == 0; ++i) {
        for (const auto window : input.findByTitle("^Orvinta"))
            if (window != frame)
                notice = window;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(notice, 0u) << "no notice";
    // The run ends beneath the notice: every item has arrived, and the run has had time to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (Count(Subjects(personal, "Shared/Projects"), "\tNotice ") < 3000u &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(input.visible(notice)) << "the notice stays until it is dismissed";
    EXPECT_TRUE(input.visible(frame)) << "the window waits for it";
    ASSERT_TRUE(input.activate(notice)) << input.error();
    ASSERT_TRUE(input.key("Return")) << input.error();
    EXPECT_TRUE(input.waitGone(frame)) << "the window closes";
    EXPECT_EQ(child.wait(), 0);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "MainFramePos", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS)
        << "the placement was saved";
    RegCloseKey(key);
}

// Keys after a run, pressed as a user does: the frame's keys reach their commands without a
// click into a list first, and Escape closes each dialog they open.
TEST_F(SyncProgram, AfterARunTheFrameKeysOpenTheDialogsAndEscapeClosesThem)
{
    if (!StartDesktop())
        GTEST_SKIP() << "no virtual display, window manager or input tool";
    ASSERT_TRUE(desktop->ok());
    const RealInput& input = *this->input;
    MakeStores();
    unsetenv("PLATFORM_MESSAGEBOX");

    FirstInstance program(
        Script("keys.txt", "select Public\ncheck Public\nwait-activate 3\nwait-idle 60\nwait-activate 120\n"), {});
    ChildProcess& child = *program.child;
    ASSERT_EQ(child.readLine(), "select ok");
    ASSERT_EQ(child.readLine(), "check ok");
    const RealInput::Window frame = input.waitForTitle("^Orvinta");
    ASSERT_NE(frame, 0u) << "no window";
    ASSERT_TRUE(input.activate(frame)) << input.error();
    // The run starts from the Synchronise button, which keeps the keyboard until it is disabled.
    ASSERT_TRUE(input.click(frame, 70, 257)) << input.error();
    ASSERT_EQ(child.readLine(), "activate none");
    ASSERT_EQ(child.readLine(), "idle state=\"Synchronisation complete.\"") << "the click started no run";

    const std::pair<const char*, const char*> keys[] = {
        {"ctrl+o", "^Options$"}, {"F2", "^Rename Profile"}, {"ctrl+r", "^Rename Profile"},
        {"ctrl+e", "^Edit Profile"}, {"ctrl+c", "^Create Profile"}};
    for (const auto& [key, title] : keys) {
        ASSERT_TRUE(input.key(key)) << input.error();
        const RealInput::Window dialog = input.waitForTitle(title, std::chrono::seconds(5));
        ASSERT_NE(dialog, 0u) << key << " opened nothing";
        EXPECT_TRUE(input.activate(dialog)) << input.error();
        ASSERT_TRUE(input.key("Escape")) << input.error();
        EXPECT_TRUE(input.waitGone(dialog, std::chrono::seconds(5))) << "Escape left " << title << " open";
        ASSERT_TRUE(input.activate(frame)) << input.error();
    }
    ASSERT_TRUE(input.clickCloseBox(frame)) << input.error();
    EXPECT_TRUE(input.waitGone(frame));
    EXPECT_EQ(child.wait(), 0);
}

// A profile whose global store goes after its run: it turns red, says which store is missing and
// no longer shows the run's done mark.
TEST_F(SyncProgram, AProfileWhoseStoreWentSinceItsRunLosesItsDoneMark)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    MakeStores();
    MakeProfileWithoutItsStore();
    FirstInstance program(Script("gone.txt", "check Public\nselect Public\nsync\nwait-idle 60\nwait-activate 3\n"
                                             "select Mailbox\nselect Public\nprofiles\nquit\n"),
                          {});
    ChildProcess& child = *program.child;
    ASSERT_EQ(child.readLine(), "check ok");
    ASSERT_EQ(child.readLine(), "select ok");
    ASSERT_EQ(child.readLine(), "sync started");
    ASSERT_EQ(child.readLine(), "idle state=\"Synchronisation complete.\"");
    Admin({"store", "detach", "Work", publicStore});
    fs::rename(publicStore, publicStore + ".gone");
    ASSERT_EQ(child.readLine(), "activate none");
    ASSERT_EQ(child.readLine(), "select ok");
    ASSERT_EQ(child.readLine(), "select ok");
    std::string rows;
    for (std::string line = child.readLine(); !line.empty() && line.rfind("profiles ", 0) != 0; line = child.readLine())
        rows += line + "\n";
    EXPECT_TRUE(HasLine(rows, "profile \"Public\" checked=1 stores=1 deactivated=0 selected=1 mark=- "
                              "reason=\"The global store of this profile is not available.\""))
        << rows;
    EXPECT_EQ(child.wait(), 0);
}
