// The reminders window in the headless host program, with the library installed as the host's
// client extension by its setup entry: a due item of a reminder folder raises the window on the
// engine's timer, once, and the host's script drives its buttons.
#include "ScriptLines.h"
#include "TempRoot.h"
#include "DesktopSession.h"
#include "RealInput.h"
#include "ReminderEngine.h"
#include "ReminderFolderKey.h"
#include "ChildProcess.h"
#include "RunChild.h"
#include "VirtualDisplay.h"
#include "base/PlatformRoot.h"
#include "base/WinTime.h"
#include "host/HostSession.h"
#include "mapi/Mapi.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/StoreAccess.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

namespace {

using addintest::CountLines;
using addintest::Lines;

using Bytes = std::vector<BYTE>;

// One minute in FILETIME units of 100 ns: 60 s × 10,000,000 ticks per second = 600,000,000.
constexpr ULONGLONG kMinute = 600000000ULL;

// Maps a named property (set and numeric id) to a tag for this object's store. MAPI_CREATE
// registers the name if the store does not know it yet. The returned tag's type bits are replaced
// by `type`, so one name can be read or written as PT_SYSTIME, PT_BOOLEAN, PT_LONG or PT_BINARY.
// Returns PR_NULL when the lookup fails.
ULONG Named(IMAPIProp* object, const GUID& set, LONG id, ULONG type)
{
    MAPINAMEID name{const_cast<LPGUID>(&set), MNID_ID, {id}};
    LPMAPINAMEID names[] = {&name};
    LPSPropTagArray tags = nullptr;
    if (FAILED(object->GetIDsFromNames(1, names, MAPI_CREATE, &tags)))
        return PR_NULL;
    // The tag array comes from the MAPI allocator, so the tag is copied out before the buffer is
    // freed.
    const ULONG tag = CHANGE_PROP_TYPE(tags->aulPropTag[0], type);
    MAPIFreeBuffer(tags);
    return tag;
}

// The current UTC time as 100-ns ticks since 1601, in the same unit as every signal time these
// tests compare.
ULONGLONG Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME splits the count into two 32-bit halves; the high half is shifted up and the low
    // half is OR-ed in.
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Every test starts from the same world: a default profile "Work" with a personal store and a
// mailbox, the host registered, the extension installed, and a Team folder in the mailbox holding
// one item, "Standup", whose reminder fell due an hour ago.
class RemindersWindowEndToEnd : public ::testing::Test {
protected:
    // The order matters. The stores must be in the profile before the host registers, and the
    // extension is installed through the rundll entry before any test starts the host.
    void SetUp() override
    {
        ASSERT_EQ(mapi::ProfileRegistry::Create("Work"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::SetDefault("Work"), S_OK);
        const auto dir = platform::StoresDirectory();
        ASSERT_EQ(mapi::CreateStoreFile(dir / "personal.store", mapi::StoreKind::Personal, u"Personal Folders"), S_OK);
        ASSERT_EQ(mapi::CreateStoreFile(dir / "mailbox.store", mapi::StoreKind::PrivateMailbox, u"Mailbox - Ann"), S_OK);
        for (const char* name : {"personal.store", "mailbox.store"})
            ASSERT_EQ(mapi::ProfileRegistry::AddStore("Work", dir / name), S_OK);
        ASSERT_EQ(RunChild(MAILHOST_PROGRAM, {"--register"}).exitCode, 0);
        const ChildResult installed = RunChild(RUNDLL_PROGRAM, {std::string(LUMIVANE_LIBRARY) + ",RunDLLRegisterExtension"});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        // SetUp runs after construction, so this virtual call reaches a derived fixture's
        // override. That is how RemindersWindowMarkedByUser leaves the folder unmarked.
        MakeItem(MarkedByKey());
    }

    // Whether SetUp marks the folder through its registry key (else a test's script marks it).
    virtual bool MarkedByKey() const { return true; }

    // Writes the script to script.txt in the temp root and always appends "quit", so the host ends
    // by itself. Waits for exit and returns the host's stdout as lines. A non-zero exit is
    // reported but does not stop the test. Options pass through unchanged, so no time zone is
    // forced here.
    std::vector<std::string> Host(const std::string& version, const std::string& script, const ChildOptions& options = {})
    {
        const auto file = root.path() / "script.txt";
        std::ofstream(file) << script << "quit\n";
        const ChildResult run =
            RunChild(MAILHOST_PROGRAM, {"--headless", "--version", version, "--script", file.string()}, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Lines(run.out);
    }

    // A folder of the mailbox (marked a reminder folder when asked), with an item whose reminder
    // is due.
    void MakeItem(bool mark)
    {
        // Each helper brackets its store work between MAPIInitialize and MAPIUninitialize. The
        // inner braces release every ComPtr before MAPIUninitialize runs.
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> mailbox;
            ASSERT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "mailbox.store", MDB_WRITE, mailbox.put()), S_OK);
            // The Team folder is made directly under the mailbox's top IPM folder, so its tree
            // path reads "Mailbox - Ann/Team".
            const host::Binary top = host::GetBinaryProp(mailbox.get(), PR_IPM_SUBTREE_ENTRYID);
            ULONG type = 0;
            ComPtr<IMAPIFolder> parent, team;
            ASSERT_EQ(mailbox->OpenEntry(static_cast<ULONG>(top.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(top.data())),
                                         nullptr, MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(parent.put())),
                      S_OK);
            ASSERT_EQ(parent->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Team"), nullptr, nullptr, 0, team.put()), S_OK);
            ComPtr<IMessage> message;
            ASSERT_EQ(team->CreateMessage(nullptr, 0, message.put()), S_OK);
            SPropValue p[4]{};
            p[0].ulPropTag = PR_SUBJECT_A;
            p[0].Value.lpszA = const_cast<char*>("Standup");
            p[1].ulPropTag = PR_MESSAGE_CLASS_A;
            p[1].Value.lpszA = const_cast<char*>("IPM.Appointment");
            p[2].ulPropTag = Named(message.get(), PSETID_Common, 0x8503, PT_BOOLEAN);
            p[2].Value.b = 1;
            // One hour ago, which the window later shows as "since 1 hour overdue".
            const ULONGLONG due = Now() - 60 * kMinute;
            p[3].ulPropTag = Named(message.get(), PSETID_Common, 0x8560, PT_SYSTIME);
            // FILETIME lists the low half first: the DWORD cast keeps the low 32 bits, and the
            // shift gives the high ones.
            p[3].Value.ft = {static_cast<DWORD>(due), static_cast<DWORD>(due >> 32)};
            ASSERT_EQ(message->SetProps(4, p, nullptr), S_OK);
            // KEEP_OPEN_READWRITE keeps the message usable after the save, so its entry ID can be
            // read on the next line.
            ASSERT_EQ(message->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
            // Kept in `item` for ChangeItem, ReminderSet and AddTeamItem, which reopen the same
            // message later.
            item = host::GetBinaryProp(message.get(), PR_ENTRYID);

            // With `mark` false, the folder is left for a test's script to mark through the
            // options page.
            if (mark)
                MarkReminderFolder("Work", mailbox.get(), team.get());
        }
        MAPIUninitialize();
    }

    // Another item of the Team folder, due at `due`.
    void AddTeamItem(const char* subject, ULONGLONG due)
    {
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> mailbox;
            ASSERT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "mailbox.store", MDB_WRITE, mailbox.put()), S_OK);
            ULONG type = 0;
            ComPtr<IMessage> first;
            ASSERT_EQ(mailbox->OpenEntry(static_cast<ULONG>(item.size()), reinterpret_cast<LPENTRYID>(item.data()), nullptr, 0,
                                         &type, reinterpret_cast<LPUNKNOWN*>(first.put())),
                      S_OK);
            // The fixture keeps no ID for the Team folder, so the folder is found as the first
            // item's parent.
            const host::Binary teamId = host::GetBinaryProp(first.get(), PR_PARENT_ENTRYID);
            ComPtr<IMAPIFolder> team;
            ASSERT_EQ(mailbox->OpenEntry(static_cast<ULONG>(teamId.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(teamId.data())),
                                         nullptr, MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(team.put())),
                      S_OK);
            ComPtr<IMessage> message;
            ASSERT_EQ(team->CreateMessage(nullptr, 0, message.put()), S_OK);
            SPropValue p[4]{};
            p[0].ulPropTag = PR_SUBJECT_A;
            p[0].Value.lpszA = const_cast<char*>(subject);
            p[1].ulPropTag = PR_MESSAGE_CLASS_A;
            p[1].Value.lpszA = const_cast<char*>("IPM.Appointment");
            p[2].ulPropTag = Named(message.get(), PSETID_Common, 0x8503, PT_BOOLEAN);
            p[2].Value.b = 1;
            p[3].ulPropTag = Named(message.get(), PSETID_Common, 0x8560, PT_SYSTIME);
            p[3].Value.ft = {static_cast<DWORD>(due), static_cast<DWORD>(due >> 32)};
            ASSERT_EQ(message->SetProps(4, p, nullptr), S_OK);
            ASSERT_EQ(message->SaveChanges(0), S_OK);
        }
        MAPIUninitialize();
    }

    // An item with a due reminder in the default store's Calendar or Tasks (the Inbox's entry ID
    // property that names the folder).
    void AddDefaultFolderItem(ULONG folderTag, const char* subject)
    {
        // Uses the personal store: the default Calendar and Tasks are reached through entry-ID
        // properties on its receive folder (the Inbox).
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> personal;
            ASSERT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "personal.store", MDB_WRITE, personal.put()), S_OK);
            ULONG cb = 0;
            LPENTRYID inboxId = nullptr;
            ASSERT_EQ(personal->GetReceiveFolder(nullptr, 0, &cb, &inboxId, nullptr), S_OK);
            ULONG type = 0;
            ComPtr<IMAPIFolder> inbox, folder;
            ASSERT_EQ(personal->OpenEntry(cb, inboxId, nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(inbox.put())), S_OK);
            MAPIFreeBuffer(inboxId);
            const host::Binary id = host::GetBinaryProp(inbox.get(), folderTag);
            ASSERT_EQ(personal->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(id.data())),
                                          nullptr, MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(folder.put())),
                      S_OK);
            ComPtr<IMessage> message;
            ASSERT_EQ(folder->CreateMessage(nullptr, 0, message.put()), S_OK);
            SPropValue p[4]{};
            p[0].ulPropTag = PR_SUBJECT_A;
            p[0].Value.lpszA = const_cast<char*>(subject);
            p[1].ulPropTag = PR_MESSAGE_CLASS_A;
            // A task item for the Tasks folder and an appointment otherwise.
            p[1].Value.lpszA = const_cast<char*>(folderTag == PR_IPM_TASK_ENTRYID ? "IPM.Task" : "IPM.Appointment");
            p[2].ulPropTag = Named(message.get(), PSETID_Common, 0x8503, PT_BOOLEAN);
            p[2].Value.b = 1;
            // Due 30 minutes ago, so the add-in should list it on its first tick.
            const ULONGLONG due = Now() - 30 * kMinute;
            p[3].ulPropTag = Named(message.get(), PSETID_Common, 0x8560, PT_SYSTIME);
            p[3].Value.ft = {static_cast<DWORD>(due), static_cast<DWORD>(due >> 32)};
            ASSERT_EQ(message->SetProps(4, p, nullptr), S_OK);
            ASSERT_EQ(message->SaveChanges(0), S_OK);
        }
        MAPIUninitialize();
    }

    // Sets properties of the item as another program would (named ones of PSETID_Common by id).
    struct Change {
        // Designated initializers pick the fields, e.g. {.id = 0x8501, .type = PT_LONG, .time =
        // 15}. `text` wins over everything else and sets only the subject.
        LONG id = 0;
        ULONG type = PT_SYSTIME;
        ULONGLONG time = 0;           // a time, number or flag
        const char* text = nullptr;   // the subject instead
        const GUID* set = &PSETID_Common;
        std::vector<BYTE> bytes = {}; // PT_BINARY
    };
    // All changes go to the Standup item in one SetProps and one SaveChanges, so the store sees a
    // single modification.
    void ChangeItem(std::initializer_list<Change> changes)
    {
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> mailbox;
            ASSERT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "mailbox.store", MDB_WRITE, mailbox.put()), S_OK);
            ULONG type = 0;
            ComPtr<IMessage> message;
            ASSERT_EQ(mailbox->OpenEntry(static_cast<ULONG>(item.size()), reinterpret_cast<LPENTRYID>(item.data()), nullptr,
                                         MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(message.put())),
                      S_OK);
            std::vector<SPropValue> values;
            for (const Change& c : changes) {
                SPropValue v{};
                if (c.text) {
                    v.ulPropTag = PR_SUBJECT_A;
                    v.Value.lpszA = const_cast<char*>(c.text);
                } else {
                    // The tag is resolved on the message itself, in `set` (PSETID_Common unless
                    // given), with the type the change asks for.
                    v.ulPropTag = Named(message.get(), *c.set, c.id, c.type);
                    // `time` carries the value for every non-binary type: a FILETIME for
                    // PT_SYSTIME, 0 or 1 for PT_BOOLEAN, and a plain number for the rest
                    // (PT_LONG).
                    if (c.type == PT_SYSTIME)
                        v.Value.ft = {static_cast<DWORD>(c.time), static_cast<DWORD>(c.time >> 32)};
                    else if (c.type == PT_BOOLEAN)
                        v.Value.b = static_cast<unsigned short>(c.time);
                    else if (c.type == PT_BINARY)
                        v.Value.bin = {static_cast<ULONG>(c.bytes.size()), const_cast<BYTE*>(c.bytes.data())};
                    else
                        v.Value.l = static_cast<LONG>(c.time);
                }
                values.push_back(v);
            }
            ASSERT_EQ(message->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr), S_OK);
            ASSERT_EQ(message->SaveChanges(0), S_OK);
        }
        MAPIUninitialize();
    }

    // The item's reminder, and its copy's signal time in the back folder.
    std::optional<bool> ReminderSet()
    {
        // Empty when the item cannot be opened (for example once its folder is deleted) or when
        // the flag cannot be read as a boolean. Otherwise it is the 0x8503 flag's truth.
        std::optional<bool> set;
        EXPECT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> mailbox;
            EXPECT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "mailbox.store", 0, mailbox.put()), S_OK);
            ULONG type = 0;
            ComPtr<IMessage> message;
            if (SUCCEEDED(mailbox->OpenEntry(static_cast<ULONG>(item.size()), reinterpret_cast<LPENTRYID>(item.data()), nullptr, 0,
                                             &type, reinterpret_cast<LPUNKNOWN*>(message.put())))) {
                LPSPropValue value = nullptr;
                if (SUCCEEDED(HrGetOneProp(message.get(), Named(message.get(), PSETID_Common, 0x8503, PT_BOOLEAN), &value))) {
                    set = value->Value.b != 0;
                    MAPIFreeBuffer(value);
                }
            }
        }
        MAPIUninitialize();
        return set;
    }
    // The last row in the table's order, not necessarily the latest time, since CopySignalTimes
    // does not sort.
    std::optional<ULONGLONG> CopySignalTime()
    {
        const std::vector<ULONGLONG> all = CopySignalTimes();
        return all.empty() ? std::nullopt : std::optional(all.back());
    }
    // Every copy's signal time.
    std::vector<ULONGLONG> CopySignalTimes()
    {
        std::vector<ULONGLONG> signals;
        EXPECT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> personal;
            EXPECT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "personal.store", 0, personal.put()), S_OK);
            ULONG cb = 0;
            LPENTRYID inboxId = nullptr;
            EXPECT_EQ(personal->GetReceiveFolder(nullptr, 0, &cb, &inboxId, nullptr), S_OK);
            ULONG type = 0;
            ComPtr<IMAPIFolder> inbox, calendar;
            EXPECT_EQ(personal->OpenEntry(cb, inboxId, nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(inbox.put())), S_OK);
            MAPIFreeBuffer(inboxId);
            const host::Binary calendarId = host::GetBinaryProp(inbox.get(), PR_IPM_APPOINTMENT_ENTRYID);
            EXPECT_EQ(personal->OpenEntry(static_cast<ULONG>(calendarId.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(calendarId.data())),
                                          nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(calendar.put())),
                      S_OK);
            ComPtr<IMAPITable> table;
            // The copies live in the default Calendar's associated (hidden) contents, not among
            // its normal items.
            EXPECT_EQ(calendar->GetContentsTable(MAPI_ASSOCIATED, table.put()), S_OK);
            // The column is the 0x8560 time, the same property MakeItem writes as the item's due
            // time.
            SizedSPropTagArray(1, columns) = {1, {Named(calendar.get(), PSETID_Common, 0x8560, PT_SYSTIME)}};
            LPSRowSet rows = nullptr;
            EXPECT_EQ(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &rows), S_OK);
            // A row without the property comes back with an error-typed value and is skipped, so
            // only real times are counted.
            for (ULONG i = 0; rows && i < rows->cRows; ++i)
                if (PROP_TYPE(rows->aRow[i].lpProps[0].ulPropTag) == PT_SYSTIME) {
                    const FILETIME& ft = rows->aRow[i].lpProps[0].Value.ft;
                    signals.push_back((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
                }
            FreeProws(rows);
        }
        MAPIUninitialize();
        return signals;
    }

    // The reminder's sound file, and a player that notes each file it is given, for the host.
    std::filesystem::path Sound() const { return root.path() / "chime.wav"; }
    // Writes a tiny sound file and a shell script as side effects. Hands the host the script
    // through PLATFORM_SOUND_PLAYER. The file's content is never checked, only its path.
    ChildOptions SoundPlayer() const
    {
        std::ofstream(Sound()) << "RIFF";
        const auto player = root.path() / "player.sh";
        // Each call appends its first argument to played.txt, so the file records every play in
        // order.
        std::ofstream(player) << "#!/bin/sh\necho \"$1\" >> '" << (root.path() / "played.txt").string() << "'\n";
        // owner_all includes the execute bit the host needs to run the script.
        std::filesystem::permissions(player, std::filesystem::perms::owner_all);
        ChildOptions options;
        options.environment["PLATFORM_SOUND_PLAYER"] = player.string();
        return options;
    }
    // The files the player was given, in order.
    std::vector<std::string> Played() const
    {
        // If nothing was played, the file does not exist, the stream fails at once, and the result
        // is empty.
        std::ifstream in(root.path() / "played.txt");
        std::vector<std::string> sounds;
        for (std::string line; std::getline(in, line);)
            sounds.push_back(line);
        return sounds;
    }
    // "Play sound:" on with the sound file, as the options page keeps it.
    static void SoundOn(const std::filesystem::path& sound)
    {
        // Writes the options page's values straight into the Settings key: Sound as DWORD 1 and
        // SoundFile as a string.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Halvesta\\Lumivane Add-In\\Settings", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD on = 1;
        RegSetValueExA(key, "Sound", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
        // The length counts the terminating NUL, as REG_SZ data expects.
        RegSetValueExA(key, "SoundFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(sound.c_str()),
                       static_cast<DWORD>(sound.string().size() + 1));
        RegCloseKey(key);
    }
    // What the add-in's trace wrote into its log files in the root.
    std::string Traced() const
    {
        std::string traced;
        // Reads every file in the temp root whose name begins with "lumivane", concatenated, not
        // only the configured DebugFile.
        for (const auto& entry : std::filesystem::directory_iterator(root.path()))
            if (entry.path().filename().string().starts_with("lumivane")) {
                std::ifstream in(entry.path());
                traced.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        return traced;
    }

    // Temp root for scripts, the sound file, the player's record and trace logs.
    TempRoot root;
    // Entry ID of the Standup item made in SetUp.
    host::Binary item;
};

} // namespace

TEST_F(RemindersWindowEndToEnd, AtVersion12TheDueItemRaisesOneWindowWhichSnoozes)
{
    // The reminder's sound, played by a player that notes each file it is given.
    const auto sound = Sound();
    // Must come before the host starts, so the player script exists when the host looks it up.
    const ChildOptions options = SoundPlayer();
    SoundOn(sound);

    const ULONGLONG before = Now();
    // Listing windows after the timer's wait, after the menu click plus another tick, and after
    // the command, shows whether one window is shared across them.
    const auto lines = Host("12.0.6423.1000", "wait 15\nwindows\nclick tag Show Lumivane Window\nwait 15\nwindows\n"
                                              "send \"Lumivane Add-In\" WM_COMMAND 242\nwindows\n", options);
    // One sound: the ticks while the window is open play none.
    EXPECT_EQ(Played(), std::vector<std::string>{sound.string()});
    // Raised within the first wait; the menu command's window and the next tick open no second
    // one; gone after snoozing every row.
    EXPECT_EQ(CountLines(lines, "window \"Lumivane Add-In\" class \"#32770\""), 2u) << ::testing::PrintToString(lines);
    // The host echoes the menu click once.
    EXPECT_EQ(CountLines(lines, "click \"Lumivane Add-In\""), 1u) << ::testing::PrintToString(lines);
    const std::optional<ULONGLONG> signal = CopySignalTime();
    ASSERT_TRUE(signal);
    // The copy's signal must be five minutes past a moment inside the run. It is bounded below by
    // the start and above by now plus five minutes plus one second (10,000,000 ticks).
    EXPECT_GE(*signal, before + 5 * kMinute);
    EXPECT_LE(*signal, Now() + 5 * kMinute + 10000000ULL);
    // The item's own flag stays on: only the copy's time moved.
    EXPECT_EQ(ReminderSet(), true);
}

TEST_F(RemindersWindowEndToEnd, AtVersion14CleaningAllIsAskedAndCleaningOneSwitchesTheItemOff)
{
    // The "answer cancel" line comes before the send, so it is ready for the prompt that command
    // 243 raises. The window stays for the listing. Command 241 then leaves the item's flag false.
    const auto lines = Host("14.0.4760.1000", "wait 15\nanswer cancel\nsend \"Lumivane Add-In\" WM_COMMAND 243\nwindows\n"
                                              "send \"Lumivane Add-In\" WM_COMMAND 241\nwait 1\nwindows\n");
    // Exactly one listed window: the one still open before command 241.
    EXPECT_EQ(CountLines(lines, "window \"Lumivane Add-In\" class \"#32770\""), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(ReminderSet(), false);
}

TEST_F(RemindersWindowEndToEnd, OnADisplayTheRaisedWindowShowsAndCloses)
{
    // Needs a virtual X display. Without it, the test is skipped rather than failed.
    if (!VirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << display.error();
    const auto script = root.path() / "script.txt";
    std::ofstream(script) << "wait 15\nscreenshot \"Lumivane Add-In\" reminders-window-host-12\n"
                             "send \"Lumivane Add-In\" WM_COMMAND 1\nwindows\nquit\n";
    ChildOptions options;
    options.environment["DISPLAY"] = display.name();
    // Under the sanitizers the toolkit's own libraries keep memory to the end; that is not ours.
    options.environment["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + std::string(TOOLKIT_LEAKS);
    // No --headless here: the host draws on the virtual display named by DISPLAY.
    const ChildResult run = RunChild(MAILHOST_PROGRAM, {"--version", "12.0.6423.1000", "--script", script.string()}, options);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto lines = Lines(run.out);
    EXPECT_EQ(CountLines(lines, "screenshot "), 1u) << run.out;
    // Closed: no reminders window is left.
    EXPECT_EQ(CountLines(lines, "window \"Lumivane Add-In\""), 0u) << run.out;
    // The screenshot command saves a PNG under artifacts/mailhost, two directories above the host
    // program.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(MAILHOST_PROGRAM).parent_path().parent_path() / "artifacts" /
                                        "mailhost" / "reminders-window-host-12.png"));
    // The due copy comes back five minutes later.
    const std::optional<ULONGLONG> signal = CopySignalTime();
    ASSERT_TRUE(signal);
    // Closing with command 1 pushes the copy's signal into the future.
    EXPECT_GT(*signal, Now());
}

// The Team folder deleted as another program deletes it, with its items.
void DeleteTeam()
{
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    {
        ComPtr<IMsgStore> mailbox;
        ASSERT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "mailbox.store", MDB_WRITE, mailbox.put()), S_OK);
        const host::Binary top = host::GetBinaryProp(mailbox.get(), PR_IPM_SUBTREE_ENTRYID);
        ULONG type = 0;
        ComPtr<IMAPIFolder> parent;
        ASSERT_EQ(mailbox->OpenEntry(static_cast<ULONG>(top.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(top.data())),
                                     nullptr, MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(parent.put())),
                  S_OK);
        ComPtr<IMAPITable> folders;
        ASSERT_EQ(parent->GetHierarchyTable(0, folders.put()), S_OK);
        SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_DISPLAY_NAME_A}};
        LPSRowSet rows = nullptr;
        ASSERT_EQ(HrQueryAllRows(folders.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &rows), S_OK);
        for (ULONG i = 0; i < rows->cRows; ++i) {
            if (std::string(rows->aRow[i].lpProps[1].Value.lpszA) != "Team")
                continue;
            // The folder with its items at once.
            const SBinary& id = rows->aRow[i].lpProps[0].Value.bin;
            EXPECT_EQ(parent->DeleteFolder(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), 0, nullptr, DEL_MESSAGES | DEL_FOLDERS),
                      S_OK);
        }
        FreeProws(rows);
    }
    MAPIUninitialize();
}

// The number of keys under the key (and under each of its subkeys, `depth` levels down).
DWORD KeysBelow(HKEY parent, const std::string& path, int depth)
{
    HKEY key = nullptr;
    // A missing key counts as zero, so the count is 0 once the add-in has removed its whole
    // Folders tree.
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // At depth 1 each subkey counts once; above that, each subkey's own subtree is counted.
        // Example: Folders\Work\<store> with two folder keys, at depth 3, gives 2.
        count += depth > 1 ? KeysBelow(key, name, depth - 1) : 1;
    }
    RegCloseKey(key);
    return count;
}

// The reminder folder keys (profile, store, folder) the add-in keeps.
DWORD FolderKeys()
{
    // Depth 3 counts the folder level of Folders\<profile>\<store>\<folder>.
    return KeysBelow(HKEY_CURRENT_USER, "Software\\Halvesta\\Lumivane Add-In\\Folders", 3);
}

// The folder is marked through the options page's tree, as a user does, and the reminders
// window is read through the host's script.
class RemindersWindowMarkedByUser : public RemindersWindowEndToEnd {
protected:
    // SetUp then creates the item without marking Team, so a test must run kMarkTeam (or nothing
    // is watched but the defaults).
    bool MarkedByKey() const override { return false; }
    // Opens the options dialog, toggles Team in the page's tree, and confirms. Tests prefix it to
    // their own script lines.
    static constexpr const char* kMarkTeam = "options\ntree-toggle \"Options/Lumivane Add-In\" \"Mailbox - Ann/Team\"\n"
                                             "options ok\n";
};

TEST_F(RemindersWindowMarkedByUser, TheTreeMarksTheFolderAndTheWindowShowsItsDueRowSelected)
{
    // The mark and the first tick happen in the same run, so the due row must appear within the
    // 15-second wait after OK.
    const auto lines = Host("12.0.6423.1000", std::string(kMarkTeam) + "wait 15\nrows \"Lumivane Add-In\"\n");
    EXPECT_EQ(CountLines(lines, "tree-toggle \"Mailbox - Ann/Team\" box 3"), 1u) << ::testing::PrintToString(lines);
    // The text matches MakeItem's due time of one hour ago.
    EXPECT_EQ(CountLines(lines, "row 1 \"\" \"Standup\" \"since 1 hour overdue\""), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, " selected"), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "rows 1"), 1u) << ::testing::PrintToString(lines);
}

TEST_F(RemindersWindowMarkedByUser, ASnoozeOutlivesTheHostAndAChangeOfTheItemButNotANewReminderTime)
{
    const auto first = Host("12.0.6423.1000", std::string(kMarkTeam) + "wait 15\nrows \"Lumivane Add-In\"\n"
                                                                       "send \"Lumivane Add-In\" WM_COMMAND 242\n");
    ASSERT_EQ(CountLines(first, "row 1 \"\" \"Standup\""), 1u) << ::testing::PrintToString(first);
    // Command 242 must have left a copy with a future signal; this value is the baseline for the
    // next two runs.
    const std::optional<ULONGLONG> snoozed = CopySignalTime();
    ASSERT_TRUE(snoozed);
    ASSERT_GT(*snoozed, Now());

    // Another field changes while the host is away; the host starts again: the snooze holds.
    ChangeItem({{.text = "Standup moved"}});
    const auto second = Host("12.0.6423.1000", "wait 15\nwindows\n");
    EXPECT_EQ(CountLines(second, "window \"Lumivane Add-In\""), 0u) << ::testing::PrintToString(second);
    // The copy's time is untouched by the subject change.
    EXPECT_EQ(CopySignalTime(), snoozed);

    // A new reminder time on the item starts afresh.
    const ULONGLONG due = Now() - kMinute;
    ChangeItem({{.id = 0x8502, .time = due}, {.id = 0x8560, .time = due}});
    const auto third = Host("12.0.6423.1000", "wait 15\nrows \"Lumivane Add-In\"\n");
    // The new subject in the row shows the window reads the changed item.
    EXPECT_EQ(CountLines(third, "row 1 \"\" \"Standup moved\""), 1u) << ::testing::PrintToString(third);
}

TEST_F(RemindersWindowMarkedByUser, AWatchedFolderDeletedWhileTheHostRunsTakesItsCopiesAndItsKey)
{
    const auto file = root.path() / "script.txt";
    // Marks Team, lets the window rise, closes it with command 1, then waits twice before listing.
    // The deletion lands in that gap while the host runs.
    std::ofstream(file) << kMarkTeam << "wait 15\nsend \"Lumivane Add-In\" WM_COMMAND 1\nwait 3\nwait 12\nwindows\nquit\n";
    ChildProcess host(MAILHOST_PROGRAM, {"--headless", "--version", "12.0.6423.1000", "--script", file.string()});
    std::vector<std::string> lines;
    // Host lines are read live. The folder is deleted as soon as the host echoes "waited 15",
    // before its next wait begins.
    for (std::string line = host.readLine(); !line.empty(); line = host.readLine()) {
        lines.push_back(line);
        if (line == "waited 15")
            DeleteTeam();
    }
    ASSERT_EQ(host.wait(), 0);
    ASSERT_EQ(CountLines(lines, "tree-toggle \"Mailbox - Ann/Team\" box 3"), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "window \"Lumivane Add-In\""), 0u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CopySignalTime(), std::nullopt);
    // Only the default Calendar's and Tasks' keys of the first enabling are left.
    EXPECT_EQ(FolderKeys(), 2u);
}

TEST_F(RemindersWindowMarkedByUser, AStoreWhoseFileIsGoneWaitsAndItsCopyCanBeDismissed)
{
    // Marked, and the host gone before its first tick: the copy is due.
    Host("12.0.6423.1000", kMarkTeam);
    // The host run just before this marked Team and made the copy, then quit. Removing the mailbox
    // file leaves the copy pointing at a store that cannot be opened.
    std::filesystem::remove(platform::StoresDirectory() / "mailbox.store");
    const auto lines = Host("12.0.6423.1000", "wait 15\nwindows\nclick tag Show Lumivane Window\nrows \"Lumivane Add-In\"\n"
                                              "send \"Lumivane Add-In\" WM_COMMAND 241\nwindows\n");
    // Not raised by the timer; shown when asked for, and dismissed without a word.
    EXPECT_EQ(CountLines(lines, "window \"Lumivane Add-In\""), 0u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "row 1 \"\" \"Standup\""), 1u) << ::testing::PrintToString(lines);
    // Dismissing shows no "Store not available" message.
    EXPECT_EQ(CountLines(lines, "Store not available"), 0u) << ::testing::PrintToString(lines);
    // The copy's signal equals the same fixed value the refused-pattern test expects after
    // dismissing.
    EXPECT_EQ(CopySignalTime(), std::optional<ULONGLONG>(0x0CB34557A3DD4000ULL));
}

TEST_F(RemindersWindowMarkedByUser, DismissingASeriesWhosePatternIsRefusedLeavesTheSeriesAlone)
{
    // A recurring item whose pattern ends after its first bytes.
    ChangeItem({{.id = 0x8223, .type = PT_BOOLEAN, .time = 1, .set = &PSETID_Appointment},
                {.id = 0x8216, .type = PT_BINARY, .set = &PSETID_Appointment, .bytes = {0x04, 0x30, 0x04, 0x30, 0x0A}},
                {.id = 0x8501, .type = PT_LONG, .time = 15}});
    const auto lines = Host("12.0.6423.1000", std::string(kMarkTeam) + "wait 15\nrows \"Lumivane Add-In\"\n"
                                                                       "send \"Lumivane Add-In\" WM_COMMAND 241\n");
    ASSERT_EQ(CountLines(lines, "row 1 \"\" \"Standup\""), 1u) << ::testing::PrintToString(lines);
    // The refused pattern leaves the item's own flag on after command 241.
    EXPECT_EQ(ReminderSet(), true);
    EXPECT_EQ(CopySignalTime(), std::optional<ULONGLONG>(0x0CB34557A3DD4000ULL));
}

TEST_F(RemindersWindowEndToEnd, WithTheWindowSwitchedOffOnThePageNoWindowOpensAndTheSoundPlaysOnce)
{
    const auto sound = Sound();
    const ChildOptions options = SoundPlayer();
    const std::string page = "\"Options/Lumivane Add-In\"";
    // Sets controls 212 and 213 and the path field 214 on the add-in's page, confirms, then waits
    // 25 seconds. No window may appear, and the sound still plays once.
    const auto lines = Host("12.0.6423.1000",
                            "options\nclick-item " + page + " 212\nclick-item " + page + " 213\nsettext " + page + " 214 " +
                                sound.string() + "\noptions ok\nwait 25\nwindows\n",
                            options);
    EXPECT_EQ(CountLines(lines, "window \"Lumivane Add-In\""), 0u) << ::testing::PrintToString(lines);
    EXPECT_EQ(Played(), std::vector<std::string>{sound.string()});
}

TEST_F(RemindersWindowEndToEnd, AnEnglishHostLogsNoErrorOfTheDialogHook)
{
    const auto log = root.path() / "lumivane.txt";
    // The trace is configured by an ini file in the platform's Windows directory, with level 0 and
    // the log in the temp root.
    std::ofstream(platform::WindowsDirectory() / "Lumivane.ini") << "[CL]\nDebugLevel=0\nDebugFile=" << log.string() << "\n";
    Host("12.0.6423.1000", "wait 1\n");
    const std::string traced = Traced();
    // The English host leaves no "InitStrings" line in the trace.
    EXPECT_EQ(traced.find("InitStrings"), std::string::npos) << traced;
}

TEST_F(RemindersWindowEndToEnd, AReminderFallingDueWhileTheWindowIsOpenJoinsItSelectedWithOneSound)
{
    const auto sound = Sound();
    const ChildOptions options = SoundPlayer();
    // Due 22 seconds after now (22 × 10,000,000 ticks). That is after the first 15-second listing
    // but within the following 30-second wait.
    AddTeamItem("Review", Now() + 22 * 10000000ULL);
    const std::string page = "\"Options/Lumivane Add-In\"";
    const auto lines = Host("12.0.6423.1000",
                            "options\nclick-item " + page + " 213\nsettext " + page + " 214 " + sound.string() +
                                "\noptions ok\nwait 15\nrows \"Lumivane Add-In\"\nwait 30\nrows \"Lumivane Add-In\"\n",
                            options);
    // First the due row alone; then the row that fell due joins it, selected.
    EXPECT_EQ(CountLines(lines, "rows 1"), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "rows 2"), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "row 2 \"\" \"Review\""), 1u) << ::testing::PrintToString(lines);
    // The first listing has one row, so at most one is selected there. A total of 3 forces both
    // rows of the second listing to be selected.
    EXPECT_EQ(CountLines(lines, " selected"), 3u) << ::testing::PrintToString(lines);
    // Two plays: one for the window's first row, one for the row that joined it.
    EXPECT_EQ(Played(), (std::vector<std::string>{sound.string(), sound.string()}));
}

TEST_F(RemindersWindowEndToEnd, SnoozingByKeyboardOnTheDesktop)
{
    // Needs a display, a window manager and an input tool; the test is skipped if any is missing.
    if (!VirtualDisplay::Available() || !DesktopSession::Available(false) || !RealInput::Available())
        GTEST_SKIP() << "Xvfb, the window manager or the input tool is not installed";
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << display.error();
    DesktopSession desktop(display, false);
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    RealInput input(display.name());

    // The host raises the window on the engine's timer and runs on while the user types.
    const auto script = root.path() / "script.txt";
    std::ofstream(script) << "wait 25\nwindows\nquit\n";
    const ULONGLONG before = Now();
    // A real host with a window, so keys typed through the display reach it.
    ChildProcess host(MAILHOST_PROGRAM, {"--version", "12.0.6423.1000", "--language", "1033", "--script", script.string()},
                      {{"DISPLAY", display.name()},
                       {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + std::string(TOOLKIT_LEAKS)}});
    host.closeInput();
    // Waits up to 30 seconds for a top-level window whose title is exactly the add-in's title (the
    // pattern is anchored at both ends).
    const RealInput::Window window = input.waitForTitle("^Lumivane Add-In$", std::chrono::seconds(30));
    ASSERT_NE(window, 0ul) << input.error();
    ASSERT_TRUE(input.activate(window)) << input.error();
    // With the keyboard alone: from the view's radio buttons past the list into the snooze span,
    // a span of its own, past the span's drop-down button to "Remind again", and Enter.
    ASSERT_TRUE(input.key("Tab Tab")) << input.error();
    ASSERT_TRUE(input.key("ctrl+a")) << input.error();
    ASSERT_TRUE(input.type("10 minutes")) << input.error();
    ASSERT_TRUE(input.key("Tab Tab Return")) << input.error();
    // Every row snoozed: the window closes.
    EXPECT_TRUE(input.waitGone(window, std::chrono::seconds(10)));

    std::string out;
    // The host's output is read to its end before waiting, so it cannot block on a full pipe.
    for (std::string line = host.readLine(); !line.empty(); line = host.readLine())
        out += line + "\n";
    EXPECT_EQ(host.wait(), 0) << out;
    EXPECT_EQ(CountLines(Lines(out), "window \"Lumivane Add-In\""), 0u) << out;
    // Ten minutes, not the five that closing gives.
    const std::optional<ULONGLONG> signal = CopySignalTime();
    ASSERT_TRUE(signal);
    // Ten minutes from a moment inside the run, with one second of slack at the top.
    EXPECT_GE(*signal, before + 10 * kMinute);
    EXPECT_LE(*signal, Now() + 10 * kMinute + 10000000ULL);
}

TEST_F(RemindersWindowMarkedByUser, TheFirstEnablingWatchesTheDefaultCalendarAndTasksAndThePageShowsThem)
{
    // Both items are put in the personal store's default folders before any host run.
    AddDefaultFolderItem(PR_IPM_APPOINTMENT_ENTRYID, "Dentist");
    AddDefaultFolderItem(PR_IPM_TASK_ENTRYID, "Taxes");
    // No kMarkTeam here. Team stays unmarked, so the two rows can only be Dentist and Taxes from
    // the defaults marked on first enabling.
    const auto lines = Host("12.0.6423.1000", "wait 15\nrows \"Lumivane Add-In\"\noptions\n"
                                              "tree-toggle \"Options/Lumivane Add-In\" \"Personal Folders/Calendar\"\n"
                                              "tree-toggle \"Options/Lumivane Add-In\" \"Personal Folders/Tasks\"\n"
                                              "options cancel\n");
    // Nothing the host would have raised is lost: the add-in raises both.
    EXPECT_EQ(CountLines(lines, "rows 2"), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "\"Dentist\""), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "\"Taxes\""), 1u) << ::testing::PrintToString(lines);
    // Both were marked: a press of the space bar clears them.
    EXPECT_EQ(CountLines(lines, "tree-toggle \"Personal Folders/Calendar\" box 2"), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "tree-toggle \"Personal Folders/Tasks\" box 2"), 1u) << ::testing::PrintToString(lines);

    // A user's choice stands: the folders cleared, the next start marks nothing again.
    Host("12.0.6423.1000", "options\ntree-toggle \"Options/Lumivane Add-In\" \"Personal Folders/Calendar\"\n"
                           "tree-toggle \"Options/Lumivane Add-In\" \"Personal Folders/Tasks\"\noptions ok\n");
    Host("12.0.6423.1000", "wait 1\n");
    // Team was never marked and both defaults were cleared, so no folder key is left.
    EXPECT_EQ(FolderKeys(), 0u);
}

TEST_F(RemindersWindowEndToEnd, TwoHostsOnOneProfileMakeOneCopyAndOneOfThemRaisesIt)
{
    const auto sound = Sound();
    const ChildOptions options = SoundPlayer();
    SoundOn(sound);
    const auto file = root.path() / "both.txt";
    std::ofstream(file) << "wait 25\nwindows\nquit\n";
    std::vector<std::string> lines;
    {
        // Both hosts get only the sound player variable, taken from the options SoundPlayer built.
        const std::vector<std::pair<std::string, std::string>> environment{{"PLATFORM_SOUND_PLAYER", *options.environment.at("PLATFORM_SOUND_PLAYER")}};
        // Both hosts are started before either is read, so they run at the same time on the same
        // profile.
        ChildProcess first(MAILHOST_PROGRAM, {"--headless", "--version", "12.0.6423.1000", "--script", file.string()}, environment);
        ChildProcess second(MAILHOST_PROGRAM, {"--headless", "--version", "12.0.6423.1000", "--script", file.string()}, environment);
        // The first host's output is drained before the second's. Both keep running meanwhile.
        for (ChildProcess* host : {&first, &second}) {
            for (std::string line = host->readLine(); !line.empty(); line = host->readLine())
                lines.push_back(line);
            EXPECT_EQ(host->wait(), 0);
        }
    }
    // Across both hosts' output together: one window, one copy in the Calendar, one sound.
    EXPECT_EQ(CountLines(lines, "window \"Lumivane Add-In\""), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CopySignalTimes().size(), 1u);
    EXPECT_EQ(Played(), std::vector<std::string>{sound.string()});
}

TEST_F(RemindersWindowMarkedByUser, AReminderSetStoredAsANumberRemindsByItsTruthAndIsTraced)
{
    const auto log = root.path() / "lumivane.txt";
    // Level 1 trace into the temp root, read back through Traced.
    std::ofstream(platform::WindowsDirectory() / "Lumivane.ini") << "[CL]\nDebugLevel=1\nDebugFile=" << log.string() << "\n";
    // Another program keeps the flag as a number: 1 is set.
    ChangeItem({{.id = 0x8503, .type = PT_LONG, .time = 1}});
    const auto lines = Host("12.0.6423.1000", std::string(kMarkTeam) + "wait 15\nrows \"Lumivane Add-In\"\n");
    EXPECT_EQ(CountLines(lines, "row 1 \"\" \"Standup\""), 1u) << ::testing::PrintToString(lines);
    const std::string traced = Traced();
    EXPECT_NE(traced.find("ReminderSet stored as a number"), std::string::npos) << traced;

    // 0 is not set: the copy goes quiet and the next start raises nothing.
    ChangeItem({{.id = 0x8503, .type = PT_LONG, .time = 0}});
    const auto quiet = Host("12.0.6423.1000", "wait 15\nwindows\n");
    EXPECT_EQ(CountLines(quiet, "window \"Lumivane Add-In\""), 0u) << ::testing::PrintToString(quiet);
}

TEST_F(RemindersWindowEndToEnd, WithoutTheProfilesSearchKeyTheHostRunsOnAndEndsCleanly)
{
    // The engine cannot tell the profile's folders: the extension declines the session.
    HKEY key = nullptr;
    // Deletes the SearchKey value from the Work profile's registry key before the host starts.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows Messaging Subsystem\\Profiles\\Work", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, "SearchKey"), ERROR_SUCCESS);
    RegCloseKey(key);
    const auto lines = Host("12.0.6423.1000", "wait 3\nwindows\n");
    ASSERT_FALSE(lines.empty());
    // The host's last output line must be "host stopped", so the run ends through its normal path.
    EXPECT_EQ(lines.back(), "host stopped") << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "window \"Lumivane Add-In\""), 0u) << ::testing::PrintToString(lines);
}

// A column sized by the user's drag on the header's divider is what closing stores; the columns
// the user left alone keep their stored widths.
TEST_F(RemindersWindowEndToEnd, AColumnDraggedWiderOnTheDesktopIsStoredOnClose)
{
    if (!VirtualDisplay::Available() || !DesktopSession::Available(false) || !RealInput::Available())
        GTEST_SKIP() << "Xvfb, the window manager or the input tool is not installed";
    // Folder, Subject and Type shown, in that order, narrow enough for the window (the icon
    // column Type is as wide as its icon and header: there is nothing to size).
    constexpr int kTypeWidth = 100;
    constexpr int kFolderWidth = 250;
    // The stored layout is 24 records of 20 bytes each. Little-endian id at offset 0, width at 8,
    // position at 12, and a shown flag byte at 16. Other bytes stay zero.
    constexpr std::size_t kRecord = 20;
    std::vector<BYTE> layout(24 * kRecord, 0);
    // Writes `value` little-endian: byte b takes bits 8b through 8b+7.
    const auto put = [&](std::size_t at, LONG value) {
        for (int b = 0; b < 4; ++b)
            layout[at + static_cast<std::size_t>(b)] = static_cast<BYTE>(static_cast<ULONG>(value) >> (8 * b));
    };
    for (LONG position = 0; position < 24; ++position) {
        // Swaps ids 0 and 2 between positions 0 and 2. Position 0 holds Folder (2), position 1
        // holds 1, position 2 holds Type (0), and the rest hold their own index.
        const LONG id = position == 0 ? 2 : position == 2 ? 0 : position;
        const std::size_t at = static_cast<std::size_t>(position) * kRecord;
        put(at, id);
        put(at + 8, id == 0 ? kTypeWidth : id == 2 ? kFolderWidth : 150);
        put(at + 12, position);
        // Only ids 0, 1 and 2 are shown, giving three visible columns.
        layout[at + 16] = id <= 2 ? 1 : 0;
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "ReminderColumns", 0, REG_BINARY, layout.data(), static_cast<DWORD>(layout.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);

    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << display.error();
    DesktopSession desktop(display, false);
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    RealInput input(display.name());
    const auto script = root.path() / "script.txt";
    std::ofstream(script) << "wait 25\nquit\n";
    ChildProcess host(MAILHOST_PROGRAM, {"--version", "12.0.6423.1000", "--language", "1033", "--script", script.string()},
                      {{"DISPLAY", display.name()},
                       {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + std::string(TOOLKIT_LEAKS)}});
    host.closeInput();
    const RealInput::Window window = input.waitForTitle("^Lumivane Add-In$", std::chrono::seconds(30));
    ASSERT_NE(window, 0ul) << input.error();
    ASSERT_TRUE(input.activate(window)) << input.error();
    // The list's first column starts inside its frame at the window's margin; its header's
    // divider lies where Folder ends. The user pulls it 60 pixels to the right, then closes.
    constexpr int kListLeft = 15;
    constexpr int kHeaderY = 220;
    // Presses one pixel left of Folder's right edge (15 + 250 − 1 = 264) and releases at 324, 60
    // pixels further right.
    ASSERT_TRUE(input.drag(window, kListLeft + kFolderWidth - 1, kHeaderY, kListLeft + kFolderWidth + 59, kHeaderY))
        << input.error();
    // Escape closes the window; closing is what writes the column layout back.
    ASSERT_TRUE(input.key("Escape")) << input.error();
    EXPECT_TRUE(input.waitGone(window, std::chrono::seconds(10)));
    std::string out;
    for (std::string line = host.readLine(); !line.empty(); line = host.readLine())
        out += line + "\n";
    EXPECT_EQ(host.wait(), 0) << out;

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<BYTE> stored(layout.size());
    DWORD size = static_cast<DWORD>(stored.size());
    ASSERT_EQ(RegQueryValueExA(key, "ReminderColumns", nullptr, nullptr, stored.data(), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    // The stored value must have the same 480 bytes that were written.
    ASSERT_EQ(size, layout.size());
    std::map<LONG, LONG> widths;
    for (std::size_t at = 0; at < stored.size(); at += kRecord) {
        LONG id = 0, width = 0;
        // Rebuilds each little-endian field from its top byte down, the inverse of `put`.
        for (int b = 3; b >= 0; --b) {
            id = (id << 8) | stored[at + static_cast<std::size_t>(b)];
            width = (width << 8) | stored[at + 8 + static_cast<std::size_t>(b)];
        }
        widths[id] = width;
    }
    // 250 + 60 = 310, with 3 pixels allowed for where the press lands on the divider.
    EXPECT_NEAR(widths[2], kFolderWidth + 60, 3) << "the dragged column";
    EXPECT_EQ(widths[0], kTypeWidth) << "a column the user left alone";
}
