// Messages: saving, modification times, attachments, recipients, CopyTo and streams.
#include "MapiTestUtil.h"

#include "com/Stream.h"
#include "mapi/StoreBatch.h"

#include <cstring>

using namespace mapitest;

namespace {

// Reads every row of the table with just the one column and returns the PT_LONG values in table
// order. An empty table gives an empty vector. A failing HrQueryAllRows is recorded with EXPECT
// rather than ASSERT, since gtest's ASSERT can only return from a void function. In that case rows
// stays null and the loop is skipped.
std::vector<LONG> ColumnLongs(IMAPITable* table, ULONG tag)
{
    // SizedSPropTagArray declares a fixed-size tag array on the stack, and the cast below presents
    // it as the variable-length SPropTagArray that HrQueryAllRows takes.
    SizedSPropTagArray(1, cols) = {1, {tag}};
    LPSRowSet rows = nullptr;
    EXPECT_EQ(HrQueryAllRows(table, reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
    std::vector<LONG> out;
    for (ULONG i = 0; rows && i < rows->cRows; ++i)
        out.push_back(rows->aRow[i].lpProps[0].Value.l);
    FreeProws(rows);
    return out;
}

// Adds one by-value attachment named name that holds data, and saves the attachment into the
// message. The callers still call SaveChanges on the message afterwards. The ASSERTs here return
// from this helper only, not from the calling test.
void AddAttachment(IMessage* msg, const std::string& name, const Bytes& data)
{
    ComPtr<IAttach> att;
    ULONG num = 0;
    // num receives the number the message gives the new attachment; the tests below expect these
    // to run 0, 1, … in creation order.
    ASSERT_EQ(msg->CreateAttach(nullptr, 0, &num, att.put()), S_OK);
    ASSERT_EQ(SetLong(att.get(), PR_ATTACH_METHOD, ATTACH_BY_VALUE), S_OK);
    ASSERT_EQ(SetText(att.get(), PR_ATTACH_LONG_FILENAME, name), S_OK);
    ASSERT_EQ(SetBin(att.get(), PR_ATTACH_DATA_BIN, data), S_OK);
    ASSERT_EQ(att->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
}

// Adds one recipient row holding only a display name and a recipient type such as MAPI_TO, MAPI_CC
// or MAPI_BCC. The first value points into name's buffer, so name must outlive the
// ModifyRecipients call.
void AddRecipient(IMessage* msg, const std::string& name, ULONG type)
{
    SPropValue props[2] = {};
    props[0].ulPropTag = PR_DISPLAY_NAME_A;
    props[0].Value.lpszA = const_cast<char*>(name.c_str());
    props[1].ulPropTag = PR_RECIPIENT_TYPE;
    props[1].Value.l = static_cast<LONG>(type);
    // A single row of two values; the leading 0 fills the row's padding field.
    SRowSet list{1, {{0, 2, props}}};
    ASSERT_EQ(msg->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
}

} // namespace

// The creation time is fixed at the first save, and the modification time must rise strictly with
// each later save.
TEST_F(StoreTest, ModificationTimeAdvancesOnEverySave)
{
    auto folder = NewFolder(Subtree().get(), "Times");
    ComPtr<IMessage> msg;
    ASSERT_EQ(folder->CreateMessage(nullptr, 0, msg.put()), S_OK);
    ASSERT_EQ(SetText(msg.get(), PR_SUBJECT, "t"), S_OK);
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    const ULONGLONG created = GetTime(msg.get(), PR_CREATION_TIME);
    ULONGLONG last = GetTime(msg.get(), PR_LAST_MODIFICATION_TIME);
    // The first save must stamp a creation time.
    EXPECT_NE(created, 0u);
    // Saves within one clock tick, and saves that rewrite a value with itself, still advance it.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(SetText(msg.get(), PR_SUBJECT, "t"), S_OK);
        ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
        const ULONGLONG now = GetTime(msg.get(), PR_LAST_MODIFICATION_TIME);
        // EXPECT_GT, not GE: two saves that got the same stamp within one tick fail the test.
        EXPECT_GT(now, last);
        last = now;
    }
    // Writing the record key back (what a "touch" does) is accepted and is a change.
    const Bytes key = GetBin(msg.get(), PR_RECORD_KEY);
    ASSERT_EQ(SetBin(msg.get(), PR_RECORD_KEY, key), S_OK);
    // Saved with flags 0, and the message is still read afterwards through the same pointer.
    ASSERT_EQ(msg->SaveChanges(0), S_OK);
    EXPECT_GT(GetTime(msg.get(), PR_LAST_MODIFICATION_TIME), last);
    // The key reads back unchanged, and the creation time and the message class survive every save
    // above.
    EXPECT_EQ(GetBin(msg.get(), PR_RECORD_KEY), key);
    EXPECT_EQ(GetTime(msg.get(), PR_CREATION_TIME), created);
    // PR_MESSAGE_CLASS is never set in this test, so "IPM" is expected as the class a new message
    // gets.
    EXPECT_EQ(GetText(msg.get(), PR_MESSAGE_CLASS), "IPM");
}

// Changes live in the open object until SaveChanges: releasing the object drops them, and a
// created message that is never saved leaves no trace in the folder.
TEST_F(StoreTest, UnsavedChangesAreNotStored)
{
    auto folder = NewFolder(Subtree().get(), "Unsaved");
    auto msg = NewMessage(folder.get(), "saved");
    ASSERT_EQ(SetText(msg.get(), PR_SUBJECT, "not saved"), S_OK);
    const Bytes eid = GetBin(msg.get(), PR_ENTRYID);
    // Releasing the only reference drops the unsaved subject; the entry id read just before is
    // what lets the message be opened again.
    msg = nullptr;
    auto again = OpenAs<IMessage>(store.get(), eid);
    EXPECT_EQ(GetText(again.get(), PR_SUBJECT), "saved");
    ComPtr<IMessage> unsaved;
    ASSERT_EQ(folder->CreateMessage(nullptr, 0, unsaved.put()), S_OK);
    unsaved = nullptr;
    // Only the message saved as "saved" counts; the one created and released unsaved does not.
    EXPECT_EQ(GetLong(folder.get(), PR_CONTENT_COUNT), 1);
}

TEST_F(StoreTest, AttachmentsAreSavedWithTheirMessage)
{
    auto folder = NewFolder(Subtree().get(), "Attachments");
    auto msg = NewMessage(folder.get(), "with files");
    AddAttachment(msg.get(), "a.txt", "alpha");
    // The second attachment holds the bytes 0, 1, 2, starting with a zero byte, so Bytes is built
    // with an explicit length of 3 rather than from a C string.
    AddAttachment(msg.get(), "b.bin", Bytes("\0\1\2", 3));
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // The test never sets PR_MESSAGE_FLAGS, yet HASATTACH is expected after the save.
    EXPECT_TRUE(GetLong(msg.get(), PR_MESSAGE_FLAGS) & MSGFLAG_HASATTACH);

    const Bytes eid = GetBin(msg.get(), PR_ENTRYID);
    msg = nullptr;
    auto again = OpenAs<IMessage>(store.get(), eid);
    ComPtr<IMAPITable> table;
    ASSERT_EQ(again->GetAttachmentTable(0, table.put()), S_OK);
    // Attachment numbers come back as 0 and 1, in the order AddAttachment made them.
    EXPECT_EQ(ColumnLongs(table.get(), PR_ATTACH_NUM), (std::vector<LONG>{0, 1}));
    ComPtr<IAttach> att;
    ASSERT_EQ(again->OpenAttach(1, nullptr, 0, att.put()), S_OK);
    EXPECT_EQ(GetBin(att.get(), PR_ATTACH_DATA_BIN), Bytes("\0\1\2", 3));
    EXPECT_EQ(GetText(att.get(), PR_ATTACH_LONG_FILENAME), "b.bin");

    // The data also reads as a stream.
    ComPtr<IUnknown> unk;
    // Opened with flags 0, so for reading. The IStream comes back through an IUnknown slot and is
    // cast, which relies on IID_IStream being the interface asked for.
    ASSERT_EQ(att->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, 0, unk.put()), S_OK);
    auto* stream = static_cast<IStream*>(unk.get());
    char buf[8] = {};
    ULONG read = 0;
    // The 8-byte buffer asks for more than the 3 stored bytes. read reports 3, and buf[2] holds
    // the last byte, 2.
    ASSERT_EQ(stream->Read(buf, sizeof buf, &read), S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(buf[2], 2);

    ASSERT_EQ(again->DeleteAttach(0, 0, nullptr, 0), S_OK);
    ASSERT_EQ(again->SaveChanges(0), S_OK);
    // The table opened before the delete shows the change once the message is saved. The remaining
    // attachment keeps number 1 rather than being renumbered to 0.
    EXPECT_EQ(ColumnLongs(table.get(), PR_ATTACH_NUM), (std::vector<LONG>{1}));
    // Number 0 is gone for good, so opening it fails with MAPI_E_NOT_FOUND.
    EXPECT_EQ(again->OpenAttach(0, nullptr, 0, att.put()), MAPI_E_NOT_FOUND);
}

// Text written through a stream on PR_BODY_A is committed on the stream and then saved with the
// message, after which PR_BODY reads it back as the body.
TEST_F(StoreTest, BodyWrittenThroughAStream)
{
    auto folder = NewFolder(Subtree().get(), "Streams");
    auto msg = NewMessage(folder.get(), "body");
    ComPtr<IUnknown> unk;
    // MAPI_CREATE | MAPI_MODIFY open the property for writing even though the message has no body
    // yet.
    ASSERT_EQ(msg->OpenProperty(PR_BODY_A, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY, unk.put()), S_OK);
    auto* stream = static_cast<IStream*>(unk.get());
    const char text[] = "streamed body";
    // sizeof text - 1 leaves out the terminating null: 13 bytes are written.
    ASSERT_EQ(stream->Write(text, sizeof text - 1, nullptr), S_OK);
    ASSERT_EQ(stream->Commit(0), S_OK);
    ASSERT_EQ(msg->SaveChanges(0), S_OK);
    EXPECT_EQ(GetText(msg.get(), PR_BODY), "streamed body");
}

// A wide-text stream is sized before it is written, then committed, then written again. The stream
// keeps its bytes and size across a Commit, and the property changes only when the stream is
// committed.
TEST_F(StoreTest, WideTextStreamSizedFirstKeepsItsBytesAcrossCommits)
{
    auto folder = NewFolder(Subtree().get(), "Streams");
    auto msg = NewMessage(folder.get(), "wide");
    ComPtr<IUnknown> unk;
    ASSERT_EQ(msg->OpenProperty(PR_BODY_W, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY, unk.put()), S_OK);
    auto* stream = static_cast<IStream*>(unk.get());
    // Sized first: the room reads as zeros until written.
    ULARGE_INTEGER room{};
    room.QuadPart = 10;
    // 10 bytes give room for five char16_t units.
    ASSERT_EQ(stream->SetSize(room), S_OK);
    char16_t back[5] = {u'?', u'?', u'?', u'?', u'?'};
    ULONG read = 0;
    // sizeof back is 10 bytes, the whole sized room, so all five units come back as zero and
    // overwrite the '?' fill.
    ASSERT_EQ(stream->Read(back, sizeof back, &read), S_OK);
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(std::u16string(back, 5), std::u16string(5, u'\0'));
    // Read left the position at the end, so the stream seeks back to 0; without this the text
    // would land after the zeros and make the stream 20 bytes.
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    const char16_t text[] = u"wide"; // with its terminator: 10 bytes
    // sizeof text is 10: four letters plus the terminator, the same size the stream was given.
    ASSERT_EQ(stream->Write(text, sizeof text, nullptr), S_OK);
    ASSERT_EQ(stream->Commit(0), S_OK);
    // PR_BODY already reads "wide" right after the stream's Commit, before any SaveChanges on the
    // message.
    EXPECT_EQ(GetText(msg.get(), PR_BODY), "wide");
    // After the commit the stream still holds what was written, the terminator too.
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, sizeof text);
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Read(back, sizeof back, &read), S_OK);
    EXPECT_EQ(std::u16string(back, 5), std::u16string(text, 5));
    // Written again: the new text replaces it at the next commit only.
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    // 2 bytes are one char16_t unit: 'W' overwrites the 'w' at offset 0, which leaves "Wide" plus
    // the terminator in the stream.
    ASSERT_EQ(stream->Write(u"W", 2, nullptr), S_OK);
    EXPECT_EQ(GetText(msg.get(), PR_BODY), "wide");
    ASSERT_EQ(stream->Commit(0), S_OK);
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    EXPECT_EQ(GetText(msg.get(), PR_BODY), "Wide");
    // The writable stream is released before the property is opened again for reading.
    unk = nullptr;
    // Opened for reading, it reads the saved value.
    ASSERT_EQ(msg->OpenProperty(PR_BODY_W, &IID_IStream, 0, 0, unk.put()), S_OK);
    stream = static_cast<IStream*>(unk.get());
    char16_t again[4] = {};
    // The 8-byte buffer takes the four letters without the terminator, and read must fill it
    // completely.
    ASSERT_EQ(stream->Read(again, sizeof again, &read), S_OK);
    EXPECT_EQ(read, 8u);
    EXPECT_EQ(std::u16string(again, 4), u"Wide");
}

// Recipients are addressed by PR_ROWID. Row ids start at 0 in the order the recipients were added,
// and the remaining rows keep their ids when others are removed.
TEST_F(StoreTest, RecipientsAreAddedModifiedAndRemovedByRowId)
{
    auto folder = NewFolder(Subtree().get(), "Recipients");
    auto msg = NewMessage(folder.get(), "to several");
    AddRecipient(msg.get(), "Ann", MAPI_TO);
    AddRecipient(msg.get(), "Bob", MAPI_CC);
    AddRecipient(msg.get(), "Cid", MAPI_BCC);
    ComPtr<IMAPITable> table;
    ASSERT_EQ(msg->GetRecipientTable(0, table.put()), S_OK);
    EXPECT_EQ(ColumnLongs(table.get(), PR_ROWID), (std::vector<LONG>{0, 1, 2}));

    SPropValue mod[2] = {};
    mod[0].ulPropTag = PR_ROWID;
    mod[0].Value.l = 1;
    mod[1].ulPropTag = PR_DISPLAY_NAME_A;
    mod[1].Value.lpszA = const_cast<char*>("Bert");
    // The modify row names Bob's row by PR_ROWID 1 and gives the new display name.
    SRowSet modList{1, {{0, 2, mod}}};
    ASSERT_EQ(msg->ModifyRecipients(MODRECIP_MODIFY, &modList), S_OK);
    // removeList reuses mod with a count of 1, so only the PR_ROWID value is passed. That value is
    // set to 0 (Ann) only after the modify call, which needed it to be 1.
    SRowSet removeList{1, {{0, 1, mod}}};
    mod[0].Value.l = 0;
    ASSERT_EQ(msg->ModifyRecipients(MODRECIP_REMOVE, &removeList), S_OK);
    ASSERT_EQ(msg->SaveChanges(0), S_OK);

    const Bytes eid = GetBin(msg.get(), PR_ENTRYID);
    // Opened again by entry id after the save while msg stays open, and its table is read through
    // the same table pointer.
    auto again = OpenAs<IMessage>(store.get(), eid);
    ASSERT_EQ(again->GetRecipientTable(0, table.put()), S_OK);
    SizedSPropTagArray(2, cols) = {2, {PR_ROWID, PR_DISPLAY_NAME_A}};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    // Bert keeps row id 1 rather than being renumbered to 0 after Ann's removal, and Cid follows
    // him.
    EXPECT_EQ(rows->aRow[0].lpProps[0].Value.l, 1);
    EXPECT_STREQ(rows->aRow[0].lpProps[1].Value.lpszA, "Bert");
    EXPECT_STREQ(rows->aRow[1].lpProps[1].Value.lpszA, "Cid");
    // The engine's clean-up: every row removed at once.
    ASSERT_EQ(again->ModifyRecipients(MODRECIP_REMOVE, rows), S_OK);
    FreeProws(rows);
    // Checked without a SaveChanges: the recipient table of the open message shows the removal at
    // once.
    EXPECT_EQ(ColumnLongs(table.get(), PR_ROWID), (std::vector<LONG>{}));
}

// CopyTo with an exclusion list leaves out the listed property tags. Listing the attachment and
// recipient object tags leaves out those sub-objects, and everything else, the subject included,
// is copied across.
TEST_F(StoreTest, CopyToHonoursTheExclusionList)
{
    auto folder = NewFolder(Subtree().get(), "Copy");
    auto src = NewMessage(folder.get(), "source");
    ASSERT_EQ(SetText(src.get(), PR_BODY, "the body"), S_OK);
    ASSERT_EQ(SetLong(src.get(), PROP_TAG(PT_LONG, 0x6720), 7), S_OK);
    AddAttachment(src.get(), "x.txt", "x");
    AddRecipient(src.get(), "Ann", MAPI_TO);
    ASSERT_EQ(src->SaveChanges(KEEP_OPEN_READWRITE), S_OK);

    ComPtr<IMessage> dst;
    ASSERT_EQ(folder->CreateMessage(nullptr, 0, dst.put()), S_OK);
    SizedSPropTagArray(2, exclude) = {2, {PR_RECORD_KEY, PROP_TAG(PT_LONG, 0x6720)}};
    // No interfaces are excluded, and there is no UI parent, progress object, flags or problem
    // array. IID_IMessage tells CopyTo what kind of object dst is.
    ASSERT_EQ(src->CopyTo(0, nullptr, reinterpret_cast<LPSPropTagArray>(&exclude), 0, nullptr, &IID_IMessage, dst.get(),
                          0, nullptr),
              S_OK);
    ASSERT_EQ(dst->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    EXPECT_EQ(GetText(dst.get(), PR_SUBJECT), "source");
    EXPECT_EQ(GetText(dst.get(), PR_BODY), "the body");
    // The source held 7 under this tag; the check expects -1, not 7, on dst, so the excluded value
    // was not copied.
    EXPECT_EQ(GetLong(dst.get(), PROP_TAG(PT_LONG, 0x6720)), -1);
    // Because PR_RECORD_KEY was excluded, dst's record key differs from the source's.
    EXPECT_NE(GetBin(dst.get(), PR_RECORD_KEY), GetBin(src.get(), PR_RECORD_KEY));
    ComPtr<IMAPITable> t;
    ASSERT_EQ(dst->GetAttachmentTable(0, t.put()), S_OK);
    // One attachment and one recipient are copied, as on the source.
    EXPECT_EQ(ColumnLongs(t.get(), PR_ATTACH_NUM).size(), 1u);
    ASSERT_EQ(dst->GetRecipientTable(0, t.put()), S_OK);
    EXPECT_EQ(ColumnLongs(t.get(), PR_ROWID).size(), 1u);

    // Excluding the attachment and recipient objects leaves them out.
    ComPtr<IMessage> bare;
    ASSERT_EQ(folder->CreateMessage(nullptr, 0, bare.put()), S_OK);
    // These tags name the attachment and recipient sub-objects. bare is never saved; the checks
    // read it as it stands open.
    SizedSPropTagArray(2, objs) = {2, {PR_MESSAGE_ATTACHMENTS, PR_MESSAGE_RECIPIENTS}};
    ASSERT_EQ(src->CopyTo(0, nullptr, reinterpret_cast<LPSPropTagArray>(&objs), 0, nullptr, &IID_IMessage, bare.get(), 0,
                          nullptr),
              S_OK);
    ASSERT_EQ(bare->GetAttachmentTable(0, t.put()), S_OK);
    EXPECT_TRUE(ColumnLongs(t.get(), PR_ATTACH_NUM).empty());
    ASSERT_EQ(bare->GetRecipientTable(0, t.put()), S_OK);
    EXPECT_TRUE(ColumnLongs(t.get(), PR_ROWID).empty());
    EXPECT_EQ(GetText(bare.get(), PR_SUBJECT), "source");
}

namespace {

// The id of a string-named property of PS_PUBLIC_STRINGS in the object's store (made when asked).
ULONG NamedId(IMAPIProp* obj, const char16_t* name, ULONG flags)
{
    MAPINAMEID id{};
    id.lpguid = const_cast<LPGUID>(&PS_PUBLIC_STRINGS);
    id.ulKind = MNID_STRING;
    id.Kind.lpwstrName = const_cast<LPWSTR>(name);
    LPMAPINAMEID list[] = {&id};
    LPSPropTagArray tags = nullptr;
    // A failed call, or no tag array, returns 0.
    if (FAILED(obj->GetIDsFromNames(1, list, flags, &tags)) || !tags)
        return 0;
    const ULONG tag = tags->aulPropTag[0];
    // The tag is copied out before the buffer is freed.
    MAPIFreeBuffer(tags);
    // A PT_ERROR type means the store has no id for the name, which happens when flags is 0 and
    // the name was never made; this also gives 0, so 0 means "no id" in every case.
    return PROP_TYPE(tag) == PT_ERROR ? 0 : PROP_ID(tag);
}

} // namespace

// Named properties cross stores by name: the destination store maps "Colour" to an id of its own,
// and the value lands under that id rather than under the source's.
TEST_F(StoreTest, CopyToAnotherStoreCarriesNamedPropertiesByName)
{
    const auto otherPath = platform::StoresDirectory() / "other.store";
    ASSERT_EQ(mapi::CreateStoreFile(otherPath, mapi::StoreKind::Personal, u"Other"), S_OK);
    ComPtr<IMsgStore> other;
    ASSERT_EQ(mapi::OpenStoreFile(otherPath, MDB_WRITE, other.put()), S_OK);
    // The other store hands out its first ids to other names, so the same name gets another id.
    ASSERT_NE(NamedId(other.get(), u"Unrelated", MAPI_CREATE), 0u);
    ASSERT_NE(NamedId(other.get(), u"Unrelated too", MAPI_CREATE), 0u);

    auto src = NewMessage(NewFolder(Subtree().get(), "Here").get(), "named");
    // MAPI_CREATE makes the name in the source store when it has none.
    const ULONG colour = NamedId(src.get(), u"Colour", MAPI_CREATE);
    ASSERT_NE(colour, 0u);
    ASSERT_EQ(SetLong(src.get(), PROP_TAG(PT_LONG, colour), 42), S_OK);
    ASSERT_EQ(src->SaveChanges(KEEP_OPEN_READWRITE), S_OK);

    auto otherSubtree = OpenAs<IMAPIFolder>(other.get(), GetBin(other.get(), PR_IPM_SUBTREE_ENTRYID));
    ComPtr<IMessage> dst;
    ASSERT_EQ(otherSubtree->CreateMessage(nullptr, 0, dst.put()), S_OK);
    ASSERT_EQ(src->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, dst.get(), 0, nullptr), S_OK);
    ASSERT_EQ(dst->SaveChanges(KEEP_OPEN_READWRITE), S_OK);

    // Flags 0 only look the name up, so a nonzero id shows that CopyTo made the name in the other
    // store.
    const ULONG there = NamedId(dst.get(), u"Colour", 0);
    ASSERT_NE(there, 0u);
    EXPECT_NE(there, colour);
    EXPECT_EQ(GetLong(dst.get(), PROP_TAG(PT_LONG, there)), 42);
    // Nothing landed on the id the name has in the source store.
    EXPECT_EQ(GetLong(dst.get(), PROP_TAG(PT_LONG, colour)), -1);
    EXPECT_EQ(GetText(dst.get(), PR_SUBJECT), "named");
}

// A message opened without write access refuses both a property change and a save with
// MAPI_E_NO_ACCESS.
TEST_F(StoreTest, ReadOnlyMessagesRefuseChanges)
{
    auto folder = NewFolder(Subtree().get(), "ReadOnly");
    auto msg = NewMessage(folder.get(), "ro");
    // The trailing 0 opens the message with no write access.
    auto ro = OpenAs<IMessage>(store.get(), GetBin(msg.get(), PR_ENTRYID), 0);
    EXPECT_EQ(SetText(ro.get(), PR_SUBJECT, "changed"), MAPI_E_NO_ACCESS);
    EXPECT_EQ(ro->SaveChanges(0), MAPI_E_NO_ACCESS);
}

// The message is deleted from its folder while it is still open. Setting a property on the open
// object still succeeds, but saving fails with MAPI_E_OBJECT_DELETED and the folder stays empty.
TEST_F(StoreTest, SavingADeletedMessageFails)
{
    auto folder = NewFolder(Subtree().get(), "Deleted");
    auto msg = NewMessage(folder.get(), "doomed");
    Bytes eid = GetBin(msg.get(), PR_ENTRYID);
    // The SBinary points into eid's buffer, so eid must stay alive until DeleteMessages returns.
    SBinary bin{ULONG(eid.size()), (LPBYTE)eid.data()};
    ENTRYLIST list{1, &bin};
    ASSERT_EQ(folder->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    ASSERT_EQ(SetText(msg.get(), PR_SUBJECT, "resurrect"), S_OK);
    EXPECT_EQ(msg->SaveChanges(0), MAPI_E_OBJECT_DELETED);
    EXPECT_EQ(GetLong(folder.get(), PR_CONTENT_COUNT), 0);
}

// Saves in a batch: one that fails takes back only its own changes, the others are kept by the
// batch's commit; a batch that is not committed keeps nothing.
TEST_F(StoreTest, FailedSaveInABatchKeepsTheBatchsOtherSaves)
{
    // doomed is deleted before the batch begins, so its save inside the batch is the one that
    // fails.
    auto folder = NewFolder(Subtree().get(), "Batch");
    auto doomed = NewMessage(folder.get(), "doomed");
    Bytes eid = GetBin(doomed.get(), PR_ENTRYID);
    SBinary bin{ULONG(eid.size()), (LPBYTE)eid.data()};
    ENTRYLIST list{1, &bin};
    ASSERT_EQ(folder->DeleteMessages(&list, 0, nullptr, 0), S_OK);

    std::unique_ptr<mapi::StoreBatch> batch;
    ASSERT_EQ(mapi::StoreBatch::Begin(folder.get(), batch), S_OK);
    auto first = NewMessage(folder.get(), "first");
    ASSERT_EQ(SetText(doomed.get(), PR_SUBJECT, "resurrect"), S_OK);
    // The failed save sits between the two good ones, and the batch must still commit after it.
    EXPECT_EQ(doomed->SaveChanges(0), MAPI_E_OBJECT_DELETED);
    auto second = NewMessage(folder.get(), "second");
    ASSERT_EQ(batch->Commit(), S_OK);
    batch.reset();
    // The count is 2, first and second; doomed stays deleted.
    EXPECT_EQ(GetLong(folder.get(), PR_CONTENT_COUNT), 2);

    ASSERT_EQ(mapi::StoreBatch::Begin(folder.get(), batch), S_OK);
    auto dropped = NewMessage(folder.get(), "dropped");
    // Reset without Commit, so the save of "dropped" is not kept.
    batch.reset();
    EXPECT_EQ(GetLong(folder.get(), PR_CONTENT_COUNT), 2);
    ComPtr<IMAPITable> table;
    ASSERT_EQ(folder->GetContentsTable(0, table.put()), S_OK);
    SizedSPropTagArray(1, cols) = {1, {PR_SUBJECT_A}};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
    std::vector<std::string> subjects;
    for (ULONG i = 0; i < rows->cRows; ++i)
        subjects.emplace_back(rows->aRow[i].lpProps[0].Value.lpszA);
    FreeProws(rows);
    // The subjects show which two messages remain, in table order.
    EXPECT_EQ(subjects, (std::vector<std::string>{"first", "second"}));
}
