// What a profile makes read-only for its sessions: a whole store, or some folders with the
// messages in them; set through ProfileRegistry and through mapiadmin.
#include "ChildProcess.h"
#include "MapiTestUtil.h"
#include "RunChild.h"

#include "mapi/Mapi.h"
#include "mapi/ProfileRegistry.h"
#include "base/DamageMark.h"
#include "registry/Registry.h"

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mapitest;

namespace {

// Each test gets two new store files, a private mailbox and a public-folders store, and both are
// attached to the profiles "Work" and "Admin". The public store holds folders "Team" and "Open",
// with one item each whose subject is the folder name. The entry ids kept in the fields let a test
// open these objects through a session of either profile.
class ReadOnlyAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // MAPIInitialize must precede MAPIAdminProfiles and every logon; TearDown undoes it after
        // each test.
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        ASSERT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
        mailbox = platform::StoresDirectory() / "mailbox.store";
        pub = platform::StoresDirectory() / "public.store";
        ASSERT_EQ(mapi::CreateStoreFile(mailbox, mapi::StoreKind::PrivateMailbox, u"Mailbox"), S_OK);
        ASSERT_EQ(mapi::CreateStoreFile(pub, mapi::StoreKind::PublicFolders, u"Public Folders"), S_OK);
        // Both profiles list the same two files, so a setting made for "Work" can be checked
        // against "Admin", which keeps none.
        for (const char* profile : {"Work", "Admin"}) {
            ASSERT_EQ(admin->CreateProfile(const_cast<char*>(profile), nullptr, 0, 0), S_OK);
            ASSERT_EQ(mapi::ProfileRegistry::AddStore(profile, mailbox), S_OK);
            ASSERT_EQ(mapi::ProfileRegistry::AddStore(profile, pub), S_OK);
        }
        // Folders and an item in each, written straight into the file.
        ComPtr<IMsgStore> direct;
        // The content is written through the store file directly, not through a profile session.
        ASSERT_EQ(mapi::OpenStoreFile(pub, MDB_WRITE, direct.put()), S_OK);
        auto top = OpenAs<IMAPIFolder>(direct.get(), GetBin(direct.get(), PR_IPM_SUBTREE_ENTRYID));
        for (const char* name : {"Team", "Open"}) {
            ComPtr<IMAPIFolder> folder;
            ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char*>(name), nullptr, nullptr, 0, folder.put()),
                      S_OK);
            ComPtr<IMessage> item;
            ASSERT_EQ(folder->CreateMessage(nullptr, 0, item.put()), S_OK);
            ASSERT_EQ(SetText(item.get(), PR_SUBJECT, name), S_OK);
            ASSERT_EQ(item->SaveChanges(0), S_OK);
            // Keyed by folder name, so folders["Team"] and items["Team"] name the Team folder and
            // its item, and the same holds for "Open".
            folders[name] = GetBin(folder.get(), PR_ENTRYID);
            items[name] = GetBin(item.get(), PR_ENTRYID);
        }
        topFolder = GetBin(top.get(), PR_ENTRYID);
        publicId = GetBin(direct.get(), PR_ENTRYID);
    }
    void TearDown() override { MAPIUninitialize(); }

    ComPtr<IMAPISession> Logon(const char* profile = "Work")
    {
        ComPtr<IMAPISession> s;
        // MAPI_NEW_SESSION asks for a new session on each call. The tests log on again after each
        // access change, and a failed logon is only recorded as an EXPECT failure.
        EXPECT_EQ(MAPILogonEx(0, const_cast<char*>(profile), nullptr, MAPI_EXTENDED | MAPI_NEW_SESSION, s.put()), S_OK);
        return s;
    }

    HRESULT Open(IMAPISession* session, const Bytes& eid, ULONG flags, IUnknown** out)
    {
        ULONG type = 0;
        // The object type that OpenEntry reports is discarded.
        return session->OpenEntry(ULONG(eid.size()), (LPENTRYID)eid.data(), nullptr, flags, &type, out);
    }

    // Opens with MAPI_BEST_ACCESS and tries to change the subject.
    HRESULT Change(IMAPISession* session, const Bytes& eid)
    {
        ComPtr<IUnknown> unk;
        HRESULT hr = Open(session, eid, MAPI_BEST_ACCESS, unk.put());
        if (FAILED(hr))
            return hr;
        // The cast assumes eid names a message, and every call of Change in this file passes an
        // item id.
        auto* message = static_cast<IMessage*>(unk.get());
        // The first failure is returned, whether from the open, the set or the save, so
        // MAPI_E_NO_ACCESS may come from any of them.
        if (FAILED(hr = SetText(message, PR_SUBJECT, "changed")))
            return hr;
        return message->SaveChanges(0);
    }

    struct Result {
        int code;
        std::string out, err;
    };

    // Runs the admin tool with args through the shell. Its stdout is taken from the pipe, and its
    // stderr from a file in the test's temp root that is read after the tool ends. code is the
    // exit status, or -1 when popen failed or the tool did not exit normally.
    Result Admin(const std::string& args)
    {
        const auto errFile = root.path() / "stderr.txt";
        FILE* p = popen((std::string(MAPIADMIN) + " " + args + " 2>" + errFile.string()).c_str(), "r");
        Result r{-1, {}, {}};
        char buf[4096];
        std::size_t n;
        // Output is read to its end before pclose, so the status is taken only once the tool has
        // finished writing.
        while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        const int status = p ? pclose(p) : -1;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(errFile);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    TempRoot root;
    ComPtr<IProfAdmin> admin;
    std::filesystem::path mailbox, pub;
    // Entry ids by folder name, "Team" and "Open", filled in by SetUp.
    std::map<std::string, Bytes> folders, items;
    // The entry ids of the public store's IPM subtree and of the public store itself.
    Bytes topFolder, publicId;
};

} // namespace

// Marking the whole public store read-only for "Work" refuses every write through that profile's
// sessions. Reads, the profile's mailbox store and the "Admin" profile are not affected.
TEST_F(ReadOnlyAccess, AReadOnlyStoreRefusesEveryChangeOfItsSessions)
{
    // The arguments are the profile, the store file, the whole-store read-only flag and the
    // read-only folder ids, none here.
    ASSERT_EQ(mapi::ProfileRegistry::SetStoreAccess("Work", pub, true, {}), S_OK);
    auto session = Logon();
    ComPtr<IUnknown> unk;
    EXPECT_EQ(Open(session.get(), items["Team"], MAPI_MODIFY, unk.put()), MAPI_E_NO_ACCESS);
    EXPECT_EQ(Open(session.get(), folders["Team"], MAPI_MODIFY, unk.put()), MAPI_E_NO_ACCESS);
    // Best access does not get round it either: the change is refused.
    EXPECT_EQ(Change(session.get(), items["Team"]), MAPI_E_NO_ACCESS);
    ASSERT_EQ(Open(session.get(), items["Team"], 0, unk.put()), S_OK);
    EXPECT_EQ(GetText(static_cast<IMessage*>(unk.get()), PR_SUBJECT), "Team");

    // The store itself opens, even when writing is asked for, and says it is read-only.
    ComPtr<IMsgStore> store;
    ASSERT_EQ(session->OpenMsgStore(0, ULONG(publicId.size()), (LPENTRYID)publicId.data(), nullptr, MDB_WRITE,
                                    store.put()),
              S_OK);
    // The read-only state shows as a bit in the support mask; the mailbox check below expects that
    // bit clear.
    EXPECT_NE(GetLong(store.get(), PR_STORE_SUPPORT_MASK) & STORE_READONLY, 0);
    EXPECT_EQ(SetText(store.get(), PR_COMMENT, "x"), MAPI_E_NO_ACCESS);
    ASSERT_EQ(Open(session.get(), folders["Open"], MAPI_BEST_ACCESS, unk.put()), S_OK);
    ComPtr<IMessage> created;
    // Even creating a message in a folder opened with best access is refused.
    EXPECT_EQ(static_cast<IMAPIFolder*>(unk.get())->CreateMessage(nullptr, 0, created.put()), MAPI_E_NO_ACCESS);

    // The profile's other store, and the same store in another profile, stay writable.
    ComPtr<IMsgStore> mail;
    // The mailbox store's entry id, read through the file as SetUp did for the public store.
    const Bytes mailId = [&] {
        ComPtr<IMsgStore> direct;
        mapi::OpenStoreFile(mailbox, 0, direct.put());
        return GetBin(direct.get(), PR_ENTRYID);
    }();
    ASSERT_EQ(session->OpenMsgStore(0, ULONG(mailId.size()), (LPENTRYID)mailId.data(), nullptr, MDB_WRITE, mail.put()),
              S_OK);
    EXPECT_EQ(GetLong(mail.get(), PR_STORE_SUPPORT_MASK) & STORE_READONLY, 0);
    // The same item can be changed through "Admin", whose profile has no access setting.
    EXPECT_EQ(Change(Logon("Admin").get(), items["Team"]), S_OK);
}

// Listing only "Team" as read-only refuses changes to that folder, to its items and to copies made
// into it, and a handle reached by name is refused too. "Open" stays writable, and clearing the
// list makes "Team" writable again.
TEST_F(ReadOnlyAccess, AReadOnlyFolderKeepsItsItemsAndItselfUnchanged)
{
    ASSERT_EQ(mapi::ProfileRegistry::SetStoreAccess("Work", pub, false, {folders["Team"]}), S_OK);
    auto session = Logon();
    ComPtr<IUnknown> unk;
    EXPECT_EQ(Open(session.get(), items["Team"], MAPI_MODIFY, unk.put()), MAPI_E_NO_ACCESS);
    EXPECT_EQ(Change(session.get(), items["Team"]), MAPI_E_NO_ACCESS);
    EXPECT_EQ(Change(session.get(), items["Open"]), S_OK);

    EXPECT_EQ(Open(session.get(), folders["Team"], MAPI_MODIFY, unk.put()), MAPI_E_NO_ACCESS);
    ASSERT_EQ(Open(session.get(), folders["Team"], MAPI_BEST_ACCESS, unk.put()), S_OK);
    ComPtr<IMAPIFolder> team;
    team.Attach(static_cast<IMAPIFolder*>(unk.Detach()));
    // A level of 0 shows that best access fell back to read-only.
    EXPECT_EQ(GetLong(team.get(), PR_ACCESS_LEVEL), 0);
    ComPtr<IMessage> created;
    EXPECT_EQ(team->CreateMessage(nullptr, 0, created.put()), MAPI_E_NO_ACCESS);
    EXPECT_EQ(SetText(team.get(), PR_COMMENT, "x"), MAPI_E_NO_ACCESS);
    SBinary eid{ULONG(items["Team"].size()), (LPBYTE)items["Team"].data()};
    ENTRYLIST list{1, &eid};
    EXPECT_EQ(team->DeleteMessages(&list, 0, nullptr, 0), MAPI_E_NO_ACCESS);

    // Nothing comes in either, and the folder found again by name is no more writable.
    ASSERT_EQ(Open(session.get(), folders["Open"], MAPI_MODIFY, unk.put()), S_OK);
    ComPtr<IMAPIFolder> open;
    open.Attach(static_cast<IMAPIFolder*>(unk.Detach()));
    SBinary openItem{ULONG(items["Open"].size()), (LPBYTE)items["Open"].data()};
    ENTRYLIST openList{1, &openItem};
    // The source folder is writable; the copy is refused because team, the destination, is
    // read-only.
    EXPECT_EQ(open->CopyMessages(&openList, nullptr, team.get(), 0, nullptr, 0), MAPI_E_NO_ACCESS);
    ASSERT_EQ(Open(session.get(), topFolder, MAPI_MODIFY, unk.put()), S_OK);
    ComPtr<IMAPIFolder> again;
    // OPEN_IF_EXISTS hands back the existing "Team" folder, and the comment write that follows is
    // still refused.
    ASSERT_EQ(static_cast<IMAPIFolder*>(unk.get())
                  ->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Team"), nullptr, nullptr, OPEN_IF_EXISTS,
                                 again.put()),
              S_OK);
    EXPECT_EQ(SetText(again.get(), PR_COMMENT, "x"), MAPI_E_NO_ACCESS);

    // Made writable again.
    ASSERT_EQ(mapi::ProfileRegistry::SetStoreAccess("Work", pub, false, {}), S_OK);
    // A new logon sees the cleared list.
    EXPECT_EQ(Change(Logon().get(), items["Team"]), S_OK);
}

// The profile stores the setting for each attached store in attach order: the mailbox first, then
// the public store with both folder ids in the order given. SetStoreAccess checks its input. A
// store not in the profile, or an unknown profile, gives MAPI_E_NOT_FOUND. A folder id from
// another store, or an item id, gives MAPI_E_INVALID_ENTRYID.
TEST_F(ReadOnlyAccess, TheProfileRecordsWhatIsReadOnly)
{
    ASSERT_EQ(mapi::ProfileRegistry::SetStoreAccess("Work", pub, false, {folders["Team"], folders["Open"]}), S_OK);
    std::vector<mapi::ProfileStore> stores;
    ASSERT_EQ(mapi::ProfileRegistry::Stores("Work", stores), S_OK);
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_FALSE(stores[0].readOnly);
    EXPECT_TRUE(stores[0].readOnlyFolders.empty());
    EXPECT_FALSE(stores[1].readOnly);
    EXPECT_EQ(stores[1].readOnlyFolders, (std::vector<Bytes>{folders["Team"], folders["Open"]}));

    EXPECT_EQ(mapi::ProfileRegistry::SetStoreAccess("Work", root.path() / "none.store", true, {}), MAPI_E_NOT_FOUND);
    EXPECT_EQ(mapi::ProfileRegistry::SetStoreAccess("Work", mailbox, false, {folders["Team"]}),
              MAPI_E_INVALID_ENTRYID); // a folder of another store
    EXPECT_EQ(mapi::ProfileRegistry::SetStoreAccess("Work", pub, false, {items["Team"]}), MAPI_E_INVALID_ENTRYID);
    EXPECT_EQ(mapi::ProfileRegistry::SetStoreAccess("Nobody", pub, true, {}), MAPI_E_NOT_FOUND);
}

// A ReadOnlyFolders value that cannot be read as folder ids is taken as the whole store being
// read-only. A ReadOnly value written as the text "yes" also reads as read-only.
TEST_F(ReadOnlyAccess, ADamagedSettingMakesTheWholeStoreReadOnly)
{
    ASSERT_EQ(mapi::ProfileRegistry::SetStoreAccess("Work", pub, false, {folders["Team"]}), S_OK);
    std::vector<mapi::ProfileStore> stores;
    ASSERT_EQ(mapi::ProfileRegistry::Stores("Work", stores), S_OK);
    // stores[1] is the public store, and its key names the store's subkey under the profile's key
    // in the current user's registry.
    const std::string key = "Software\\Microsoft\\Windows Messaging Subsystem\\Profiles\\Work\\" + stores[1].key;
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    // A multi-string that is not hex. sizeof counts the explicit null plus the literal's own,
    // which gives the two nulls that end a REG_MULTI_SZ.
    const char broken[] = "not hex\0";
    ASSERT_EQ(RegSetValueExA(k, "ReadOnlyFolders", 0, REG_MULTI_SZ, (const BYTE*)broken, sizeof broken), ERROR_SUCCESS);
    ASSERT_EQ(mapi::ProfileRegistry::Stores("Work", stores), S_OK);
    EXPECT_TRUE(stores[1].readOnly);
    // "Open" was never listed as read-only, yet it is now refused, because the whole store went
    // read-only.
    EXPECT_EQ(Change(Logon().get(), items["Open"]), MAPI_E_NO_ACCESS);

    // With the broken list removed, the readOnly seen next comes from the ReadOnly value alone.
    RegDeleteValueA(k, "ReadOnlyFolders");
    const char text[] = "yes";
    ASSERT_EQ(RegSetValueExA(k, "ReadOnly", 0, REG_SZ, (const BYTE*)text, sizeof text), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(mapi::ProfileRegistry::Stores("Work", stores), S_OK);
    EXPECT_TRUE(stores[1].readOnly);
}

// Tests the admin tool's attach and access commands. The public store is first detached from
// "Work" so that attach can add it back with read-only settings. Exit code 1 comes with a named
// error on stderr, and a failed attach leaves the store off the profile.
TEST_F(ReadOnlyAccess, AdminAttachesReadOnlyAndChangesTheAccess)
{
    auto second = platform::StoresDirectory() / "second.store";
    ASSERT_EQ(mapi::CreateStoreFile(second, mapi::StoreKind::PublicFolders, u"Second"), S_OK);
    ASSERT_EQ(mapi::ProfileRegistry::RemoveStore("Work", pub), S_OK);

    // An unknown folder attaches nothing.
    Result r = Admin("store attach Work " + pub.string() + " --read-only-folder Nowhere");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no folder \"/Nowhere\""), std::string::npos) << r.err;
    // The failed attach added nothing: public.store is not in the list.
    EXPECT_EQ(Admin("store list Work").out.find("public.store"), std::string::npos);
    // attach does not accept --writable and exits with 2.
    EXPECT_EQ(Admin("store attach Work " + pub.string() + " --writable").code, 2);

    r = Admin("store attach Work " + pub.string() + " --read-only-folder Team");
    EXPECT_EQ(r.code, 0) << r.err;
    // Each Change logs on anew and so sees the setting just written.
    EXPECT_EQ(Change(Logon().get(), items["Team"]), MAPI_E_NO_ACCESS);
    EXPECT_EQ(Change(Logon().get(), items["Open"]), S_OK);
    EXPECT_NE(Admin("store list Work").out.find("(read-only folders: 1)"), std::string::npos);

    r = Admin("store attach Work " + second.string() + " --read-only");
    EXPECT_EQ(r.code, 0) << r.err;
    // A tab follows the file name in each list line.
    EXPECT_NE(Admin("store list Work").out.find("second.store\t"), std::string::npos);
    EXPECT_NE(Admin("store list Work").out.find("(read-only)"), std::string::npos);

    EXPECT_EQ(Admin("store access Work " + pub.string() + " --read-only").code, 0);
    EXPECT_EQ(Change(Logon().get(), items["Open"]), MAPI_E_NO_ACCESS);
    // access with no flag clears both the whole-store flag and the folder list, so "Team" becomes
    // writable again.
    EXPECT_EQ(Admin("store access Work " + pub.string()).code, 0);
    EXPECT_EQ(Change(Logon().get(), items["Team"]), S_OK);

    // second.store was attached to "Work" only, so "Admin" has no such store.
    r = Admin("store access Admin " + second.string() + " --read-only");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("is not a store of \"Admin\""), std::string::npos) << r.err;
}

// A store in a folder its reader may not write, that another user's programs write meanwhile
// (a store shared from a folder only its owner writes): the reader, which keeps the store open,
// sees every change and reads every message whole, and nothing is taken for damage, whether the
// writers are at work as it reads, have ended, or come back. Root may write anything, so as root
// the reader runs as the user "nobody".
TEST(ReadOnlyFolder, AnotherUsersChangesAreSeenWholeAndNotTakenForDamage)
{
    namespace fs = std::filesystem;
    // Skipped unless the test runs as root and setpriv is present, since the reader is run through
    // setpriv under other ids.
    if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "the writers must be able to write a folder that the reader may not: runs as root";
    TempRoot root;
    // Others may pass through root but not list it.
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path user = root.path() / "user", closed = root.path() / "closed";
    fs::create_directory(user);
    // user is open to all; it becomes the reader's home and platform root.
    fs::permissions(user, fs::perms::all);
    fs::create_directory(closed);
    const fs::path temp = user / "tmp";
    fs::create_directory(temp);
    fs::permissions(temp, fs::perms::all);
    // The store lives in closed, which stays owner-only until the first writes are done. After
    // that it is opened for others to read and pass through, but never to write.
    const fs::path store = closed / "shared.store";
    std::string folderId;
    {
        ASSERT_EQ(mapi::CreateStoreFile(store, mapi::StoreKind::PublicFolders, u"Shared"), S_OK);
        ComPtr<IMsgStore> s;
        ASSERT_EQ(mapi::OpenStoreFile(store, MDB_WRITE, s.put()), S_OK);
        auto top = OpenAs<IMAPIFolder>(s.get(), GetBin(s.get(), PR_IPM_SUBTREE_ENTRYID));
        ComPtr<IMAPIFolder> team;
        ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Team"), nullptr, nullptr, 0, team.put()), S_OK);
        // The folder id is passed to the child programs as hex text.
        folderId = Hex(GetBin(team.get(), PR_ENTRYID));
    }
    // Each call runs the writer child to add 25 messages with the given prefix to the Team folder,
    // and waits for it to end.
    auto write = [&](const std::string& prefix) {
        const ChildResult added = RunChild(MAPI_TEST_WRITER, {"add", store.string(), folderId, "25", prefix, "700"});
        EXPECT_EQ(added.exitCode, 0) << added.err;
    };
    // The first 25 messages exist before the reader starts.
    write("first");
    // Nobody writes the store as the reader opens it: it has no log beside it.
    ASSERT_FALSE(fs::exists(store.string() + "-wal"));
    fs::permissions(closed, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);

    // Eight rounds of 25 follow the first 25, so the reader must see 25 * 9 = 225 messages.
    constexpr int kRounds = 8;
    // The reader is the same child program in watch mode, run under other ids with no groups. Its
    // home and platform root point at user and its temp folder at temp, and it is told to expect
    // 225 messages.
    ChildProcess reader("/usr/bin/setpriv",
                        {"--reuid=65534", "--regid=65534", "--clear-groups", MAPI_TEST_WRITER, "watch", store.string(),
                         folderId, std::to_string(25 * (kRounds + 1)), "40"},
                        {{"PLATFORM_ROOT", user.string()}, {"HOME", user.string()}, {"TMPDIR", temp.string()}});
    // The reader prints "open" once it has the store open, and the writers start only after that.
    ASSERT_EQ(reader.readLine(), "open");
    // Rounds of writers, one after another and some at once, while the reader reads.
    for (int round = 0; round < kRounds; round += 2) {
        std::thread other([&, round] { write("r" + std::to_string(round + 1) + "-"); });
        write("r" + std::to_string(round) + "-");
        other.join();
        // The pause leaves gaps in which no writer is at work while the reader reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::string out;
    // Collects the reader's output up to an empty line, taken here as its end.
    for (std::string line = reader.readLine(); !line.empty(); line = reader.readLine())
        out += line + "\n";
    EXPECT_EQ(reader.wait(), 0) << out;
    // No line may say "bad", and one line must report all 225 messages seen.
    EXPECT_EQ(out.find("bad"), std::string::npos) << out;
    EXPECT_NE(out.find("seen " + std::to_string(25 * (kRounds + 1)) + "\n"), std::string::npos) << out;
    // No damage mark was left for the store.
    EXPECT_FALSE(fs::exists(platform::DamageMark::PathOf(store)));
    // What the reader read from it took no room that outlives it.
    EXPECT_TRUE(fs::is_empty(temp)) << fs::directory_iterator(temp)->path();
    // The writers' own view of the store: whole, and not marked.
    fs::permissions(closed, fs::perms::owner_all);
    // Runs the admin tool's check of the store file, with the folder back to owner-only access.
    const ChildResult check = RunChild(MAPIADMIN, {"store", "check", store.string()});
    EXPECT_NE(check.out.find("is intact"), std::string::npos) << check.out << check.err;
}
