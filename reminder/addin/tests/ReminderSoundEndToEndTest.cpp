// When the add-in's reminder sound plays, in the headless host of this process with the library
// as its client extension: the host's clock is a manual one that the tests move on and set back,
// a second program (mapiadmin) drops and changes items of the watched folder while the host runs,
// and the platform's record of played sounds tells what the user heard.
#include "ScriptLines.h"
#include "ReminderFolderKey.h"
#include "RunChild.h"
#include "TempRoot.h"
#include "base/ManualClock.h"
#include "base/MessageLoop.h"
#include "base/PlatformRoot.h"
#include "base/Sound.h"
#include "base/WinTime.h"
#include "host/ExtensionList.h"
#include "host/HostProgram.h"
#include "host/HostSession.h"
#include "mapi/Mapi.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/StoreAccess.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

using addintest::Lines;

constexpr ULONGLONG kSecond = 10000000ULL;
constexpr ULONGLONG kMinute = 60 * kSecond;
// 2007-05-01 10:00 UTC.
constexpr ULONGLONG kStart = 128224872000000000ULL;
// Items dropped into the watched folder at once.
constexpr int kBatch = 500;

// A time as mapiadmin takes it: YYYY-MM-DDTHH:MM:SSZ.
std::string IsoTime(ULONGLONG ticks)
{
    const std::time_t unix = static_cast<std::time_t>(platform::FileTimeToUnix(ticks));
    std::tm tm{};
    gmtime_r(&unix, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

class ReminderSoundEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ClearSoundRecords();
        ASSERT_EQ(mapi::ProfileRegistry::Create("Work"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::SetDefault("Work"), S_OK);
        const auto dir = platform::StoresDirectory();
        ASSERT_EQ(mapi::CreateStoreFile(dir / "personal.store", mapi::StoreKind::Personal, u"Personal Folders"), S_OK);
        ASSERT_EQ(mapi::CreateStoreFile(Mailbox(), mapi::StoreKind::PrivateMailbox, u"Mailbox - Ann"), S_OK);
        for (const auto& file : {dir / "personal.store", Mailbox()})
            ASSERT_EQ(mapi::ProfileRegistry::AddStore("Work", file), S_OK);
        Admin({"folder", "create", Mailbox().string(), "Team"});
        // The Team folder watched, as the options page leaves it.
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> mailbox;
            ASSERT_EQ(mapi::OpenStoreFile(Mailbox(), MDB_WRITE, mailbox.put()), S_OK);
            const host::Binary top = host::GetBinaryProp(mailbox.get(), PR_IPM_SUBTREE_ENTRYID);
            ULONG type = 0;
            ComPtr<IMAPIFolder> parent;
            ASSERT_EQ(mailbox->OpenEntry(static_cast<ULONG>(top.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(top.data())),
                                         nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(parent.put())),
                      S_OK);
            ComPtr<IMAPITable> folders;
            ASSERT_EQ(parent->GetHierarchyTable(0, folders.put()), S_OK);
            SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_DISPLAY_NAME_A}};
            LPSRowSet rows = nullptr;
            ASSERT_EQ(HrQueryAllRows(folders.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &rows), S_OK);
            ComPtr<IMAPIFolder> team;
            for (ULONG i = 0; i < rows->cRows; ++i) {
                const SPropValue* props = rows->aRow[i].lpProps;
                if (props[1].ulPropTag == PR_DISPLAY_NAME_A && std::string_view(props[1].Value.lpszA) == "Team") {
                    ASSERT_EQ(mailbox->OpenEntry(props[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(props[0].Value.bin.lpb),
                                                 nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(team.put())),
                              S_OK);
                }
            }
            FreeProws(rows);
            ASSERT_TRUE(team);
            MarkReminderFolder("Work", mailbox.get(), team.get());
        }
        MAPIUninitialize();

        // The client extension as its setup leaves it; "Play sound:" on.
        SetString(HKEY_LOCAL_MACHINE, host::kExtensionsKey, "Lumivane Add-In",
                  std::string("4.0;") + LUMIVANE_LIBRARY + ";5;11000000000101;0010010");
        SetString(HKEY_LOCAL_MACHINE, host::kExtensionsKey, host::kReloadMarker, "");
        sound = platform::RootDirectory() / "chime.wav";
        std::ofstream(sound) << "RIFF";
        SetDword("Sound", 1);
        SetString(HKEY_CURRENT_USER, kSettings, "SoundFile", sound.string());
    }

    void TearDown() override { Stop(); }

    static std::filesystem::path Mailbox() { return platform::StoresDirectory() / "mailbox.store"; }

    // mapiadmin, run as a program of its own; what it printed.
    static std::string Admin(const std::vector<std::string>& args)
    {
        const ChildResult run = RunChild(MAPIADMIN_PROGRAM, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out.substr(0, run.out.find_first_of("\r\n"));
    }
    // An item of the Team folder whose reminder is due at `due`, made by mapiadmin; its entry ID.
    static std::string Drop(const std::string& subject, ULONGLONG due)
    {
        return Admin({"message", "create", Mailbox().string(), "Team", "--subject", subject, "--class", "IPM.Appointment",
                      "--named", "PSETID_Common/#0x8503/bool=true", "--named", "PSETID_Common/#0x8502/time=" + IsoTime(due),
                      "--named", "PSETID_Common/#0x8560/time=" + IsoTime(due)});
    }
    // Another program gives the item a new reminder time.
    static void Retime(const std::string& entryId, ULONGLONG due)
    {
        Admin({"message", "change", Mailbox().string(), entryId, "--named", "PSETID_Common/#0x8502/time=" + IsoTime(due),
               "--named", "PSETID_Common/#0x8560/time=" + IsoTime(due)});
    }

    static constexpr char kSettings[] = "Software\\Halvesta\\Lumivane Add-In\\Settings";
    static void SetString(HKEY root, const char* path, const char* name, const std::string& value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void SetDword(const char* name, DWORD value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    void Start()
    {
        host::HostOptions options;
        options.headless = true;
        options.version = "12.0.6423.1000";
        program = std::make_unique<host::HostProgram>(options, out, err);
        ASSERT_TRUE(program->Start()) << err.str();
        ASSERT_NE(out.str().find("extension Lumivane Add-In loaded"), std::string::npos) << out.str();
        Run(0);
    }
    void Stop()
    {
        if (!program)
            return;
        program->Stop();
        program.reset();
    }
    // The host's loop for that long on its clock: timers, the stores' changes, notifications.
    void Run(ULONGLONG milliseconds)
    {
        auto& loop = platform::MessageLoop::Current();
        loop.AdvanceAndRun(*clock, milliseconds);
        for (int i = 0; i < 20; ++i) {
            HrDispatchNotifications(0);
            if (loop.RunPending() == 0)
                break;
        }
    }
    // A host command's output lines.
    std::vector<std::string> Command(const std::string& line)
    {
        const std::size_t before = out.str().size();
        program->Execute(line);
        return Lines(out.str().substr(before));
    }
    // The subjects the reminders window lists, in its order (none without a window).
    std::vector<std::string> Listed()
    {
        std::vector<std::string> subjects;
        std::size_t subject = 1;
        for (const std::string& line : Command("rows \"Lumivane Add-In\"")) {
            const std::vector<std::string> fields = Quoted(line);
            if (line.starts_with("columns ")) {
                const auto at = std::find(fields.begin(), fields.end(), "Subject");
                if (at != fields.end())
                    subject = static_cast<std::size_t>(at - fields.begin());
            } else if (line.starts_with("row ") && subject < fields.size()) {
                subjects.push_back(fields[subject]);
            }
        }
        return subjects;
    }
    static std::vector<std::string> Quoted(const std::string& line)
    {
        std::vector<std::string> fields;
        for (std::size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open)) {
            const std::size_t close = line.find('"', open + 1);
            if (close == std::string::npos)
                break;
            fields.push_back(line.substr(open + 1, close - open - 1));
            open = close + 1;
        }
        return fields;
    }
    bool WindowOpen()
    {
        const auto lines = Command("windows");
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("\"Lumivane Add-In\"") != std::string::npos; });
    }
    std::size_t Sounds() const
    {
        const auto records = platform::SoundRecords();
        for (const auto& r : records)
            EXPECT_EQ(r.file, sound.string());
        return records.size();
    }
    ULONGLONG Now() const { return clock->utcNow(); }

    TempRoot root;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kStart, 1000);
    platform::ScopedClock scopedClock{clock};
    std::filesystem::path sound;
    std::ostringstream out, err;
    std::unique_ptr<host::HostProgram> program;
};

} // namespace

TEST_F(ReminderSoundEndToEnd, WithoutTheWindowEachReminderFallingDueSoundsOnceAndAgainOnlyForANewTime)
{
    SetDword("ReminderWindow", 0);
    Drop("Standup", kStart - 60 * kMinute);
    Start();
    Run(10 * 1000);
    EXPECT_EQ(Sounds(), 1u);
    EXPECT_FALSE(WindowOpen());

    // A second reminder, due half a minute later, comes from another program while the first one
    // stays due (nothing dismisses it without the window): it is heard too, once.
    const std::string review = Drop("Review", Now() + 30 * kSecond);
    Run(20 * 1000);
    EXPECT_EQ(Sounds(), 1u);
    Run(20 * 1000);
    EXPECT_EQ(Sounds(), 2u);
    Run(60 * 1000);
    EXPECT_EQ(Sounds(), 2u);

    // Its time changed elsewhere makes it a new reminder, heard when that time comes.
    const std::size_t heard = Sounds();
    Retime(review, Now() + 20 * kSecond);
    Run(40 * 1000);
    EXPECT_EQ(Sounds(), heard + 1);
    Run(60 * 1000);
    EXPECT_EQ(Sounds(), heard + 1);
    EXPECT_FALSE(WindowOpen());

    // A new start of the host tells of what is still due with one sound.
    Stop();
    platform::ClearSoundRecords();
    Start();
    Run(10 * 1000);
    EXPECT_EQ(Sounds(), 1u);
    Run(60 * 1000);
    EXPECT_EQ(Sounds(), 1u);
}

TEST_F(ReminderSoundEndToEnd, AReminderAlreadyDueThatReachesTheOpenWindowJoinsItWithOneSoundAlsoAsABatch)
{
    Drop("Standup", kStart - 60 * kMinute);
    Start();
    Run(10 * 1000);
    EXPECT_EQ(Sounds(), 1u);
    EXPECT_EQ(Listed(), std::vector<std::string>{"Standup"});

    // Another program drops an item whose reminder time has passed already.
    Drop("Late", kStart - 30 * kMinute);
    Run(12 * 1000);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Standup", "Late"}));
    EXPECT_EQ(Sounds(), 2u);

    // One falling due while the window is open sounds as before.
    std::size_t heard = Sounds();
    Drop("Review", Now() + 15 * kSecond);
    Run(30 * 1000);
    EXPECT_EQ(Listed().size(), 3u);
    EXPECT_EQ(Sounds(), heard + 1);

    // Many at once: one sound for them all, and none again.
    heard = Sounds();
    for (int i = 0; i < kBatch; ++i)
        Drop("Batch " + std::to_string(i), kStart - 20 * kMinute);
    Run(12 * 1000);
    EXPECT_EQ(Listed().size(), 3u + kBatch);
    EXPECT_EQ(Sounds(), heard + 1);
    Run(60 * 1000);
    EXPECT_EQ(Sounds(), heard + 1);
}

TEST_F(ReminderSoundEndToEnd, WithTheClockSetBackNothingShownSoundsAgainAndAJumpForwardListsEachMissedOneOnce)
{
    Drop("Standup", kStart - 60 * kMinute);
    Drop("Review", kStart + 30 * kSecond);
    Start();
    Run(10 * 1000);
    Run(30 * 1000);
    EXPECT_EQ(Sounds(), 2u);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Standup", "Review"}));

    // The machine's clock is corrected an hour back: Review's time comes round a second time.
    clock->setUtc(Now() - 60 * kMinute);
    Run(62 * 60 * 1000);
    EXPECT_EQ(Sounds(), 2u);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Standup", "Review"}));

    // And two hours forward: the reminders missed meanwhile are listed once each, in the order
    // of their times, with one sound.
    std::size_t heard = Sounds();
    const ULONGLONG now = Now();
    Drop("Third", now + 30 * kMinute);
    Drop("First", now + 10 * kMinute);
    Drop("Second", now + 20 * kMinute);
    Run(2 * 1000);
    clock->setUtc(Now() + 120 * kMinute);
    Run(10 * 1000);
    EXPECT_EQ(Sounds(), heard + 1);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Standup", "Review", "First", "Second", "Third"}));
    Run(60 * 1000);
    EXPECT_EQ(Sounds(), heard + 1);

    // Snoozed, each reminder has a new time: the window goes, and comes back with the sound then.
    heard = Sounds();
    Command("send \"Lumivane Add-In\" WM_COMMAND 242");
    EXPECT_FALSE(WindowOpen());
    Run(5 * 60 * 1000 + 15 * 1000);
    EXPECT_TRUE(WindowOpen());
    EXPECT_EQ(Listed().size(), 5u);
    EXPECT_EQ(Sounds(), heard + 1);
}
