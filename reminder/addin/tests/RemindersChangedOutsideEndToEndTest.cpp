// Reminders of items that other programs change while the host runs or is away: the headless host
// program with the library installed as its client extension, started and stopped as a user does,
// and the mail stores changed by the store tool in a process of its own.
#include "ScriptLines.h"
#include "PatternBuilder.h"
#include "ReminderFolderKey.h"
#include "TempRoot.h"
#include "ChildProcess.h"
#include "RunChild.h"
#include "base/PlatformRoot.h"
#include "base/WinTime.h"
#include "host/HostSession.h"
#include "mapi/Mapi.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/StoreAccess.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using addintest::CountLines;
using addintest::Lines;

constexpr ULONGLONG kMinute = 600000000ULL;
// FILETIME of 1970-01-01 00:00 UTC.
constexpr ULONGLONG kUnixEpoch = 116444736000000000ULL;
constexpr const char* kVersion = "12.0.6423.1000";

ULONGLONG Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return platform::FileTimeToUInt64(now);
}

// A FILETIME of whole minutes as the store tool writes times.
std::string Iso(ULONGLONG ticks)
{
    const std::time_t seconds = static_cast<std::time_t>((ticks - kUnixEpoch) / 10000000ULL);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

ULONGLONG Ticks(int y, int mo, int d, int h, int mi)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return platform::FileTimeToUInt64(ft);
}

std::string Hex(const std::vector<BYTE>& bytes)
{
    return host::HexText(bytes.data(), bytes.size());
}

class RemindersChangedOutside : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mapi::ProfileRegistry::Create("Work"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::SetDefault("Work"), S_OK);
        for (const auto& [name, kind, display] :
             {std::tuple{"personal.store", "personal", "Personal Folders"}, std::tuple{"mailbox.store", "mailbox", "Mailbox - Ann"}})
            Admin({"store", "create", Store(name), "--kind", kind, "--name", display, "--profile", "Work"});
        ASSERT_EQ(RunChild(MAILHOST_PROGRAM, {"--register"}).exitCode, 0);
        const ChildResult installed = RunChild(RUNDLL_PROGRAM, {std::string(LUMIVANE_LIBRARY) + ",RunDLLRegisterExtension"});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        team = Admin({"folder", "create", Store("mailbox.store"), "Team"});
        // The Team folder is a reminder folder, as the options page leaves it.
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> mailbox;
            ASSERT_EQ(mapi::OpenStoreFile(Store("mailbox.store"), MDB_WRITE, mailbox.put()), S_OK);
            host::Binary id;
            ASSERT_TRUE(host::ParseHex(team, id));
            ULONG type = 0;
            ComPtr<IMAPIProp> folder;
            ASSERT_EQ(mailbox->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<LPENTRYID>(id.data()), nullptr, 0,
                                         &type, reinterpret_cast<LPUNKNOWN*>(folder.put())),
                      S_OK);
            MarkReminderFolder("Work", mailbox.get(), folder.get());
        }
        MAPIUninitialize();
    }

    static std::string Store(const char* name) { return (platform::StoresDirectory() / name).string(); }

    // The store tool, as another program changes the stores; its output without the line end.
    std::string Admin(const std::vector<std::string>& args)
    {
        const ChildResult run = RunChild(MAPIADMIN_PROGRAM, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string out = run.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    // The host started with the script and stopped at its end; its output lines.
    std::vector<std::string> Host(const std::string& script, const ChildOptions& options = {})
    {
        const auto file = root.path() / "script.txt";
        std::ofstream(file) << script << "quit\n";
        const ChildResult run = RunChild(MAILHOST_PROGRAM, {"--headless", "--version", kVersion, "--script", file.string()},
                                         WithZone(options));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Lines(run.out);
    }

    // Local time is UTC unless the test chooses a zone.
    static ChildOptions WithZone(ChildOptions options)
    {
        options.environment.try_emplace("TZ", "UTC");
        return options;
    }

    // A daily series of Team whose occurrence starts at `start` (UTC minutes), reminded 15 minutes
    // before; the fields another program writes when it moves the series.
    static std::vector<std::string> SeriesFields(ULONGLONG start)
    {
        const ULONG minutes = static_cast<ULONG>(start / kMinute);
        const ULONG day = minutes - minutes % 1440;
        const PatternBuilder pattern = PatternBuilder::Daily(1, day - 7 * 1440, minutes - day);
        return {"--named", "PSETID_Appointment/#0x8216/binary=" + Hex(pattern.Bytes()),
                "--named", "PSETID_Appointment/#0x820D/time=" + Iso(start),
                "--named", "PSETID_Appointment/#0x820E/time=" + Iso(start + 30 * kMinute),
                "--named", "PSETID_Common/#0x8502/time=" + Iso(start),
                "--named", "PSETID_Common/#0x8560/time=" + Iso(start - 15 * kMinute)};
    }

    std::string NewItem(const std::string& subject, std::vector<std::string> fields)
    {
        std::vector<std::string> args{"message", "create", Store("mailbox.store"), "Team", "--subject", subject,
                                      "--class", "IPM.Appointment", "--named", "PSETID_Common/#0x8503/bool=true"};
        args.insert(args.end(), fields.begin(), fields.end());
        return Admin(args);
    }

    std::string NewSeries(const std::string& subject, ULONGLONG start)
    {
        std::vector<std::string> fields = SeriesFields(start);
        for (const char* more : {"--named", "PSETID_Appointment/#0x8223/bool=true", "--named", "PSETID_Common/#0x8501/long=15"})
            fields.emplace_back(more);
        return NewItem(subject, fields);
    }

    void ChangeItem(const std::string& item, std::vector<std::string> fields)
    {
        std::vector<std::string> args{"message", "change", Store("mailbox.store"), item};
        args.insert(args.end(), fields.begin(), fields.end());
        Admin(args);
    }

    // The copies' signal times in the back folder.
    std::vector<ULONGLONG> CopySignalTimes()
    {
        std::vector<ULONGLONG> signals;
        EXPECT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> personal;
            EXPECT_EQ(mapi::OpenStoreFile(Store("personal.store"), 0, personal.put()), S_OK);
            ULONG cb = 0;
            LPENTRYID inboxId = nullptr;
            EXPECT_EQ(personal->GetReceiveFolder(nullptr, 0, &cb, &inboxId, nullptr), S_OK);
            ULONG type = 0;
            ComPtr<IMAPIFolder> inbox, calendar;
            EXPECT_EQ(personal->OpenEntry(cb, inboxId, nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(inbox.put())), S_OK);
            MAPIFreeBuffer(inboxId);
            const host::Binary calendarId = host::GetBinaryProp(inbox.get(), PR_IPM_APPOINTMENT_ENTRYID);
            EXPECT_EQ(personal->OpenEntry(static_cast<ULONG>(calendarId.size()),
                                          reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(calendarId.data())), nullptr, 0,
                                          &type, reinterpret_cast<LPUNKNOWN*>(calendar.put())),
                      S_OK);
            MAPINAMEID name{const_cast<LPGUID>(&PSETID_Common), MNID_ID, {0x8560}};
            LPMAPINAMEID names[] = {&name};
            LPSPropTagArray tags = nullptr;
            EXPECT_EQ(calendar->GetIDsFromNames(1, names, MAPI_CREATE, &tags), S_OK);
            SizedSPropTagArray(1, columns) = {1, {CHANGE_PROP_TYPE(tags->aulPropTag[0], PT_SYSTIME)}};
            MAPIFreeBuffer(tags);
            ComPtr<IMAPITable> table;
            EXPECT_EQ(calendar->GetContentsTable(MAPI_ASSOCIATED, table.put()), S_OK);
            LPSRowSet rows = nullptr;
            EXPECT_EQ(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &rows),
                      S_OK);
            for (ULONG i = 0; rows && i < rows->cRows; ++i)
                if (PROP_TYPE(rows->aRow[i].lpProps[0].ulPropTag) == PT_SYSTIME)
                    signals.push_back(platform::FileTimeToUInt64(rows->aRow[i].lpProps[0].Value.ft));
            FreeProws(rows);
        }
        MAPIUninitialize();
        std::sort(signals.begin(), signals.end());
        return signals;
    }

    // The reminder folder keys (profile, store, folder) the add-in keeps.
    static DWORD FolderKeys()
    {
        DWORD count = 0;
        const std::string folders = "Software\\Halvesta\\Lumivane Add-In\\Folders";
        for (const std::string& profile : SubKeys(folders))
            for (const std::string& store : SubKeys(folders + "\\" + profile))
                count += static_cast<DWORD>(SubKeys(folders + "\\" + profile + "\\" + store).size());
        return count;
    }
    static std::vector<std::string> SubKeys(const std::string& path)
    {
        std::vector<std::string> names;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name);
        }
        RegCloseKey(key);
        return names;
    }

    // The add-in's trace, written to a log file in the root from the start of the next host.
    void TraceTo(int level)
    {
        std::ofstream(platform::WindowsDirectory() / "Lumivane.ini")
            << "[CL]\nDebugLevel=" << level << "\nDebugFile=" << (root.path() / "lumivane.txt").string() << "\n";
    }
    std::string Traced() const
    {
        std::string traced;
        for (const auto& entry : std::filesystem::directory_iterator(root.path()))
            if (entry.path().filename().string().starts_with("lumivane")) {
                std::ifstream in(entry.path());
                traced.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        return traced;
    }

    TempRoot root;
    std::string team; // the Team folder's entry ID
};

const std::string kWindow = "window \"Lumivane Add-In\" class";

} // namespace

TEST_F(RemindersChangedOutside, AWatchedFolderDeletedWhileTheHostIsAwayTakesItsCopyAndItsKeyAtTheNextStart)
{
    NewItem("Standup", {"--named", "PSETID_Common/#0x8560/time=" + Iso(Now() - 60 * kMinute)});
    // The host makes the copy and is stopped before its first tick.
    Host("");
    ASSERT_EQ(CopySignalTimes().size(), 1u);
    ASSERT_EQ(FolderKeys(), 1u);

    // A store that cannot be opened says nothing about its folders: they wait, raised by nobody.
    const auto dir = platform::StoresDirectory();
    const auto away = root.path() / "away";
    std::filesystem::create_directories(away);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("mailbox.store"))
            std::filesystem::rename(entry.path(), away / entry.path().filename());
    const auto waiting = Host("wait 15\nwindows\n");
    EXPECT_EQ(CountLines(waiting, kWindow), 0u) << ::testing::PrintToString(waiting);
    EXPECT_EQ(CopySignalTimes().size(), 1u);
    EXPECT_EQ(FolderKeys(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(away))
        std::filesystem::rename(entry.path(), dir / entry.path().filename());

    // Another program deletes the folder with its item while the host is away: the next start
    // raises nothing, and the copy and the folder's key are gone.
    Admin({"folder", "delete", Store("mailbox.store"), "Team"});
    const auto lines = Host("wait 15\nwindows\n");
    EXPECT_EQ(CountLines(lines, kWindow), 0u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(CopySignalTimes().empty());
    EXPECT_EQ(FolderKeys(), 0u);
}

TEST_F(RemindersChangedOutside, ASeriesMovedWhileTheHostIsAwayRemindsAtItsNewTime)
{
    // Its reminder was due five minutes ago; the host makes the copy and is stopped at once.
    const ULONGLONG start = (Now() / kMinute + 10) * kMinute;
    const std::string series = NewSeries("Standup", start);
    Host("");
    ASSERT_EQ(CopySignalTimes(), std::vector<ULONGLONG>{start - 15 * kMinute});

    // Moved twenty minutes later: nothing is due at the next start.
    ChangeItem(series, SeriesFields(start + 20 * kMinute));
    const auto later = Host("wait 15\nwindows\n");
    EXPECT_EQ(CountLines(later, kWindow), 0u) << ::testing::PrintToString(later);
    EXPECT_EQ(CopySignalTimes(), std::vector<ULONGLONG>{start + 5 * kMinute});

    // Moved twenty minutes earlier than it first was: reminded at once, before the meeting starts.
    ChangeItem(series, SeriesFields(start - 20 * kMinute));
    const auto earlier = Host("wait 15\nwindows\n");
    EXPECT_EQ(CountLines(earlier, kWindow), 1u) << ::testing::PrintToString(earlier);
}

TEST_F(RemindersChangedOutside, ASeriesMovedWhileTheHostRunsIsFollowedAndASnoozeOfItStandsAnotherChange)
{
    // Reminded in ten minutes; moved twenty minutes earlier while the host runs, it is due.
    const ULONGLONG start = (Now() / kMinute + 25) * kMinute;
    const std::string series = NewSeries("Standup", start);
    const auto file = root.path() / "script.txt";
    std::ofstream(file) << "wait 12\nwindows\nwait 15\nwindows\nsend \"Lumivane Add-In\" WM_COMMAND 242\n"
                           "wait 3\nwait 12\nwindows\nquit\n";
    std::vector<std::string> lines;
    {
        ChildProcess host(MAILHOST_PROGRAM, {"--headless", "--version", kVersion, "--script", file.string()}, {{"TZ", "UTC"}});
        for (std::string line = host.readLine(); !line.empty(); line = host.readLine()) {
            lines.push_back(line);
            if (line == "waited 12" && CountLines(lines, "waited 12") == 1)
                ChangeItem(series, SeriesFields(start - 20 * kMinute));
            // Snoozed; then another field of the series changes: the snooze stands.
            if (line == "waited 3")
                ChangeItem(series, {"--subject", "Standup (room 4)"});
        }
        ASSERT_EQ(host.wait(), 0);
    }
    // Not due before the move; raised after it; snoozed away.
    EXPECT_EQ(CountLines(lines, kWindow), 1u) << ::testing::PrintToString(lines);
    ASSERT_GE(lines.size(), 3u);
    const auto raised = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(kWindow) != std::string::npos; });
    const auto moved = std::find(lines.begin(), lines.end(), std::string("waited 15"));
    EXPECT_LT(moved, raised) << ::testing::PrintToString(lines);
    const std::vector<ULONGLONG> signals = CopySignalTimes();
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_GT(signals[0], Now() + 4 * kMinute);
}

TEST_F(RemindersChangedOutside, TheWindowShowsTheOccurrenceAReminderAtAChangeOfTheClockIsFor)
{
    // Berlin, daily at 02:30. The reminders of 28.3.2027, whose 02:30 the spring change skips
    // (03:15 CEST, 01:15Z), and of a snooze into the second 02:10 of 31.10.2027 (01:10Z), after
    // that day's 02:30 (its first pass, 00:30Z).
    const ULONG day = static_cast<ULONG>(Ticks(2027, 1, 1, 0, 0) / kMinute);
    const std::string pattern = Hex(PatternBuilder::Daily(1, day, 2 * 60 + 30).Bytes());
    for (const auto& [subject, signal] : {std::pair{"Spring", Ticks(2027, 3, 28, 1, 15)}, std::pair{"Autumn", Ticks(2027, 10, 31, 1, 10)}})
        NewItem(subject, {"--named", "PSETID_Appointment/#0x8223/bool=true", "--named",
                          "PSETID_Appointment/#0x8216/binary=" + pattern, "--named", "PSETID_Common/#0x8501/long=15",
                          "--named", "PSETID_Common/#0x8560/time=" + Iso(signal)});
    ChildOptions options;
    options.environment["TZ"] = "Europe/Berlin";
    options.environment["LANG"] = "de_DE.UTF-8";
    options.environment["LC_ALL"] = std::nullopt;
    options.environment["LC_TIME"] = std::nullopt;
    const auto lines = Host("click tag Show Lumivane Window\nrows \"Lumivane Add-In\"\n", options);
    // Start and End of each row: the occurrence the reminder is for, as the clock reads it then.
    EXPECT_EQ(CountLines(lines, "\"Spring\""), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "\"28.03.2027 03:30\" \"28.03.2027 04:00\""), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "\"Autumn\""), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountLines(lines, "\"01.11.2027 02:30\" \"01.11.2027 03:00\""), 1u) << ::testing::PrintToString(lines);
}

TEST_F(RemindersChangedOutside, TraceLinesAboutBrokenReminderPropertiesNameTheirItem)
{
    TraceTo(1);
    // A reminder without any time, one whose delta reaches before 1601, one whose flag is a number.
    NewItem("No time at all", {});
    NewItem("Before all time", {"--named", "PSETID_Common/#0x8502/time=1601-01-01T00:10:00Z", "--named",
                                "PSETID_Common/#0x8501/long=60"});
    Admin({"message", "create", Store("mailbox.store"), "Team", "--subject", "Flag as number", "--class", "IPM.Appointment",
           "--named", "PSETID_Common/#0x8503/long=1", "--named", "PSETID_Common/#0x8560/time=" + Iso(Now() + 60 * kMinute)});
    Host("wait 1\n");
    const std::string traced = Traced();
    const auto lineWith = [&](const std::string& text) {
        const auto at = traced.find(text);
        if (at == std::string::npos)
            return std::string();
        const auto begin = traced.rfind('\n', at);
        return traced.substr(begin == std::string::npos ? 0 : begin + 1, traced.find('\n', at) - (begin == std::string::npos ? 0 : begin + 1));
    };
    EXPECT_NE(lineWith("dispidReminderTime is not set").find("\"No time at all\""), std::string::npos) << traced;
    EXPECT_NE(lineWith("out of range").find("\"Before all time\""), std::string::npos) << traced;
    EXPECT_NE(lineWith("ReminderSet stored as a number").find("\"Flag as number\""), std::string::npos) << traced;
}
