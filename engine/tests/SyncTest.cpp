// Sync runs through the engine's COM interfaces on real store files and real key databases.
#include "SyncFixture.h"

#include "base/DebugOutput.h"

#include <algorithm>

using namespace enginetest;

namespace {

using Types = std::vector<SHORT>;

// EngineSync adds nothing to SyncFixture. Tests use Sync on its own between steps. Where a test
// reads questions, it uses Run, then reads them with Conflict(i) and calls FinalizeSynchronize
// itself before going on.
class EngineSync : public SyncFixture {};

// There are no saved keys or time before the first run: each side's new messages are copied
// across, and the run stores its time.
TEST_F(EngineSync, FirstRunCopiesNewMessagesBothWaysAndPairsThem)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "from source", "s");
    Add(src.get(), "second", "s2");
    Add(dst.get(), "from destination", "d");
    EXPECT_FALSE(LastSync());

    // An empty Types means the run asked nothing. The multimaps compare subject and body, so they
    // show that each side holds all three messages exactly once.
    EXPECT_EQ(Sync(), Types{});
    std::multimap<std::string, std::string> want{{"from source", "s"}, {"second", "s2"}, {"from destination", "d"}};
    EXPECT_EQ(Contents(src.get()), want);
    EXPECT_EQ(Contents(dst.get()), want);
    // Each destination message carries its partner's record key and its folder's key.
    for (const Msg& d : List(dst.get())) {
        EXPECT_TRUE(d.hasFolderKey) << d.subject;
        std::optional<Msg> s = Find(src.get(), d.subject);
        ASSERT_TRUE(s);
        // The pairing link: the destination message's search key holds the source partner's record
        // key, and the key database's ".new" part records that key.
        EXPECT_EQ(d.searchKey, s->recordKey) << d.subject;
        EXPECT_TRUE(DbHas(".new", s->recordKey)) << d.subject;
    }
    ASSERT_TRUE(LastSync());

    // A second run finds everything in step and writes nothing.
    std::vector<Msg> before = List(dst.get());
    EXPECT_EQ(Sync(), Types{});
    EXPECT_EQ(Contents(src.get()), want);
    // Modified times are compared index by index, so this relies on List returning the destination
    // messages in the same order on both calls. Any rewrite by the second run would change a time.
    std::vector<Msg> after = List(dst.get());
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(CompareFileTime(&before[i].modified, &after[i].modified), 0);
    // The first run's keys rotated into ".old".
    EXPECT_TRUE(DbHas(".old", Find(src.get(), "second")->recordKey));
}

// The engine reads a folder's rows a batch at a time: rows past the first batches are synced,
// paired and followed like the first ones.
TEST_F(EngineSync, FoldersOfMoreRowsThanOneBatchAreSyncedWhole)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    std::multimap<std::string, std::string> want;
    // 1100 messages on each side become 2200 rows per folder after the first run, because every
    // message gains a copy on the other side.
    for (int i = 0; i < 1100; ++i) {
        Add(src.get(), "s" + std::to_string(i), "s");
        Add(dst.get(), "d" + std::to_string(i), "d");
        want.emplace("s" + std::to_string(i), "s");
        want.emplace("d" + std::to_string(i), "d");
    }
    ASSERT_EQ(Sync(), Types{});
    EXPECT_EQ(Contents(src.get()), want);
    EXPECT_EQ(Contents(dst.get()), want);

    // Both edited messages lie in the second batch of their folder's rows.
    SetBody(src.get(), "s1090", "source edit");
    SetBody(dst.get(), "d1095", "destination edit");
    // "s1099" in the destination is the copy of a source message. Deleting it must delete the
    // source original on the next run, so it leaves the expected contents of both sides.
    Delete(dst.get(), "s1099");
    want.find("s1090")->second = "source edit";
    want.find("d1095")->second = "destination edit";
    want.erase("s1099");
    EXPECT_EQ(Sync(), Types{});
    EXPECT_EQ(Contents(src.get()), want);
    EXPECT_EQ(Contents(dst.get()), want);
}

// Each side changes a different message, so each edit travels one way with no question.
TEST_F(EngineSync, ChangesTravelFromTheChangedSide)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "a", "1");
    Add(dst.get(), "b", "1");
    ASSERT_EQ(Sync(), Types{});

    SetBody(src.get(), "a", "source edit");
    SetBody(dst.get(), "b", "destination edit");
    EXPECT_EQ(Sync(), Types{});
    std::multimap<std::string, std::string> want{{"a", "source edit"}, {"b", "destination edit"}};
    EXPECT_EQ(Contents(src.get()), want);
    EXPECT_EQ(Contents(dst.get()), want);
    // A third run must see the copies written by the second as in step, not as new changes to send
    // back.
    EXPECT_EQ(Sync(), Types{});
    EXPECT_EQ(Contents(src.get()), want);
}

TEST_F(EngineSync, BothSidesChangedIsConflictThreeAndNothingIsCopied)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "a", "1");
    ASSERT_EQ(Sync(), Types{});
    // Both sides of the one pair are edited after the pairing run. Run keeps the run open so its
    // question can be read, and neither body is overwritten.
    SetBody(src.get(), "a", "src");
    SetBody(dst.get(), "a", "dst");
    EXPECT_EQ(Run(), Types{3});
    EXPECT_EQ(Contents(src.get()), (std::multimap<std::string, std::string>{{"a", "src"}}));
    EXPECT_EQ(Contents(dst.get()), (std::multimap<std::string, std::string>{{"a", "dst"}}));
    // Conflicts are numbered from 1. Both entry IDs are non-empty because both messages still
    // exist.
    ComPtr<IConflict> c = Conflict(1);
    ComBstr srcId, dstId;
    EXPECT_EQ(c->get_SourceEntryID(srcId.put()), S_OK);
    EXPECT_EQ(c->get_DestinationEntryID(dstId.put()), S_OK);
    EXPECT_FALSE(srcId.Utf8().empty());
    EXPECT_FALSE(dstId.Utf8().empty());
}

TEST_F(EngineSync, DeletionInTheDestinationDeletesTheSourceOrAsks)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "plain");
    Add(src.get(), "asked");
    Add(src.get(), "changed");
    ASSERT_EQ(Sync(), Types{});
    // The key is in ".new" of the pairing run; the deletion is seen by the run after.
    Delete(dst.get(), "plain");
    EXPECT_EQ(Sync(), Types{});
    EXPECT_FALSE(Find(src.get(), "plain"));

    // With QueryDelete set, a deletion in the destination becomes a question of code 6 instead of
    // a deletion. Its destination side is an empty entry ID and a null message, both returned with
    // S_OK.
    profile->put_QueryDelete(1);
    Delete(dst.get(), "asked");
    EXPECT_EQ(Run(), Types{6});
    EXPECT_TRUE(Find(src.get(), "asked")) << "asked, not deleted";
    ComPtr<IConflict> c = Conflict(1);
    ComBstr dstId;
    EXPECT_EQ(c->get_DestinationEntryID(dstId.put()), S_OK);
    EXPECT_EQ(dstId.Utf8(), "");
    ComPtr<IUnknown> none;
    EXPECT_EQ(c->get_DestinationMessage(none.put()), S_OK);
    EXPECT_FALSE(none);
    // The question is resolved with 0 and the run finalized. The last run below shows the outcome:
    // "asked" is gone from the source.
    ASSERT_EQ(c->Resolve(0), S_OK);
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);

    // Questions about deletions are off again. "changed" was deleted in the destination but edited
    // in the source, so the run asks with code 2 and keeps the source message.
    profile->put_QueryDelete(0);
    Delete(dst.get(), "changed");
    SetBody(src.get(), "changed", "new text");
    EXPECT_EQ(Run(), (Types{2}));
    EXPECT_FALSE(Find(src.get(), "asked")) << "kept once, its key was remembered: deleted now";
    EXPECT_TRUE(Find(src.get(), "changed"));
}

// Four source messages, each paired by the first run and then used for one case of a source
// deletion.
TEST_F(EngineSync, DeletionInTheSourceDeletesTheDestinationOrAsks)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    for (const char* s : {"plain", "asked", "changed", "nokey"})
        Add(src.get(), s);
    ASSERT_EQ(Sync(), Types{});

    Delete(src.get(), "plain");
    EXPECT_EQ(Sync(), Types{});
    EXPECT_FALSE(Find(dst.get(), "plain"));

    // "changed" is deleted in the source while its destination copy is edited.
    Delete(src.get(), "changed");
    SetBody(dst.get(), "changed", "edited");
    Delete(src.get(), "nokey");
    {
        ComPtr<IMessage> m = Open(dst.get(), Find(dst.get(), "nokey")->entryId);
        SizedSPropTagArray(1, tags) = {1, {tagFolderKey}};
        ASSERT_EQ(m->DeleteProps(reinterpret_cast<LPSPropTagArray>(&tags), nullptr), S_OK);
        ASSERT_EQ(m->SaveChanges(0), S_OK);
    }
    Delete(src.get(), "asked");
    // With QueryDelete on, the deletion of "asked" is also a question. The codes are sorted so the
    // check does not depend on the order in which the folders are walked.
    profile->put_QueryDelete(1);
    Types types = Run();
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (Types{1, 5, 7}));
    // None of the three remaining cases deletes its destination message.
    EXPECT_TRUE(Find(dst.get(), "changed"));
    EXPECT_TRUE(Find(dst.get(), "nokey"));
    EXPECT_TRUE(Find(dst.get(), "asked"));
}

TEST_F(EngineSync, MissingSourceFolderIsOneConflictFourAndNoMessageWork)
{
    // The Calendar message is added before the source folder goes. Afterwards it must still lack a
    // folder key, which shows the run did no message work in that pair.
    Add(Dst("Calendar").get(), "stays");
    {
        // The source "News" folder is deleted with its subfolders and messages, so the destination
        // folder it was linked to has no source any more.
        ComPtr<IMAPIFolder> subtree = OpenFolder(srcStore.get(), {});
        LPSPropValue eid = nullptr;
        ASSERT_EQ(HrGetOneProp(Src("News").get(), PR_ENTRYID, &eid), S_OK);
        ASSERT_EQ(subtree->DeleteFolder(eid->Value.bin.cb, reinterpret_cast<LPENTRYID>(eid->Value.bin.lpb), 0,
                                        nullptr, DEL_FOLDERS | DEL_MESSAGES),
                  S_OK);
        MAPIFreeBuffer(eid);
    }
    // Exactly one question of code 4. Its source folder is null and its destination folder is
    // present.
    EXPECT_EQ(Run(), Types{4});
    ComPtr<IConflict> c = Conflict(1);
    ComPtr<IUnknown> folder;
    EXPECT_EQ(c->get_SourceFolder(folder.put()), S_OK);
    EXPECT_FALSE(folder);
    EXPECT_EQ(c->get_DestinationFolder(folder.put()), S_OK);
    EXPECT_TRUE(folder);
    EXPECT_EQ(List(Dst("Calendar").get()).size(), 1u);
    EXPECT_FALSE(List(Dst("Calendar").get())[0].hasFolderKey) << "not touched";
}

// What a run ended before storing its time (the program killed) leaves: every pair counts as
// changed on both sides. A pair whose sides hold the same is in sync: no question, no copy.
TEST_F(EngineSync, WithoutLastSyncTimeOnlyPairsThatDifferAreConflictThree)
{
    // "a" and "b" start in the source. "c" starts in the destination and carries a three-byte
    // attachment, so one of the pairs compared later includes a part.
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "a");
    Add(src.get(), "b");
    ComPtr<IMessage> withParts = Add(dst.get(), "c");
    {
        ComPtr<IAttach> attach;
        ULONG num = 0;
        // The attachment is saved before the message. The message's own SaveChanges then commits
        // it.
        ASSERT_EQ(withParts->CreateAttach(nullptr, 0, &num, attach.put()), S_OK);
        SPropValue data[2]{};
        data[0].ulPropTag = PR_ATTACH_METHOD;
        data[0].Value.l = ATTACH_BY_VALUE;
        BYTE bytes[] = {1, 2, 3};
        data[1].ulPropTag = PR_ATTACH_DATA_BIN;
        data[1].Value.bin = {3, bytes};
        ASSERT_EQ(attach->SetProps(2, data, nullptr), S_OK);
        ASSERT_EQ(attach->SaveChanges(0), S_OK);
        ASSERT_EQ(withParts->SaveChanges(0), S_OK);
    }
    ASSERT_EQ(Sync(), Types{});
    // Only "b" differs after its destination edit. Removing tagLastSync from the destination store
    // then leaves no time to compare against.
    SetBody(dst.get(), "b", "other");
    SizedSPropTagArray(1, tags) = {1, {tagLastSync}};
    ASSERT_EQ(dstStore->DeleteProps(reinterpret_cast<LPSPropTagArray>(&tags), nullptr), S_OK);
    // The modified times are captured before the run, so that after it they prove "a" and "c" were
    // not written again.
    const std::optional<Msg> a = Find(dst.get(), "a"), c = Find(src.get(), "c");
    // Only "b" is asked about. The pairs that hold the same on both sides, including "c" with its
    // attachment, are left alone.
    EXPECT_EQ(Run(), Types{3});
    EXPECT_EQ(CompareFileTime(&Find(dst.get(), "a")->modified, &a->modified), 0) << "not copied again";
    EXPECT_EQ(CompareFileTime(&Find(src.get(), "c")->modified, &c->modified), 0) << "not copied again";
}

// A run ended between saving the source copy of a new destination message and pairing the
// original leaves two unpaired messages. The copy names its original (PRS_ORIGINAL_KEY, this
// profile's mark); the next run pairs them instead of copying each to the other side, and asks
// when the original changed since. A copy an earlier build made carries no mark, only the
// original's PR_SEARCH_KEY: it still pairs while it holds what its original holds.
TEST_F(EngineSync, UnpairedCopyOfAnUnpairedDestinationMessageBecomesItsPartner)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    // An empty first run stores a time, so the messages added next are unpaired and new to the
    // following run.
    ASSERT_EQ(Sync(), Types{});
    // The named tag is resolved in the source store because the mark is set on the source copy.
    const ULONG tagOriginalKey = NamedTag(srcStore.get(), u"PRS_ORIGINAL_KEY", PT_BINARY);
    for (const char* subject : {"earlier build's copy", "changed since"}) {
        ComPtr<IMessage> original = Add(dst.get(), subject, "text");
        ComPtr<IMessage> copy;
        ASSERT_EQ(src->CreateMessage(nullptr, 0, copy.put()), S_OK);
        // CopyTo with no exclusions puts the original's properties, its PR_SEARCH_KEY among them,
        // on the new source message.
        ASSERT_EQ(original->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, copy.get(), 0, nullptr), S_OK);
        // Only "changed since" gets the mark, set to its original's PR_RECORD_KEY. "earlier
        // build's copy" relies on the search key alone.
        if (std::string(subject) == "changed since") {
            LPSPropValue key = nullptr;
            ASSERT_EQ(HrGetOneProp(original.get(), PR_RECORD_KEY, &key), S_OK);
            SPropValue mark{};
            mark.ulPropTag = tagOriginalKey;
            mark.Value.bin = key->Value.bin;
            ASSERT_EQ(HrSetOneProp(copy.get(), &mark), S_OK);
            MAPIFreeBuffer(key);
        }
        ASSERT_EQ(copy->SaveChanges(0), S_OK);
    }
    // The original is edited after its copy was made, so that pair differs and brings the single
    // code 3.
    SetBody(dst.get(), "changed since", "edited");
    EXPECT_EQ(Sync(), Types{3}) << "the pair that differs is asked about";
    for (const char* subject : {"earlier build's copy", "changed since"}) {
        std::vector<Msg> inSrc, inDst;
        for (const Msg& m : List(src.get()))
            if (m.subject == subject)
                inSrc.push_back(m);
        for (const Msg& m : List(dst.get()))
            if (m.subject == subject)
                inDst.push_back(m);
        // Each subject must exist once per side, neither copied again, with the destination linked
        // to the source message and given its folder key.
        ASSERT_EQ(inSrc.size(), 1u) << subject;
        ASSERT_EQ(inDst.size(), 1u) << subject;
        EXPECT_EQ(inDst[0].searchKey, inSrc[0].recordKey) << subject;
        EXPECT_TRUE(inDst[0].hasFolderKey) << subject;
    }
    // The question overwrote nothing. A further run, with neither side touched, still asks.
    EXPECT_EQ(Find(dst.get(), "changed since")->body, "edited");
    EXPECT_EQ(Find(src.get(), "changed since")->body, "text");
    EXPECT_EQ(Sync(), Types{3}) << "still open";
}

// The user's own copy of a new destination item, put into the source folder and changed there
// before the next run (both carry one PR_SEARCH_KEY): two items of their own, each copied to the
// other side, nothing asked. So is an unchanged copy of an item that has its partner already.
TEST_F(EngineSync, UsersOwnCopyOfAnItemStaysAnItemOfItsOwn)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(dst.get(), "paired template", "text");
    // "paired template" gets its partner in this run, while "template" is added after it and stays
    // new.
    ASSERT_EQ(Sync(), Types{});
    ComPtr<IMessage> original = Add(dst.get(), "template", "form text");
    // Two source copies are made: one of the new "template", renamed "my version", and one of the
    // already paired message, keeping its subject. Each carries its original's properties.
    for (const auto& [from, subject] : {std::pair{original, std::string("my version")},
                                        std::pair{Open(dst.get(), Find(dst.get(), "paired template")->entryId),
                                                  std::string("paired template")}}) {
        ComPtr<IMessage> copy;
        ASSERT_EQ(src->CreateMessage(nullptr, 0, copy.put()), S_OK);
        ASSERT_EQ(from->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, copy.get(), 0, nullptr), S_OK);
        // The UTF-16 subject must outlive HrSetOneProp, since lpszW points into the string's
        // buffer.
        std::u16string text = platform::Utf8ToUtf16(subject);
        SPropValue value{};
        value.ulPropTag = PR_SUBJECT_W;
        value.Value.lpszW = reinterpret_cast<LPWSTR>(text.data());
        ASSERT_EQ(HrSetOneProp(copy.get(), &value), S_OK);
        ASSERT_EQ(copy->SaveChanges(0), S_OK);
    }

    // Both copies count as items of their own. The expected contents hold two "paired template"
    // messages on each side and both "template" and "my version".
    EXPECT_EQ(Sync(), Types{});
    const std::multimap<std::string, std::string> want{{"template", "form text"},
                                                       {"my version", "form text"},
                                                       {"paired template", "text"},
                                                       {"paired template", "text"}};
    EXPECT_EQ(Contents(src.get()), want);
    EXPECT_EQ(Contents(dst.get()), want);
    // A second run keeps all four items on each side, so no copy turned into a pair later.
    EXPECT_EQ(Sync(), Types{});
    EXPECT_EQ(Contents(src.get()), want);
    EXPECT_EQ(Contents(dst.get()), want);
}

TEST_F(EngineSync, YoungerOfTwoDestinationMessagesWithOneKeyBecomesNew)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "original");
    ASSERT_EQ(Sync(), Types{});
    std::optional<Msg> paired = Find(dst.get(), "original");
    // The twin is made after the pairing run and given the same search key as the paired
    // destination message, so two destination messages name one source partner.
    ComPtr<IMessage> twin = Add(dst.get(), "twin");
    SPropValue v{};
    v.ulPropTag = tagSearchKey;
    v.Value.bin = {static_cast<ULONG>(paired->searchKey.size()), paired->searchKey.data()};
    ASSERT_EQ(HrSetOneProp(twin.get(), &v), S_OK);
    ASSERT_EQ(twin->SaveChanges(0), S_OK);

    // The twin becomes a new message. It is copied to the source, and each destination message
    // ends linked to its own source partner.
    EXPECT_EQ(Sync(), Types{});
    std::multimap<std::string, std::string> want{{"original", "body"}, {"twin", "body"}};
    EXPECT_EQ(Contents(src.get()), want);
    EXPECT_EQ(Contents(dst.get()), want);
    EXPECT_EQ(Find(dst.get(), "original")->searchKey, Find(src.get(), "original")->recordKey);
    EXPECT_EQ(Find(dst.get(), "twin")->searchKey, Find(src.get(), "twin")->recordKey);
    // The folder's duplicate-cleaning phase is announced in the status calls.
    EXPECT_TRUE(std::any_of(status.calls.begin(), status.calls.end(),
                            [](const std::string& s) { return s == "Information preparing folder..."; }));
}

TEST_F(EngineSync, MessageMovedBetweenLinkedFoldersFollowsInTheSource)
{
    ComPtr<IMAPIFolder> projects = Src("Projects"), news = Src("News");
    ComPtr<IMAPIFolder> inbox = Dst("Inbox"), calendar = Dst("Calendar");
    Add(projects.get(), "wanderer", "w");
    ASSERT_EQ(Sync(), Types{});
    std::optional<Msg> m = Find(inbox.get(), "wanderer");
    ASSERT_TRUE(m);
    // MESSAGE_MOVE makes CopyMessages a move, so Inbox loses the message and Calendar gets it with
    // its pairing properties.
    SBinary bin{static_cast<ULONG>(m->entryId.size()), m->entryId.data()};
    ENTRYLIST list{1, &bin};
    ASSERT_EQ(inbox->CopyMessages(&list, nullptr, calendar.get(), 0, nullptr, MESSAGE_MOVE), S_OK);

    EXPECT_EQ(Sync(), Types{});
    // The source copy follows the move: it leaves "Projects" for "News", the folder linked to
    // Calendar, and the moved message stays paired with it.
    EXPECT_TRUE(Contents(projects.get()).empty());
    EXPECT_EQ(Contents(news.get()), (std::multimap<std::string, std::string>{{"wanderer", "w"}}));
    EXPECT_EQ(Find(calendar.get(), "wanderer")->searchKey, Find(news.get(), "wanderer")->recordKey);
    // A further run adds no second copy in "News".
    EXPECT_EQ(Sync(), Types{});
    EXPECT_EQ(Contents(news.get()).size(), 1u);
}

// Attachments and recipients of a message.
void AddParts(IMessage* msg, const std::string& attachment, const std::string& recipient)
{
    // One attachment is added by value, its file name and its data both being the given text, and
    // one To recipient with the given display name. ASSERT_ returns from this void function at the
    // first failure.
    ComPtr<IAttach> att;
    ULONG num = 0;
    ASSERT_EQ(msg->CreateAttach(nullptr, 0, &num, att.put()), S_OK);
    std::u16string name = platform::Utf8ToUtf16(attachment);
    SPropValue props[3]{};
    props[0].ulPropTag = PR_ATTACH_METHOD;
    props[0].Value.l = ATTACH_BY_VALUE;
    props[1].ulPropTag = PR_ATTACH_FILENAME_W;
    props[1].Value.lpszW = reinterpret_cast<LPWSTR>(name.data());
    props[2].ulPropTag = PR_ATTACH_DATA_BIN;
    props[2].Value.bin = {static_cast<ULONG>(attachment.size()),
                          reinterpret_cast<BYTE*>(const_cast<char*>(attachment.data()))};
    ASSERT_EQ(att->SetProps(3, props, nullptr), S_OK);
    ASSERT_EQ(att->SaveChanges(0), S_OK);

    std::u16string who = platform::Utf8ToUtf16(recipient);
    LPADRLIST list = nullptr;
    // The ADRLIST and its row's property array are allocated separately, and FreePadrlist frees
    // both. The display name points into `who`, which lives until after ModifyRecipients.
    ASSERT_EQ(MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<void**>(&list)), S_OK);
    list->cRows = 1;
    list->aRow[0].cValues = 2;
    ASSERT_EQ(MAPIAllocateBuffer(2 * sizeof(SPropValue), reinterpret_cast<void**>(&list->aRow[0].lpProps)), S_OK);
    list->aRow[0].lpProps[0].ulPropTag = PR_DISPLAY_NAME_W;
    list->aRow[0].lpProps[0].Value.lpszW = reinterpret_cast<LPWSTR>(who.data());
    list->aRow[0].lpProps[1].ulPropTag = PR_RECIPIENT_TYPE;
    list->aRow[0].lpProps[1].Value.l = MAPI_TO;
    ASSERT_EQ(msg->ModifyRecipients(MODRECIP_ADD, list), S_OK);
    FreePadrlist(list);
    // The message is saved once, after both the attachment and the recipient were added.
    ASSERT_EQ(msg->SaveChanges(0), S_OK);
}

// "file=content" of each attachment and the recipients' names.
std::vector<std::string> Parts(IMessage* msg)
{
    // Returns "attach " followed by each attachment's data bytes and "to " followed by each
    // recipient's name. The file name is not read. The list is sorted, so table order does not
    // matter.
    std::vector<std::string> out;
    ComPtr<IMAPITable> table;
    EXPECT_EQ(msg->GetAttachmentTable(0, table.put()), S_OK);
    SizedSPropTagArray(1, cols) = {1, {PR_ATTACH_NUM}};
    LPSRowSet rows = nullptr;
    EXPECT_EQ(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
        ComPtr<IAttach> att;
        // Each attachment is opened by the PR_ATTACH_NUM of its table row.
        EXPECT_EQ(msg->OpenAttach(rows->aRow[i].lpProps[0].Value.l, nullptr, 0, att.put()), S_OK);
        LPSPropValue data = nullptr;
        EXPECT_EQ(HrGetOneProp(att.get(), PR_ATTACH_DATA_BIN, &data), S_OK);
        // A failed fetch is recorded by the EXPECT, and the attachment is skipped, not
        // dereferenced.
        if (data)
            out.push_back("attach " + std::string(reinterpret_cast<char*>(data->Value.bin.lpb), data->Value.bin.cb));
        MAPIFreeBuffer(data);
    }
    FreeProws(rows);
    // The attachment table is released before the same pointer takes the recipient table.
    table.Release();
    EXPECT_EQ(msg->GetRecipientTable(MAPI_UNICODE, table.put()), S_OK);
    SizedSPropTagArray(1, rcols) = {1, {PR_DISPLAY_NAME_W}};
    rows = nullptr;
    EXPECT_EQ(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&rcols), nullptr, nullptr, 0, &rows),
              S_OK);
    for (ULONG i = 0; rows && i < rows->cRows; ++i)
        out.push_back("to " + platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(rows->aRow[i].lpProps[0].Value.lpszW)));
    FreeProws(rows);
    std::sort(out.begin(), out.end());
    return out;
}

// Each side's new message brings its parts across on the first run.
TEST_F(EngineSync, AttachmentsAndRecipientsTravelBothWaysAndReplaceTheOldOnes)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    AddParts(Add(src.get(), "from source").get(), "src.txt", "Ann");
    AddParts(Add(dst.get(), "from destination").get(), "dst.txt", "Bob");
    ASSERT_EQ(Sync(), Types{});
    EXPECT_EQ(Parts(Open(dst.get(), Find(dst.get(), "from source")->entryId).get()),
              (std::vector<std::string>{"attach src.txt", "to Ann"}));
    EXPECT_EQ(Parts(Open(src.get(), Find(src.get(), "from destination")->entryId).get()),
              (std::vector<std::string>{"attach dst.txt", "to Bob"}));

    // A changed message replaces its partner's parts instead of adding to them.
    AddParts(Open(src.get(), Find(src.get(), "from source")->entryId).get(), "more.txt", "Cid");
    // The source message now has two attachments and two recipients. The destination partner must
    // end with exactly those, not with the first attachment and recipient twice.
    ASSERT_EQ(Sync(), Types{});
    EXPECT_EQ(Parts(Open(dst.get(), Find(dst.get(), "from source")->entryId).get()),
              (std::vector<std::string>{"attach more.txt", "attach src.txt", "to Ann", "to Cid"}));
}

TEST_F(EngineSync, PairingPropertiesOfNoProfileReachTheSourceStore)
{
    // A second profile with pairing properties in the same destination store.
    ComPtr<IProfile> other = SavedProfile(profiles.get(), engine.get(), "Other");
    ASSERT_TRUE(other);
    GUID otherGuid{};
    other->GetGUID(&otherGuid);
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    ComPtr<IMessage> m = Add(dst.get(), "carrier");
    {
        // NamedTag resolves names under the fixture's guid, so it is switched to the other
        // profile's GUID for the two tags and restored before this profile's run.
        GUID keep = guid;
        guid = otherGuid;
        ULONG otherSearch = NamedTag(dstStore.get(), u"PRS_SEARCH_KEY", PT_BINARY);
        ULONG otherFolder = NamedTag(dstStore.get(), u"PRS_FOLDER_KEY", PT_BINARY);
        guid = keep;
        // Four arbitrary bytes serve as the other profile's search and folder keys.
        BYTE junk[4] = {1, 2, 3, 4};
        SPropValue v[2]{};
        v[0].ulPropTag = otherSearch;
        v[0].Value.bin = {4, junk};
        v[1].ulPropTag = otherFolder;
        v[1].Value.bin = {4, junk};
        ASSERT_EQ(m->SetProps(2, v, nullptr), S_OK);
        ASSERT_EQ(m->SaveChanges(0), S_OK);
    }
    ASSERT_EQ(Sync(), Types{});
    SetBody(dst.get(), "carrier", "changed"); // the changed-copy path as well
    ASSERT_EQ(Sync(), Types{});
    std::optional<Msg> s = Find(src.get(), "carrier");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->body, "changed");
    ComPtr<IMessage> copy = Open(src.get(), s->entryId);
    LPSPropTagArray tags = nullptr;
    ASSERT_EQ(copy->GetPropList(0, &tags), S_OK);
    // Named properties have IDs of 0x8000 and up. Requiring every ID to be lower shows that no
    // named property, and so neither profile's pairing properties, reached the source copy.
    for (ULONG i = 0; i < tags->cValues; ++i)
        EXPECT_LT(PROP_ID(tags->aulPropTag[i]), 0x8000u) << std::hex << tags->aulPropTag[i];
    MAPIFreeBuffer(tags);
}

TEST_F(EngineSync, ProfilesWithMalformedKeysDoNotStopTheOthers)
{
    // Two sync profiles whose keys another program wrote: one too short, one not hexadecimal.
    for (const std::string key : {"handmade", "zz000000000000000000000000000000"}) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Tembrix\\profiles\\" + key).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        const BYTE name[] = {'X', 0, 0, 0};
        RegSetValueExA(k, "Name", 0, REG_BINARY, name, sizeof name);
        RegCloseKey(k);
    }
    ASSERT_EQ(profiles->Create(engine.get()), S_OK); // the collection reads the keys again
    LONG count = 0;
    ASSERT_EQ(profiles->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3);
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "from source", "s");
    Add(dst.get(), "from destination", "d");
    // Debug output is captured across both runs, which must still sync this profile's messages
    // both ways.
    platform::DebugOutputCapture capture;
    EXPECT_EQ(Sync(), Types{});
    SetBody(dst.get(), "from destination", "changed");
    EXPECT_EQ(Sync(), Types{});
    std::multimap<std::string, std::string> want{{"from source", "s"}, {"from destination", "changed"}};
    EXPECT_EQ(Contents(src.get()), want);
    EXPECT_EQ(Contents(dst.get()), want);
    const std::string out = capture.joined();
    // Each run says so at the error level, once for each of the two.
    std::size_t lines = 0;
    // For each notice, the text from the start of its line up to it must contain " E[". The count
    // 4 is two runs times two bad profiles.
    for (std::size_t at = 0; (at = out.find("skipped: its key is no profile key", at)) != std::string::npos; ++at) {
        const std::size_t start = out.rfind('\n', at) == std::string::npos ? 0 : out.rfind('\n', at) + 1;
        EXPECT_NE(out.substr(start, at - start).find(" E["), std::string::npos) << out.substr(start, at - start);
        ++lines;
    }
    EXPECT_EQ(lines, 4u) << out;
}

TEST_F(EngineSync, StatusCallsComeInTheirOrder)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "one");
    Add(dst.get(), "two");
    // The first run pairs one message each way. Only the second run's calls are checked, so the
    // record holds the last run alone.
    ASSERT_EQ(Sync(), Types{});
    // Names of the linked destination folders in the walk's order (ascending source keys).
    ComPtr<IStore> destination;
    ASSERT_EQ(profile->get_Destination(destination.put()), S_OK);
    std::vector<std::string> order;
    ComPtr<IFolder> f;
    // The walk asks for the next folder until it gets none, collecting names in the order the run
    // visits them.
    ASSERT_EQ(destination->get_FirstSyncFolder(f.put()), S_OK);
    while (f) {
        ComBstr name;
        f->get_Name(name.put());
        order.push_back(name.Utf8());
        ComPtr<IFolder> next;
        destination->get_NextSyncFolder(next.put());
        f = next;
    }
    ASSERT_EQ(order.size(), 2u);
    // Calls expected for one folder: its position of 2, its name, the preparing phase counting up
    // to dups, then the processing phase counting up to src plus dst.
    auto folderCalls = [](const std::string& name, int i, int dups, int src, int dst) {
        std::vector<std::string> calls{"Folders " + std::to_string(i) + "/2", "Folder " + name,
                                       "Information preparing folder...", "Messages 0/" + std::to_string(dups)};
        for (int k = 1; k <= dups; ++k)
            calls.push_back("Messages " + std::to_string(k) + "/" + std::to_string(dups));
        calls.push_back("Information processing folder...");
        const int total = src + dst;
        calls.push_back("Messages 0/" + std::to_string(total));
        for (int k = 1; k <= total; ++k)
            calls.push_back("Messages " + std::to_string(k) + "/" + std::to_string(total));
        return calls;
    };
    std::vector<std::string> want{"Information Initializing..", "Folders 0/2"};
    for (int i = 0; i < 2; ++i) {
        const bool inbox = order[i] == "Inbox";
        // Inbox expects 2 in the preparing phase and 2 plus 2 in processing. Calendar is empty, so
        // only its 0/0 lines appear.
        auto calls = inbox ? folderCalls("Inbox", i + 1, 2, 2, 2) : folderCalls("Calendar", i + 1, 0, 0, 0);
        want.insert(want.end(), calls.begin(), calls.end());
    }
    want.push_back("Information done.");
    // The second run: Inbox holds two pairs.
    ASSERT_EQ(Sync(), Types{});
    EXPECT_EQ(status.calls, want);
    // The single reference left is the test's own, so the engine released every one it took.
    EXPECT_EQ(status.refs, 1u) << "every reference handed out came back";
}

TEST_F(EngineSync, WithoutAStatusObjectTheDefaultSinkWritesToTheDebugger)
{
    Add(Src().get(), "one");
    platform::DebugOutputCapture capture;
    // With a null status object, the run's progress goes to debug output as CRLF-ended lines, and
    // the message is still copied.
    ASSERT_EQ(profile->Synchronize(nullptr), S_OK);
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    const std::string out = capture.joined();
    EXPECT_NE(out.find("Initializing..\r\n"), std::string::npos);
    EXPECT_NE(out.find("Folder 0 of 2\r\n"), std::string::npos);
    EXPECT_NE(out.find("Folder: Inbox\r\n"), std::string::npos);
    EXPECT_NE(out.find("Message 1 of 1\r\n"), std::string::npos);
    EXPECT_NE(out.find("done.\r\n"), std::string::npos);
    EXPECT_EQ(Contents(Dst().get()).size(), 1u);
}

TEST_F(EngineSync, NoLinkedFoldersStillStoresTheTime)
{
    ComPtr<IStore> destination;
    ASSERT_EQ(profile->get_Destination(destination.put()), S_OK);
    ComPtr<IFolders> dstFolders = SubtreeFolders(destination.get());
    // Unlinking both destination folders leaves the run with no folder to walk: the run logs zero
    // folders, yet a time is stored.
    FolderNamed(dstFolders.get(), "Inbox")->put_Source(nullptr);
    FolderNamed(dstFolders.get(), "Calendar")->put_Source(nullptr);
    EXPECT_EQ(Sync(), Types{});
    EXPECT_EQ(status.calls, (std::vector<std::string>{"Information Initializing..", "Folders 0/0", "Information done."}));
    EXPECT_TRUE(LastSync());
}

} // namespace

namespace {

TEST_F(EngineSync, UnreachableSourceStoreEndsTheRunBeforeTheDatabasesAndTheTime)
{
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "a");
    Add(src.get(), "b");
    // Two runs leave a stored time and keys as after an ordinary run, and the first of them is
    // captured.
    ASSERT_EQ(Sync(), Types{});
    ASSERT_EQ(Sync(), Types{});
    const FILETIME stored = *LastSync();
    // The destination copy of "a" is deleted, and the source key of "a" is kept to check the
    // database later.
    Delete(dst.get(), "a"); // a deletion the next run is to carry over
    const std::vector<BYTE> keyA = Find(src.get(), "a")->recordKey;

    // Reopen everything with the source store gone from its MAPI profile.
    auto reopen = [&] {
        // The profile, the collection and the engine are released in that order before a new
        // engine is made, and the first profile is taken again.
        profile.Release();
        profiles.Release();
        engine.Release();
        engine = CreateEngine();
        ASSERT_EQ(engine->get_Profiles(profiles.put()), S_OK);
        ASSERT_EQ(profiles->get_Items(1, profile.put()), S_OK);
    };
    // With the source store removed from the MAPI profile, Synchronize fails with MAPI_E_NOT_FOUND
    // after only its initializing call.
    ASSERT_EQ(mapi::ProfileRegistry::RemoveStore("Work", publicStore), S_OK);
    reopen();
    // The recorder is replaced, so its calls cover only this failed run.
    status = RecordingStatus{};
    EXPECT_EQ(profile->Synchronize(&status), MAPI_E_NOT_FOUND);
    EXPECT_EQ(status.calls, std::vector<std::string>{"Information Initializing.."});
    // Finalizing still succeeds, but the key database is not rotated and the stored time is
    // unchanged.
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    EXPECT_TRUE(DbHas(".new", keyA)) << "not rotated";
    std::optional<FILETIME> after = LastSync();
    ASSERT_TRUE(after);
    EXPECT_EQ(CompareFileTime(&*after, &stored), 0) << "time not stored";

    // Back again, the deletion made before is carried over instead of the copy coming back.
    ASSERT_EQ(mapi::ProfileRegistry::AddStore("Work", publicStore), S_OK);
    reopen();
    EXPECT_EQ(Sync(), Types{});
    EXPECT_FALSE(Find(Src().get(), "a"));
    EXPECT_FALSE(Find(Dst().get(), "a"));
    EXPECT_TRUE(Find(Dst().get(), "b"));
}

} // namespace
