// Tables: columns, sorting, positions, bookmarks, FindRow, and staying in step with the store.
#include "MapiTestUtil.h"
#include "mapi/PropValue.h"

#include <atomic>
#include <map>
#include <sqlite3.h>
#include <thread>

using namespace mapitest;

namespace {

// A binary property the fixture fills with keys; "k1" is on both alpha and echo, so FindRow can be
// checked for finding the first match or the next one.
constexpr ULONG PR_KEY = PROP_TAG(PT_BINARY, 0x6730);
// A long property whose values repeat (1, 2, 2, 1, 3 in creation order), so a sort on it has ties
// and shows whether they keep the table's own order.
constexpr ULONG PR_RANK = PROP_TAG(PT_LONG, 0x6731);

// Each test starts with a folder "Table" holding five messages, saved in the order delta, alpha,
// charlie, bravo, echo, and a contents table over it showing subject and rank. The helpers read
// column 0 as an 8-bit string, so a test that replaces the columns must keep PR_SUBJECT_A first
// before calling Read or Current.
class TableFixture : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        folder = NewFolder(Subtree().get(), "Table");
        // name, rank, key
        const std::vector<std::tuple<std::string, LONG, std::string>> rows = {
            {"delta", 2, "k4"}, {"alpha", 1, "k1"}, {"charlie", 2, "k3"}, {"bravo", 1, "k2"}, {"echo", 3, "k1"}};
        for (const auto& [name, rank, key] : rows) {
            auto m = NewMessage(folder.get(), name);
            ASSERT_EQ(SetLong(m.get(), PR_RANK, rank), S_OK);
            ASSERT_EQ(SetBin(m.get(), PR_KEY, key), S_OK);
            ASSERT_EQ(m->SaveChanges(0), S_OK);
        }
        // The table is opened after all five saves, so it holds five rows from the start.
        ASSERT_EQ(folder->GetContentsTable(0, table.put()), S_OK);
        SizedSPropTagArray(2, cols) = {2, {PR_SUBJECT_A, PR_RANK}};
        ASSERT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
    }

    // Reads up to count rows from the cursor and moves it; a negative count reads backwards. With
    // 5 rows the default of 100 reads to the end. A null row set gives an empty vector.
    std::vector<std::string> Read(LONG count = 100)
    {
        LPSRowSet rows = nullptr;
        EXPECT_EQ(table->QueryRows(count, 0, &rows), S_OK);
        std::vector<std::string> out;
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            out.push_back(rows->aRow[i].lpProps[0].Value.lpszA);
        FreeProws(rows);
        return out;
    }
    // TBL_NOADVANCE reads the row at the cursor without moving it; "<end>" means the cursor is
    // past the last row.
    std::string Current()
    {
        LPSRowSet rows = nullptr;
        EXPECT_EQ(table->QueryRows(1, TBL_NOADVANCE, &rows), S_OK);
        std::string s = rows && rows->cRows ? rows->aRow[0].lpProps[0].Value.lpszA : "<end>";
        FreeProws(rows);
        return s;
    }
    // Builds an equality restriction on PR_KEY whose value points into key's own bytes, which stay
    // valid for the whole FindRow call. On S_OK the cursor moves to the row found; Current then
    // names it.
    HRESULT FindKey(const std::string& key, BOOKMARK from, ULONG flags = 0)
    {
        SPropValue v{};
        v.ulPropTag = PR_KEY;
        v.Value.bin = {ULONG(key.size()), (LPBYTE)key.data()};
        SRestriction r{};
        r.rt = RES_PROPERTY;
        r.res.resProperty = {RELOP_EQ, PR_KEY, &v};
        return table->FindRow(&r, from, flags);
    }
    // SSortOrderSet has room for only one key, so the set is built in a buffer sized by
    // CbNewSSortOrderSet for all of them. It has no categories, so every key is a plain sort key.
    void Sort(std::vector<SSortOrder> keys)
    {
        std::vector<char> buf(CbNewSSortOrderSet(keys.size()));
        auto* set = reinterpret_cast<LPSSortOrderSet>(buf.data());
        set->cSorts = ULONG(keys.size());
        set->cCategories = 0;
        set->cExpanded = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            set->aSort[i] = keys[i];
        ASSERT_EQ(table->SortTable(set, 0), S_OK);
    }

    ComPtr<IMAPIFolder> folder;
    ComPtr<IMAPITable> table;
};

} // namespace

// Unsorted rows come in creation order, so row 0 is delta. PR_BODY_A is on no message: its cell
// keeps the property's id but has type PT_ERROR and holds MAPI_E_NOT_FOUND, rather than the column
// being left out.
TEST_F(TableFixture, RowsComeInCreationOrderWithMissingColumnsAsErrors)
{
    SizedSPropTagArray(3, cols) = {3, {PR_SUBJECT_W, PR_BODY_A, PR_INSTANCE_KEY}};
    ASSERT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(table->QueryRows(2, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    EXPECT_EQ(std::u16string(rows->aRow[0].lpProps[0].Value.lpszW), u"delta");
    EXPECT_EQ(rows->aRow[0].lpProps[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_BODY)));
    EXPECT_EQ(rows->aRow[0].lpProps[1].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_EQ(rows->aRow[0].lpProps[2].ulPropTag, PR_INSTANCE_KEY);
    // Each row has an instance key of its own, so the first two differ.
    EXPECT_NE(Bytes((char*)rows->aRow[0].lpProps[2].Value.bin.lpb, rows->aRow[0].lpProps[2].Value.bin.cb),
              Bytes((char*)rows->aRow[1].lpProps[2].Value.bin.lpb, rows->aRow[1].lpProps[2].Value.bin.cb));
    FreeProws(rows);
    ULONG count = 0;
    // The count covers every row, not only the two read.
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 5u);
}

TEST_F(TableFixture, SortsOnSeveralKeysAreStable)
{
    // Rank descending; ties keep the table's own order.
    Sort({{PR_RANK, TABLE_SORT_DESCEND}});
    // Ranks are delta 2, alpha 1, charlie 2, bravo 1, echo 3. Descending gives echo; then delta
    // and charlie, which tie, in creation order; then alpha and bravo, in creation order.
    EXPECT_EQ(Read(), (std::vector<std::string>{"echo", "delta", "charlie", "alpha", "bravo"}));
    Sort({{PR_RANK, TABLE_SORT_ASCEND}, {PR_SUBJECT_A, TABLE_SORT_DESCEND}});
    // Rank 1 rows sorted by subject descending give bravo, alpha; rank 2 rows give delta, charlie;
    // echo is alone at rank 3.
    EXPECT_EQ(Read(), (std::vector<std::string>{"bravo", "alpha", "delta", "charlie", "echo"}));
    // A sort on a property that is not a column, and that one row lacks (it sorts first).
    auto extra = NewMessage(folder.get(), "foxtrot");
    // Keys: alpha k1, echo k1, bravo k2, charlie k3, delta k4. The tie on k1 is broken by subject
    // ascending, giving alpha before echo. Foxtrot has no key and comes before all of them.
    Sort({{PR_KEY, TABLE_SORT_ASCEND}, {PR_SUBJECT_A, TABLE_SORT_ASCEND}});
    EXPECT_EQ(Read(), (std::vector<std::string>{"foxtrot", "alpha", "echo", "bravo", "charlie", "delta"}));
}

TEST_F(TableFixture, QueryRowsForwardsAndBackwards)
{
    // After this sort the rows are alpha, bravo, charlie, delta, echo, at positions 0 to 4.
    Sort({{PR_SUBJECT_A, TABLE_SORT_ASCEND}});
    EXPECT_EQ(Read(2), (std::vector<std::string>{"alpha", "bravo"}));
    EXPECT_EQ(Read(2), (std::vector<std::string>{"charlie", "delta"}));
    // The cursor is at echo (4). Reading 3 backwards returns positions 1 to 3 in forward order and
    // leaves the cursor at bravo (1).
    EXPECT_EQ(Read(-3), (std::vector<std::string>{"bravo", "charlie", "delta"}));
    EXPECT_EQ(Current(), "bravo");
    LONG sought = 0;
    // Two rows back from the end is position 3 (delta); the reply is the full -2 because both rows
    // exist.
    ASSERT_EQ(table->SeekRow(BOOKMARK_END, -2, &sought), S_OK);
    EXPECT_EQ(sought, -2);
    EXPECT_EQ(Current(), "delta");
    // From delta (3), only 2 rows are left before the end, so the reply is 2, not the 10 asked
    // for, and nothing is left to read.
    ASSERT_EQ(table->SeekRow(BOOKMARK_CURRENT, 10, &sought), S_OK);
    EXPECT_EQ(sought, 2);
    EXPECT_TRUE(Read().empty());
    // The fraction 2/5 of 5 rows is position 2, charlie; QueryPosition then gives row 2 with
    // denominator 5.
    ASSERT_EQ(table->SeekRowApprox(2, 5), S_OK);
    EXPECT_EQ(Current(), "charlie");
    ULONG row = 0, num = 0, den = 0;
    ASSERT_EQ(table->QueryPosition(&row, &num, &den), S_OK);
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(den, 5u);
}

TEST_F(TableFixture, FindRowFromBookmarksInBothDirections)
{
    // With this sort, k1 is found first at alpha going forward, and last at echo going backward.
    Sort({{PR_SUBJECT_A, TABLE_SORT_ASCEND}}); // alpha(k1) bravo(k2) charlie(k3) delta(k4) echo(k1)
    ASSERT_EQ(FindKey("k1", BOOKMARK_BEGINNING), S_OK);
    EXPECT_EQ(Current(), "alpha");
    BOOKMARK mark = 0;
    // The bookmark is made on bravo, between the two k1 rows. Forward from it finds echo; backward
    // from it finds alpha.
    ASSERT_EQ(table->SeekRow(BOOKMARK_CURRENT, 1, nullptr), S_OK);
    ASSERT_EQ(table->CreateBookmark(&mark), S_OK);
    ASSERT_EQ(FindKey("k1", mark), S_OK);
    EXPECT_EQ(Current(), "echo");
    ASSERT_EQ(FindKey("k1", mark, DIR_BACKWARD), S_OK);
    EXPECT_EQ(Current(), "alpha");
    ASSERT_EQ(FindKey("k1", BOOKMARK_END, DIR_BACKWARD), S_OK);
    EXPECT_EQ(Current(), "echo");
    EXPECT_EQ(FindKey("k9", BOOKMARK_BEGINNING), MAPI_E_NOT_FOUND);
    // The unknown key k9 is reported as MAPI_E_NOT_FOUND, and the cursor stays on echo, where the
    // previous search left it.
    EXPECT_EQ(Current(), "echo"); // a failed search leaves the cursor alone
    ASSERT_EQ(table->FreeBookmark(mark), S_OK);
    // A bookmark can be freed only once; after that, FreeBookmark and FindRow both reject it.
    EXPECT_EQ(table->FreeBookmark(mark), MAPI_E_INVALID_BOOKMARK);
    EXPECT_EQ(FindKey("k1", mark), MAPI_E_INVALID_BOOKMARK);
    // A linear search (not an equality) gives the same answers.
    SPropValue v{};
    v.ulPropTag = PR_RANK;
    v.Value.l = 2;
    SRestriction r{};
    r.rt = RES_PROPERTY;
    r.res.resProperty = {RELOP_GE, PR_RANK, &v};
    // Going through the subject order, alpha and bravo have rank 1, so the first row with rank 2
    // or more is charlie.
    ASSERT_EQ(table->FindRow(&r, BOOKMARK_BEGINNING, 0), S_OK);
    EXPECT_EQ(Current(), "charlie");
}

TEST_F(TableFixture, TableFollowsChangesToTheFolder)
{
    // Delta, the first row in creation order, has key k4; the bookmark below is made on it.
    ASSERT_EQ(FindKey("k4", BOOKMARK_BEGINNING), S_OK); // builds the index
    BOOKMARK mark = 0;
    ASSERT_EQ(table->CreateBookmark(&mark), S_OK);
    EXPECT_EQ(Current(), "delta");

    // A new message shows up, and the index finds it.
    auto golf = NewMessage(folder.get(), "golf");
    ASSERT_EQ(SetBin(golf.get(), PR_KEY, "k7"), S_OK);
    ASSERT_EQ(golf->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    ULONG count = 0;
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    // The table takes in the saved golf message on its next call: 5 rows become 6.
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(FindKey("k7", BOOKMARK_BEGINNING), S_OK);
    EXPECT_EQ(Current(), "golf");

    // A changed key moves in the index.
    ASSERT_EQ(SetBin(golf.get(), PR_KEY, "k8"), S_OK);
    ASSERT_EQ(golf->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // After the key changes from k7 to k8, the old key no longer finds golf.
    EXPECT_EQ(FindKey("k7", BOOKMARK_BEGINNING), MAPI_E_NOT_FOUND);
    ASSERT_EQ(FindKey("k8", BOOKMARK_BEGINNING), S_OK);

    // The bookmarked row is deleted: the bookmark still works, and says the position moved.
    ComPtr<IMAPITable> all;
    // A second table reads the entry ids; in creation order its first row is delta, the bookmarked
    // one.
    SizedSPropTagArray(2, cols) = {2, {PR_ENTRYID, PR_SUBJECT_A}};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(folder->GetContentsTable(0, all.put()), S_OK);
    ASSERT_EQ(HrQueryAllRows(all.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
    // The victim's bytes live in rows, so FreeProws must come after DeleteMessages.
    SBinary victim = rows->aRow[0].lpProps[0].Value.bin; // "delta"
    ENTRYLIST list{1, &victim};
    ASSERT_EQ(folder->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    FreeProws(rows);
    // A bookmark on a deleted row still seeks, with a warning that the position changed, rather
    // than failing. The count goes back to 5.
    EXPECT_EQ(table->SeekRow(mark, 0, nullptr), MAPI_W_POSITION_CHANGED);
    EXPECT_EQ(FindKey("k4", BOOKMARK_BEGINNING), MAPI_E_NOT_FOUND);
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 5u);
}

TEST_F(TableFixture, AChangedRowThatCannotBeReadComesOnceItCanBe)
{
    // Reading every row first gives the table rows it has already read, which the later call must
    // bring up to date.
    EXPECT_EQ(Read().size(), 5u);
    auto golf = NewMessage(folder.get(), "golf");
    ASSERT_EQ(golf->SaveChanges(0), S_OK);
    // Its subject refers to a large value that is not there (past the store layer, as another
    // program might leave it); the original is put back afterwards.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Picks the PR_SUBJECT_W row of the message with the highest id, which is golf, the last one
    // made.
    const std::string where = "WHERE tag = " + std::to_string(PR_SUBJECT_W) +
                              " AND obj = (SELECT max(id) FROM objects WHERE type = " + std::to_string(MAPI_MESSAGE) + ")";
    // A TEMP table exists only on this connection, so the original value must be put back before
    // the connection closes.
    ASSERT_EQ(sqlite3_exec(db, ("CREATE TEMP TABLE kept AS SELECT value FROM props " + where).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Exactly one changed row confirms that the where clause matched golf's subject and nothing
    // else.
    ASSERT_EQ(sqlite3_exec(db, ("UPDATE props SET value = 987654321 " + where).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);

    ULONG count = 0;
    // The table cannot read the changed row. It fails as a whole instead of leaving golf out or
    // dropping it.
    EXPECT_EQ(table->GetRowCount(0, &count), MAPI_E_CORRUPT_STORE);
    ASSERT_EQ(sqlite3_exec(db, ("UPDATE props SET value = (SELECT value FROM kept) " + where).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // With the value put back, the same table recovers: 6 rows, and golf, last in creation order,
    // comes last.
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    EXPECT_EQ(Read().back(), "golf");
}

TEST_F(TableFixture, ANewTableOverTheFolderSeesEveryChangeSinceTheLastRead)
{
    // Each new table may start from the rows the one before read: what changed in between, in
    // this process or another, must show all the same.
    auto subjects = [&](ULONG extraColumn) {
        ComPtr<IMAPITable> t;
        EXPECT_EQ(folder->GetContentsTable(0, t.put()), S_OK);
        SizedSPropTagArray(2, cols) = {2, {PR_SUBJECT_A, extraColumn}};
        LPSRowSet rows = nullptr;
        EXPECT_EQ(HrQueryAllRows(t.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
        std::vector<std::string> out;
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            out.push_back(rows->aRow[i].lpProps[0].Value.lpszA +
                          (PROP_TYPE(rows->aRow[i].lpProps[1].ulPropTag) == PT_LONG
                               ? ":" + std::to_string(rows->aRow[i].lpProps[1].Value.l)
                               : std::string()));
        FreeProws(rows);
        return out;
    };
    EXPECT_EQ(subjects(PR_RANK), (std::vector<std::string>{"delta:2", "alpha:1", "charlie:2", "bravo:1", "echo:3"}));

    // Changed, deleted and added here.
    ComPtr<IMAPITable> all;
    SizedSPropTagArray(2, cols) = {2, {PR_ENTRYID, PR_SUBJECT_A}};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(folder->GetContentsTable(0, all.put()), S_OK);
    ASSERT_EQ(HrQueryAllRows(all.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
    // In creation order row 0 is delta and row 1 is alpha; both ids point into rows, so rows is
    // freed only after the open and the delete.
    const SBinary alphaId = rows->aRow[1].lpProps[0].Value.bin;
    ComPtr<IUnknown> unk;
    ULONG type = 0;
    ASSERT_EQ(folder->OpenEntry(alphaId.cb, reinterpret_cast<LPENTRYID>(alphaId.lpb), nullptr, MAPI_MODIFY, &type,
                                unk.put()),
              S_OK);
    ComPtr<IMessage> alpha;
    ASSERT_EQ(unk.As(alpha), S_OK);
    ASSERT_EQ(SetLong(alpha.get(), PR_RANK, 7), S_OK);
    ASSERT_EQ(alpha->SaveChanges(0), S_OK);
    SBinary victim = rows->aRow[0].lpProps[0].Value.bin; // delta
    ENTRYLIST list{1, &victim};
    ASSERT_EQ(folder->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    FreeProws(rows);
    auto foxtrot = NewMessage(folder.get(), "foxtrot");
    ASSERT_EQ(SetLong(foxtrot.get(), PR_RANK, 4), S_OK);
    ASSERT_EQ(foxtrot->SaveChanges(0), S_OK);
    // Alpha shows its new rank 7, delta is gone, and foxtrot, the newest, comes last.
    EXPECT_EQ(subjects(PR_RANK), (std::vector<std::string>{"alpha:7", "charlie:2", "bravo:1", "echo:3", "foxtrot:4"}));

    // Added by another process; then a table that wants a property the others did not read.
    const std::string cmd = std::string(MAPI_TEST_WRITER) + " stamp '" + path.string() + "' " +
                            mapitest::Hex(GetBin(folder.get(), PR_ENTRYID)) + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The new message has no rank, so it shows as the bare subject "stamp".
    EXPECT_EQ(subjects(PR_RANK), (std::vector<std::string>{"alpha:7", "charlie:2", "bravo:1", "echo:3", "foxtrot:4", "stamp"}));
    // A column that no earlier table read still gives all 6 rows; only the count is checked.
    EXPECT_EQ(subjects(PR_IMPORTANCE).size(), 6u);
}

TEST_F(TableFixture, TheCursorStaysBetweenTheSameRowsWhileRowsBeforeAndAtItGo)
{
    // A reader that deletes what it has read, a batch at a time, must still get every row after
    // its place, even when the row at its place goes too.
    EXPECT_EQ(Read(2), (std::vector<std::string>{"delta", "alpha"}));
    ComPtr<IMAPITable> ids;
    SizedSPropTagArray(2, cols) = {2, {PR_ENTRYID, PR_SUBJECT_A}};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(folder->GetContentsTable(0, ids.put()), S_OK);
    ASSERT_EQ(HrQueryAllRows(ids.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
    std::vector<SBinary> victims;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const std::string subject = rows->aRow[i].lpProps[1].Value.lpszA;
        // Alpha was already read; charlie is the row at the cursor. Deleting both leaves delta,
        // bravo, echo.
        if (subject == "alpha" || subject == "charlie")
            victims.push_back(rows->aRow[i].lpProps[0].Value.bin);
    }
    ENTRYLIST list{ULONG(victims.size()), victims.data()};
    ASSERT_EQ(folder->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    FreeProws(rows);
    // The rows after the cursor's place are still bravo and echo, with none skipped or repeated.
    EXPECT_EQ(Read(), (std::vector<std::string>{"bravo", "echo"}));
}

TEST_F(TableFixture, ANewTableAfterManyChangesShowsEachOfThem)
{
    // Past a few hundred changes since the last read, the folder is read whole; either way the
    // next table shows every change, and the one after it too.
    auto ranks = [&] {
        ComPtr<IMAPITable> t;
        EXPECT_EQ(folder->GetContentsTable(0, t.put()), S_OK);
        SizedSPropTagArray(2, cols) = {2, {PR_SUBJECT_A, PR_RANK}};
        LPSRowSet rows = nullptr;
        EXPECT_EQ(HrQueryAllRows(t.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
        std::map<std::string, LONG> out;
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            out[rows->aRow[i].lpProps[0].Value.lpszA] =
                PROP_TYPE(rows->aRow[i].lpProps[1].ulPropTag) == PT_LONG ? rows->aRow[i].lpProps[1].Value.l : -1;
        FreeProws(rows);
        return out;
    };
    std::map<std::string, LONG> expected = {{"delta", 2}, {"alpha", 1}, {"charlie", 2}, {"bravo", 1}, {"echo", 3}};
    ASSERT_EQ(ranks(), expected);
    // Two sizes of change between one table and the next: 300 additions, then 20. The expected map
    // keeps the first batch's 300 entries when it checks the second.
    for (int batch : {300, 20}) {
        ComPtr<IMessage> last;
        for (int i = 0; i < batch; ++i) {
            const std::string name = "new " + std::to_string(batch) + "/" + std::to_string(i);
            last = NewMessage(folder.get(), name);
            ASSERT_EQ(SetLong(last.get(), PR_RANK, 100 + i), S_OK);
            ASSERT_EQ(last->SaveChanges(0), S_OK);
            expected[name] = 100 + i;
        }
        // Changing the last message after it was added checks that the table shows its latest
        // rank, 7, not the 100 + i it was first saved with. For the 300 batch that is "new
        // 300/299".
        ASSERT_EQ(SetLong(last.get(), PR_RANK, 7), S_OK);
        ASSERT_EQ(last->SaveChanges(0), S_OK);
        expected["new " + std::to_string(batch) + "/" + std::to_string(batch - 1)] = 7;
        EXPECT_EQ(ranks(), expected);
    }
}

TEST_F(TableFixture, HrQueryAllRowsAppliesRestrictionAndSort)
{
    SPropValue v{};
    v.ulPropTag = PR_RANK;
    v.Value.l = 1;
    SRestriction r{};
    r.rt = RES_PROPERTY;
    // Rank greater than 1 keeps delta, charlie and echo; subject descending orders them echo,
    // delta, charlie.
    r.res.resProperty = {RELOP_GT, PR_RANK, &v};
    std::vector<char> buf(CbNewSSortOrderSet(1));
    auto* sort = reinterpret_cast<LPSSortOrderSet>(buf.data());
    *sort = {1, 0, 0, {{PR_SUBJECT_A, TABLE_SORT_DESCEND}}};
    SizedSPropTagArray(1, cols) = {1, {PR_SUBJECT_A}};
    LPSRowSet rows = nullptr;
    // The row set comes back through rows.
    ASSERT_EQ(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), &r, sort, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 3u);
    EXPECT_STREQ(rows->aRow[0].lpProps[0].Value.lpszA, "echo");
    EXPECT_STREQ(rows->aRow[2].lpProps[0].Value.lpszA, "charlie");
    FreeProws(rows);
    // With no column set, the table's own columns are used. Three matching rows exceed the limit
    // of 2, so the call fails instead of cutting the rows short.
    EXPECT_EQ(HrQueryAllRows(table.get(), nullptr, &r, nullptr, 2, &rows), MAPI_E_TABLE_TOO_BIG);
}

TEST_F(TableFixture, InstanceKeysStayWithTheirRowsAndAllColumnsAreListed)
{
    // Sets the fixture table's columns to subject and instance key, reads every row, and returns
    // the key of the row with that subject, or empty bytes if none has it.
    auto keyOf = [&](const std::string& subject) {
        SizedSPropTagArray(2, cols) = {2, {PR_SUBJECT_A, PR_INSTANCE_KEY}};
        EXPECT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
        LPSRowSet rows = nullptr;
        EXPECT_EQ(HrQueryAllRows(table.get(), nullptr, nullptr, nullptr, 0, &rows), S_OK);
        Bytes key;
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            if (subject == rows->aRow[i].lpProps[0].Value.lpszA)
                key.assign((char*)rows->aRow[i].lpProps[1].Value.bin.lpb, rows->aRow[i].lpProps[1].Value.bin.cb);
        FreeProws(rows);
        return key;
    };
    const Bytes before = keyOf("charlie");
    Sort({{PR_SUBJECT_A, TABLE_SORT_DESCEND}});
    NewMessage(folder.get(), "another");
    // Neither a new sort nor a new row changes the instance key of an existing row.
    EXPECT_EQ(keyOf("charlie"), before);

    LPSPropTagArray all = nullptr;
    // TBL_ALL_COLUMNS lists the properties the rows have, including rank and key, though only
    // subject and instance key are set as columns.
    ASSERT_EQ(table->QueryColumns(TBL_ALL_COLUMNS, &all), S_OK);
    bool rank = false, key = false;
    for (ULONG i = 0; i < all->cValues; ++i) {
        rank |= all->aulPropTag[i] == PR_RANK;
        key |= all->aulPropTag[i] == PR_KEY;
    }
    MAPIFreeBuffer(all);
    EXPECT_TRUE(rank && key);
    LPSSortOrderSet order = nullptr;
    // The order given back is the one-key descending sort set earlier.
    ASSERT_EQ(table->QuerySortOrder(&order), S_OK);
    ASSERT_EQ(order->cSorts, 1u);
    EXPECT_EQ(order->aSort[0].ulOrder, TABLE_SORT_DESCEND);
    MAPIFreeBuffer(order);
    // One sort key that is also one category, expanded; the struct's built-in single entry is
    // enough for it.
    SSortOrderSet categorised{1, 1, 1, {{PR_RANK, TABLE_SORT_ASCEND}}};
    EXPECT_EQ(table->SortTable(&categorised, 0), S_OK); // one category, expanded
}

TEST_F(TableFixture, ReadersOnOtherThreadsSeeConsistentTables)
{
    // One thread saves messages while another reads, sorts and searches the same table.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i) {
            ComPtr<IMessage> m;
            ASSERT_EQ(folder->CreateMessage(nullptr, 0, m.put()), S_OK);
            ASSERT_EQ(SetText(m.get(), PR_SUBJECT, "t" + std::to_string(i)), S_OK);
            ASSERT_EQ(SetBin(m.get(), PR_KEY, "w" + std::to_string(i)), S_OK);
            ASSERT_EQ(m->SaveChanges(0), S_OK);
        }
        done = true;
    });
    ULONG last = 0;
    while (!done) {
        ULONG count = 0;
        ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
        // Rows are only added, so a reader on this thread never sees the count go down.
        EXPECT_GE(count, last);
        last = count;
        Sort({{PR_SUBJECT_A, TABLE_SORT_ASCEND}});
        // Its result is not checked: w0 may not be saved yet. The call only has to run while rows
        // are being added.
        FindKey("w0", BOOKMARK_BEGINNING);
    }
    writer.join();
    ASSERT_EQ(FindKey("w59", BOOKMARK_BEGINNING), S_OK);
    ULONG count = 0;
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    // 5 fixture rows plus 60 written.
    EXPECT_EQ(count, 65u);
}

TEST_F(TableFixture, ColumnsChosenAfterTheRowsWereReadShowTheirValues)
{
    // The table has already read delta when the new columns are chosen.
    EXPECT_EQ(Read(1), std::vector<std::string>{"delta"});
    NewMessage(folder.get(), "foxtrot"); // saved: the table's next call sees it
    SizedSPropTagArray(5, cols) = {5, {PR_SUBJECT_A, PR_KEY, PR_ENTRYID, PR_RECORD_KEY, PR_PARENT_ENTRYID}};
    ASSERT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
    ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(table->QueryRows(10, 0, &rows), S_OK);
    // 5 fixture rows plus foxtrot.
    ASSERT_EQ(rows->cRows, 6u);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        ASSERT_EQ(row.cValues, 5u);
        const std::string subject = row.lpProps[0].Value.lpszA;
        // Foxtrot has no key, so its cell is an error carrying PR_KEY's id.
        EXPECT_EQ(row.lpProps[1].ulPropTag, subject == "foxtrot" ? PROP_TAG(PT_ERROR, PROP_ID(PR_KEY)) : PR_KEY);
        ASSERT_EQ(row.lpProps[2].ulPropTag, PR_ENTRYID);
        const Bytes eid(reinterpret_cast<const char*>(row.lpProps[2].Value.bin.lpb), row.lpProps[2].Value.bin.cb);
        // The entry id must open the very message whose subject is in the row, with the same
        // record key and this folder as parent.
        auto msg = OpenAs<IMessage>(store.get(), eid);
        ASSERT_TRUE(msg) << subject;
        EXPECT_EQ(GetText(msg.get(), PR_SUBJECT_A), subject);
        ASSERT_EQ(row.lpProps[3].ulPropTag, PR_RECORD_KEY);
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(row.lpProps[3].Value.bin.lpb), row.lpProps[3].Value.bin.cb),
                  GetBin(msg.get(), PR_RECORD_KEY));
        ASSERT_EQ(row.lpProps[4].ulPropTag, PR_PARENT_ENTRYID);
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(row.lpProps[4].Value.bin.lpb), row.lpProps[4].Value.bin.cb),
                  GetBin(folder.get(), PR_ENTRYID));
    }
    FreeProws(rows);
}

TEST_F(TableFixture, RestrictionSortAndFindRowLookAtPropertiesOutsideTheColumns)
{
    SizedSPropTagArray(1, cols) = {1, {PR_SUBJECT_A}};
    ASSERT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
    SPropValue k1{};
    k1.ulPropTag = PR_KEY;
    k1.Value.bin = {2, (LPBYTE) "k1"};
    SRestriction r{};
    r.rt = RES_PROPERTY;
    r.res.resProperty = {RELOP_EQ, PR_KEY, &k1};
    // Only alpha and echo have key k1. Sorted by rank descending that is echo (3), then alpha (1),
    // though neither key nor rank is a column.
    ASSERT_EQ(table->Restrict(&r, 0), S_OK);
    Sort({{PR_RANK, TABLE_SORT_DESCEND}});
    EXPECT_EQ(Read(), (std::vector<std::string>{"echo", "alpha"}));
    // A null restriction brings all rows back.
    ASSERT_EQ(table->Restrict(nullptr, 0), S_OK);
    // A record key the store computes, found through the index and by a scan alike.
    auto golf = NewMessage(folder.get(), "golf");
    const Bytes key = GetBin(golf.get(), PR_RECORD_KEY);
    SPropValue v{};
    v.ulPropTag = PR_RECORD_KEY;
    v.Value.bin = {ULONG(key.size()), (LPBYTE)key.data()};
    // The same restriction is reused with only its property part swapped, so its type stays
    // RES_PROPERTY.
    r.res.resProperty = {RELOP_EQ, PR_RECORD_KEY, &v};
    ASSERT_EQ(table->FindRow(&r, BOOKMARK_BEGINNING, 0), S_OK);
    EXPECT_EQ(Current(), "golf");
    SRestriction notLess{};
    notLess.rt = RES_PROPERTY;
    notLess.res.resProperty = {RELOP_GE, PR_RECORD_KEY, &v};
    // Searching from the beginning, the test expects the first row whose record key is not less
    // than golf's to be golf itself.
    ASSERT_EQ(table->FindRow(&notLess, BOOKMARK_BEGINNING, 0), S_OK);
    EXPECT_EQ(Current(), "golf");
}

TEST_F(TableFixture, FindRowFindsARowJustSaved)
{
    // The first search builds what FindRow answers from. Each save in the loop must then be
    // findable by the very next search.
    ASSERT_EQ(FindKey("k2", BOOKMARK_BEGINNING), S_OK);
    EXPECT_EQ(Current(), "bravo");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "new" + std::to_string(i);
        auto m = NewMessage(folder.get(), name);
        ASSERT_EQ(SetBin(m.get(), PR_KEY, "n" + std::to_string(i)), S_OK);
        ASSERT_EQ(m->SaveChanges(0), S_OK);
        ASSERT_EQ(FindKey("n" + std::to_string(i), BOOKMARK_BEGINNING), S_OK) << name;
        EXPECT_EQ(Current(), name);
    }
    EXPECT_EQ(FindKey("k9", BOOKMARK_BEGINNING), MAPI_E_NOT_FOUND);
}

TEST_F(TableFixture, ColumnsOfScatteredIdentifiersShowJustTheirOwnValues)
{
    // Asked for: the subject, two neighbours, a multi-valued property and a named one; the
    // properties between and around them must not show up in their places.
    GUID set{};
    // A property set made up for this test; with MAPI_CREATE the name gets an id even though it is
    // new to the store.
    set.Data1 = 0x5EA7C0DE;
    MAPINAMEID name{&set, MNID_STRING, {}};
    name.Kind.lpwstrName = const_cast<LPWSTR>(u"Scattered");
    LPMAPINAMEID names[] = {&name};
    LPSPropTagArray named = nullptr;
    ASSERT_EQ(store->GetIDsFromNames(1, names, MAPI_CREATE, &named), S_OK);
    // The id is used with type PT_LONG so that SetLong and the column both use that type.
    const ULONG PR_NAMED = CHANGE_PROP_TYPE(named->aulPropTag[0], PT_LONG);
    MAPIFreeBuffer(named);
    constexpr ULONG PR_LIST = PROP_TAG(PT_MV_LONG, 0x6733);
    // Between PR_RANK (0x6731) and PR_LIST (0x6733). It is set on every message but never asked
    // for, like the body.
    constexpr ULONG PR_BETWEEN = PROP_TAG(PT_LONG, 0x6732);

    auto scattered = NewFolder(Subtree().get(), "Scattered");
    for (LONG i = 0; i < 3; ++i) {
        auto m = NewMessage(scattered.get(), "m" + std::to_string(i));
        ASSERT_EQ(SetLong(m.get(), PR_RANK, 10 + i), S_OK);
        ASSERT_EQ(SetBin(m.get(), PR_KEY, "k" + std::to_string(i)), S_OK);
        ASSERT_EQ(SetLong(m.get(), PR_BETWEEN, -1), S_OK);
        ASSERT_EQ(SetText(m.get(), PR_BODY_A, "not asked for"), S_OK);
        // Message m1 has neither the multi-valued nor the named property, so its cells for them
        // must be errors, not values from its neighbours.
        if (i != 1) {
            LONG list[] = {i, i + 1};
            SPropValue v{};
            v.ulPropTag = PR_LIST;
            v.Value.MVl = {2, list};
            ASSERT_EQ(HrSetOneProp(m.get(), &v), S_OK);
            ASSERT_EQ(SetLong(m.get(), PR_NAMED, 100 + i), S_OK);
        }
        ASSERT_EQ(m->SaveChanges(0), S_OK);
    }
    ComPtr<IMAPITable> t;
    ASSERT_EQ(scattered->GetContentsTable(0, t.put()), S_OK);
    SizedSPropTagArray(5, cols) = {5, {PR_SUBJECT_A, PR_KEY, PR_RANK, PR_LIST, PR_NAMED}};
    ASSERT_EQ(t->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(t->QueryRows(10, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 3u);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* p = rows->aRow[i].lpProps;
        ASSERT_EQ(rows->aRow[i].cValues, 5u);
        EXPECT_EQ(std::string(p[0].Value.lpszA), "m" + std::to_string(i));
        ASSERT_EQ(p[1].ulPropTag, PR_KEY);
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(p[1].Value.bin.lpb), p[1].Value.bin.cb), "k" + std::to_string(i));
        ASSERT_EQ(p[2].ulPropTag, PR_RANK);
        EXPECT_EQ(p[2].Value.l, LONG(10 + i));
        if (i == 1) {
            EXPECT_EQ(p[3].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_LIST)));
            EXPECT_EQ(p[4].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_NAMED)));
            continue;
        }
        // For message i the list is {i, i + 1}.
        ASSERT_EQ(p[3].ulPropTag, PR_LIST);
        ASSERT_EQ(p[3].Value.MVl.cValues, 2u);
        EXPECT_EQ(p[3].Value.MVl.lpl[1], LONG(i + 1));
        ASSERT_EQ(p[4].ulPropTag, PR_NAMED);
        EXPECT_EQ(p[4].Value.l, LONG(100 + i));
    }
    FreeProws(rows);

    // Only computed columns: the rows are there, nothing else is read.
    SizedSPropTagArray(1, idOnly) = {1, {PR_ENTRYID}};
    ComPtr<IMAPITable> ids;
    ASSERT_EQ(scattered->GetContentsTable(0, ids.put()), S_OK);
    ASSERT_EQ(ids->SetColumns(reinterpret_cast<LPSPropTagArray>(&idOnly), 0), S_OK);
    ASSERT_EQ(ids->QueryRows(10, 0, &rows), S_OK);
    EXPECT_EQ(rows->cRows, 3u);
    for (ULONG i = 0; i < rows->cRows; ++i)
        EXPECT_EQ(rows->aRow[i].lpProps[0].ulPropTag, PR_ENTRYID);
    FreeProws(rows);
}

TEST_F(TableFixture, RowsShowEveryKindOfValueAsTheMessageHoldsIt)
{
    // Values of every kind in a table's rows, from a first table, from the next one (which
    // starts from the rows the store kept) and after a message changed, equal to the
    // messages' own: large ones, bytes with zeros inside, empty and multi-valued ones, and
    // in a second message the same values but two.
    auto folder2 = NewFolder(Subtree().get(), "Kinds");
    // Large, zero-holding, empty and non-ASCII values check that a row copies a value byte for
    // byte, whatever its kind.
    GUID clsid{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    const std::string zeros("a\0b\0\0c-and-more", 15);
    std::string large(100000, '\0');
    // The bytes go through every value as i * 7 wraps in a char, so no run repeats a single byte.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    std::u16string longText(5000, u'x');
    longText[10] = u'\u00e9';
    SBinary bins[] = {{ULONG(zeros.size()), (LPBYTE)zeros.data()}, {0, nullptr}, {3, (LPBYTE) "xyz"}};
    WCHAR w1[] = u"uno", w2[] = u"";
    LPWSTR wstrs[] = {w1, w2};
    LONG longs[] = {-1, 0, 7};
    LONGLONG i8s[] = {-5, 0x123456789ALL};
    std::vector<SPropValue> vals(16);
    // Each call to next gives the next id from 0x6740 up and fills the matching entry of vals, so
    // index k has id 0x6740 + k.
    ULONG id = 0x6740;
    auto next = [&](ULONG type) -> SPropValue& {
        SPropValue& v = vals[id - 0x6740];
        v.ulPropTag = PROP_TAG(type, id++);
        return v;
    };
    next(PT_I2).Value.i = -7;
    next(PT_LONG).Value.l = 123456;
    next(PT_R4).Value.flt = 1.5f;
    next(PT_DOUBLE).Value.dbl = -2.25;
    next(PT_BOOLEAN).Value.b = 1;
    next(PT_I8).Value.li = -0x123456789ALL;
    next(PT_SYSTIME).Value.ft = {0x89ABCDEF, 0x01D00000};
    next(PT_CLSID).Value.lpguid = &clsid;
    next(PT_BINARY).Value.bin = {ULONG(zeros.size()), (LPBYTE)zeros.data()};
    next(PT_BINARY).Value.bin = {ULONG(large.size()), (LPBYTE)large.data()};
    next(PT_BINARY).Value.bin = {0, nullptr};
    next(PT_UNICODE).Value.lpszW = const_cast<LPWSTR>(longText.c_str());
    next(PT_MV_BINARY).Value.MVbin = {3, bins};
    next(PT_MV_UNICODE).Value.MVszW = {2, wstrs};
    next(PT_MV_LONG).Value.MVl = {3, longs};
    next(PT_MV_I8).Value.MVli = {2, i8s};
    auto m = NewMessage(folder2.get(), "kinds");
    ASSERT_EQ(m->SetProps(ULONG(vals.size()), vals.data(), nullptr), S_OK);
    ASSERT_EQ(m->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // Two small rows in a row: the second has most values of the first.
    const std::u16string shortText = u"short text, the same";
    const std::string otherZeros("a\0b\0\0d-and-more", 15);
    // Index 9 is the 100000-byte binary and index 11 the long text; replacing them makes m2's
    // values all small.
    vals[9].Value.bin = {3, (LPBYTE) "abc"};
    vals[11].Value.lpszW = const_cast<LPWSTR>(shortText.c_str());
    auto m2 = NewMessage(folder2.get(), "kinds");
    ASSERT_EQ(m2->SetProps(ULONG(vals.size()), vals.data(), nullptr), S_OK);
    ASSERT_EQ(m2->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // Index 8 is the binary holding zeros; m3 differs from m2 in one byte there. otherZeros is
    // declared at the test's scope, so the pointer stays valid.
    vals[8].Value.bin = {ULONG(otherZeros.size()), (LPBYTE)otherZeros.data()};
    auto m3 = NewMessage(folder2.get(), "kinds");
    ASSERT_EQ(m3->SetProps(ULONG(vals.size()), vals.data(), nullptr), S_OK);
    ASSERT_EQ(m3->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    IMessage* messages[] = {m.get(), m2.get(), m3.get()};

    // The columns are the wide subject followed by all 16 tags, in vals order.
    std::vector<ULONG> tags(1 + vals.size());
    tags[0] = PR_SUBJECT_W;
    for (std::size_t i = 0; i < vals.size(); ++i)
        tags[i + 1] = vals[i].ulPropTag;
    std::vector<char> buf(CbNewSPropTagArray(tags.size()));
    auto* columns = reinterpret_cast<LPSPropTagArray>(buf.data());
    columns->cValues = ULONG(tags.size());
    std::copy(tags.begin(), tags.end(), columns->aulPropTag);

    // Rows are matched to messages by position, m, m2, m3, in creation order. Each cell must equal
    // what GetProps gives for the same tag, compared after both are turned into mapi::PropValue.
    auto same = [&](const char* when) {
        ComPtr<IMAPITable> t;
        ASSERT_EQ(folder2->GetContentsTable(MAPI_UNICODE, t.put()), S_OK);
        LPSRowSet rows = nullptr;
        ASSERT_EQ(HrQueryAllRows(t.get(), columns, nullptr, nullptr, 0, &rows), S_OK);
        ASSERT_EQ(rows->cRows, 3u);
        for (ULONG r = 0; r < rows->cRows; ++r) {
            ULONG count = 0;
            LPSPropValue own = nullptr;
            ASSERT_EQ(messages[r]->GetProps(columns, 0, &count, &own), S_OK);
            ASSERT_EQ(rows->aRow[r].cValues, count);
            for (ULONG i = 0; i < count; ++i) {
                mapi::PropValue a, b;
                ASSERT_EQ(mapi::PropValue::FromSPropValue(own[i], a), S_OK) << when << " " << std::hex << tags[i];
                ASSERT_EQ(mapi::PropValue::FromSPropValue(rows->aRow[r].lpProps[i], b), S_OK)
                    << when << " " << std::hex << tags[i];
                EXPECT_TRUE(a == b) << when << ": row " << r << ", column " << std::hex << tags[i];
            }
            MAPIFreeBuffer(own);
        }
        FreeProws(rows);
    };
    same("first table");
    // A second table, which may start from rows the store kept, must give the same values as the
    // first.
    same("next table");
    longText[0] = u'y';
    SPropValue changed{};
    // 0x674B is the long text's id, index 11, so only m changes; the next table must show the new
    // first character.
    changed.ulPropTag = PROP_TAG(PT_UNICODE, 0x674B);
    changed.Value.lpszW = const_cast<LPWSTR>(longText.c_str());
    ASSERT_EQ(m->SetProps(1, &changed, nullptr), S_OK);
    ASSERT_EQ(m->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    same("after a change");
}

TEST_F(TableFixture, FindRowKeepsFindingRowsAcrossManyAddsAndDeletes)
{
    // The index FindRow answers from takes in rows added and drops rows deleted after it was
    // built, over enough of them that it re-sorts itself more than once.
    EXPECT_EQ(FindKey("k2", BOOKMARK_BEGINNING), S_OK);
    EXPECT_EQ(Current(), "bravo");
    std::vector<Bytes> added;
    for (int i = 0; i < 2200; ++i) {
        auto m = NewMessage(folder.get(), "n" + std::to_string(i));
        ASSERT_EQ(SetBin(m.get(), PR_KEY, "n" + std::to_string(i)), S_OK);
        ASSERT_EQ(m->SaveChanges(0), S_OK);
        added.push_back(GetBin(m.get(), PR_ENTRYID));
        // Searches at i = 0, 500, ..., 2000, so the new rows are taken in groups of up to 500.
        if (i % 500 == 0) { // the table takes the new rows in now and then, not all at once
            ASSERT_EQ(FindKey("k2", BOOKMARK_BEGINNING), S_OK);
        }
    }
    // Every other new row deleted.
    std::vector<SBinary> victims;
    // Deletes the rows made at even i, 1100 of them, from n0 to n2198.
    for (std::size_t i = 0; i < added.size(); i += 2)
        victims.push_back({ULONG(added[i].size()), (LPBYTE)added[i].data()});
    // This search brings the table up to every addition before the deletions.
    ASSERT_EQ(FindKey("k2", BOOKMARK_BEGINNING), S_OK);
    ENTRYLIST list{ULONG(victims.size()), victims.data()};
    ASSERT_EQ(folder->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    ASSERT_EQ(FindKey("n0", BOOKMARK_BEGINNING), MAPI_E_NOT_FOUND);
    // Rows made at odd i remain and are found; 1025 and 2199 lie in the last groups taken in.
    for (int i : {1, 3, 1025, 2199}) {
        ASSERT_EQ(FindKey("n" + std::to_string(i), BOOKMARK_BEGINNING), S_OK) << i;
        EXPECT_EQ(Current(), "n" + std::to_string(i));
    }
    for (int i : {2, 1024, 2198})
        EXPECT_EQ(FindKey("n" + std::to_string(i), BOOKMARK_BEGINNING), MAPI_E_NOT_FOUND) << i;
    // Alpha comes before echo in creation order, so a search from the beginning still finds alpha
    // first.
    EXPECT_EQ(FindKey("k1", BOOKMARK_BEGINNING), S_OK);
    EXPECT_EQ(Current(), "alpha");
}
