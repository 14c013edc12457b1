// Conflicts of a run and every way of resolving them, with their effect on the messages and on
// the run's key database.
#include "SyncFixture.h"

#include <sqlite3.h>

using namespace enginetest;

namespace {

using Types = std::vector<SHORT>;
using Contents_t = std::multimap<std::string, std::string>;

// Tests after Run call FinalizeSynchronize before the next run or end of test, but tests after
// Sync do not, so conflicts from Run stay resolvable until that call.
class EngineConflicts : public SyncFixture {
protected:
    // Pairs the named source messages in a first run.
    void Paired(std::initializer_list<const char*> subjects)
    {
        // Every pair starts with the same body "orig" on both sides, and the first Sync must raise
        // nothing; later edits to one side are then the only differences a test makes.
        for (const char* s : subjects)
            Add(Src().get(), s, "orig");
        ASSERT_EQ(Sync(), Types{});
    }
    // No message of `before` was saved again: same entry IDs and modification times.
    static void ExpectUnwritten(const std::vector<Msg>& before, const std::vector<Msg>& after)
    {
        // Messages are matched by entry ID, not position, so a message deleted and re-created with
        // the same subject fails at the ASSERT_NE rather than passing as unwritten.
        ASSERT_EQ(before.size(), after.size());
        for (const Msg& b : before) {
            auto it = std::find_if(after.begin(), after.end(), [&](const Msg& a) { return a.entryId == b.entryId; });
            ASSERT_NE(it, after.end()) << b.subject;
            EXPECT_EQ(CompareFileTime(&it->modified, &b.modified), 0) << b.subject << " was written again";
        }
    }
    SHORT TypeOf(IConflict* c)
    {
        // Starts at -1 so that a failing get_Type shows as -1 instead of a real type such as 0.
        SHORT t = -1;
        EXPECT_EQ(c->get_Type(&t), S_OK);
        return t;
    }
    // Makes every save into a store file fail until the returned guard goes.
    struct SaveBlock {
        sqlite3* db = nullptr;
        ~SaveBlock()
        {
            // A SQLite trigger is stored in the database file, so only closing the handle would
            // leave every later save blocked; dropping it first restores the store when the
            // guard's scope ends, even after a failed assertion.
            sqlite3_exec(db, "DROP TRIGGER block_saves", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    };
    std::unique_ptr<SaveBlock> BlockSaves(const std::filesystem::path& file)
    {
        auto block = std::make_unique<SaveBlock>();
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_EQ(sqlite3_open(file.c_str(), &block->db), SQLITE_OK);
        // The store may hold the file locked; waiting up to 5000 ms avoids a spurious SQLITE_BUSY
        // on open or on creating the trigger.
        sqlite3_busy_timeout(block->db, 5000);
        // RAISE(ABORT) inside a BEFORE INSERT trigger makes every insert into props fail and roll
        // back the statement that issued it, which the store sees as a failed save.
        EXPECT_EQ(sqlite3_exec(block->db,
                               "CREATE TRIGGER block_saves BEFORE INSERT ON props BEGIN "
                               "SELECT RAISE(ABORT, 'disk full'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        return block;
    }
};

TEST_F(EngineConflicts, CollectionIsOneBasedAndHoldsItsItems)
{
    Paired({"a"});
    SetBody(Src().get(), "a", "s");
    SetBody(Dst().get(), "a", "d");
    ASSERT_EQ(Run(), Types{3});
    ComPtr<IConflicts> conflicts;
    ASSERT_EQ(profile->get_Conflicts(conflicts.put()), S_OK);
    LONG n = 0;
    EXPECT_EQ(conflicts->get_Count(&n), S_OK);
    EXPECT_EQ(n, 1);
    ComPtr<IConflict> c;
    // Indexes run from 1 to Count: with one conflict, 0 and 2 are both out of range.
    EXPECT_EQ(conflicts->get_Items(0, c.put()), E_INVALIDARG);
    EXPECT_EQ(conflicts->get_Items(2, c.put()), E_INVALIDARG);
    ASSERT_EQ(conflicts->get_Items(1, c.put()), S_OK);

    // The collection and its item outlive the run's end without pointing at freed memory; the
    // conflict can no longer be resolved, as its run is over.
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    // Finalizing an already finished run returns S_OK and changes nothing.
    EXPECT_EQ(profile->FinalizeSynchronize(), S_OK) << "a second call does nothing";
    ComPtr<IConflict> again;
    ASSERT_EQ(conflicts->get_Items(1, again.put()), S_OK);
    EXPECT_EQ(TypeOf(again.get()), 3);
    // The conflict keeps its type and messages after the run ends, but resolving it needs the open
    // run and gives E_UNEXPECTED.
    EXPECT_EQ(again->Resolve(1), E_UNEXPECTED);
    EXPECT_EQ(TypeOf(again.get()), 3);
    ComPtr<IUnknown> msg;
    EXPECT_EQ(again->get_SourceMessage(msg.put()), S_OK);
    EXPECT_TRUE(msg);
    msg.Release();

    // Nor by a later run, which raises it anew: it was left open.
    ASSERT_EQ(Run(), Types{3});
    // The new run builds its own conflict objects, so the one kept from the finished run still
    // refuses, and the destination keeps "d".
    EXPECT_EQ(again->Resolve(1), E_UNEXPECTED);
    EXPECT_EQ(Contents(Dst().get()), (Contents_t{{"a", "d"}}));
}

TEST_F(EngineConflicts, SecondRunBeforeFinalizeIsRefused)
{
    Paired({"a"});
    ASSERT_EQ(Run(), Types{});
    const auto newFile = DbPath(".new");
    const auto size = std::filesystem::file_size(newFile);
    // While a run waits for FinalizeSynchronize a second Synchronize is refused before it touches
    // the key database: ".new" keeps its size and its key.
    EXPECT_EQ(profile->Synchronize(&status), E_UNEXPECTED);
    EXPECT_EQ(std::filesystem::file_size(newFile), size);
    EXPECT_TRUE(DbHas(".new", Find(Src().get(), "a")->recordKey)) << "the run's database was not rotated";
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    EXPECT_EQ(Run(), Types{});
}

TEST_F(EngineConflicts, ModesOutsideTheTableAreRefusedAndChangeNothing)
{
    Paired({"a"});
    SetBody(Src().get(), "a", "s");
    SetBody(Dst().get(), "a", "d");
    ASSERT_EQ(Run(), Types{3});
    ComPtr<IConflict> c = Conflict(1);
    // -1, 5 and 99 lie outside the modes 0 to 4 and are refused without touching the messages.
    for (SHORT mode : {SHORT(-1), SHORT(5), SHORT(99)}) {
        EXPECT_EQ(c->Resolve(mode), E_INVALIDARG) << mode;
        EXPECT_EQ(TypeOf(c.get()), 3);
    }
    // 2 and 4 are inside the range but not valid for type 3, so they fail the same way and the
    // conflict stays type 3.
    for (SHORT mode : {SHORT(2), SHORT(4)}) {
        EXPECT_EQ(c->Resolve(mode), E_INVALIDARG) << mode << " is not allowed for type 3";
        EXPECT_EQ(TypeOf(c.get()), 3);
    }
    EXPECT_EQ(Contents(Src().get()), (Contents_t{{"a", "s"}}));
    EXPECT_EQ(Contents(Dst().get()), (Contents_t{{"a", "d"}}));
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    EXPECT_EQ(Run(), Types{3}) << "left open, so it comes up again";
}

TEST_F(EngineConflicts, SourceWinsOrDestinationWinsOnBothChanged)
{
    Paired({"a", "b"});
    SetBody(Src().get(), "a", "src a");
    SetBody(Dst().get(), "a", "dst a");
    SetBody(Src().get(), "b", "src b");
    SetBody(Dst().get(), "b", "dst b");
    // Conflict order is not fixed, so each one is identified by its source message's subject
    // before choosing a mode.
    ASSERT_EQ(Run(), (Types{3, 3}));
    for (LONG i = 1; i <= 2; ++i) {
        ComPtr<IConflict> c = Conflict(i);
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(c->get_SourceMessage(unknown.put()), S_OK);
        ComPtr<IMessage> m;
        unknown.As(m);
        LPSPropValue subject = nullptr;
        ASSERT_EQ(HrGetOneProp(m.get(), PR_SUBJECT_W, &subject), S_OK);
        const bool isA = subject->Value.lpszW[0] == u'a';
        MAPIFreeBuffer(subject);
        m.Release();
        unknown.Release();
        // Mode 1 on "a" copies the source over the destination, mode 3 on "b" the destination over
        // the source, giving the `want` contents on both sides.
        EXPECT_EQ(c->Resolve(isA ? 1 : 3), S_OK);
        EXPECT_EQ(TypeOf(c.get()), 0);
        // Unlike 4 on an open type 3, any mode on a resolved conflict (type 0) returns S_OK and
        // does nothing.
        EXPECT_EQ(c->Resolve(4), S_OK) << "resolved again: nothing to do";
    }
    Contents_t want{{"a", "src a"}, {"b", "dst b"}};
    EXPECT_EQ(Contents(Src().get()), want);
    EXPECT_EQ(Contents(Dst().get()), want);
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    // The sides a resolution wrote are the same as their partners: the next run writes neither.
    const std::vector<Msg> srcBefore = List(Src().get()), dstBefore = List(Dst().get());
    EXPECT_EQ(Sync(), Types{});
    EXPECT_EQ(Contents(Src().get()), want);
    EXPECT_EQ(Contents(Dst().get()), want);
    ExpectUnwritten(srcBefore, List(Src().get()));
    ExpectUnwritten(dstBefore, List(Dst().get()));
}

TEST_F(EngineConflicts, ConflictLeftOpenIsAskedAtEveryRunAndNeverOverwritten)
{
    // Closed without an answer, or the program ended while asking: the same as far as the
    // stores go, as the run stored its time before anyone was asked.
    Paired({"both", "gone in source", "gone in destination"});
    // Three divergences: both sides changed (type 3), source deleted with destination changed
    // (type 1), destination deleted with source changed (type 2), hence {1, 2, 3} once sorted.
    SetBody(Src().get(), "both", "public");
    SetBody(Dst().get(), "both", "personal");
    Delete(Src().get(), "gone in source");
    SetBody(Dst().get(), "gone in source", "kept locally");
    SetBody(Src().get(), "gone in destination", "kept publicly");
    Delete(Dst().get(), "gone in destination");
    // Sorted because the order of raised conflicts does not follow the order of the edits.
    auto sorted = [](Types t) {
        std::sort(t.begin(), t.end());
        return t;
    };
    // While the question waits, the sides keep the times of their changes (the dialog shows
    // them) and the run's time is not stored yet: a program killed now leaves the earlier one.
    const FILETIME stored = *LastSync();
    const FILETIME srcChanged = Find(Src().get(), "both")->modified;
    const FILETIME dstChanged = Find(Dst().get(), "both")->modified;
    EXPECT_EQ(sorted(Run()), (Types{1, 2, 3}));
    EXPECT_EQ(CompareFileTime(&Find(Src().get(), "both")->modified, &srcChanged), 0);
    EXPECT_EQ(CompareFileTime(&Find(Dst().get(), "both")->modified, &dstChanged), 0);
    const FILETIME during = *LastSync();
    // With the run open, LastSync still holds the time of the previous run; only
    // FinalizeSynchronize stores the new one.
    EXPECT_EQ(CompareFileTime(&during, &stored), 0);
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    const FILETIME after = *LastSync();
    EXPECT_GT(CompareFileTime(&after, &stored), 0) << "stored once the dialog is over";
    EXPECT_EQ(sorted(Sync()), (Types{1, 2, 3})) << "asked again";
    SetBody(Dst().get(), "both", "personal again");
    // Changing one side again does not end the conflict: the other side is not overwritten and all
    // three types come back.
    EXPECT_EQ(sorted(Sync()), (Types{1, 2, 3})) << "a later change on one side overwrites nothing";
    EXPECT_EQ(Contents(Src().get()), (Contents_t{{"both", "public"}, {"gone in destination", "kept publicly"}}));
    EXPECT_EQ(Contents(Dst().get()), (Contents_t{{"both", "personal again"}, {"gone in source", "kept locally"}}));
}

TEST_F(EngineConflicts, KeepingBothChangedBringsTheConflictBackAfterTheRun)
{
    Paired({"a"});
    SetBody(Src().get(), "a", "s");
    SetBody(Dst().get(), "a", "d");
    ASSERT_EQ(Run(), Types{3});
    // Mode 0 keeps both sides as they are.
    ASSERT_EQ(Conflict(1)->Resolve(0), S_OK);
    const FILETIME srcBefore = Find(Src().get(), "a")->modified;
    const FILETIME dstBefore = Find(Dst().get(), "a")->modified;
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    // Finalizing saves both partners again, so each is newer than the stored run time and the next
    // run sees both changed: type 3 again.
    EXPECT_GT(CompareFileTime(&Find(Src().get(), "a")->modified, &srcBefore), 0) << "touched";
    EXPECT_GT(CompareFileTime(&Find(Dst().get(), "a")->modified, &dstBefore), 0) << "touched";
    EXPECT_EQ(Run(), Types{3});
    EXPECT_EQ(Contents(Src().get()), (Contents_t{{"a", "s"}}));
}

TEST_F(EngineConflicts, DeletedCopyOfAChangedSource)
{
    Paired({"keep", "restore", "drop"});
    for (const char* s : {"keep", "restore", "drop"}) {
        SetBody(Src().get(), s, std::string("new ") + s);
        Delete(Dst().get(), s);
    }
    // Each of the three destination copies was deleted while its source changed, giving three type
    // 2 conflicts.
    ASSERT_EQ(Run(), (Types{2, 2, 2}));
    std::map<std::string, ComPtr<IConflict>> bySubject;
    for (LONG i = 1; i <= 3; ++i) {
        ComPtr<IConflict> c = Conflict(i);
        ComBstr id;
        c->get_SourceEntryID(id.put());
        for (const Msg& m : List(Src().get())) {
            std::string text;
            // get_SourceEntryID gives the entry ID as lowercase hex, so the bytes are formatted
            // with "%02x" to compare as text; for example bytes 0x0a 0xff become "0aff".
            for (BYTE b : m.entryId) {
                char t[3];
                std::snprintf(t, sizeof t, "%02x", b);
                text += t;
            }
            if (text == id.Utf8())
                bySubject[m.subject] = c;
        }
    }
    // Each conflict has to match exactly one source message, otherwise the lookups below would go
    // wrong.
    ASSERT_EQ(bySubject.size(), 3u);
    const std::vector<BYTE> keepKey = Find(Src().get(), "keep")->recordKey;
    const std::vector<BYTE> restoreKey = Find(Src().get(), "restore")->recordKey;
    // Mode 3 is not valid for type 2.
    EXPECT_EQ(bySubject["keep"]->Resolve(3), E_INVALIDARG);
    // Keeping leaves the destination without the message but records the source key in ".new", so
    // the pair counts as known.
    EXPECT_EQ(bySubject["keep"]->Resolve(0), S_OK);
    EXPECT_TRUE(DbHas(".new", keepKey)) << "remembered";
    // Mode 1 copies the source back into the destination; mode 2 below deletes the source instead.
    EXPECT_EQ(bySubject["restore"]->Resolve(1), S_OK);
    EXPECT_TRUE(DbHas(".new", restoreKey));
    EXPECT_EQ(bySubject["drop"]->Resolve(2), S_OK);
    EXPECT_FALSE(Find(Src().get(), "drop"));
    std::optional<Msg> restored = Find(Dst().get(), "restore");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->body, "new restore");
    // The copy carries the source's record key as its search key and gets a folder key, which is
    // what pairs it with the source.
    EXPECT_EQ(restored->searchKey, restoreKey);
    EXPECT_TRUE(restored->hasFolderKey);
    bySubject.clear();
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);

    // The kept one was touched and remembered: conflict 2 again, not a new copy.
    EXPECT_EQ(Run(), Types{2});
    EXPECT_FALSE(Find(Dst().get(), "keep"));
    EXPECT_EQ(Contents(Dst().get()), (Contents_t{{"restore", "new restore"}}));
}

TEST_F(EngineConflicts, DeletedSourceOfAChangedOrUnlinkedDestination)
{
    Paired({"back", "gone", "asked", "nokey"});
    for (const char* s : {"back", "gone", "asked", "nokey"})
        Delete(Src().get(), s);
    SetBody(Dst().get(), "back", "edited back");
    SetBody(Dst().get(), "gone", "edited gone");
    {
        // Removing the folder-key property from the destination copy makes "nokey" come up as type
        // 7 instead of 1 or 5.
        ComPtr<IMessage> m = Open(Dst().get(), Find(Dst().get(), "nokey")->entryId);
        SizedSPropTagArray(1, tags) = {1, {tagFolderKey}};
        ASSERT_EQ(m->DeleteProps(reinterpret_cast<LPSPropTagArray>(&tags), nullptr), S_OK);
        ASSERT_EQ(m->SaveChanges(0), S_OK);
    }
    // With QueryDelete set, the unchanged destination copy of a deleted source is raised as type 5
    // ("asked") instead of being dealt with silently.
    profile->put_QueryDelete(1);
    Run();
    std::map<std::string, ComPtr<IConflict>> bySubject;
    {
        ComPtr<IConflicts> conflicts;
        ASSERT_EQ(profile->get_Conflicts(conflicts.put()), S_OK);
        LONG n = 0;
        conflicts->get_Count(&n);
        ASSERT_EQ(n, 4);
        for (LONG i = 1; i <= n; ++i) {
            ComPtr<IConflict> c;
            conflicts->get_Items(i, c.put());
            ComPtr<IUnknown> unknown;
            // Sources are deleted, so conflicts are identified by the subject of the destination
            // message.
            ASSERT_EQ(c->get_DestinationMessage(unknown.put()), S_OK);
            ComPtr<IMessage> m;
            unknown.As(m);
            LPSPropValue subject = nullptr;
            ASSERT_EQ(HrGetOneProp(m.get(), PR_SUBJECT_W, &subject), S_OK);
            bySubject[platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(subject->Value.lpszW))] = c;
            MAPIFreeBuffer(subject);
        }
    }
    EXPECT_EQ(TypeOf(bySubject["back"].get()), 1);
    EXPECT_EQ(TypeOf(bySubject["gone"].get()), 1);
    EXPECT_EQ(TypeOf(bySubject["asked"].get()), 5);
    EXPECT_EQ(TypeOf(bySubject["nokey"].get()), 7);
    // Modes 1 and 2 are refused for type 1; mode 3 recreates the source from the destination copy.
    EXPECT_EQ(bySubject["back"]->Resolve(1), E_INVALIDARG);
    EXPECT_EQ(bySubject["back"]->Resolve(2), E_INVALIDARG);
    EXPECT_EQ(bySubject["back"]->Resolve(3), S_OK);
    // Mode 4 deletes the destination copy, for type 1 ("gone") and for type 5 ("asked") alike.
    EXPECT_EQ(bySubject["gone"]->Resolve(4), S_OK);
    EXPECT_EQ(bySubject["asked"]->Resolve(4), S_OK);
    // For type 7, mode 3 recreates the source and writes the missing folder key back onto the
    // destination.
    EXPECT_EQ(bySubject["nokey"]->Resolve(3), S_OK);
    std::optional<Msg> back = Find(Src().get(), "back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->body, "edited back");
    // The recreated source's key is in ".new", and the destination's search key now names it, so
    // the two are paired again.
    EXPECT_TRUE(DbHas(".new", back->recordKey));
    EXPECT_EQ(Find(Dst().get(), "back")->searchKey, back->recordKey);
    std::optional<Msg> nokey = Find(Src().get(), "nokey");
    ASSERT_TRUE(nokey);
    EXPECT_EQ(Find(Dst().get(), "nokey")->searchKey, nokey->recordKey);
    EXPECT_TRUE(Find(Dst().get(), "nokey")->hasFolderKey);
    EXPECT_FALSE(Find(Dst().get(), "gone"));
    EXPECT_FALSE(Find(Dst().get(), "asked"));
    bySubject.clear();
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    // Both partners were saved after the run's time, but they hold the same: the next run
    // neither asks nor writes.
    const std::vector<Msg> srcBefore = List(Src().get()), dstBefore = List(Dst().get());
    EXPECT_EQ(Sync(), Types{});
    Contents_t want{{"back", "edited back"}, {"nokey", "orig"}};
    EXPECT_EQ(Contents(Src().get()), want);
    EXPECT_EQ(Contents(Dst().get()), want);
    ExpectUnwritten(srcBefore, List(Src().get()));
    ExpectUnwritten(dstBefore, List(Dst().get()));
}

TEST_F(EngineConflicts, MissingFolderAndFailedStepsOnlyKeepBoth)
{
    ComPtr<IMAPIFolder> subtree = OpenFolder(srcStore.get(), {});
    LPSPropValue eid = nullptr;
    ASSERT_EQ(HrGetOneProp(Src("News").get(), PR_ENTRYID, &eid), S_OK);
    // Deleting the "News" folder with its contents from the source store leaves its pairs without
    // a source folder, raised as one type 4 conflict.
    ASSERT_EQ(subtree->DeleteFolder(eid->Value.bin.cb, reinterpret_cast<LPENTRYID>(eid->Value.bin.lpb), 0, nullptr,
                                    DEL_FOLDERS | DEL_MESSAGES),
              S_OK);
    MAPIFreeBuffer(eid);
    ASSERT_EQ(Run(), Types{4});
    ComPtr<IConflict> four = Conflict(1);
    // Type 4 accepts only mode 0; modes 1 to 4 are refused.
    for (SHORT mode = 1; mode <= 4; ++mode)
        EXPECT_EQ(four->Resolve(mode), E_INVALIDARG) << mode;
    EXPECT_EQ(four->Resolve(0), S_OK);
    EXPECT_EQ(TypeOf(four.get()), 0);

    // A failure record made outside a run's folders (as the run makes them).
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Tembrix.Conflict", &clsid), S_OK);
    ComPtr<IConflict> failure;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IConflict, failure.put_void()), S_OK);
    // A conflict made directly through its ProgID, with type 99 and no messages, follows the same
    // rule: only mode 0 is accepted.
    ASSERT_EQ(failure->Create(profile.get(), 99, nullptr, nullptr, nullptr, nullptr,
                              const_cast<char*>("fatal error in line 1 : x")),
              S_OK);
    for (SHORT mode = 1; mode <= 4; ++mode)
        EXPECT_EQ(failure->Resolve(mode), E_INVALIDARG) << mode;
    EXPECT_EQ(failure->Resolve(0), S_OK);
    EXPECT_EQ(TypeOf(failure.get()), 0);
    ComBstr id;
    EXPECT_EQ(failure->get_SourceEntryID(id.put()), S_OK);
    // Without a source message its entry ID reads as an empty string.
    EXPECT_EQ(id.Utf8(), "");
}

TEST_F(EngineConflicts, MessageDeletedAfterTheRunCannotBeResolved)
{
    Paired({"a"});
    SetBody(Src().get(), "a", "s");
    SetBody(Dst().get(), "a", "d");
    ASSERT_EQ(Run(), Types{3});
    Delete(Src().get(), "a");
    ComPtr<IConflict> c = Conflict(1);
    for (SHORT mode = 0; mode <= 4; ++mode)
        EXPECT_EQ(c->Resolve(mode), MAPI_E_NOT_FOUND) << mode;
    EXPECT_EQ(TypeOf(c.get()), 3);
}

TEST_F(EngineConflicts, FailedSaveOfTheCopyRecordsNoKey)
{
    Paired({"a"});
    SetBody(Src().get(), "a", "new");
    Delete(Dst().get(), "a");
    ASSERT_EQ(Run(), Types{2});
    const std::vector<BYTE> key = Find(Src().get(), "a")->recordKey;
    ComPtr<IConflict> c = Conflict(1);
    {
        // Saves into the personal store file are blocked only within this block; the guard's
        // destructor lifts the block before the checks that follow.
        auto block = BlockSaves(personal);
        EXPECT_TRUE(FAILED(c->Resolve(1)));
    }
    // The failed copy leaves the conflict open as type 2 and nothing in the destination.
    EXPECT_EQ(TypeOf(c.get()), 2);
    EXPECT_TRUE(List(Dst().get()).empty());
    c.Release();
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    // Still open: the next run asks again, and neither deletes the source nor copies it.
    EXPECT_EQ(Sync(), Types{2});
    EXPECT_EQ(Contents(Src().get()), (Contents_t{{"a", "new"}}));
    EXPECT_TRUE(List(Dst().get()).empty());
}

TEST_F(EngineConflicts, FailedSaveOfThePairingTakesTheNewSourceBack)
{
    Paired({"a"});
    Delete(Src().get(), "a");
    SetBody(Dst().get(), "a", "edited");
    ASSERT_EQ(Run(), Types{1});
    ComPtr<IConflict> c = Conflict(1);
    {
        auto block = BlockSaves(personal);
        // Mode 3 creates the source copy, but saving the pairing into the blocked personal file
        // fails.
        EXPECT_TRUE(FAILED(c->Resolve(3)));
    }
    EXPECT_EQ(TypeOf(c.get()), 1);
    // The new source is deleted again, so no unpaired copy stays behind and the conflict stays
    // type 1.
    EXPECT_TRUE(List(Src().get()).empty()) << "the copy without its pairing is taken back";
    // Once the store takes saves again the same conflict can be resolved.
    EXPECT_EQ(c->Resolve(3), S_OK);
    std::optional<Msg> s = Find(Src().get(), "a");
    ASSERT_TRUE(s);
    EXPECT_TRUE(DbHas(".new", s->recordKey));
    c.Release();
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    // Both partners were saved after the stored run time, yet because they hold the same content
    // the next run raises no conflict.
    EXPECT_EQ(Sync(), Types{}) << "both partners are younger than the run, but the same";
    EXPECT_EQ(Contents(Src().get()), (Contents_t{{"a", "edited"}}));
    EXPECT_EQ(Contents(Dst().get()), (Contents_t{{"a", "edited"}}));
}

} // namespace
