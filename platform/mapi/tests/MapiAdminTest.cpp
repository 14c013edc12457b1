// The mapiadmin program, run as users and scenario scripts run it.
#include "MapiTestUtil.h"

#include "mapi/Mapi.h"
#include "mapi/ProfileRegistry.h"

#include "FileBytes.h"
#include "RunChild.h"
#include "base/DamageMark.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace mapitest;

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string PropertyTextHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class AdminTool : public ::testing::Test {
protected:
    Result Run(const std::vector<std::string>& args)
    {
        // The file is rewritten on every run, so err only ever holds the stderr of the latest
        // call.
        const auto errFile = root.path() / "stderr.txt";
        // Every word is single-quoted, so arguments with spaces, quotes or an empty string reach
        // the tool as one argument each. The tool path is quoted too.
        std::string cmd = Quote(MAPIADMIN);
        for (const auto& a : args)
            cmd += " " + Quote(a);
        // popen only captures stdout, so stderr goes to a file in the test's own root and is read
        // back after the child ends.
        cmd += " 2>" + Quote(errFile.string());
        // A popen failure leaves p null. The read loop is then skipped and the code stays -1.
        FILE* p = popen(cmd.c_str(), "r");
        Result r{-1, {}, {}};
        char buf[4096];
        size_t n;
        // All of stdout is read before pclose. A child that fills the pipe would otherwise block,
        // and pclose would wait for it forever.
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        int status = p ? pclose(p) : -1;
        // A child that did not exit normally (for example, one killed by a signal) reports -1, so
        // it can never match an expected 0, 1 or 2.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(errFile);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        // Trailing newlines are dropped so that single-line output, such as the entry ID printed
        // by "message create", can be passed straight back as an argument or compared as is.
        while (!r.out.empty() && r.out.back() == '\n')
            r.out.pop_back();
        return r;
    }
    // The same path is returned on every call, so all commands in a test act on one store file in
    // that test's root.
    std::string Store() const { return (root.path() / "p.store").string(); }
    std::string WriteFile(const std::string& name, const std::string& content)
    {
        const auto p = root.path() / name;
        // Binary mode keeps bytes such as NUL unchanged. The temporary stream is flushed and
        // closed at the end of the statement, before the path is returned.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    // Counts the elements of the JSON array that "message list --json" prints. A non-zero exit is
    // recorded as a failure, but the parse is still tried.
    size_t CountMessages(const std::string& folder)
    {
        Result r = Run({"message", "list", Store(), folder, "--json"});
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out).size();
    }

    TempRoot root;
};

} // namespace

TEST_F(AdminTool, BuildsAScenarioThatTheLibraryReads)
{
    ASSERT_EQ(Run({"profile", "create", "Work"}).code, 0);
    // The store is attached to profile "Work", which is why MAPILogonEx on "Work" can later reach
    // the message by entry ID alone.
    Result created = Run({"store", "create", Store(), "--name", "Personal Folders", "--profile", "Work"});
    ASSERT_EQ(created.code, 0) << created.err;
    ASSERT_EQ(Run({"folder", "create", Store(), "Projects"}).code, 0);
    ASSERT_EQ(Run({"folder", "create", Store(), "Projects/Alpha"}).code, 0);
    const std::string file = WriteFile("report.txt", "report contents");
    // The "#0x8503" form names a named property by numeric ID (the library lookup below asks for
    // MNID_ID 0x8503). "LumivaneItem" names one by string. Both sets are given by their symbolic
    // names.
    Result msg = Run({"message", "create", Store(), "Projects/Alpha", "--subject", "Status", "--body", "All fine",
                      "--class", "IPM.Appointment", "--prop", "PR_IMPORTANCE=2", "--named",
                      "PSETID_Common/#0x8503/bool=true", "--named", "PS_PUBLIC_STRINGS/LumivaneItem/bool=1",
                      "--attach", file, "--to", "Ann:ann@example.com"});
    ASSERT_EQ(msg.code, 0) << msg.err;
    // "message create" prints the new message's entry ID as hex on stdout.
    const std::string eid = msg.out;

    // The library sees it all, through a session on the profile.
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    ComPtr<IMAPISession> session;
    ASSERT_EQ(MAPILogonEx(0, const_cast<char*>("Work"), nullptr, MAPI_EXTENDED | MAPI_NEW_SESSION, session.put()), S_OK);
    // Two hex digits make one byte, so the binary ID is half the length of the text.
    Bytes bin(eid.size() / 2, '\0');
    ASSERT_TRUE(FBinFromHex(const_cast<char*>(eid.c_str()), reinterpret_cast<LPBYTE>(bin.data())));
    ComPtr<IUnknown> unk;
    ULONG type = 0;
    // The entry is opened through the session, not through a store, so this also checks that the
    // profile knows the store.
    ASSERT_EQ(session->OpenEntry(ULONG(bin.size()), (LPENTRYID)bin.data(), nullptr, 0, &type, unk.put()), S_OK);
    auto* m = static_cast<IMessage*>(unk.get());
    EXPECT_EQ(GetText(m, PR_SUBJECT), "Status");
    EXPECT_EQ(GetText(m, PR_MESSAGE_CLASS), "IPM.Appointment");
    EXPECT_EQ(GetLong(m, PR_IMPORTANCE), 2);
    // Named properties get their property IDs from the store, so the ID has to be looked up by set
    // and number before the value can be read.
    MAPINAMEID name{const_cast<GUID*>(&PSETID_Common), MNID_ID, {}};
    name.Kind.lID = 0x8503;
    LPMAPINAMEID list = &name;
    LPSPropTagArray tags = nullptr;
    ASSERT_EQ(m->GetIDsFromNames(1, &list, 0, &tags), S_OK);
    // The looked-up ID is combined with PT_BOOLEAN. "bool=true" on the command line must read back
    // as 1.
    EXPECT_EQ(GetLong(m, PROP_TAG(PT_BOOLEAN, PROP_ID(tags->aulPropTag[0]))) & 0xFF, 1);
    MAPIFreeBuffer(tags);
    // The message and the session are released before MAPIUninitialize, so no MAPI object outlives
    // the library's initialization.
    unk = nullptr;
    session = nullptr;
    MAPIUninitialize();

    // show --json gives the same back, attachment bytes included.
    Result show = Run({"message", "show", Store(), eid, "--json"});
    ASSERT_EQ(show.code, 0) << show.err;
    auto j = nlohmann::json::parse(show.out);
    EXPECT_EQ(j["props"]["PR_BODY"], "All fine");
    EXPECT_EQ(j["attachments"][0]["filename"], "report.txt");
    // 15 is the length of "report contents", the attachment file's content.
    EXPECT_EQ(j["attachments"][0]["bytes"], 15);
    EXPECT_EQ(j["recipients"][0]["address"], "ann@example.com");
    // Both --named options, the numeric and the string form, must come back.
    ASSERT_EQ(j["named"].size(), 2u);

    // A change advances the modification time.
    const std::string before = j["props"]["PR_LAST_MODIFICATION_TIME"];
    ASSERT_EQ(Run({"message", "change", Store(), eid, "--subject", "Status 2"}).code, 0);
    auto j2 = nlohmann::json::parse(Run({"message", "show", Store(), eid, "--json"}).out);
    EXPECT_EQ(j2["props"]["PR_SUBJECT"], "Status 2");
    EXPECT_GT(j2["props"]["PR_LAST_MODIFICATION_TIME"].get<std::string>(), before);

    // "folder list" prints paths with a leading slash, even though they were created without one.
    EXPECT_EQ(Run({"folder", "list", Store()}).out.find("/Projects/Alpha") != std::string::npos, true);
    Result dump = Run({"store", "dump", Store(), "--json"});
    ASSERT_EQ(dump.code, 0);
    EXPECT_NE(dump.out.find("Status 2"), std::string::npos);
    ASSERT_EQ(Run({"message", "delete", Store(), eid}).code, 0);
    // "message delete" takes the entry ID alone, with no folder.
    EXPECT_EQ(CountMessages("Projects/Alpha"), 0u);
    ASSERT_EQ(Run({"folder", "delete", Store(), "Projects"}).code, 0);
    // Deleting "Projects" takes "Projects/Alpha" with it. Listing the gone subfolder then exits 1:
    // the path is well formed, but nothing is there.
    EXPECT_EQ(Run({"message", "list", Store(), "Projects/Alpha"}).code, 1);
}

TEST_F(AdminTool, MessagesFromJson)
{
    ASSERT_EQ(Run({"store", "create", Store()}).code, 0);
    // The length argument keeps the leading NUL, so the file holds exactly 4 bytes.
    const std::string att = WriteFile("data.bin", std::string("\0\1\2\3", 4));
    // "props" keys are either tag names or "0xID:type". "named" entries give a set (symbolic or a
    // braced GUID), then "id" or "name", a type and a value. Binary values are hex text.
    // "associated": true files the message among the folder's associated contents.
    const std::string json = WriteFile("msg.json", R"({
        "subject": "From JSON", "body": "Body text", "class": "IPM.Task", "associated": true,
        "props": {"PR_IMPORTANCE": 1, "0x6701:time": "2030-01-02T03:04:05Z", "0x6702:mv-string": ["a", "b"]},
        "named": [{"set": "PSETID_Task", "id": 33025, "type": "long", "value": 2},
                  {"set": "{11111111-2222-3333-4444-555555555555}", "name": "PRS_SEARCH_KEY", "type": "binary",
                   "value": "00ff"}],
        "attachments": [{"file": ")" + att + R"(", "name": "renamed.bin"}],
        "recipients": [{"name": "Bob", "type": "cc"}]
    })");
    Result r = Run({"message", "create", Store(), "Tasks", "--json", json});
    ASSERT_EQ(r.code, 0) << r.err;
    // The associated message is not among the ordinary contents that CountMessages lists.
    EXPECT_EQ(CountMessages("Tasks"), 0u); // associated
    auto j = nlohmann::json::parse(Run({"message", "show", Store(), r.out, "--json"}).out);
    EXPECT_EQ(j["props"]["PR_SUBJECT"], "From JSON");
    // A "0xID:type" key comes back as the full tag: "time" gives 0x67010040, and "mv-string" gives
    // 0x6702101F with the array intact.
    EXPECT_EQ(j["props"]["0x67010040"], "2030-01-02T03:04:05Z");
    EXPECT_EQ(j["props"]["0x6702101F"], nlohmann::json::array({"a", "b"}));
    EXPECT_EQ(j["attachments"][0]["filename"], "renamed.bin");
    EXPECT_EQ(j["attachments"][0]["bytes"], 4);
    EXPECT_EQ(j["recipients"][0]["type"], "cc");
    bool sawKey = false;
    // The named entries come back in no order that the test relies on, so they are scanned rather
    // than indexed.
    for (const auto& n : j["named"])
        sawKey |= n.contains("name") && n["name"] == "PRS_SEARCH_KEY" && n["value"] == "00ff";
    EXPECT_TRUE(sawKey);
    // With --associated, the list shows the associated contents, where this message was filed.
    Result assoc = Run({"message", "list", Store(), "Tasks", "--associated"});
    EXPECT_NE(assoc.out.find("From JSON"), std::string::npos);
}

// Large values are written out in pieces: a long body whose characters of two UTF-16 units, quotes
// and line ends fall on every piece's edge, and a long binary value, come out whole and exact,
// as JSON and as text.
TEST_F(AdminTool, LargeValuesAreShownWhole)
{
    // Whatever order "show" writes the large values in, the body and the blob must each come back
    // as one exact value.
    ASSERT_EQ(Run({"store", "create", Store()}).code, 0);
    // Runs of one-unit characters between characters of two units, so that a character of two
    // units straddles every multiple of 4,096 units.
    auto run = [](std::size_t units) {
        static const char* const kinds[] = {"a", "\"", "\\", "\n", "\t", "\u00e9", "/"};
        std::string text;
        for (std::size_t i = 0; i < units; ++i)
            text += kinds[i % 7];
        return text;
    };
    // 4095 units, then each loop adds a two-unit emoji plus 4094 units, 4096 in all. The first
    // emoji takes units 4095 and 4096, the next 8191 and 8192, so one spans every multiple of
    // 4096.
    std::string body = run(4095);
    for (int i = 0; i < 150; ++i)
        body += "\U0001F600" + run(4094);
    std::string binary;
    // 200000 bytes whose value steps by 7. Since 7 is odd, every byte value 0 to 255 appears.
    for (int i = 0; i < 200000; ++i)
        binary += static_cast<char>(i * 7);
    nlohmann::json message = {{"subject", "Long"}, {"body", body}};
    message["named"] = nlohmann::json::array({{{"set", "PSETID_Common"}, {"name", "Blob"}, {"type", "binary"},
                                               {"value", PropertyTextHex(binary)}}});
    // The message goes in as a JSON file, so the body passes through JSON escaping on the way in
    // and on the way out.
    const Result made = Run({"message", "create", Store(), "Inbox", "--json", WriteFile("long.json", message.dump())});
    ASSERT_EQ(made.code, 0) << made.err;

    const Result json = Run({"message", "show", Store(), made.out, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto shown = nlohmann::json::parse(json.out);
    // EXPECT_TRUE with == keeps a failure from printing both long values in full.
    EXPECT_TRUE(shown["props"]["PR_BODY"] == body);
    ASSERT_EQ(shown["named"].size(), 1u);
    EXPECT_TRUE(shown["named"][0]["value"] == PropertyTextHex(binary));

    const Result text = Run({"message", "show", Store(), made.out});
    ASSERT_EQ(text.code, 0) << text.err;
    // The text form prints the body raw after "PR_BODY = ", so its embedded newlines and tabs must
    // appear unescaped and unbroken.
    EXPECT_NE(text.out.find("PR_BODY = " + body + "\n"), std::string::npos);
    // In the text form, a named binary value is printed as hex after its set, name and type.
    EXPECT_NE(text.out.find("/Blob/binary = " + PropertyTextHex(binary)), std::string::npos);
}

TEST_F(AdminTool, BadInputIsRefusedAndChangesNothing)
{
    ASSERT_EQ(Run({"store", "create", Store()}).code, 0);
    // Exit code 2 means a usage or input error found before the store is touched, as for no
    // arguments or an unknown command. Exit code 1 below means the store refused an operation.
    EXPECT_EQ(Run({}).code, 2);
    EXPECT_EQ(Run({"frobnicate"}).code, 2);
    Result badValue = Run({"message", "create", Store(), "Inbox", "--prop", "PR_IMPORTANCE=high"});
    EXPECT_EQ(badValue.code, 2);
    // A value that does not parse as the property's type is named in the error.
    EXPECT_NE(badValue.err.find("bad integer value"), std::string::npos);
    EXPECT_EQ(Run({"message", "create", Store(), "Inbox", "--attach", "/no/such/file"}).code, 2);
    EXPECT_EQ(Run({"message", "create", Store(), "Inbox", "--prop", "PR_NOPE=1"}).code, 2);
    EXPECT_EQ(Run({"message", "create", Store(), "Inbox", "--json", WriteFile("bad.json", "{not json")}).code, 2);
    EXPECT_EQ(Run({"message", "create", Store(), "Inbox", "--json", WriteFile("bad2.json", R"({"colour": 1})")}).code,
              2);
    EXPECT_EQ(Run({"message", "show", Store(), "xyz"}).code, 2);
    // PR_ENTRYID=00 parses, so this is not a usage error (2). The store itself refuses it, which
    // gives 1.
    EXPECT_EQ(Run({"message", "create", Store(), "Inbox", "--prop", "PR_ENTRYID=00"}).code, 1); // computed
    // No create in this test got as far as saving a message.
    EXPECT_EQ(CountMessages("Inbox"), 0u);
    // A new store already has an Inbox, so creating it again fails with 1. So does creating a
    // store over an existing file.
    EXPECT_EQ(Run({"folder", "create", Store(), "Inbox"}).code, 1);
    EXPECT_EQ(Run({"store", "create", Store()}).code, 1);

    const std::string junk = WriteFile("junk.store", "definitely not a store");
    // A file that is not a store gives MAPI_E_CORRUPT_STORE with 1, and the dump must leave its
    // bytes untouched.
    Result corrupt = Run({"store", "dump", junk});
    EXPECT_EQ(corrupt.code, 1);
    EXPECT_NE(corrupt.err.find("MAPI_E_CORRUPT_STORE"), std::string::npos);
    std::ifstream in(junk);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "definitely not a store");
    // Deleting a profile that does not exist is a refused operation (1), not a usage error.
    EXPECT_EQ(Run({"profile", "delete", "Nobody"}).code, 1);
}

TEST_F(AdminTool, SharedStoreFilesAreAttachedToSeveralProfiles)
{
    std::filesystem::create_directory(root.path() / "shared");
    const std::string pub = (root.path() / "shared" / "public.store").string();
    // The public store lives in its own folder, apart from any profile, so that several profiles
    // can attach to the same file.
    ASSERT_EQ(Run({"store", "create", pub, "--kind", "public", "--name", "Public Folders"}).code, 0);
    ASSERT_EQ(Run({"profile", "create", "Ann"}).code, 0);
    ASSERT_EQ(Run({"profile", "create", "Bob", "--default"}).code, 0);
    ASSERT_EQ(Run({"store", "attach", "Ann", pub}).code, 0);
    ASSERT_EQ(Run({"store", "attach", "Bob", pub}).code, 0);
    // Attaching the same file to the same profile a second time is refused with 1.
    EXPECT_EQ(Run({"store", "attach", "Bob", pub}).code, 1);
    EXPECT_NE(Run({"store", "list", "Ann"}).out.find("Public Folders"), std::string::npos);
    // --default marks Bob, and "profile list" shows the mark after the name.
    EXPECT_NE(Run({"profile", "list"}).out.find("Bob (default)"), std::string::npos);
    ASSERT_EQ(Run({"store", "detach", "Ann", pub}).code, 0);
    // Once detached, "store list" prints nothing at all for Ann.
    EXPECT_EQ(Run({"store", "list", "Ann"}).out, "");
    // Detaching a store the profile no longer has is refused with 1.
    EXPECT_EQ(Run({"store", "detach", "Ann", pub}).code, 1);
}

TEST_F(AdminTool, FolderPathsNameFoldersOnly)
{
    ASSERT_EQ(Run({"store", "create", Store()}).code, 0);
    const std::string before = Run({"folder", "list", Store()}).out;
    // Each path has an empty, "." or ".." segment, or a doubled or trailing slash. "folder create"
    // and "message create" must both refuse every one with 2, with an error mentioning "folder".
    for (const char* path : {"..", ".", "Inbox/..", "Inbox/./z", "Inbox//z", "Inbox/", "//Inbox"}) {
        const Result r = Run({"folder", "create", Store(), path});
        EXPECT_EQ(r.code, 2) << path;
        EXPECT_NE(r.err.find("folder"), std::string::npos) << r.err;
        EXPECT_EQ(Run({"message", "create", Store(), path, "--subject", "x"}).code, 2) << path;
    }
    // None of the refused paths created a folder.
    EXPECT_EQ(Run({"folder", "list", Store()}).out, before);
    // A path as "folder list" prints it, with the slash in front.
    EXPECT_EQ(Run({"folder", "create", Store(), "/Inbox/Sub"}).code, 0);
    EXPECT_NE(Run({"folder", "list", Store()}).out.find("/Inbox/Sub"), std::string::npos);
}

TEST_F(AdminTool, StoreCreateNeedsAnExistingFolder)
{
    // Creating a store whose parent folder is missing is an input error (2), and the folder must
    // not be made along the way.
    const auto missing = root.path() / "missing" / "p.store";
    const Result r = Run({"store", "create", missing.string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(root.path() / "missing"));
}

// A store in a folder the user may not write (SQLite can make no log beside it), and a store
// file the user may not write in a folder they may: both are read, and every change is refused
// as what it is (MAPI_E_NO_ACCESS), not as damage. Root may write anything, so as root the
// tool runs as the user "nobody".
TEST_F(AdminTool, AStoreTheUserMayNotWriteIsReadAndNotTakenForDamaged)
{
    namespace fs = std::filesystem;
    // Stays empty when not root, so runAsUser then runs the tool directly.
    std::vector<std::string> asUser;
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv: no way to run as an ordinary user";
        // The tool path comes after setpriv's own options, so setpriv runs it with the arguments
        // that runAsUser appends.
        asUser = {"--reuid=65534", "--regid=65534", "--clear-groups", MAPIADMIN};
    }
    // Prepends the setpriv prefix, if any. PLATFORM_ROOT points the tool at "user", a folder
    // anyone may write, so the tool can keep its own files there when run under a different
    // identity.
    auto runAsUser = [&](std::vector<std::string> args) {
        args.insert(args.begin(), asUser.begin(), asUser.end());
        ChildOptions options;
        options.environment["PLATFORM_ROOT"] = (root.path() / "user").string();
        return RunChild(asUser.empty() ? fs::path(MAPIADMIN) : fs::path("/usr/bin/setpriv"), args, options);
    };
    // Others may pass through the root but not list it or create in it. They can still reach the
    // subfolders below by name.
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(root.path() / "user");
    // "user" is open to everyone, for the tool's own files under PLATFORM_ROOT.
    fs::permissions(root.path() / "user", fs::perms::all);
    const fs::path closed = root.path() / "closed", open = root.path() / "open";
    fs::create_directory(closed);
    fs::create_directory(open);
    // "open" may be written by anyone, so the only thing not writable here is the store file
    // itself.
    fs::permissions(open, fs::perms::all);
    const std::string inClosed = (closed / "shared.store").string(), readOnlyFile = (open / "shared.store").string();
    // Both stores are filled as the test's own user, before their permissions are narrowed.
    for (const std::string& store : {inClosed, readOnlyFile}) {
        ASSERT_EQ(Run({"store", "create", store, "--kind", "public"}).code, 0);
        ASSERT_EQ(Run({"folder", "create", store, "Team"}).code, 0);
        ASSERT_EQ(Run({"message", "create", store, "Team", "--subject", "Agenda", "--body", "Text"}).code, 0);
    }
    // "closed" becomes read and execute only: the store in it can be opened and read, but no file
    // can be created beside it.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The file becomes read-only while its folder stays writable: the second case.
    fs::permissions(readOnlyFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    for (const std::string& store : {inClosed, readOnlyFile}) {
        // A snapshot of the bytes, to show that reading and the refused changes leave the file
        // exactly as it was.
        const std::string before = ReadFileBytes(store);
        const ChildResult list = runAsUser({"message", "list", store, "Team"});
        EXPECT_EQ(list.exitCode, 0) << store << ": " << list.err;
        EXPECT_NE(list.out.find("Agenda"), std::string::npos) << list.out;
        const ChildResult check = runAsUser({"store", "check", store});
        EXPECT_EQ(check.exitCode, 0) << store << ": " << check.err;
        EXPECT_NE(check.out.find("is intact"), std::string::npos) << check.out;
        const ChildResult folders = runAsUser({"folder", "list", store});
        EXPECT_EQ(folders.exitCode, 0) << folders.err;
        EXPECT_NE(folders.out.find("Team"), std::string::npos) << folders.out;
        // A message change and a folder change: each must fail with 1 and MAPI_E_NO_ACCESS, with
        // nothing in the error about corruption.
        for (const auto& change : std::vector<std::vector<std::string>>{
                 {"message", "create", store, "Team", "--subject", "New"}, {"folder", "create", store, "Later"}}) {
            const ChildResult refused = runAsUser(change);
            EXPECT_EQ(refused.exitCode, 1) << store << " " << change[0];
            EXPECT_NE(refused.err.find("MAPI_E_NO_ACCESS"), std::string::npos) << refused.err;
            EXPECT_EQ(refused.err.find("CORRUPT"), std::string::npos) << refused.err;
        }
        EXPECT_TRUE(before == ReadFileBytes(store)) << store;
        // No damage mark is left beside the store either.
        EXPECT_FALSE(fs::exists(platform::DamageMark::PathOf(store))) << store;
    }
    // The folder exists, so this is not the usage error (2) of a missing folder. The store refuses
    // with 1 and names the folder it cannot write.
    const ChildResult created = runAsUser({"store", "create", (closed / "new.store").string()});
    EXPECT_EQ(created.exitCode, 1);
    EXPECT_NE(created.err.find("the folder \"" + closed.string() + "\" cannot be written"), std::string::npos)
        << created.err;
    EXPECT_FALSE(fs::exists(closed / "new.store"));
    // Gives the owner write access back, so the folder and its contents can be removed afterwards.
    fs::permissions(closed, fs::perms::owner_all);
}

// Two programs that make the same store or profile at the same moment: exactly one makes it.
TEST_F(AdminTool, ConcurrentCreationHasOneWinner)
{
    // Forks two children that exec the tool with the same arguments at once, waits for both and
    // returns their exit codes sorted. {0, 1} means exactly one succeeded, whichever it was.
    auto both = [&](const std::vector<std::string>& args) {
        std::vector<pid_t> pids;
        for (int i = 0; i < 2; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // The children's stdout and stderr go to /dev/null, so nothing from the race mixes
                // into the test's output.
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                std::vector<char*> argv{const_cast<char*>(MAPIADMIN)};
                for (const auto& a : args)
                    argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                // execv returns only on failure. _exit(127) then ends the child without running
                // the parent's exit handlers, and 127 makes that round fail.
                execv(MAPIADMIN, argv.data());
                _exit(127);
            }
            pids.push_back(pid);
        }
        std::vector<int> codes;
        for (const pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        std::sort(codes.begin(), codes.end());
        return codes;
    };
    // Twelve rounds give the race several chances to go wrong, each on a fresh store name and
    // profile name.
    for (int round = 0; round < 12; ++round) {
        const std::string store = (root.path() / ("s" + std::to_string(round) + ".store")).string();
        EXPECT_EQ(both({"store", "create", store}), (std::vector<int>{0, 1})) << "round " << round;
        ComPtr<IMsgStore> s;
        // The winner's store must open with the library, so the file it left is complete.
        EXPECT_EQ(mapi::OpenStoreFile(store, 0, s.put()), S_OK);
        const std::string profile = "P" + std::to_string(round);
        EXPECT_EQ(both({"profile", "create", profile}), (std::vector<int>{0, 1})) << "round " << round;
        EXPECT_TRUE(mapi::ProfileRegistry::Exists(profile));
    }
    // Nothing half-made is left beside the stores.
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
        EXPECT_EQ(entry.path().string().find(".creating"), std::string::npos) << entry.path();
}

TEST_F(AdminTool, LongJsonTextsArriveWhole)
{
    ASSERT_EQ(Run({"store", "create", Store()}).code, 0);
    // Characters of every UTF-8 length, written as they are and as escapes (a surrogate pair
    // too), repeated past several of the pieces a long text is read in, so that pieces end at
    // every kind of place.
    const std::string unit = R"(é€😀\"\\\n\ud83d\ude00x)";
    const std::string decoded = "é€😀\"\\\n😀x";
    std::string raw, expected;
    // 100000 units make 2.8 MB of JSON text per field, long enough that the text is read in many
    // pieces.
    for (int i = 0; i < 100000; ++i) {
        raw += unit;
        expected += decoded;
    }
    const std::string json = WriteFile("long.json", R"({"subject": "long", "body": ")" + raw +
                                                        R"(", "props": {"0x6703:string": ")" + raw + R"("}})");
    Result r = Run({"message", "create", Store(), "Inbox", "--json", json});
    ASSERT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(Run({"message", "show", Store(), r.out, "--json"}).out);
    EXPECT_EQ(j["props"]["PR_SUBJECT"], "long");
    EXPECT_TRUE(j["props"]["PR_BODY"] == expected) << "the body differs";
    EXPECT_TRUE(j["props"]["0x6703001F"] == expected) << "the long property differs";

    // A raw control character deep inside a long text is bad JSON, as anywhere else.
    const Result bad = Run({"message", "create", Store(), "Inbox", "--json",
                            WriteFile("bad.json", R"({"body": ")" + raw + "\t" + raw + R"("})")});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("bad JSON"), std::string::npos) << bad.err;
    // Only the first, valid message was saved.
    EXPECT_EQ(CountMessages("Inbox"), 1u);
}

TEST_F(AdminTool, JsonValuesThatCannotBeKeptAreRefused)
{
    ASSERT_EQ(Run({"store", "create", Store()}).code, 0);
    auto create = [&](const std::string& json) {
        return Run({"message", "create", Store(), "Inbox", "--json", WriteFile("m.json", json)});
    };
    // 1e400 is beyond the range of a double. The error must say "too large" in the tool's own
    // words, with no nlohmann exception text in it.
    const Result huge = create(R"({"props": {"PR_IMPORTANCE": 1e400}})");
    EXPECT_EQ(huge.code, 2);
    EXPECT_NE(huge.err.find("too large"), std::string::npos) << huge.err;
    EXPECT_EQ(huge.err.find("[json.exception"), std::string::npos) << huge.err;
    // 2^64 - 1 is a valid JSON number but does not fit PR_IMPORTANCE, so it is refused with 2.
    EXPECT_EQ(create(R"({"props": {"PR_IMPORTANCE": 18446744073709551615}})").code, 2);
    // 4294967296 is 2^32, one past the range of a 32-bit named-property ID.
    EXPECT_EQ(create(R"({"named": [{"set": "PSETID_Task", "id": 4294967296, "type": "long", "value": 1}]})").code, 2);
    // An escaped NUL is valid JSON but is refused with an error naming NUL, both in the subject
    // and in a property given by tag name.
    const Result nul = create(R"({"subject": "before\u0000after"})");
    EXPECT_EQ(nul.code, 2);
    EXPECT_NE(nul.err.find("NUL"), std::string::npos) << nul.err;
    EXPECT_EQ(create(R"({"props": {"PR_BODY": "a\u0000b"}})").code, 2);
    EXPECT_EQ(create(R"({"recipients": [{"name": ""}]})").code, 2);
    EXPECT_EQ(Run({"message", "create", Store(), "Inbox", "--to", ""}).code, 2);
    EXPECT_EQ(Run({"message", "create", Store(), "Inbox", "--to", ":ann@example.com"}).code, 2);
    EXPECT_EQ(Run({"message", "create", Store(), "Inbox", "--named", "PSETID_Task/#4294967296/long=1"}).code, 2);
    // None of the refused creates left a message.
    EXPECT_EQ(CountMessages("Inbox"), 0u);
}

TEST_F(AdminTool, ADamagedRegistryIsNamedAsEverywhere)
{
    ASSERT_EQ(Run({"profile", "create", "Work"}).code, 0);
    const auto registry = root.path() / "registry.db";
    // The registry file is replaced by non-empty junk. The tool must report it with the standard
    // corrupt-registry message and exit 1.
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << "no registry at all, but not empty either";
    const Result r = Run({"profile", "list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("The configuration registry database is corrupt."), std::string::npos) << r.err;
}
