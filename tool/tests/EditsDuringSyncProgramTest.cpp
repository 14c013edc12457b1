// Items changed while "orvinta /autosync" runs: the program is stopped (SIGSTOP) once it has
// finished one folder pair and is copying the other, the test changes items in both stores (in
// the finished pair and the unfinished one, copied or still to be copied), and lets it go on.
// The next run carries every change over; where the other side changed after the run too, it
// asks instead of overwriting. The stores are filled, changed and read in this process through
// the store layer; the program runs as the user starts it, on a private virtual display.
#include "ProgramFixture.h"
#include "ProgramStores.h"

#include "com/ComPtr.h"
#include "mapi/Mapi.h"
#include "mapi/MapiUtil.h"
#include "mapi/StoreAccess.h"
#include "mapi/StoreBatch.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using namespace programtest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Path = std::vector<std::string>;

// The folder's record key as hex: the engine visits linked folders in the order of these.
std::string RecordKeyHex(const std::string& file, const Path& path)
{
    ComPtr<IMsgStore> store;
    EXPECT_EQ(mapi::OpenStoreFile(file, 0, store.put()), S_OK);
    ComPtr<IMAPIFolder> folder = FolderAt(store.get(), path);
    LPSPropValue key = nullptr;
    if (!folder || FAILED(HrGetOneProp(folder.get(), PR_RECORD_KEY, &key)))
        return {};
    std::string hex;
    char digits[3];
    for (ULONG i = 0; i < key->Value.bin.cb; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", key->Value.bin.lpb[i]);
        hex += digits;
    }
    MAPIFreeBuffer(key);
    return hex;
}

void AddMessages(const std::string& file, const Path& path, const std::string& prefix, int n)
{
    ComPtr<IMsgStore> store;
    ASSERT_EQ(mapi::OpenStoreFile(file, MDB_WRITE, store.put()), S_OK);
    ComPtr<IMAPIFolder> folder = FolderAt(store.get(), path, MAPI_MODIFY);
    ASSERT_TRUE(folder);
    std::unique_ptr<mapi::StoreBatch> batch;
    ASSERT_EQ(mapi::StoreBatch::Begin(folder.get(), batch), S_OK);
    for (int i = 0; i < n; ++i) {
        ComPtr<IMessage> msg;
        ASSERT_EQ(folder->CreateMessage(nullptr, 0, msg.put()), S_OK);
        const std::string subject = prefix + std::to_string(i);
        SPropValue values[2]{};
        values[0].ulPropTag = PR_SUBJECT_A;
        values[0].Value.lpszA = const_cast<char*>(subject.c_str());
        values[1].ulPropTag = PR_BODY_A;
        values[1].Value.lpszA = const_cast<char*>("first text");
        ASSERT_EQ(msg->SetProps(2, values, nullptr), S_OK);
        ASSERT_EQ(msg->SaveChanges(0), S_OK);
    }
    ASSERT_EQ(batch->Commit(), S_OK);
}

// The message of the folder with this subject, opened for writing or not.
ComPtr<IMessage> MessageNamed(IMAPIFolder* folder, const std::string& subject, ULONG access)
{
    ComPtr<IMAPITable> table;
    LPSRowSet rows = nullptr;
    SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_SUBJECT_A}};
    if (!folder || FAILED(folder->GetContentsTable(0, table.put())) ||
        FAILED(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &rows)))
        return {};
    ComPtr<IMessage> msg;
    for (ULONG r = 0; r < rows->cRows && !msg; ++r) {
        const SRow& row = rows->aRow[r];
        if (row.lpProps[1].ulPropTag != PR_SUBJECT_A || subject != row.lpProps[1].Value.lpszA)
            continue;
        ComPtr<IUnknown> unknown;
        ULONG type = 0;
        if (SUCCEEDED(folder->OpenEntry(row.lpProps[0].Value.bin.cb,
                                        reinterpret_cast<LPENTRYID>(row.lpProps[0].Value.bin.lpb), nullptr, access,
                                        &type, unknown.put())))
            unknown.As(msg);
    }
    FreeProws(rows);
    return msg;
}

// Saves a new text on the item (as a user's edit would).
HRESULT SetText(const std::string& file, const Path& path, const std::string& subject, const std::string& text)
{
    ComPtr<IMsgStore> store;
    HRESULT hr = mapi::OpenStoreFile(file, MDB_WRITE, store.put());
    if (FAILED(hr))
        return hr;
    ComPtr<IMessage> msg = MessageNamed(FolderAt(store.get(), path, MAPI_MODIFY).get(), subject, MAPI_MODIFY);
    if (!msg)
        return MAPI_E_NOT_FOUND;
    SPropValue value{};
    value.ulPropTag = PR_BODY_A;
    value.Value.lpszA = const_cast<char*>(text.c_str());
    if (FAILED(hr = HrSetOneProp(msg.get(), &value)))
        return hr;
    return msg->SaveChanges(0);
}

std::string Text(const std::string& file, const Path& path, const std::string& subject)
{
    ComPtr<IMsgStore> store;
    if (FAILED(mapi::OpenStoreFile(file, 0, store.put())))
        return "<no store>";
    ComPtr<IMessage> msg = MessageNamed(FolderAt(store.get(), path).get(), subject, 0);
    LPSPropValue body = nullptr;
    if (!msg || FAILED(HrGetOneProp(msg.get(), PR_BODY_A, &body)))
        return "<missing>";
    std::string text = body->Value.lpszA;
    MAPIFreeBuffer(body);
    return text;
}

class EditsDuringSyncProgram : public StoresProgram {};

TEST_F(EditsDuringSyncProgram, ChangesSavedWhileARunCopiesAreCarriedOverOrAskedAboutByTheNext)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    MakeWork(personal, publicStore);
    for (const char* folder : {"Shared", "Shared/Projects", "Shared/News"})
        Admin({"folder", "create", personal, folder});
    Admin({"folder", "create", publicStore, "Projects"});
    Admin({"folder", "create", publicStore, "News"});
    const auto setup = RunChild(SYNCSETUP_PROGRAM, {"create", "Public", "--source", "Public Folders", "--destination",
                                                    "Personal Folders", "--link", "Shared/Projects=Projects", "--link",
                                                    "Shared/News=News"});
    ASSERT_EQ(setup.exitCode, 0) << setup.err;

    // The pair the run takes first gets a few items, the other many on both sides: the run is
    // still copying them, into the personal store and then into the public one, when the first
    // pair is done.
    const bool projectsFirst = RecordKeyHex(publicStore, {"Projects"}) < RecordKeyHex(publicStore, {"News"});
    const Path firstGlobal{projectsFirst ? "Projects" : "News"};
    const Path secondGlobal{projectsFirst ? "News" : "Projects"};
    const Path firstLocal{"Shared", firstGlobal[0]};
    const Path secondLocal{"Shared", secondGlobal[0]};
    constexpr int kFew = 10;
    constexpr int kMany = 20000;
    constexpr int kLocal = 3000;
    AddMessages(publicStore, firstGlobal, "first ", kFew);
    AddMessages(publicStore, secondGlobal, "second ", kMany);
    AddMessages(personal, secondLocal, "local ", kLocal);

    const fs::path output = root.path() / "autosync.txt";
    const pid_t pid = StartProgram({"/autosync", "/profile:Public"}, output);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    // Stops the program once the folder holds at least `count` messages.
    auto stopAt = [&](const std::string& file, const Path& path, long count) {
        long seen = 0;
        for (const auto deadline = Clock::now() + std::chrono::seconds(120); seen < count && Clock::now() < deadline;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            seen = std::max(seen, MessageCount(file, path));
        }
        if (!ended) {
            EXPECT_EQ(kill(pid, SIGSTOP), 0);
        }
        return seen;
    };
    // Saves the texts in one store from a thread: the stopped program may hold the store's write
    // lock for a save of its own, so they land the moment it lets go, while it goes on.
    const std::string during = "changed while the run went";
    auto changeWhileRunning = [&](const std::string& file, const std::vector<std::pair<Path, std::string>>& items) {
        std::vector<std::vector<BYTE>> ids;
        {
            ComPtr<IMsgStore> store;
            EXPECT_EQ(mapi::OpenStoreFile(file, 0, store.put()), S_OK);
            for (const auto& [path, subject] : items) {
                ComPtr<IMessage> msg = MessageNamed(FolderAt(store.get(), path).get(), subject, 0);
                LPSPropValue eid = nullptr;
                if (!msg || FAILED(HrGetOneProp(msg.get(), PR_ENTRYID, &eid))) {
                    ADD_FAILURE() << subject;
                    continue;
                }
                ids.emplace_back(eid->Value.bin.lpb, eid->Value.bin.lpb + eid->Value.bin.cb);
                MAPIFreeBuffer(eid);
            }
        }
        std::vector<HRESULT> saved;
        std::thread edits([&] {
            ComPtr<IMsgStore> store;
            HRESULT hr = mapi::OpenStoreFile(file, MDB_WRITE, store.put());
            for (std::vector<BYTE>& eid : ids) {
                ComPtr<IUnknown> unknown;
                ComPtr<IMessage> msg;
                ULONG type = 0;
                SPropValue value{};
                value.ulPropTag = PR_BODY_A;
                value.Value.lpszA = const_cast<char*>(during.c_str());
                HRESULT hrItem = hr;
                if (SUCCEEDED(hrItem))
                    hrItem = store->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()),
                                              nullptr, MAPI_MODIFY, &type, unknown.put());
                if (SUCCEEDED(hrItem))
                    hrItem = unknown.As(msg);
                if (SUCCEEDED(hrItem))
                    hrItem = HrSetOneProp(msg.get(), &value);
                if (SUCCEEDED(hrItem))
                    hrItem = msg->SaveChanges(0);
                saved.push_back(hrItem);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(kill(pid, SIGCONT), 0);
        edits.join();
        EXPECT_EQ(saved, std::vector<HRESULT>(items.size(), S_OK)) << file;
    };

    // Copying into the personal store: public items of the finished pair, copied ones of the
    // unfinished pair, and one it has still to copy.
    const long intoPersonal = stopAt(personal, secondLocal, kLocal + 300);
    ASSERT_FALSE(ended);
    ASSERT_GE(intoPersonal, kLocal + 300);
    ASSERT_LT(intoPersonal, kMany + kLocal) << "stopped while it copies into the personal store";
    ASSERT_EQ(MessageCount(personal, firstLocal), kFew) << "the first pair is done";
    changeWhileRunning(publicStore, {{firstGlobal, "first 1"},
                                     {firstGlobal, "first 2"},
                                     {secondGlobal, "second 5"},
                                     {secondGlobal, "second 6"},
                                     {secondGlobal, "second 19990"}});

    // Copying into the public store: personal copies of both pairs made by this run, a personal
    // item copied and paired by it, and the public copy of another.
    const long intoPublic = stopAt(publicStore, secondGlobal, kMany + 100);
    ASSERT_FALSE(ended);
    ASSERT_LT(intoPublic, kMany + kLocal) << "stopped while it copies into the public store";
    changeWhileRunning(personal, {{firstLocal, "first 3"},
                                  {firstLocal, "first 4"},
                                  {secondLocal, "second 7"},
                                  {secondLocal, "second 8"},
                                  {secondLocal, "local 5"}});
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    changeWhileRunning(publicStore, {{secondGlobal, "local 6"}});
    const long atEdits = MessageCount(publicStore, secondGlobal);
    long after = atEdits;
    for (const auto deadline = Clock::now() + std::chrono::seconds(60); after <= atEdits && Clock::now() < deadline;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        after = std::max(after, MessageCount(publicStore, secondGlobal));
    }
    EXPECT_GT(after, atEdits) << "the run copied on after the changes were saved";
    if (!ended) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(MessageCount(personal, secondLocal), kMany + kLocal);
    ASSERT_EQ(MessageCount(publicStore, secondGlobal), kMany + kLocal);

    // The other side of half of them changes after the run.
    const std::string later = "changed after the run";
    ASSERT_EQ(SetText(personal, firstLocal, "first 2", later), S_OK);
    ASSERT_EQ(SetText(personal, secondLocal, "second 6", later), S_OK);
    ASSERT_EQ(SetText(publicStore, firstGlobal, "first 4", later), S_OK);
    ASSERT_EQ(SetText(publicStore, secondGlobal, "second 8", later), S_OK);

    const auto run = Run({"/profile:Public"}, "sync\nwait-idle 300\nconflicts\nclose\nconflicts\nquit\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "idle state=\"Synchronisation complete.\"")) << run.out;
    int rows = 0;
    for (auto pos = run.out.find(" type="); pos != std::string::npos; pos = run.out.find(" type=", pos + 1))
        ++rows;
    EXPECT_EQ(rows, 4) << run.out;
    for (const char* subject : {"first 2", "first 4", "second 6", "second 8"})
        EXPECT_NE(run.out.find(std::string("type=3 tick=none icon=open local=\"") + subject + "\""), std::string::npos)
            << subject << "\n"
            << run.out;

    // Carried over, both ways.
    for (const auto& [global, local, subject] :
         std::vector<std::tuple<Path, Path, std::string>>{{firstGlobal, firstLocal, "first 1"},
                                                          {firstGlobal, firstLocal, "first 3"},
                                                          {secondGlobal, secondLocal, "second 5"},
                                                          {secondGlobal, secondLocal, "second 7"},
                                                          {secondGlobal, secondLocal, "second 19990"},
                                                          {secondGlobal, secondLocal, "local 5"},
                                                          {secondGlobal, secondLocal, "local 6"}}) {
        EXPECT_EQ(Text(publicStore, global, subject), during) << subject;
        EXPECT_EQ(Text(personal, local, subject), during) << subject;
    }
    // Asked about: neither side overwritten.
    EXPECT_EQ(Text(publicStore, firstGlobal, "first 2"), during);
    EXPECT_EQ(Text(personal, firstLocal, "first 2"), later);
    EXPECT_EQ(Text(publicStore, secondGlobal, "second 6"), during);
    EXPECT_EQ(Text(personal, secondLocal, "second 6"), later);
    EXPECT_EQ(Text(publicStore, firstGlobal, "first 4"), later);
    EXPECT_EQ(Text(personal, firstLocal, "first 4"), during);
    EXPECT_EQ(Text(publicStore, secondGlobal, "second 8"), later);
    EXPECT_EQ(Text(personal, secondLocal, "second 8"), during);
}

} // namespace
