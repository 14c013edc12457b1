// Watched folders mirrored into the back folder: the copies' properties, the changes that reach
// them (from this process and from another), moves between watched folders, and the set of
// watched folders that starts and stops the watching.
#include "ReminderFixture.h"

#include "RunChild.h"
#include "base/MessageLoop.h"
#include "mapi/StoreFile.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace remindertest;

namespace {

// Each test starts with an appointment folder "Shared" in the public store and an ILVFolder object
// for it. Watch and Unwatch add such objects to the engine's watched set and take them out again,
// and Copies reads back what the back folder holds.
class MirrorTest : public ReminderFixture {
protected:
    void SetUp() override
    {
        ReminderFixture::SetUp();
        sharedFolder = NewFolder(Subtree(publicStore.get()).get(), "Shared", "IPF.Appointment");
        shared = FolderObject(u"Public Folders", sharedFolder.get());
        ASSERT_TRUE(shared);
    }
    // The folder objects are released before the base fixture's own teardown runs.
    void TearDown() override
    {
        shared = nullptr;
        sharedFolder = nullptr;
        ReminderFixture::TearDown();
    }

    // RT_PUBLIC adds the folder to the watched set; RT_NONE, in Unwatch, takes it out.
    void Watch(ILVFolder* folder) { ASSERT_EQ(engine->SetReminderFolder(folder, RT_PUBLIC), S_OK); }
    void Unwatch(ILVFolder* folder) { ASSERT_EQ(engine->SetReminderFolder(folder, RT_NONE), S_OK); }

    // Makes an item in Shared from the given plan with only the subject replaced. The plan is
    // taken by value, so a caller's plan stays as it was.
    Bytes Item(const std::string& subject, ItemPlan plan = {})
    {
        plan.subject = subject;
        return NewItem(sharedFolder.get(), plan);
    }
    void Rename(const Bytes& item, const std::string& subject)
    {
        Change(publicStore.get(), item, [&](IMessage* m) {
            SPropValue v{};
            v.ulPropTag = PR_SUBJECT_A;
            v.Value.lpszA = const_cast<char*>(subject.c_str());
            EXPECT_EQ(HrSetOneProp(m, &v), S_OK);
        });
    }
    void Delete(IMAPIFolder* folder, const Bytes& item)
    {
        SBinary id{static_cast<ULONG>(item.size()), const_cast<BYTE*>(item.data())};
        ENTRYLIST list{1, &id};
        ASSERT_EQ(folder->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    }
    // Changes only the copy, so a test can see whether a later change of the item overwrites the
    // copy's signal time.
    void Snooze(const Copy& copy, ULONGLONG when)
    {
        ChangeCopy(copy.entryId, [&](IMessage* m) { SetTime(m, PSETID_Common, kPidLidReminderSignalTime, when); });
    }
    // Marks the copy with a named boolean the items do not carry, to check that rewrites of the
    // copy keep it.
    void MarkMailSent(const Copy& copy)
    {
        ChangeCopy(copy.entryId, [&](IMessage* m) {
            SPropValue v{};
            v.ulPropTag = NamedTag(m, u"ReminderMailSent", PT_BOOLEAN);
            v.Value.b = 1;
            EXPECT_EQ(HrSetOneProp(m, &v), S_OK);
        });
    }
    // Subjects come in the order Copies returns them, and the expected lists below follow that
    // order.
    std::vector<std::string> Subjects()
    {
        std::vector<std::string> subjects;
        for (const auto& c : Copies())
            subjects.push_back(c.subject);
        return subjects;
    }
    // The folder object itself is the advise sink that store notifications reach.
    ComPtr<IMAPIAdviseSink> SinkOf(ILVFolder* folder)
    {
        ComPtr<IMAPIAdviseSink> sink;
        EXPECT_EQ(folder->QueryInterface(IID_IMAPIAdviseSink, sink.put_void()), S_OK);
        return sink;
    }
    // Delivers a table notification with the given event straight to the folder's sink, without
    // going through the store or the message loop.
    void Notify(ILVFolder* folder, ULONG tableEvent)
    {
        NOTIFICATION n{};
        n.ulEventType = fnevTableModified;
        n.info.tab.ulTableEvent = tableEvent;
        SinkOf(folder)->OnNotify(1, &n);
    }

    ComPtr<IMAPIFolder> sharedFolder;
    ComPtr<ILVFolder> shared;
};

// One item is made before watching and one after. The first is copied when watching starts; the
// second is copied when its notification is pumped.
TEST_F(MirrorTest, ANewItemWithAReminderGetsOneCopyWithTheTenProperties)
{
    ItemPlan plan;
    // The items have an attachment, yet each copy is expected to have none.
    plan.attachment = true;
    const Bytes before = Item("Before", plan);
    Watch(shared.get());
    const Bytes after = Item("After", plan);
    Pump();
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    const Bytes storeId = GetBinary(publicStore.get(), PR_ENTRYID);
    const Bytes storeKey = GetBinary(publicStore.get(), PR_RECORD_KEY);
    // Copies lists After's copy first, so each copy is paired with its own item.
    for (const auto& [copy, item] : {std::pair{copies[0], after}, std::pair{copies[1], before}}) {
        ComPtr<IMessage> source;
        {
            ULONG type = 0;
            ComPtr<IUnknown> unknown;
            ASSERT_EQ(publicStore->OpenEntry(static_cast<ULONG>(item.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(item.data())),
                                             nullptr, 0, &type, unknown.put()),
                      S_OK);
            ASSERT_EQ(unknown.As(source), S_OK);
        }
        EXPECT_EQ(copy.itemMessageClass, std::optional<std::string>("IPM.Appointment"));
        EXPECT_EQ(copy.lvEntryId, std::optional<Bytes>(item));
        EXPECT_EQ(copy.lvFolderId, std::optional<Bytes>(GetBinary(sharedFolder.get(), PR_ENTRYID)));
        // The store ID is the one the source message reports, read after opening the item through
        // the public store.
        EXPECT_EQ(copy.lvStoreId, std::optional<Bytes>(GetBinary(source.get(), PR_STORE_ENTRYID)));
        EXPECT_EQ(copy.folderName, std::optional<std::string>("Shared"));
        EXPECT_EQ(copy.storeName, std::optional<std::string>("Public Folders"));
        EXPECT_EQ(copy.lumivaneItem, std::optional<bool>(true));
        EXPECT_EQ(copy.lvRecordKey, std::optional<Bytes>(GetBinary(source.get(), PR_RECORD_KEY)));
        EXPECT_EQ(copy.lvFolderRecordKey, std::optional<Bytes>(GetBinary(sharedFolder.get(), PR_RECORD_KEY)));
        EXPECT_EQ(copy.lvStoreRecordKey, std::optional<Bytes>(storeKey));
        EXPECT_EQ(copy.signalTime, std::optional<ULONGLONG>(kMay1st10h));
        EXPECT_FALSE(copy.reminderMailSent);
        EXPECT_EQ(copy.attachments, 0u);
    }
    EXPECT_EQ(copies[0].subject, "After");
    EXPECT_EQ(copies[1].subject, "Before");
}

TEST_F(MirrorTest, ItemsWithoutReminderOrRecurrenceAreNotCopied)
{
    // Neither item has its reminder set, and only the recurring one is expected to be copied.
    ItemPlan off;
    off.reminderSet = false;
    Item("No reminder", off);
    ItemPlan recurring = off;
    recurring.recurring = true;
    Item("Recurring", recurring);
    Watch(shared.get());
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Recurring"});
}

TEST_F(MirrorTest, AnItemWithoutMessageClassGivesACopyWithoutIt)
{
    const Bytes item = Item("No class");
    // The platform gives every saved message a class: take it away in the file.
    long long id = 0;
    // The last eight bytes of the entry ID, read little-endian, give the obj value that identifies
    // the item in the props table.
    for (std::size_t i = item.size() - 8; i < item.size(); ++i)
        id |= static_cast<long long>(item[i]) << (8 * (i - (item.size() - 8)));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(publicPath.c_str(), &db), SQLITE_OK);
    // Waits up to 5000 ms if another connection holds the file locked.
    sqlite3_busy_timeout(db, 5000);
    // The range covers one property ID with every property type: 0x001A0000 to 0x001AFFFF, that is
    // 1703936 to 1769471. Exactly one row is expected to go.
    const std::string sql = "DELETE FROM props WHERE obj = " + std::to_string(id) + " AND tag BETWEEN " +
                            std::to_string(0x001AL << 16) + " AND " + std::to_string((0x001AL << 16) | 0xFFFF);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    Watch(shared.get());
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    // The copy lacks only the class; every other identifying property is still present.
    EXPECT_FALSE(copies[0].itemMessageClass);
    EXPECT_TRUE(copies[0].lvEntryId && copies[0].lvFolderId && copies[0].lvStoreId && copies[0].folderName &&
                copies[0].storeName && copies[0].lumivaneItem && copies[0].lvRecordKey && copies[0].lvFolderRecordKey &&
                copies[0].lvStoreRecordKey);
}

TEST_F(MirrorTest, ACopyWithoutSignalTimeGetsOneFromTheReminderTime)
{
    ItemPlan plan;
    plan.signalTime.reset();
    // 10:00 minus a delta of 15 gives the copy 09:45.
    plan.reminderTime = kMay1st10h;
    plan.reminderDelta = 15;
    Item("Delta", plan);
    ItemPlan none;
    none.signalTime.reset();
    Item("Nothing", none);
    Watch(shared.get());
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].signalTime, std::optional<ULONGLONG>(kMay1st10h - 15 * kMinute));
    EXPECT_FALSE(copies[1].signalTime); // saved all the same
}

TEST_F(MirrorTest, ChangesOfTheItemReachItsCopy)
{
    Watch(shared.get());
    const Bytes item = Item("Meeting");
    // Pump runs the message loop so that the store's notification reaches the watcher.
    Pump();
    ASSERT_EQ(Subjects(), std::vector<std::string>{"Meeting"});
    Rename(item, "Meeting moved");
    Pump();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Meeting moved"});
}

TEST_F(MirrorTest, ASnoozedCopyKeepsItsSignalTimeWhenItsItemChangesInAnotherField)
{
    ItemPlan recurring;
    recurring.recurring = true;
    const Bytes series = Item("Series", recurring);
    const Bytes single = Item("Single");
    Watch(shared.get());
    auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    // Both copies, one of a recurring item and one of a single item, get a 10:30 snooze and the
    // mail-sent mark.
    const ULONGLONG snoozed = kMay1st10h + 30 * kMinute;
    for (const auto& c : copies) {
        Snooze(c, snoozed);
        MarkMailSent(c);
    }
    // Only the subjects change, so the snooze must survive the update.
    Rename(series, "Series 2");
    Rename(single, "Single 2");
    Pump();
    copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].subject, "Series 2");
    EXPECT_EQ(copies[0].signalTime, std::optional<ULONGLONG>(snoozed));
    EXPECT_EQ(copies[1].subject, "Single 2");
    EXPECT_EQ(copies[1].signalTime, std::optional<ULONGLONG>(snoozed));
    // What only the copy has stays.
    EXPECT_EQ(copies[0].reminderMailSent, std::optional<bool>(true));
    EXPECT_EQ(copies[1].reminderMailSent, std::optional<bool>(true));
    EXPECT_EQ(copies[0].lumivaneItem, std::optional<bool>(true));
}

TEST_F(MirrorTest, AReminderTimeMovedWithoutASignalTimeGivesTheCopyTheNewOneAlsoOverASnooze)
{
    // Items that carry only a reminder time and delta, as some programs write them.
    ItemPlan plan;
    // 10:00 minus 15 gives 09:45 at first; the snooze below then moves each copy to 10:30.
    plan.signalTime = std::nullopt;
    plan.reminderTime = kMay1st10h;
    plan.reminderDelta = 15;
    const Bytes single = Item("Single", plan);
    plan.recurring = true;
    const Bytes series = Item("Series", plan);
    Watch(shared.get());
    auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    for (const auto& c : copies) {
        ASSERT_EQ(c.signalTime, std::optional<ULONGLONG>(kMay1st10h - 15 * kMinute));
        Snooze(c, kMay1st10h + 30 * kMinute);
    }
    // Another program moves both an hour later and writes no signal time.
    for (const Bytes& item : {single, series})
        Change(publicStore.get(), item,
               [&](IMessage* m) { SetTime(m, PSETID_Common, kPidLidReminderTime, kMay1st10h + 60 * kMinute); });
    Pump();
    copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    // The new reminder time of 11:00 minus the delta of 15 gives 10:45. This replaces the 10:30
    // snooze on both the single and the recurring copy.
    for (const auto& c : copies)
        EXPECT_EQ(c.signalTime, std::optional<ULONGLONG>(kMay1st10h + 45 * kMinute)) << c.subject;
}

TEST_F(MirrorTest, DeletingTheItemOrClearingItsReminderDeletesTheCopy)
{
    const Bytes a = Item("A"), b = Item("B");
    Watch(shared.get());
    ASSERT_EQ(Copies().size(), 2u);
    Delete(sharedFolder.get(), a);
    // B stays in the folder but no longer has its reminder set.
    Change(publicStore.get(), b, [&](IMessage* m) { SetBool(m, PSETID_Common, kPidLidReminderSet, false); });
    Pump();
    EXPECT_TRUE(Copies().empty());
}

TEST_F(MirrorTest, DeletingAnItemWhoseCopyIsGoneSucceedsSilently)
{
    const Bytes a = Item("A");
    Item("B");
    Watch(shared.get());
    auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    // A's copy is removed from the back folder directly. Deleting A then finds no copy, and the
    // only result must be that B's copy remains.
    ComPtr<IMAPIFolder> back = BackFolder();
    Delete(back.get(), copies[0].entryId);
    Delete(sharedFolder.get(), a);
    Pump();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"B"});
}

TEST_F(MirrorTest, CopiesOfAnEarlierRunAreRewritten)
{
    // An earlier run: copies of A and B, and of another folder's item.
    auto otherFolder = NewFolder(Subtree(publicStore.get()).get(), "Other", "IPF.Task");
    auto other = FolderObject(u"Public Folders", otherFolder.get());
    NewItem(otherFolder.get(), Plan("Other"));
    const Bytes a = Item("A"), b = Item("B");
    Watch(shared.get());
    Watch(other.get());
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"A", "B", "Other"}));
    // RemoveAll ends the watching of both folders but leaves their copies.
    engine->Folders().RemoveAll();
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"A", "B", "Other"}));
    // Meanwhile, unwatched: A changes, B goes, C comes.
    Rename(a, "A 2");
    Delete(sharedFolder.get(), b);
    Item("C");
    Pump();
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"A", "B", "Other"}));
    // Watching Shared again rewrites its copies from the folder as it now is: A renamed, B's copy
    // gone, C added. The copy from Other, whose folder is not watched now, stays.
    Watch(shared.get());
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"A 2", "C", "Other"}));
}

TEST_F(MirrorTest, AChangeByAnotherProcessIsFollowed)
{
    Watch(shared.get());
    const Bytes item = Item("Before");
    Pump();
    ASSERT_EQ(Subjects(), std::vector<std::string>{"Before"});
    // The change is made by a separate MAPIADMIN process on the same store file, not through this
    // process's store object.
    const ChildResult result =
        RunChild(MAPIADMIN, {"message", "change", publicPath.string(), Hex(item), "--subject", "Changed elsewhere"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Polls for up to 100 rounds of pumping and a 50 ms sleep, about five seconds, since the other
    // process's change arrives after no fixed delay.
    for (int i = 0; i < 100 && Subjects() != std::vector<std::string>{"Changed elsewhere"}; ++i) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Changed elsewhere"});
}

// The parameter chooses which folder is watched first. When true, Target is watched first and
// hears the move as an addition; when false, Shared is watched first and hears it as a deletion.
class MoveTest : public MirrorTest, public ::testing::WithParamInterface<bool> {};

// An item moved between two watched folders of one store keeps its record key: whichever
// folder hears of it first, exactly one copy stays, with the new folder's keys.
TEST_P(MoveTest, AMoveBetweenWatchedFoldersLeavesOneCopyWithTheNewFolder)
{
    const bool addFirst = GetParam();
    auto targetFolder = NewFolder(Subtree(publicStore.get()).get(), "Target", "IPF.Appointment");
    auto target = FolderObject(u"Public Folders", targetFolder.get());
    ItemPlan recurring;
    recurring.recurring = true;
    const Bytes item = Item("Series", recurring);
    // The folder advised first hears first.
    if (addFirst) {
        Watch(target.get());
        Watch(shared.get());
    } else {
        Watch(shared.get());
        Watch(target.get());
    }
    auto copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    const ULONGLONG snoozed = kMay1st10h + 45 * kMinute;
    // A snooze and the mail-sent mark on the copy show afterwards whether the copy was taken over
    // or made anew.
    Snooze(copies[0], snoozed);
    MarkMailSent(copies[0]);

    SBinary id{static_cast<ULONG>(item.size()), const_cast<BYTE*>(item.data())};
    ENTRYLIST list{1, &id};
    // MESSAGE_MOVE moves the item from Shared to Target within the one store.
    ASSERT_EQ(sharedFolder->CopyMessages(&list, nullptr, targetFolder.get(), 0, nullptr, MESSAGE_MOVE), S_OK);
    Pump();

    copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].lvFolderRecordKey, std::optional<Bytes>(GetBinary(targetFolder.get(), PR_RECORD_KEY)));
    EXPECT_EQ(copies[0].lvFolderId, std::optional<Bytes>(GetBinary(targetFolder.get(), PR_ENTRYID)));
    EXPECT_EQ(copies[0].folderName, std::optional<std::string>("Target"));
    if (addFirst) {
        // The copy was taken over, not made anew.
        EXPECT_EQ(copies[0].signalTime, std::optional<ULONGLONG>(snoozed));
        EXPECT_EQ(copies[0].reminderMailSent, std::optional<bool>(true));
    }
    // Both watchers stay in step afterwards.
    Rename(item, "Series 2");
    Pump();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Series 2"});
    // Re-reading both folders must neither add a second copy nor drop the one copy.
    Notify(shared.get(), TABLE_RELOAD);
    Notify(target.get(), TABLE_RELOAD);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Series 2"});
}

INSTANTIATE_TEST_SUITE_P(BothOrders, MoveTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AddedFirst" : "DeletedFirst"; });

TEST_F(MirrorTest, OneFolderAddedTwiceOrByTwoEntryIdsHasOneWatcher)
{
    Watch(shared.get());
    // Another object for the same folder, and one opened through another entry ID of it.
    Watch(FolderObject(u"Public Folders", sharedFolder.get()).get());
    Bytes otherId = GetBinary(sharedFolder.get(), PR_ENTRYID);
    // Only the first byte changes, and the set must still recognize the folder.
    otherId[0] = 0x01; // the flags bytes differ; the folder is the same
    ComPtr<ILVFolder> byOtherId;
    ASSERT_EQ(Store(u"Public Folders")->GetFolderFromEID(ComBstr(Hex(otherId)), byOtherId.put()), S_OK);
    Watch(byOtherId.get());
    // Three Watch calls leave one watcher.
    EXPECT_EQ(engine->Folders().Count(), 1u);

    const Bytes item = Item("Once");
    Pump();
    Rename(item, "Once more");
    Pump();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Once more"});
    // Removing it through any of its objects stops the one watcher.
    Unwatch(byOtherId.get());
    EXPECT_EQ(engine->Folders().Count(), 0u);
    // Stopping the one watcher also deletes the folder's copy.
    EXPECT_TRUE(Copies().empty());
}

TEST_F(MirrorTest, AWatchedFolderDoesNotHoldTheEngine)
{
    // Watching and following a change must leave the engine's reference count where it was.
    const ULONG before = engine->RefCount();
    Watch(shared.get());
    Item("Item");
    Pump();
    EXPECT_EQ(engine->RefCount(), before);
}

TEST_F(MirrorTest, UnwatchingOneFolderDeletesItsCopiesOnly)
{
    auto otherFolder = NewFolder(Subtree(publicStore.get()).get(), "Other");
    auto other = FolderObject(u"Public Folders", otherFolder.get());
    NewItem(otherFolder.get(), Plan("Other"));
    Item("Mine");
    Watch(shared.get());
    Watch(other.get());
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"Mine", "Other"}));
    // Only Shared's copy goes; Other stays watched along with its copy.
    Unwatch(shared.get());
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Other"});
    EXPECT_EQ(engine->Folders().Count(), 1u);
}

TEST_F(MirrorTest, RemoveAllAndRemoveFoldersKeepTheCopies)
{
    Item("Mine");
    Watch(shared.get());
    // Hex gives the store's record key, and an upper-cased form is built from it. RemoveFolders
    // leaves the folder in the set for the upper-case text and removes it for the text as Hex
    // wrote it.
    const std::string storeKey = Hex(GetBinary(publicStore.get(), PR_RECORD_KEY));
    std::string upper = storeKey;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    engine->Folders().RemoveFolders(upper.c_str());
    EXPECT_EQ(engine->Folders().Count(), 1u);
    engine->Folders().RemoveFolders(storeKey.c_str());
    EXPECT_EQ(engine->Folders().Count(), 0u);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Mine"});
    // Unwatched: changes no longer reach the copy.
    Item("Later");
    Pump();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Mine"});

    // Watching again copies the item made while the folder was unwatched.
    Watch(shared.get());
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"Later", "Mine"}));
    engine->Folders().RemoveAll();
    EXPECT_EQ(engine->Folders().Count(), 0u);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Later", "Mine"}));
    // Removing a folder that is not in the set changes nothing.
    Unwatch(shared.get());
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Later", "Mine"}));
}

TEST_F(MirrorTest, WithoutBackFolderTheFolderStillLeavesTheSet)
{
    Item("Mine");
    Watch(shared.get());
    // With no back folder, removing copies fails with MAPI_E_NOT_INITIALIZED. Unwatch still takes
    // the folder out of the set, and the copy stays.
    engine->SetNoBackFolder(true);
    EXPECT_EQ(engine->Folders().RemoveItemsFromBackfolder(engine.get(), shared.get()), MAPI_E_NOT_INITIALIZED);
    Unwatch(shared.get());
    EXPECT_EQ(engine->Folders().Count(), 0u);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Mine"});
}

TEST_F(MirrorTest, ALaterReReadStartsFromTheFirstRow)
{
    // Makes 45 items, Item 100 to Item 144.
    for (int i = 0; i < 45; ++i)
        Item("Item " + std::to_string(100 + i));
    Watch(shared.get());
    ASSERT_EQ(Copies().size(), 45u);
    // TABLE_CHANGED and TABLE_RELOAD each lead to a re-read, and each re-read must still see all
    // 45 items.
    Notify(shared.get(), TABLE_CHANGED);
    Notify(shared.get(), TABLE_RELOAD);
    EXPECT_EQ(Copies().size(), 45u);
    // These events must leave the copies as they are.
    for (ULONG event : {TABLE_SORT_DONE, TABLE_SETCOL_DONE, TABLE_ERROR})
        Notify(shared.get(), event);
    EXPECT_EQ(Copies().size(), 45u);
    // The rows cached by the last read number 45, so that read began at the first row.
    auto* folder = static_cast<CLVFolder*>(shared.get());
    ASSERT_TRUE(folder->CachedRows());
    EXPECT_EQ(folder->CachedRows()->cRows, 45u);
}

TEST_F(MirrorTest, DuplicateCopiesOfOneItemGoTogether)
{
    const Bytes a = Item("A");
    const Bytes b = Item("B");
    Watch(shared.get());
    auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    // Two more copies of each, as an earlier fault or a second watcher could have left them.
    ComPtr<IMAPIFolder> back = BackFolder();
    for (const auto& c : copies) {
        SBinary id{static_cast<ULONG>(c.entryId.size()), const_cast<BYTE*>(c.entryId.data())};
        ENTRYLIST list{1, &id};
        // Copying each copy into the back folder itself makes a duplicate of it.
        ASSERT_EQ(back->CopyMessages(&list, nullptr, back.get(), 0, nullptr, 0), S_OK);
    }
    ASSERT_EQ(Copies().size(), 4u);
    // The item's deletion takes every copy of it.
    Delete(sharedFolder.get(), a);
    Pump();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"B", "B"}));
    // A rewrite keeps one copy per item.
    Notify(shared.get(), TABLE_RELOAD);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"B"});
}

TEST_F(MirrorTest, LateBoundWatching)
{
    Item("Mine");
    VARIANT engineArg;
    VariantInit(&engineArg);
    engineArg.vt = VT_DISPATCH;
    engineArg.pdispVal = engine.get();
    // Advise is called by name through IDispatch, with the engine as its one argument, and copies
    // the existing item.
    ASSERT_EQ(Late(shared.get(), u"Advise", DISPATCH_METHOD, {engineArg}, nullptr), S_OK);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Mine"});
    // Unadvise takes no argument and stops the following, so the later item gets no copy.
    ASSERT_EQ(Late(shared.get(), u"Unadvise", DISPATCH_METHOD, {}, nullptr), S_OK);
    Item("Later");
    Pump();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Mine"});
}

} // namespace

namespace {

TEST_F(MirrorTest, AFailedReReadRewritesNothing)
{
    const Bytes a = Item("A");
    Item("B");
    Watch(shared.get());
    ASSERT_EQ(Copies().size(), 2u);
    // A's reminder flag is damaged in the file, and the change journal names A: the table reads
    // A again and fails, while the folder itself stays readable.
    auto objectId = [](const Bytes& entryId) {
        long long id = 0;
        for (std::size_t i = 0; i < 8; ++i)
            id |= static_cast<long long>(entryId[entryId.size() - 8 + i]) << (8 * i);
        return id;
    };
    // The tag of the reminder-set named property in this store, used to find A's row.
    const ULONG reminderSet = NamedTag(sharedFolder.get(), PSETID_Common, kPidLidReminderSet, PT_BOOLEAN);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(publicPath.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    const std::string item = std::to_string(objectId(a));
    // Overwrites A's reminder-set value and adds a row to the changes table naming A, with
    // Shared's obj value as its parent.
    const std::string sql = "UPDATE props SET value = x'01' WHERE obj = " + item + " AND tag = " +
                            std::to_string(reminderSet) + "; INSERT INTO changes(obj, parent, type) VALUES(" + item +
                            ", " + std::to_string(objectId(GetBinary(sharedFolder.get(), PR_ENTRYID))) + ", 5);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    mapi::StoreFile::NewBatch(); // the next call looks for other writers' changes
    // This reload makes the table read A again, and that read fails.
    Notify(shared.get(), TABLE_RELOAD);
    // Without the rows, a rewrite would have taken both copies for copies of items that are gone.
    EXPECT_EQ(Copies().size(), 2u);
}

} // namespace
