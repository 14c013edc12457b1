// The reminder list over real stores: the rows the fill takes for each view filter, the cells of
// the columns, the stored column layout, the list's own sink and the details pane.
#include "AddinCache.h"
#include "ColumnFit.h"
#include "ColumnLayout.h"
#include "ReminderListFixture.h"

#include "RegKeyEx.h"
#include "ReminderEngine.h"
#include "base/AnswerQueue.h"
#include "base/ListView.h"
#include "host/HostApplication.h"
#include "host/HostProgram.h"
#include "mapi/MapiGuids.h"

#include <numeric>
#include <sstream>

using namespace remindertest;

namespace {

// 01.01.4501 00:00.
constexpr ULONGLONG kNever = 0x0CB34557A3DD4000ULL;

class ReminderListTest : public ReminderListFixture {
protected:
    void SetUp() override
    {
        ReminderListFixture::SetUp();
        platform::ClearAnswers();
    }

    // Sets one boolean named property of the PSETID_Common set on the reminder copy of the item
    // with this subject. It then pumps, so the list has seen the modification before the test
    // checks its rows.
    void SetCopyBool(const std::string& subject, LONG id, bool value)
    {
        ChangeCopy(CopyOf(subject), [&](IMessage* m) { SetBool(m, PSETID_Common, id, value); });
        Pump();
    }
    void SetCopyTime(const std::string& subject, ULONGLONG value)
    {
        // Writing kNever here takes the copy out of every filter; "Dismissed" in
        // FiltersSortsAndSelectsDueRows is never listed.
        ChangeCopy(CopyOf(subject), [&](IMessage* m) { SetTime(m, PSETID_Common, kPidLidReminderSignalTime, value); });
        Pump();
    }
    // Collects column 1 of every row in display order; the tests treat column 1 as the subject
    // cell.
    std::vector<std::string> Subjects()
    {
        std::vector<std::string> subjects;
        for (int row = 0; row < list->GetItemCount(); ++row)
            subjects.push_back(Cell(row, 1));
        return subjects;
    }
    static ItemPlan At(const std::string& subject, std::optional<ULONGLONG> signal)
    {
        ItemPlan plan = Plan(subject);
        // std::nullopt leaves the plan without a signal time; all other fields stay as Plan gives
        // them.
        plan.signalTime = signal;
        return plan;
    }
    // Every column shown, in id order.
    static void ShowAllColumns()
    {
        // Every default column is made visible and written back. The next OpenList then builds all
        // 24 columns, as EveryColumnHasItsText asserts.
        std::vector<CReminderColumn> columns = ColumnLayout::DefaultColumns();
        for (CReminderColumn& column : columns)
            column.SetVisible(true);
        ASSERT_EQ(ColumnLayout::Write(columns), ERROR_SUCCESS);
    }
    // Stores the bytes as the layout value without going through ColumnLayout::Format, so a test
    // can hand the reader a value of any length or content.
    static void WriteRaw(const std::vector<BYTE>& value)
    {
        CRegKeyEx key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey), ERROR_SUCCESS);
        ASSERT_EQ(key.SetBinaryValue(ColumnLayout::kValueName, value.data(), static_cast<DWORD>(value.size())),
                  ERROR_SUCCESS);
    }
    std::vector<std::string> Headers()
    {
        std::vector<std::string> headers;
        // GetColumnOrderArray gives the column index shown at each position, so the texts come
        // back in the order the user sees.
        for (int index : list->GetColumnOrderArray())
            headers.push_back(list->GetColumn(index).text);
        return headers;
    }
};

TEST_F(ReminderListTest, FiltersSortsAndSelectsDueRows)
{
    // Due is 15 minutes before kNow (its cell reads "since 15 minutes overdue"), Exactly now is at
    // kNow and Later is two hours on. The fill sorts by signal time, not by the order of creation.
    Item(At("Later", kNow + 120 * kMinute));
    Item(At("Due", kMay1st10h));
    Item(At("Exactly now", kNow));
    Item(Plan("Switched off"));
    Item(Plan("Dismissed"));
    // "Switched off" keeps its time but loses its reminder flag, and "Dismissed" keeps the flag
    // with its time at kNever; neither appears in any view below.
    SetCopyBool("Switched off", kPidLidReminderSet, false);
    SetCopyTime("Dismissed", kNever);

    OpenList(1);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Due", "Exactly now", "Later"}));
    // Only rows whose time has come are selected: a signal time equal to now counts as due, one
    // two hours ahead does not.
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_TRUE(list->GetItemState(RowOf("Exactly now"), LVIS_SELECTED));
    EXPECT_FALSE(list->GetItemState(RowOf("Later"), LVIS_SELECTED));
    EXPECT_EQ(Cell(RowOf("Due"), 4), "since 15 minutes overdue");
    EXPECT_EQ(Cell(RowOf("Exactly now"), 4), "now");
    EXPECT_EQ(Cell(RowOf("Later"), 4), "2 hours");
    EXPECT_EQ(Detail(231), "2 items selected");

    // Filter 2 keeps the due rows and filter 3 the coming ones, so together they give filter 1's
    // three rows.
    OpenList(2);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Due", "Exactly now"}));
    OpenList(3);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Later"}));
    // Anything the window answers that is no filter counts as all; 16 acts as all.
    OpenList(7);
    // 7 names no filter, so all three rows are filled.
    EXPECT_EQ(list->GetItemCount(), 3);
    OpenList(16);
    EXPECT_EQ(list->GetItemCount(), 3);
}

// A copy with no signal time is listed only under filter 1, with an empty due-in cell, and the
// fill does not select it.
TEST_F(ReminderListTest, CopyWithoutSignalTimeShowsUnderAllOnly)
{
    Item(At("Undated", std::nullopt));
    // The signal time is deleted on the copy itself after Item has made it; Pump then lets the
    // list see the change before the fill.
    ChangeCopy(CopyOf("Undated"), [&](IMessage* m) {
        SizedSPropTagArray(1, tags) = {1, {NamedTag(m, PSETID_Common, kPidLidReminderSignalTime, PT_SYSTIME)}};
        m->DeleteProps(reinterpret_cast<LPSPropTagArray>(&tags), nullptr);
    });
    Pump();
    OpenList(1);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Undated"});
    EXPECT_EQ(Cell(0, 4), "");
    EXPECT_EQ(list->GetSelectedCount(), 0);
    OpenList(2);
    EXPECT_EQ(list->GetItemCount(), 0);
    OpenList(3);
    EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(ReminderListTest, EveryColumnHasItsText)
{
    ShowAllColumns();
    // With the decimal separator set to a comma, the 0.125 written below shows as "12,5%" in
    // column 22.
    CRegKeyEx international;
    ASSERT_EQ(international.Create(HKEY_CURRENT_USER, "Control Panel\\International"), ERROR_SUCCESS);
    ASSERT_EQ(international.SetStringValue("sDecimal", ","), ERROR_SUCCESS);
    ItemPlan plan = Plan("Review");
    plan.messageClass = "IPM.Task";
    Item(plan, [&](IMessage* m) {
        SetText(m, PSETID_Appointment, 0x8208, "Room 1");
        SetText(m, PSETID_Appointment, 0x822E, "Org");
        SetText(m, PSETID_Task, 0x811F, "Owen");
        SetText(m, PSETID_Common, 0x8530, "Follow up");
        SetText(m, u"ReminderEmailAddress", "ann@example.org");
        // All six properties go in one SetProps call, which must return S_OK for the cells below
        // to mean anything.
        SPropValue values[6]{};
        char a[] = "A", b[] = "B";
        LPSTR keywords[] = {a, b};
        // CHANGE_PROP_TYPE forces the multivalued string type on the named tag; the two values
        // read "A; B" in column 16.
        values[0].ulPropTag = CHANGE_PROP_TYPE(NamedTag(m, u"Keywords", PT_MV_STRING8), PT_MV_STRING8);
        values[0].Value.MVszA = {2, keywords};
        values[1].ulPropTag = NamedTag(m, PSETID_Task, 0x8102, PT_DOUBLE);
        values[1].Value.dbl = 0.125;
        // Follow-up icon 6 reads "red flag" in column 9, while "Plain" has none and reads "no
        // flag".
        values[2].ulPropTag = PR_FOLLOWUP_ICON;
        values[2].Value.l = 6;
        // Importance 2 reads "high"; an item without it reads "normal".
        values[3].ulPropTag = NamedTag(m, u"ReminderImportance", PT_LONG);
        values[3].Value.l = 2;
        values[4].ulPropTag = NamedTag(m, u"ReminderEmail", PT_BOOLEAN);
        values[4].Value.b = 1;
        values[5].ulPropTag = PR_SENDER_NAME;
        values[5].Value.lpszA = const_cast<char*>("Sam");
        EXPECT_EQ(m->SetProps(6, values, nullptr), S_OK);
    });
    Item(Plan("Plain"));

    OpenList(1);
    // 24 columns only because ShowAllColumns made every default column visible.
    ASSERT_EQ(list->GetColumnCount(), 24);
    const int row = RowOf("Review");
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(row, 0), "");
    EXPECT_EQ(list->GetItemImage(row, 0), 5); // the task icon
    EXPECT_EQ(Cell(row, 2), "Team in Public Folders");
    EXPECT_EQ(Cell(row, 6), "Owen");
    EXPECT_EQ(Cell(row, 7), "high");
    EXPECT_EQ(Cell(row, 8), "Follow up");
    EXPECT_EQ(Cell(row, 9), "red flag");
    EXPECT_EQ(Cell(row, 10), "Yes");
    EXPECT_EQ(Cell(row, 11), "ann@example.org");
    EXPECT_EQ(Cell(row, 12), "Sam");
    EXPECT_EQ(Cell(row, 15), ""); // only mails have a sent time
    EXPECT_EQ(Cell(row, 16), "A; B");
    EXPECT_EQ(Cell(row, 17), "Org");
    EXPECT_EQ(Cell(row, 18), "Room 1");
    EXPECT_EQ(Cell(row, 21), "Owen");
    EXPECT_EQ(Cell(row, 22), "12,5%");
    EXPECT_EQ(Cell(row, 23), "");
    // The text of column 3 is not fixed by this test, only that it is filled.
    EXPECT_FALSE(Cell(row, 3).empty());

    const int plain = RowOf("Plain");
    EXPECT_EQ(list->GetItemImage(plain, 0), 1); // the appointment icon
    EXPECT_EQ(Cell(plain, 6), "");
    EXPECT_EQ(Cell(plain, 7), "normal");
    EXPECT_EQ(Cell(plain, 9), "no flag");
    EXPECT_EQ(Cell(plain, 10), "");
    EXPECT_EQ(Cell(plain, 16), "");
    EXPECT_EQ(Cell(plain, 22), "");
}

// The message class picks the type icon: a REPORT. class gives image 7, and IPM.Post, which
// matches no known class, gives 0.
TEST_F(ReminderListTest, TypeIconsOfReportsAndOtherClasses)
{
    ItemPlan report = Plan("Report");
    report.messageClass = "REPORT.IPM.Note.NDR";
    Item(report);
    ItemPlan other = Plan("Other");
    other.messageClass = "IPM.Post";
    Item(other);
    OpenList(1);
    EXPECT_EQ(list->GetItemImage(RowOf("Report"), 0), 7);
    EXPECT_EQ(list->GetItemImage(RowOf("Other"), 0), 0);
}

TEST_F(ReminderListTest, RecurringRowWithARefusedPatternShowsNoTimes)
{
    ItemPlan plan = Plan("Weekly");
    plan.recurring = true;
    plan.reminderDelta = 15;
    Item(plan, [&](IMessage* m) {
        // Three bytes that form no recurrence pattern: the row is still listed, but the due-in
        // cell and columns 19 and 20 stay empty.
        BYTE junk[] = {1, 2, 3};
        SPropValue v{};
        v.ulPropTag = NamedTag(m, PSETID_Appointment, 0x8216, PT_BINARY);
        v.Value.bin = {sizeof junk, junk};
        EXPECT_EQ(HrSetOneProp(m, &v), S_OK);
    });
    OpenList(1);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(Cell(0, 4), "");
    EXPECT_EQ(Cell(0, 19), "");
    EXPECT_EQ(Cell(0, 20), "");
}

TEST_F(ReminderListTest, SinkAddsRemovesAndKeepsTheFilter)
{
    Item(At("First", kMay1st10h));
    OpenList(2);
    ASSERT_EQ(Subjects(), std::vector<std::string>{"First"});
    EXPECT_EQ(list->GetSelectedCount(), 1);
    // `updates` is read before the new items arrive, so the later check proves the sink changed
    // the list and a fresh fill did not.
    const int before = updates;

    // A due item comes in; a coming one does not pass the filter of "Active Reminders".
    const Bytes second = Item(At("Second", kMay1st10h - 5 * kMinute));
    // Second is due 5 minutes before First and sorts above it. Coming is an hour ahead, so filter
    // 2 never shows it.
    Item(At("Coming", kNow + 60 * kMinute));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Second", "First"}));
    EXPECT_GT(updates, before);

    // A copy dismissed to 01.01.4501 is modified: it goes and does not come back.
    SetCopyTime("First", kNever);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Second"});
    // Its reminder switched off: the modification removes the row.
    SetCopyBool("Second", kPidLidReminderSet, false);
    EXPECT_EQ(list->GetItemCount(), 0);
    // The selected count is the real one after rows went.
    EXPECT_EQ(list->GetSelectedCount(), 0);
    // Nothing selected: no count.
    EXPECT_EQ(Detail(231), "");
    (void)second;
}

// The source item, not the copy, is deleted from the calendar; the sink then drops its row and its
// selection with it.
TEST_F(ReminderListTest, DeletedSourceItemTakesItsRow)
{
    const Bytes id = Item(At("Gone", kMay1st10h));
    Item(At("Stays", kMay1st10h));
    OpenList(1);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    // The entry list borrows the bytes of `id`, which must live until DeleteMessages returns.
    SBinary entry{static_cast<ULONG>(id.size()), const_cast<BYTE*>(id.data())};
    ENTRYLIST entries{1, &entry};
    ASSERT_EQ(calendar->DeleteMessages(&entries, 0, nullptr, 0), S_OK);
    Pump();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Stays"});
    EXPECT_EQ(list->GetSelectedCount(), 1);
}

TEST_F(ReminderListTest, DetailsPaneOfOneSelectedRow)
{
    Item(Plan("Meeting"), [&](IMessage* m) { SetText(m, PSETID_Appointment, 0x8208, "Room 7"); });
    Item(At("Other", kNow + 60 * kMinute));
    OpenList(1);
    // The one due row is selected by the fill and shown.
    EXPECT_EQ(Detail(231), "Meeting");
    // A user selection of one row replaces the pane's contents. A row without the property set on
    // Meeting still gets "Location: " with nothing after it.
    list->UserSelect({RowOf("Other")});
    EXPECT_EQ(Detail(231), "Other");
    EXPECT_EQ(Detail(245), "Location: ");
    list->UserSelect({RowOf("Meeting")});
    EXPECT_EQ(Detail(231), "Meeting");
    EXPECT_EQ(Detail(245), "Location: Room 7");
    EXPECT_EQ(Detail(230).rfind("Reminder time: ", 0), 0u);
    EXPECT_GT(Detail(230).size(), std::string("Reminder time: ").size());
    EXPECT_EQ(Detail(244).rfind("Appointment time: ", 0), 0u);
    // With two rows selected, the count replaces the subject and the location line is emptied.
    list->UserSelect({0, 1});
    EXPECT_EQ(Detail(231), "2 items selected");
    EXPECT_EQ(Detail(245), "");
}

TEST_F(ReminderListTest, OpenItemWithoutTheHostOnlyTraces)
{
    Item(Plan("Meeting"));
    OpenList(1);
    // With no cached session or application, an existing row gives S_FALSE and a row past the end
    // gives E_FAIL; neither shows a prompt.
    EXPECT_EQ(list->OpenItem(0), S_FALSE);
    EXPECT_EQ(list->OpenItem(5), E_FAIL);
    EXPECT_TRUE(platform::PromptRecords().empty());
}

TEST_F(ReminderListTest, OpenItemShowsTheSourceItemInTheHost)
{
    Item(Plan("Meeting"));
    Item(Plan("Elsewhere"));
    // The copy of "Elsewhere" names a store the profile does not hold.
    ChangeCopy(CopyOf("Elsewhere"), [&](IMessage* m) {
        // The bytes only need to match no store of the profile.
        BYTE unknown[] = {0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        SPropValue v{};
        v.ulPropTag = NamedTag(m, u"LVStoreID", PT_BINARY);
        v.Value.bin = {sizeof unknown, unknown};
        EXPECT_EQ(HrSetOneProp(m, &v), S_OK);
    });
    Pump();
    std::ostringstream out, err;
    host::HostOptions options;
    options.headless = true;
    options.version = "12.0.6423.1000";
    host::HostProgram program(options, out, err);
    ASSERT_TRUE(program.Start()) << err.str();
    {
        // The list is opened and closed within this scope, while holds keeps the cached session
        // and host application.
        CCacheHolds holds;
        ASSERT_EQ(holds.CacheMapiSession(session.get()), S_OK);
        ASSERT_EQ(holds.CacheOutlookApplication(program.Application()), S_OK);
        OpenList(1);
        ASSERT_EQ(list->GetItemCount(), 2);
        // Opening the source item shows one inspector in the host and no prompt.
        EXPECT_EQ(list->OpenItem(RowOf("Meeting")), S_OK);
        ASSERT_EQ(program.Application()->Inspectors().size(), 1u);
        EXPECT_TRUE(platform::PromptRecords().empty());

        // A double click on a row whose store is not in the profile: the box says so.
        platform::PushAnswer("ok");
        // The queued "ok" answers the message box the double click raises; the inspector count
        // staying at 1 shows no item was opened.
        list->UserActivate(RowOf("Elsewhere"));
        const std::vector<platform::PromptRecord> records = platform::PromptRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, "The Store is not opened.");
        EXPECT_EQ(records[0].caption, "Lumivane Add-In");
        EXPECT_EQ(program.Application()->Inspectors().size(), 1u);
        CloseList();
    }
    program.Stop();
}

TEST_F(ReminderListTest, StoredLayoutOfTheWrongShapeGivesTheDefaults)
{
    const std::vector<std::string> defaults = {"Type", "Subject", "Reminder Due in", "Location", "Start", "End"};
    std::vector<CReminderColumn> all = ColumnLayout::DefaultColumns();
    for (CReminderColumn& column : all)
        column.SetVisible(true);
    const std::vector<BYTE> good = ColumnLayout::Format(all);

    // A good value holds 480 bytes, 24 records of 20. One byte short or one over must give the six
    // default headers, not a partial layout.
    for (std::size_t size : {std::size_t{479}, std::size_t{481}}) {
        std::vector<BYTE> value = good;
        value.resize(size);
        WriteRaw(value);
        OpenList(1);
        EXPECT_EQ(Headers(), defaults) << size;
        CloseList();
    }
    // Each change spoils one record rule of the first record. A record holds its id at offset 0,
    // its width from offset 8, its order at 12 and its visible flag at 16.
    auto broken = [&](auto change) {
        std::vector<BYTE> value = good;
        change(value);
        WriteRaw(value);
        OpenList(1);
        EXPECT_EQ(Headers(), defaults);
        CloseList();
    };
    broken([](std::vector<BYTE>& v) { v[0] = 1; });               // id 1 twice
    broken([](std::vector<BYTE>& v) { v[12] = 5; });              // order 5 twice
    broken([](std::vector<BYTE>& v) { v[16] = 2; });              // visible neither 0 nor 1
    broken([](std::vector<BYTE>& v) { v[8] = 0xFF; v[9] = 0xFF; v[10] = 0xFF; v[11] = 0x7F; }); // width
    broken([](std::vector<BYTE>& v) {
        // Offset 16 of each 20-byte record is cleared, so no column would be shown.
        for (std::size_t i = 0; i < 24; ++i)
            v[i * 20 + 16] = 0; // nothing shown
    });
    // The unspoiled bytes give all 24 columns back. The defaults above therefore came from the
    // broken values, not from a failing write.
    WriteRaw(good);
    OpenList(1);
    EXPECT_EQ(list->GetColumnCount(), 24);
}

TEST_F(ReminderListTest, HeaderOrderIsRestoredAsDisplayed)
{
    OpenList(1);
    // Subject, Reminder Due in and Location rotated; Type and End swapped.
    list->UserColumnsReordered({5, 2, 3, 1, 4, 0});
    // Column 1 is Subject. With display order {5, 2, 3, 1, 4, 0} it sits at position 3, so after
    // reopening its width 230 is found at index 3.
    list->UserColumnResized(1, 230);
    const std::vector<std::string> shown = Headers();
    ASSERT_EQ(shown, (std::vector<std::string>{"End", "Reminder Due in", "Location", "Subject", "Start", "Type"}));
    CloseList();
    OpenList(1);
    EXPECT_EQ(Headers(), shown);
    EXPECT_EQ(list->GetColumnWidth(3), 230);
    // The stored layout is rebuilt in displayed order, so the new list needs no reordering: its
    // order array is the identity.
    EXPECT_EQ(list->GetColumnOrderArray(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// A queued "cancel" closes the header menu. One Menu prompt and no answer errors show that the
// menu was tracked and the answer taken.
TEST_F(ReminderListTest, HeaderMenuTracksTheFieldChooserCommand)
{
    OpenList(1);
    platform::PushAnswer("cancel");
    list->UserHeaderMenu(POINT{10, 10});
    const std::vector<platform::PromptRecord> records = platform::PromptRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, platform::PromptKind::Menu);
    EXPECT_TRUE(platform::AnswerErrors().empty());
}

} // namespace

// Column widths that do not fit the list: the fill column (Subject) gives way first, then the
// others in proportion, never below their least; when the room comes back each has its own
// width again.
TEST(ColumnFitTest, ColumnsWiderThanTheListGiveWaySubjectFirst)
{
    using Column = ColumnFit::Column;
    // Each column gives the width it wants, its least width and whether it fills the room; only
    // the second, Subject, fills.
    const std::vector<Column> columns = {{60, 40, false}, {300, 80, true}, {400, 40, false}, {200, 40, false}};
    const auto sum = [](const std::vector<int>& widths) { return std::accumulate(widths.begin(), widths.end(), 0); };

    // Room for all: each its own, Subject the rest.
    EXPECT_EQ(ColumnFit::Widths(columns, 1000), (std::vector<int>{60, 340, 400, 200}));
    // Subject alone gives way, down to its least.
    EXPECT_EQ(ColumnFit::Widths(columns, 740), (std::vector<int>{60, 80, 400, 200}));
    // Then the others, by the same share of what they have above their least.
    std::vector<int> narrow = ColumnFit::Widths(columns, 500);
    EXPECT_GE(narrow[1], 80);
    // At 500 the other columns come out at 51, 240 and 128, so Subject takes the remaining 81,
    // above its least of 80.
    EXPECT_LE(narrow[1], 80 + 3) << "what rounding leaves";
    EXPECT_EQ(sum(narrow), 500);
    // At 500, Subject stands at its least 80. The others want 660 with leasts summing to 120, so
    // they share 300 of their 540 above the least: 40 + 20 * 300 / 540 = 51 in integer arithmetic.
    EXPECT_EQ(narrow[0], 40 + (60 - 40) * (500 - 80 - 120) / (660 - 120));
    // Same share: 40 + 360 * 300 / 540 = 240, against 40 + 160 * 300 / 540 = 128 for the last
    // column.
    EXPECT_EQ(narrow[2], 40 + (400 - 40) * (500 - 80 - 120) / (660 - 120));
    EXPECT_GT(narrow[2], narrow[3]);
    // Too narrow even for the least widths: each its least.
    EXPECT_EQ(ColumnFit::Widths(columns, 100), (std::vector<int>{40, 80, 40, 40}));
    // A column that wants less than the least keeps what it wants.
    EXPECT_EQ(ColumnFit::Widths(std::vector<Column>{{20, 40, false}, {300, 40, false}}, 100), (std::vector<int>{20, 80}));
    // Without a fill column nothing grows to fill the room.
    EXPECT_EQ(ColumnFit::Widths(std::vector<Column>{{50, 40, false}, {70, 40, false}}, 400), (std::vector<int>{50, 70}));
}
