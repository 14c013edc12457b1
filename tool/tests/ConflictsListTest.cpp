// The conflicts dialog and its list without a display, over rows made by the test and stand-in
// conflicts: ticks and header summaries, the resolve modes, the preview of every type and tick,
// the buttons, Commit's outcome, the form count and the keys and clicks by column.
#include "ConflictResource.h"
#include "ConflictsListCtrl.h"
#include "DialogResource.h"
#include "DlgConflicts.h"
#include "FakeEngine.h"
#include "ToolTestSupport.h"

#include "base/DebugOutput.h"
#include "base/MessageLoop.h"
#include "base/UiLanguage.h"
#include "base/Window.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

namespace {

using L = CConflictsListCtrl;
using fakeengine::CallLog;
using fakeengine::FakeConflicts;
using fakeengine::Make;

// Rows as the conflict model makes them.
class Rows {
public:
    // Each pair is owned by pairs through a unique_ptr, while rows keeps only its address. The
    // object stays where it is when either vector grows, so a Rows must outlive any list filled
    // from its rows.
    void Header(const std::string& local, const std::string& global)
    {
        auto pair = std::make_unique<ConflictFolderPair>();
        pair->strLocalPath = local;
        pair->strGlobalPath = global;
        rows.push_back(ConflictRow{pair.get(), nullptr});
        pairs.push_back(std::move(pair));
    }
    // A conflict with the next index.
    ConflictEntry& Entry(SHORT type, const std::string& local = "local", const std::string& global = "global")
    {
        // The index is raised before use, so the first entry gets 1 and the count runs on across
        // headers: after Header, Entry, Entry, Header, Entry the last entry has index 3. The
        // returned reference lets a test change a field, as the nIndex of 9 set in the Commit
        // test.
        auto entry = std::make_unique<ConflictEntry>();
        entry->nIndex = ++index;
        entry->nType = type;
        entry->strDstSubject = local;
        entry->strSrcSubject = global;
        // 2026-03-02 09:30 UTC and 10:45 UTC.
        entry->ftDstTime = FILETIME{0x2413DC00u, 0x01DCAA27u};
        // Every entry gets these same two times, with the local one earlier, so date texts can be
        // checked against known values whatever the subjects.
        entry->ftSrcTime = FILETIME{0x9E495E00u, 0x01DCAA31u};
        rows.push_back(ConflictRow{nullptr, entry.get()});
        entries.push_back(std::move(entry));
        return *entries.back();
    }
    // Header rows set only pPair and entry rows only pEntry, in the order the calls were made.
    std::vector<ConflictRow> rows;

private:
    std::vector<std::unique_ptr<ConflictEntry>> entries;
    std::vector<std::unique_ptr<ConflictFolderPair>> pairs;
    int index = 0;
};

// A stand-in dialog window that counts what the list posts to it.
class ListHost {
public:
    // The window has the dialog class, and its handler counts check-change messages and records
    // the lParam of each form-count message; the list is created inside it. These messages are
    // posted, so a test runs Pump before it reads checks or formStates.
    ListHost()
    {
        dialog = platform::CreateMessageWindow("#32770", "", [this](HWND, UINT message, WPARAM, LPARAM lParam) {
            if (message == WMU_CONFLICT_CHECK_CHANGED)
                ++checks;
            if (message == WMU_FORM_COUNT_CHANGED)
                formStates.push_back(static_cast<int>(lParam));
            return LRESULT{0};
        });
        list.Create(dialog);
    }
    ~ListHost() { DestroyWindow(dialog); }
    void Pump() { platform::MessageLoop::Current().RunPending(); }

    HWND dialog = nullptr;
    CConflictsListCtrl list;
    int checks = 0;
    std::vector<int> formStates;
};

// A conflict that only says which side's folder was asked for.
class SideConflict : public fakeengine::FakeObject<IConflict> {
public:
    // Every answer is fixed: type 3, and no folder or message on either side, so nothing can open.
    // The only trace left is the order of the sides asked for, pushed into the caller's vector,
    // which must outlive this object.
    explicit SideConflict(std::vector<std::string>& asked) : m_asked(asked) {}
    HRESULT STDMETHODCALLTYPE Create(IProfile*, SHORT, IUnknown*, IUnknown*, IUnknown*, IUnknown*, LPSTR) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Type(SHORT* pVal) override
    {
        *pVal = 3;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SourceFolder(IUnknown** pVal) override
    {
        m_asked.push_back("global");
        *pVal = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DestinationFolder(IUnknown** pVal) override
    {
        m_asked.push_back("local");
        *pVal = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SourceEntryID(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationEntryID(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceMessage(IUnknown** pVal) override
    {
        *pVal = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DestinationMessage(IUnknown** pVal) override
    {
        *pVal = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Resolve(SHORT) override { return E_NOTIMPL; }

private:
    std::vector<std::string>& m_asked;
};

// Reports 100 conflicts and hands out the same SideConflict, with a new reference, for any index,
// so whatever nIndex a row carries finds a conflict.
class SideConflicts : public fakeengine::FakeObject<IConflicts> {
public:
    explicit SideConflicts(std::vector<std::string>& asked) : m_conflict(Make<SideConflict>(asked)) {}
    HRESULT STDMETHODCALLTYPE Create(IProfile*, LONG, IConflict**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pVal) override
    {
        *pVal = 100;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Items(LONG, IConflict** pVal) override
    {
        *pVal = m_conflict.get();
        (*pVal)->AddRef();
        return S_OK;
    }

private:
    ComPtr<SideConflict> m_conflict;
};

// Each test runs with the UI language set to 1033 and the time zone set to UTC. TearDown puts TZ
// back to its saved value, or unsets it if there was none, and sets the language back to 0.
class ConflictsList : public ::testing::Test {
protected:
    // Times show in local time: the zone is fixed.
    void SetUp() override
    {
        SetThreadUILanguage(1033);
        // An optional rather than a string, so an unset TZ is told apart from an empty one and
        // TearDown restores exactly what was there.
        if (const char* tz = std::getenv("TZ"))
            zone = tz;
        setenv("TZ", "UTC", 1);
        // tzset makes the C library read TZ again; without it, the new zone need not apply to the
        // time conversions the list makes.
        tzset();
    }
    void TearDown() override
    {
        SetThreadUILanguage(0);
        zone ? setenv("TZ", zone->c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> zone;
    tooltest::ConsoleBoxes boxes;
};

} // namespace

// Row layout: 0 header, 1 type 1, 2 type 3, 3 type 4, 4 header, 5 type 0, 6 type 99. Only types 1
// and 3 have something to resolve, so the second header, whose group holds types 0 and 99, is
// itself marked NOTHING_TO_RESOLVE.
TEST_F(ConflictsList, ARowHoldsOneTickAndHeadersSummariseTheirGroup)
{
    Rows rows;
    rows.Header("*/Inbox", "*/Projects");
    rows.Entry(1);
    rows.Entry(3);
    rows.Entry(4); // a missing folder: nothing to resolve
    rows.Header("*/Calendar", "*/News");
    rows.Entry(0);
    rows.Entry(99);
    ListHost host;
    L& list = host.list;
    list.Fill(rows.rows, nullptr);
    ASSERT_EQ(list.GetItemCount(), 7);
    EXPECT_EQ(list.GetItemData(0), 0u);
    EXPECT_EQ(list.GetItemData(3), static_cast<DWORD>(L::NOTHING_TO_RESOLVE));
    EXPECT_EQ(list.GetItemData(4), static_cast<DWORD>(L::NOTHING_TO_RESOLVE)) << "a group with nothing to resolve";
    EXPECT_EQ(list.GetItemText(0, L::COL_LOCAL_SUBJECT), "*/Inbox");
    EXPECT_EQ(list.GetItemText(0, L::COL_GLOBAL_SUBJECT), "*/Projects");
    // The nearest header above row 6 is row 4.
    EXPECT_EQ(list.HeaderOf(6), 4);

    // The header sums up rows 1 and 2 only. One row ticked local gives SOME_LOCAL; once both carry
    // global it becomes TICK_GLOBAL; a mix of sides gives SOME_LOCAL | SOME_GLOBAL. A toggle on
    // the side that is already ticked clears it.
    list.ToggleCheck(1, L::SIDE_LOCAL);
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_LOCAL));
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::SOME_LOCAL));
    list.ToggleCheck(1, L::SIDE_GLOBAL);
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_GLOBAL)) << "the other side's tick goes";
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::SOME_GLOBAL));
    list.ToggleCheck(2, L::SIDE_GLOBAL);
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::TICK_GLOBAL)) << "every row with something to resolve";
    list.ToggleCheck(2, L::SIDE_LOCAL);
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::SOME_LOCAL | L::SOME_GLOBAL));
    list.ToggleCheck(1, L::SIDE_GLOBAL);
    EXPECT_EQ(list.GetItemData(1), 0u) << "toggled off";

    // A header sets its side on the group, then clears it.
    list.ToggleCheck(0, L::SIDE_GLOBAL);
    // A header's toggle goes to every row of its group that has something to resolve. Global on
    // the unticked group ticks rows 1 and 2, local then moves both over, and local again clears
    // them all; row 3 is never touched.
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_GLOBAL));
    EXPECT_EQ(list.GetItemData(2), static_cast<DWORD>(L::TICK_GLOBAL));
    EXPECT_EQ(list.GetItemData(3), static_cast<DWORD>(L::NOTHING_TO_RESOLVE));
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::TICK_GLOBAL));
    list.ToggleCheck(0, L::SIDE_LOCAL);
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::TICK_LOCAL));
    EXPECT_EQ(list.GetItemData(2), static_cast<DWORD>(L::TICK_LOCAL));
    list.ToggleCheck(0, L::SIDE_LOCAL);
    EXPECT_EQ(list.GetItemData(0), 0u);
    EXPECT_EQ(list.GetItemData(1), 0u);

    // Rows with nothing to resolve do not change.
    list.ToggleCheck(3, L::SIDE_LOCAL);
    // Row 4 is a header whose group has nothing to resolve, so its toggle reaches no row either.
    list.ToggleCheck(4, L::SIDE_LOCAL);
    list.ToggleCheck(5, L::SIDE_GLOBAL);
    EXPECT_EQ(list.GetItemData(3), static_cast<DWORD>(L::NOTHING_TO_RESOLVE));
    EXPECT_EQ(list.GetItemData(4), static_cast<DWORD>(L::NOTHING_TO_RESOLVE));
    EXPECT_EQ(list.GetItemData(5), static_cast<DWORD>(L::NOTHING_TO_RESOLVE));

    host.Pump();
    // Eight: five toggles on rows 1 and 2 and three on header 0. The toggles on rows 3, 4 and 5
    // changed nothing and added nothing to the count. The queue is pumped first because the
    // messages wait there.
    EXPECT_EQ(host.checks, 8) << "each toggle that changed something told the dialog";
}

TEST_F(ConflictsList, TimesInTheOrderOfTheUiLanguage)
{
    // 2026-12-12 22:18 UTC.
    SYSTEMTIME st{2026, 12, 6, 12, 22, 18, 0, 0};
    // The SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, milliseconds.
    // SetUp made UTC the local zone, so 22:18 shows unchanged, in 12-hour form for 1033.
    FILETIME time{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &time));
    EXPECT_EQ(ConflictTimeText(time), "12/12 10:18 PM");
    SetThreadUILanguage(1031);
    EXPECT_EQ(ConflictTimeText(time), "12.12. 22:18");
    SetThreadUILanguage(1036);
    EXPECT_EQ(ConflictTimeText(time), "12/12 22:18");
    // A zero FILETIME gives an empty text rather than a date.
    EXPECT_EQ(ConflictTimeText(FILETIME{}), "");
}

TEST_F(ConflictsList, TheModeOfEachTypeAndTick)
{
    // both holds the two tick bits at once, which ToggleCheck never leaves on a row; ModeFor still
    // answers it, with the global mode.
    const DWORD local = L::TICK_LOCAL, global = L::TICK_GLOBAL, both = local | global;
    struct Case {
        SHORT type;
        int local, global;
    };
    // Types 1, 5 and a destination message without a source (7) keep or delete the local one;
    // 2 and 6 delete or bring back the global one; 3 keeps either side.
    for (const Case& c : {Case{1, 3, 4}, Case{2, 2, 1}, Case{3, 3, 1}, Case{5, 3, 4}, Case{6, 2, 1}, Case{7, 3, 4}}) {
        // Each Case gives the mode for a local tick and for a global one: a type 1 row ticked
        // local yields 3, and ticked global yields 4. Every type in this list is pending, and no
        // tick gives -1.
        EXPECT_EQ(L::ModeFor(c.type, local), c.local) << c.type;
        EXPECT_EQ(L::ModeFor(c.type, global), c.global) << c.type;
        EXPECT_EQ(L::ModeFor(c.type, both), c.global) << "the global tick decides: " << c.type;
        EXPECT_EQ(L::ModeFor(c.type, 0), -1) << c.type;
        EXPECT_TRUE(L::IsPending(c.type)) << c.type;
    }
    // The resolved type 0 and the missing folder's type 4 give -1 for any tick and are not
    // pending, and so do 8 and 99.
    for (const SHORT type : {0, 4, 8, 99}) {
        EXPECT_EQ(L::ModeFor(type, local), -1) << type;
        EXPECT_EQ(L::ModeFor(type, global), -1) << type;
        EXPECT_FALSE(L::IsPending(type)) << type;
    }
}

TEST_F(ConflictsList, EachTypeAndTickPreviewsItsOutcome)
{
    // The header is row 0 and types 1 to 7 follow in order, so each type's row number equals the
    // type, which row() relies on. Types 2 and 6 get no local subject, and 1, 5 and 7 no global
    // one.
    Rows rows;
    rows.Header("*/Inbox", "*/Projects");
    for (const SHORT type : {1, 2, 3, 4, 5, 6, 7})
        rows.Entry(type, type == 2 || type == 6 ? "" : "L" + std::to_string(type),
                   type == 1 || type == 5 || type == 7 ? "" : "G" + std::to_string(type));
    ListHost host;
    L& list = host.list;
    list.Fill(rows.rows, nullptr);
    const auto row = [](SHORT type) { return static_cast<int>(type); };
    const auto texts = [&](int r) {
        return list.CellText(r, L::COL_LOCAL_SUBJECT) + "|" + list.CellText(r, L::COL_GLOBAL_SUBJECT);
    };
    // One mark per column, in the order local subject, local date, global subject, global date: x
    // for struck out and . for plain, so ..xx means only the global side is struck.
    const auto struck = [&](int r) {
        std::string marks;
        for (const int column : {L::COL_LOCAL_SUBJECT, L::COL_LOCAL_DATE, L::COL_GLOBAL_SUBJECT, L::COL_GLOBAL_DATE})
            marks += list.IsCellStruckOut(r, column) ? 'x' : '.';
        return marks;
    };
    // The local date column shows the destination time and the global one the source time, both as
    // set in Rows::Entry.
    EXPECT_EQ(list.CellText(row(1), L::COL_LOCAL_DATE), "3/2 9:30 AM") << "local times (UTC here) in the UI language's order";
    EXPECT_EQ(list.CellText(row(3), L::COL_GLOBAL_DATE), "3/2 10:45 AM");

    // Unticked: the missing side shows the other side's texts, grey and struck out.
    EXPECT_EQ(texts(row(1)), "L1|L1");
    EXPECT_EQ(struck(row(1)), "..xx");
    EXPECT_EQ(texts(row(2)), "G2|G2");
    EXPECT_EQ(struck(row(2)), "xx..");
    EXPECT_EQ(texts(row(3)), "L3|G3");
    EXPECT_EQ(struck(row(3)), "....");
    EXPECT_EQ(texts(row(4)), "L4|G4");
    EXPECT_EQ(texts(row(7)), "L7|L7");
    EXPECT_EQ(struck(row(7)), "..xx");
    // The borrowed date comes with the borrowed text: type 7's global date is the local 9:30 one.
    EXPECT_EQ(list.CellText(row(7), L::COL_GLOBAL_DATE), "3/2 9:30 AM");

    // The local side kept.
    for (const SHORT type : {1, 2, 3, 5, 6, 7})
        list.ToggleCheck(row(type), L::SIDE_LOCAL);
    // Type 4 is left out of the loop because its row cannot be ticked. With the local side kept,
    // the borrowed global side of 1, 5 and 7 loses its strike-through, while 2 and 6 strike out
    // both sides.
    EXPECT_EQ(texts(row(1)), "L1|L1");
    EXPECT_EQ(struck(row(1)), "....") << "copied back to the global store";
    EXPECT_EQ(texts(row(2)), "G2|G2");
    EXPECT_EQ(struck(row(2)), "xxxx") << "the global one is deleted too";
    EXPECT_EQ(texts(row(3)), "L3|L3");
    EXPECT_EQ(struck(row(3)), "....");
    EXPECT_EQ(texts(row(5)), "L5|L5");
    EXPECT_EQ(struck(row(5)), "....");
    EXPECT_EQ(texts(row(6)), "G6|G6");
    EXPECT_EQ(struck(row(6)), "xxxx");
    EXPECT_EQ(texts(row(7)), "L7|L7");
    EXPECT_EQ(struck(row(7)), "....");

    // The global side kept.
    for (const SHORT type : {1, 2, 3, 5, 6, 7})
        list.ToggleCheck(row(type), L::SIDE_GLOBAL);
    // Ticking global on the same rows moves each tick over, since a row holds one tick. The
    // previews flip: 1, 5 and 7 strike out everything, 2 and 6 are plain again, and 3 copies G3
    // onto the local side.
    EXPECT_EQ(texts(row(1)), "L1|L1");
    EXPECT_EQ(struck(row(1)), "xxxx") << "the local one is deleted";
    EXPECT_EQ(texts(row(2)), "G2|G2");
    EXPECT_EQ(struck(row(2)), "....") << "copied to the local store";
    EXPECT_EQ(texts(row(3)), "G3|G3");
    EXPECT_EQ(struck(row(3)), "....");
    EXPECT_EQ(struck(row(5)), "xxxx");
    EXPECT_EQ(struck(row(6)), "....");
    EXPECT_EQ(struck(row(7)), "xxxx");

    // Icons and tick boxes.
    EXPECT_EQ(list.RowIcon(0), 0u);
    // At this point every row but 4 is ticked global. Row 7's second global toggle clears its
    // tick, which turns its icon from IDI_CURRENT to IDI_PENDING and its global tick box to image
    // 0.
    EXPECT_EQ(list.RowIcon(row(3)), static_cast<UINT>(IDI_CURRENT));
    EXPECT_EQ(list.RowIcon(row(7)), static_cast<UINT>(IDI_CURRENT)) << "ticked, as the other types";
    EXPECT_EQ(list.RowIcon(row(4)), static_cast<UINT>(IDI_NOTHING_TO_RESOLVE));
    list.ToggleCheck(row(7), L::SIDE_GLOBAL);
    EXPECT_EQ(list.RowIcon(row(7)), static_cast<UINT>(IDI_PENDING));
    EXPECT_EQ(list.StateImage(row(7), L::SIDE_GLOBAL), 0);
    // The image numbers are those the list gives: 1 for row 3's ticked side and 0 for its other
    // side, 3 for row 4, which has nothing to resolve. The header gets 6 on the global side, where
    // five of its six resolvable rows are ticked, and 4 on the local side, where none is.
    EXPECT_EQ(list.StateImage(row(3), L::SIDE_GLOBAL), 1);
    EXPECT_EQ(list.StateImage(row(3), L::SIDE_LOCAL), 0);
    EXPECT_EQ(list.StateImage(row(4), L::SIDE_LOCAL), 3);
    EXPECT_EQ(list.StateImage(0, L::SIDE_GLOBAL), 6) << "a header with some rows ticked";
    EXPECT_EQ(list.StateImage(0, L::SIDE_LOCAL), 4);
}

TEST_F(ConflictsList, KeysAndClicksByColumn)
{
    // Rows 1 and 2 are both type 3 under header 0. SideConflicts records which side's folder each
    // attempt to open a form asked for.
    Rows rows;
    rows.Header("*/Inbox", "*/Projects");
    rows.Entry(3);
    rows.Entry(3);
    std::vector<std::string> asked;
    auto conflicts = Make<SideConflicts>(asked);
    ListHost host;
    L& list = host.list;
    list.Fill(rows.rows, conflicts.get());
    // The forms open in the profile's stores; without the stores nothing opens, but the side
    // asked for shows.
    fakeengine::CallLog log;
    auto profile = Make<fakeengine::FakeProfile>(log, 1, fakeengine::FakeProfileSetup{});
    list.SetProfile(profile.get());

    // A press on a text or date column makes its side active; on a tick column it also ticks.
    list.OnButtonDown(1, L::COL_GLOBAL_SUBJECT);
    EXPECT_EQ(list.GetActiveSide(), L::SIDE_GLOBAL);
    EXPECT_EQ(list.GetItemData(1), 0u);
    list.OnButtonDown(1, L::COL_LOCAL_DATE);
    EXPECT_EQ(list.GetActiveSide(), L::SIDE_LOCAL);
    list.OnButtonDown(1, L::COL_GLOBAL_TICK);
    EXPECT_EQ(list.GetActiveSide(), L::SIDE_GLOBAL);
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_GLOBAL));
    // A press on the local tick column of a row ticked global swaps the tick over.
    list.OnButtonDown(1, L::COL_LOCAL_TICK);
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_LOCAL));
    list.OnButtonDown(1, L::COL_STATE);
    EXPECT_EQ(list.GetActiveSide(), L::SIDE_LOCAL) << "the icon column does nothing";
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_LOCAL));

    // Left and Right choose the side; Space ticks it on the selected rows.
    list.OnKeyDown(VK_RIGHT);
    // VK_RIGHT makes global the active side; once rows 1 and 2 are selected, only their global
    // cells are highlighted.
    EXPECT_EQ(list.GetActiveSide(), L::SIDE_GLOBAL);
    list.SetSelected(1, true);
    list.SetSelected(2, true);
    EXPECT_TRUE(list.IsCellHighlighted(1, L::COL_GLOBAL_SUBJECT));
    EXPECT_FALSE(list.IsCellHighlighted(1, L::COL_LOCAL_SUBJECT)) << "only the active side";
    // Releasing Space ticks global on both selected rows, which fills the group, so the header
    // reads TICK_GLOBAL too; the press on the next line changes nothing.
    list.OnKeyUp(VK_SPACE);
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_GLOBAL));
    EXPECT_EQ(list.GetItemData(2), static_cast<DWORD>(L::TICK_GLOBAL));
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::TICK_GLOBAL));
    list.OnKeyDown(VK_SPACE);
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_GLOBAL)) << "Space acts when it is released";
    // A header among other selected rows is left alone; selected alone it acts.
    list.SetSelected(0, true);
    // With header 0 added to the selection, the release acts on rows 1 and 2 only, and toggling
    // their global tick clears it. SelectOnly(0) then lets the header tick the whole group global
    // again.
    list.OnKeyUp(VK_SPACE);
    EXPECT_EQ(list.GetItemData(1), 0u);
    EXPECT_EQ(list.GetItemData(2), 0u);
    list.SelectOnly(0);
    list.OnKeyUp(VK_SPACE);
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::TICK_GLOBAL));

    // Enter opens the active side's message of the selected conflicts; a double-click the side
    // whose text column was hit.
    list.SelectOnly(2);
    // Trace of asked: Enter on row 2 with global active asks for global; Left, then Enter, asks
    // for local. The double-clicks on the global date and on the local subject ask for global and
    // local; the one on a tick column and the one on header 0 ask for nothing, which leaves four
    // entries.
    list.OnKeyDown(VK_RETURN);
    list.OnKeyDown(VK_LEFT);
    list.OnKeyDown(VK_RETURN);
    list.OnDoubleClick(1, L::COL_GLOBAL_DATE);
    list.OnDoubleClick(1, L::COL_LOCAL_SUBJECT);
    list.OnDoubleClick(1, L::COL_LOCAL_TICK);
    list.OnDoubleClick(0, L::COL_LOCAL_SUBJECT);
    EXPECT_EQ(asked, (std::vector<std::string>{"global", "local", "global", "local"}));
}

TEST_F(ConflictsList, TheButtonsFollowWhatIsTickedAndWhatIsLeft)
{
    // Row 1 is a type 3 change and row 2 a type 2 one; row 3, type 4, has nothing to resolve.
    // FakeConflicts is built with the same types in index order.
    Rows rows;
    rows.Header("*/Inbox", "*/Projects");
    rows.Entry(3, "Minutes", "Minutes (public)");
    rows.Entry(2, "", "Plan");
    rows.Entry(4);
    CallLog log;
    auto conflicts = Make<FakeConflicts>(log, std::vector<SHORT>{3, 2, 4});
    CDlgConflicts dialog(CDlgConflicts::MODE_CHANGES, rows.rows, conflicts.get(), nullptr, "Conflict resolution - A",
                         "Personal Folders", "Public Folders");
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetTitle(), "Conflict resolution - A");
    EXPECT_EQ(dialog.GetItemText(IDC_CONFLICT_LOCAL), "Local - Personal Folders");
    EXPECT_EQ(dialog.GetItemText(IDC_CONFLICT_GLOBAL), "Global - Public Folders");
    EXPECT_TRUE(dialog.IsItemShown(IDC_CONFLICT_CHANGE_TEXT));
    EXPECT_FALSE(dialog.IsItemShown(IDC_CONFLICT_DELETE_TEXT));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_COMMIT));
    EXPECT_FALSE(dialog.IsItemEnabled(IDOK));
    EXPECT_TRUE(dialog.IsItemEnabled(IDCANCEL));

    L& list = dialog.m_wndList;
    list.ToggleCheck(1, L::SIDE_GLOBAL);
    list.ToggleCheck(2, L::SIDE_LOCAL);
    // The check-change messages are posted, so they are pumped before Commit's state is read.
    platform::MessageLoop::Current().RunPending();
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_COMMIT));

    dialog.ClickItem(IDC_COMMIT);
    // Global on type 3 gives mode 1 and local on type 2 gives mode 2, as in ModeFor's table. For
    // each ticked row the log shows the conflict fetched, its type read, Resolve called with the
    // mode, and the type read again; the unticked row 3 makes no calls.
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"Conflict(1)", "Type(1)", "Resolve(1,1)", "Type(1)", "Conflict(2)",
                                                     "Type(2)", "Resolve(2,2)", "Type(2)"}));
    // Mode 1 copies the global texts, mode 2 deletes both.
    EXPECT_EQ(list.GetItemText(1, L::COL_LOCAL_SUBJECT), "Minutes (public)");
    EXPECT_EQ(list.GetItemText(1, L::COL_LOCAL_DATE), list.GetItemText(1, L::COL_GLOBAL_DATE));
    EXPECT_EQ(list.GetItemText(2, L::COL_LOCAL_SUBJECT), "(deleted)");
    EXPECT_EQ(list.GetItemText(2, L::COL_GLOBAL_SUBJECT), "(deleted)");
    EXPECT_EQ(list.GetItemText(2, L::COL_GLOBAL_DATE), "");
    // A resolved row's type becomes 0 and its icon IDI_DONE. Row 3 already had nothing to resolve,
    // so the whole group now has nothing left and the header gets NOTHING_TO_RESOLVE.
    EXPECT_EQ(list.GetRow(1).pEntry->nType, 0);
    EXPECT_EQ(list.RowIcon(1), static_cast<UINT>(IDI_DONE));
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::NOTHING_TO_RESOLVE)) << "the group is done";
    // Nothing is left: Close instead of Cancel.
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_COMMIT));
    EXPECT_TRUE(dialog.IsItemEnabled(IDOK));
    EXPECT_FALSE(dialog.IsItemEnabled(IDCANCEL));
    dialog.ClickItem(IDOK);
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.GetResult(), IDOK);
}

TEST_F(ConflictsList, CommitAndTheEndWaitForOpenFormsAndFailuresAreShown)
{
    // Row 1 is type 3 at index 1; row 2 is type 1 with index 9, which the one-conflict collection
    // lacks. Ticking header 0 local ticks both rows, so Commit is enabled.
    Rows rows;
    rows.Header("*/Inbox", "*/Projects");
    rows.Entry(3);
    rows.Entry(1).nIndex = 9; // the collection has no such conflict
    CallLog log;
    auto conflicts = Make<FakeConflicts>(log, std::vector<SHORT>{3});
    CDlgConflicts dialog(CDlgConflicts::MODE_DELETIONS, rows.rows, conflicts.get(), nullptr, "Delete resolution - A",
                         "L", "G");
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(dialog.IsItemShown(IDC_CONFLICT_DELETE_ICON));
    EXPECT_FALSE(dialog.IsItemShown(IDC_CONFLICT_CHANGE_ICON));
    L& list = dialog.m_wndList;
    list.ToggleCheck(0, L::SIDE_LOCAL);
    platform::MessageLoop::Current().RunPending();
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_COMMIT));

    // A form opens (its site counts itself on the list).
    platform::DebugOutputCapture debug;
    // The list starts with one reference; AddRef takes it to 2, which the dialog treats as an open
    // form.
    EXPECT_EQ(list.AddRef(), 2);
    EXPECT_TRUE(dialog.IsFormOpen());
    // Commit, Cancel and WM_CLOSE are each refused with the same box, three in all; the dialog
    // stays open and no conflict is touched.
    dialog.ClickItem(IDC_COMMIT);
    dialog.ClickItem(IDCANCEL);
    SendMessageA(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(dialog.IsEnded());
    EXPECT_TRUE(log.Calls().empty()) << "nothing resolved";
    auto shown = tooltest::Boxes();
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& box : shown)
        EXPECT_EQ(box.text, "A form window is open. Close it and try again.");
    // Release takes the count back to 1. The dialog hears of the new count through the message
    // loop, so the loop is pumped before IsFormOpen is read again. AddRef and Release each write
    // their new count to the debug output.
    EXPECT_EQ(list.Release(), 1);
    platform::MessageLoop::Current().RunPending();
    EXPECT_FALSE(dialog.IsFormOpen());
    EXPECT_NE(debug.joined().find("CFolderDlg::AddRef\nCMessageListCtrl.m_cRef increased to 2.\n"), std::string::npos)
        << debug.joined();
    EXPECT_NE(debug.joined().find("CFolderDlg::Release\nCMessageListCtrl.m_cRef decreased to 1.\n"), std::string::npos);

    // One conflict resolves; the other cannot be read: its box, and it stays open.
    platform::ClearAnswers();
    // Row 1 resolves and drops to NOTHING_TO_RESOLVE. Row 2's index 9 finds no conflict, so its
    // box appears and the row keeps TICK_LOCAL. The header now counts only row 2, which is ticked,
    // so it reads TICK_LOCAL, and Commit stays enabled for another try.
    dialog.ClickItem(IDC_COMMIT);
    shown = tooltest::Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind("The conflict could not be resolved.\r\n", 0), 0u) << shown[0].text;
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD>(L::NOTHING_TO_RESOLVE));
    EXPECT_EQ(list.GetItemData(2), static_cast<DWORD>(L::TICK_LOCAL));
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD>(L::TICK_LOCAL));
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_COMMIT));
    // Something is still left, so Cancel is enabled and ends the dialog with IDCANCEL.
    dialog.ClickItem(IDCANCEL);
    EXPECT_EQ(dialog.GetResult(), IDCANCEL);
}
