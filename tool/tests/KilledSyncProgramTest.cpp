// "orvinta /autosync" killed (SIGKILL) while it copies new items, in both directions, many times
// over: the next complete run leaves every item once on each side and asks about nothing. And
// the program killed while its conflicts dialog waits for an answer: the next run asks again.
// The stores are filled and counted in this process through the store layer; the program runs
// as the user starts it, on a private virtual display.
#include "ProgramFixture.h"
#include "ProgramStores.h"

#include "com/ComPtr.h"
#include "mapi/Mapi.h"
#include "mapi/MapiUtil.h"
#include "mapi/StoreAccess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using namespace programtest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The subjects of a folder's messages, each with how often it is there.
std::map<std::string, int> SubjectCounts(const std::string& file, const std::vector<std::string>& path)
{
    std::map<std::string, int> counts;
    ComPtr<IMsgStore> store;
    EXPECT_EQ(mapi::OpenStoreFile(file, 0, store.put()), S_OK);
    ComPtr<IMAPIFolder> folder = FolderAt(store.get(), path);
    EXPECT_TRUE(folder);
    ComPtr<IMAPITable> table;
    LPSRowSet rows = nullptr;
    SizedSPropTagArray(1, columns) = {1, {PR_SUBJECT_A}};
    if (!folder || FAILED(folder->GetContentsTable(0, table.put())) ||
        FAILED(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &rows)))
        return counts;
    for (ULONG r = 0; r < rows->cRows; ++r)
        if (rows->aRow[r].lpProps[0].ulPropTag == PR_SUBJECT_A)
            ++counts[rows->aRow[r].lpProps[0].Value.lpszA];
    FreeProws(rows);
    return counts;
}

// How many messages the folder holds now; -1 when the store cannot be read at this moment.
// Asked of the folder, not counted in a table: a count that takes as long as a run's copies
// would see them only once they are all done.
void AddMessages(const std::string& file, const std::vector<std::string>& path, const std::string& prefix, int first,
                 int n)
{
    ComPtr<IMsgStore> store;
    ASSERT_EQ(mapi::OpenStoreFile(file, MDB_WRITE, store.put()), S_OK);
    ComPtr<IMAPIFolder> folder = FolderAt(store.get(), path, MAPI_MODIFY);
    ASSERT_TRUE(folder);
    for (int i = first; i < first + n; ++i) {
        ComPtr<IMessage> msg;
        ASSERT_EQ(folder->CreateMessage(nullptr, 0, msg.put()), S_OK);
        const std::string subject = prefix + std::to_string(i);
        const std::string body = "text of " + subject;
        SPropValue values[2]{};
        values[0].ulPropTag = PR_SUBJECT_A;
        values[0].Value.lpszA = const_cast<char*>(subject.c_str());
        values[1].ulPropTag = PR_BODY_A;
        values[1].Value.lpszA = const_cast<char*>(body.c_str());
        ASSERT_EQ(msg->SetProps(2, values, nullptr), S_OK);
        ASSERT_EQ(msg->SaveChanges(0), S_OK);
    }
}

// Kills the program at once; true when it was still running then.
bool Kill(pid_t pid)
{
    int status = 0;
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    if (running) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return running;
}

class KilledSyncProgram : public StoresProgram {
protected:
    const std::vector<std::string> localFolder{"Shared", "Projects"};
    const std::vector<std::string> globalFolder{"Projects"};

    void MakeStores()
    {
        MakeWork(personal, publicStore);
        for (const char* folder : {"Shared", "Shared/Projects"})
            Admin({"folder", "create", personal, folder});
        Admin({"folder", "create", publicStore, "Projects"});
        const auto setup = RunChild(SYNCSETUP_PROGRAM, {"create", "Public", "--source", "Public Folders",
                                                        "--destination", "Personal Folders", "--link",
                                                        "Shared/Projects=Projects"});
        ASSERT_EQ(setup.exitCode, 0) << setup.err;
    }

    // A complete run from the window; the lines the script printed.
    std::string CompleteRun()
    {
        const auto run = Run({"/profile:Public"}, "sync\nwait-idle 120\nconflicts\nclose\nconflicts\nquit\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }
};

TEST_F(KilledSyncProgram, KillsWhileNewItemsAreCopiedLeaveOnePairPerItemAndNoQuestion)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    MakeStores();
    AddMessages(publicStore, globalFolder, "global ", 0, 200);
    AddMessages(personal, localFolder, "local ", 0, 200);
    const auto first = Run({"/autosync", "/profile:Public"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(MessageCount(personal, localFolder), 400);

    // Rounds take turns: new personal items copied into the public store (paired after their
    // copy is saved), then new public items copied into the personal store. Each run is killed
    // once the copies it made reach a random number short of all; the next round's run finds
    // the half work.
    constexpr int kRounds = 26;
    constexpr int kNew = 300;
    std::mt19937 rng(46);
    std::map<std::string, int> expected;
    for (int i = 0; i < 200; ++i) {
        expected["global " + std::to_string(i)] = 1;
        expected["local " + std::to_string(i)] = 1;
    }
    int landed[2] = {0, 0};
    const fs::path output = root.path() / "killed.txt";
    for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
        const bool fromLocal = round % 2 == 0;
        const std::string prefix = fromLocal ? "new local " : "new global ";
        AddMessages(fromLocal ? personal : publicStore, fromLocal ? localFolder : globalFolder, prefix,
                    round * kNew, kNew);
        for (int i = round * kNew; i < (round + 1) * kNew; ++i)
            expected[prefix + std::to_string(i)] = 1;
        const std::string& target = fromLocal ? publicStore : personal;
        const std::vector<std::string>& targetFolder = fromLocal ? globalFolder : localFolder;
        const long before = MessageCount(target, targetFolder);
        ASSERT_GE(before, 0);
        const long killAt = before + std::uniform_int_distribution<long>(1, kNew / 2)(rng);
        const pid_t pid = StartProgram({"/autosync", "/profile:Public"}, output);
        ASSERT_GT(pid, 0);
        long seen = before;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (seen < killAt && Clock::now() < deadline && waitpid(pid, nullptr, WNOHANG) == 0) {
            const long n = MessageCount(target, targetFolder);
            seen = n >= 0 ? n : seen;
        }
        if (Kill(pid) && seen >= killAt && seen < before + kNew)
            ++landed[fromLocal ? 0 : 1];
    }
    RecordProperty("kills_into_public", landed[0]);
    RecordProperty("kills_into_personal", landed[1]);
    EXPECT_GE(landed[0] + landed[1], 20) << "kills that landed while the run copied";
    EXPECT_GE(landed[0], 8) << "into the public store";
    EXPECT_GE(landed[1], 8) << "into the personal store";

    // One complete run: it asks about nothing (no item changed on both sides) and leaves every
    // item once on each side.
    const std::string out = CompleteRun();
    EXPECT_TRUE(HasLine(out, "idle state=\"Synchronisation complete.\"")) << out;
    EXPECT_EQ(out.find("conflicts \""), std::string::npos) << "no dialog: " << out;
    for (const auto* file : {&personal, &publicStore}) {
        const std::map<std::string, int> have = SubjectCounts(*file, file == &personal ? localFolder : globalFolder);
        int lost = 0, doubled = 0, strange = 0;
        for (const auto& [subject, n] : expected)
            lost += have.count(subject) ? 0 : 1;
        for (const auto& [subject, n] : have) {
            doubled += n > 1 ? n - 1 : 0;
            strange += expected.count(subject) ? 0 : 1;
        }
        EXPECT_EQ(lost, 0) << *file;
        EXPECT_EQ(doubled, 0) << *file;
        EXPECT_EQ(strange, 0) << *file;
    }
}

TEST_F(KilledSyncProgram, ConflictOfAProgramKilledWhileAskingIsAskedAgainAndNothingIsOverwritten)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    MakeStores();
    Admin({"message", "create", publicStore, "Projects", "--subject", "Alpha", "--body", "first text"});
    ASSERT_EQ(Run({"/autosync", "/profile:Public"}).exitCode, 0);
    auto entryId = [](const std::string& file, const std::string& folder, const std::string& subject) {
        std::istringstream in(Subjects(file, folder));
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            if (tab != std::string::npos && line.compare(tab + 1, subject.size() + 1, subject + "\t") == 0)
                return line.substr(0, tab);
        }
        return std::string();
    };
    const std::string local = entryId(personal, "Shared/Projects", "Alpha");
    const std::string global = entryId(publicStore, "Projects", "Alpha");
    ASSERT_NE(local, "");
    ASSERT_NE(global, "");
    Admin({"message", "change", personal, local, "--subject", "Alpha (local)"});
    Admin({"message", "change", publicStore, global, "--subject", "Alpha (global)"});

    // The dialog is up: the program dies before anyone answers.
    const fs::path output = root.path() / "asking.txt";
    const std::string script = Script("asking-script.txt", "sync\nwait-idle 120\nconflicts\nwait-activate 120\n");
    setenv("ORVINTA_SCRIPT", script.c_str(), 1);
    const pid_t pid = StartProgram({"/profile:Public"}, output);
    unsetenv("ORVINTA_SCRIPT");
    ASSERT_GT(pid, 0);
    std::string shown;
    for (const auto deadline = Clock::now() + std::chrono::seconds(60);
         shown.find("conflicts \"Conflict resolution - Public\"") == std::string::npos && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(output);
        shown.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(Kill(pid));
    ASSERT_NE(shown.find("row 1 type=3 tick=none icon=open local=\"Alpha (local)\""), std::string::npos) << shown;

    const std::string again = CompleteRun();
    EXPECT_NE(again.find("row 1 type=3 tick=none icon=open local=\"Alpha (local)\""), std::string::npos) << again;

    // A later change on one side still overwrites nothing: the question stays.
    Admin({"message", "change", personal, local, "--subject", "Alpha (local, again)"});
    const std::string later = CompleteRun();
    EXPECT_NE(later.find("row 1 type=3 tick=none icon=open local=\"Alpha (local, again)\""), std::string::npos)
        << later;
    EXPECT_NE(entryId(publicStore, "Projects", "Alpha (global)"), "") << Subjects(publicStore, "Projects");
    EXPECT_EQ(entryId(personal, "Shared/Projects", "Alpha (global)"), "");
}

} // namespace
