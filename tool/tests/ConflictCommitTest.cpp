// Commit of the conflicts dialog against the real engine: every kind of conflict with either
// side kept, what the stores hold afterwards, and what the next run finds; and the run's
// conflicts handed from the worker to the dialogs on the window thread.
#include "ConflictDialogs.h"
#include "ConflictList.h"
#include "ConflictResource.h"
#include "ConflictsListCtrl.h"
#include "DlgConflicts.h"

#include "ConflictTestSupport.h"
#include "ToolTestSupport.h"
#include "ViewHarness.h"

#include "base/MessageLoop.h"
#include "base/Process.h"
#include "base/Window.h"
#include "mapi/BuiltInForm.h"
#include "mapi/OpenForms.h"

namespace {

using namespace conflicttest;
using L = CConflictsListCtrl;
using Contents_t = std::multimap<std::string, std::string>;

class ConflictCommit : public ConflictRuns {
protected:
    // Runs a dialog over the rows with every header ticked on that side, commits and closes.
    void CommitAll(int mode, const std::vector<ConflictRow>& rows, IConflicts* conflicts, int side)
    {
        // The two names fill the dialog's store labels; the later test reads the first of them
        // back as "Local - Personal Folders".
        CDlgConflicts dialog(mode, rows, conflicts, profile.get(), "caption", "Personal Folders", "Public Folders");
        ASSERT_TRUE(dialog.Create());
        // Only header rows get the tick: ticking a header sets that side for its conflicts, and a
        // later loop expects every row, headers too, to end resolved.
        for (int row = 0; row < dialog.m_wndList.GetItemCount(); ++row)
            if (dialog.m_wndList.IsHeader(row))
                dialog.m_wndList.ToggleCheck(row, side);
        // Runs the queued messages first, so the Commit button's state reflects the ticks before
        // it is asserted.
        platform::MessageLoop::Current().RunPending();
        ASSERT_TRUE(dialog.IsItemEnabled(IDC_COMMIT));
        dialog.ClickItem(IDC_COMMIT);
        // The streamed text is only evaluated when the check fails, that is when at least one box
        // was shown, so front() then names the first box.
        EXPECT_TRUE(tooltest::Boxes().empty()) << tooltest::Boxes().front().text;
        // OK is enabled only once the commit left nothing to resolve.
        EXPECT_TRUE(dialog.IsItemEnabled(IDOK)) << "nothing left";
        for (int row = 0; row < dialog.m_wndList.GetItemCount(); ++row)
            EXPECT_EQ(dialog.m_wndList.GetItemData(row), static_cast<DWORD>(L::NOTHING_TO_RESOLVE)) << row;
        dialog.ClickItem(IDOK);
        EXPECT_TRUE(dialog.IsEnded());
    }

    // Lives as long as each test; the tests read the boxes shown through tooltest::Boxes().
    tooltest::ConsoleBoxes boxes;
};

} // namespace

TEST_F(ConflictCommit, KeepingTheLocalSideOfEveryKind)
{
    // Six conflicts, one of each listed type, so every kind is committed below.
    ASSERT_EQ(EveryType(false), (std::vector<SHORT>{1, 2, 3, 5, 6, 7}));
    ComPtr<IConflicts> conflicts = Conflicts();
    {
        CConflictList model;
        ASSERT_EQ(model.Load(conflicts.get(), profile.get()), 0);
        // Deletions are committed first, then changes, each in its own dialog over the same loaded
        // model.
        CommitAll(CDlgConflicts::MODE_DELETIONS, model.DeleteList(), conflicts.get(), L::SIDE_LOCAL);
        CommitAll(CDlgConflicts::MODE_CHANGES, model.ChangeList(), conflicts.get(), L::SIDE_LOCAL);
        // A resolved conflict's type drops to 0, so six zeros mean all six were committed.
        EXPECT_EQ(SortedTypes(), std::vector<SHORT>(6, 0));
    }
    // 1, 3, 5 and 7 copied the local item over; 2 and 6 deleted the global one.
    const Contents_t want{{"one", "local one"}, {"three", "local three"}, {"five", "orig"}, {"seven", "orig"}};
    // Both stores end with the same items and bodies.
    EXPECT_EQ(Contents(Src().get()), want);
    EXPECT_EQ(Contents(Dst().get()), want);
    conflicts.Release();
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);

    // Resolved with the local side, types 1, 5 and 7 leave both partners saved after the run, but
    // with the same contents: the next run finds them in sync. Nothing comes back.
    const std::vector<SHORT> next = Run();
    // The second run leaves no conflict behind.
    EXPECT_EQ(SortedTypes(), std::vector<SHORT>{});
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    EXPECT_EQ(Contents(Src().get()), want);
    EXPECT_EQ(Contents(Dst().get()), want);
}

TEST_F(ConflictCommit, KeepingTheGlobalSideOfEveryKind)
{
    ASSERT_EQ(EveryType(false), (std::vector<SHORT>{1, 2, 3, 5, 6, 7}));
    ComPtr<IConflicts> conflicts = Conflicts();
    {
        CConflictList model;
        ASSERT_EQ(model.Load(conflicts.get(), profile.get()), 0);
        CommitAll(CDlgConflicts::MODE_DELETIONS, model.DeleteList(), conflicts.get(), L::SIDE_GLOBAL);
        CommitAll(CDlgConflicts::MODE_CHANGES, model.ChangeList(), conflicts.get(), L::SIDE_GLOBAL);
    }
    // 2, 3 and 6 copied the global item over; 1, 5 and 7 deleted the local one.
    const Contents_t want{{"two", "global two"}, {"three", "global three"}, {"six", "orig"}};
    EXPECT_EQ(Contents(Src().get()), want);
    EXPECT_EQ(Contents(Dst().get()), want);
    conflicts.Release();
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    EXPECT_EQ(Run(), std::vector<SHORT>{}) << "nothing comes back";
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    EXPECT_EQ(Contents(Src().get()), want);
    EXPECT_EQ(Contents(Dst().get()), want);
}

TEST_F(ConflictCommit, TheWorkersConflictsReachTheDialogsOnTheWindowThread)
{
    // Src holds the global side and Dst the local one: "three" changed on both sides and "five"
    // deleted on the global side give one change conflict and one deletion conflict.
    Paired({"three", "five"});
    SetBody(Src().get(), "three", "global three");
    SetBody(Dst().get(), "three", "local three");
    Delete(Src().get(), "five");
    // The fixture lets its profile go before the harness runs its own objects over the same
    // stores.
    profile.Release();

    // The program's objects on this thread; the dialogs keep the global side of each.
    CViewHarness harness;
    harness.Make();
    ASSERT_TRUE(harness.doc->m_pEngine);
    // The callback checks that each dialog opens on this thread although the run's conflicts come
    // from the worker.
    const DWORD windowThread = GetCurrentThreadId();
    std::vector<std::string> shown;
    CConflictDialogs dialogs([&](CDlgConflicts& dialog) {
        EXPECT_EQ(GetCurrentThreadId(), windowThread);
        EXPECT_TRUE(dialog.Create());
        shown.push_back(dialog.GetTitle() + " / " + dialog.GetItemText(IDC_CONFLICT_LOCAL) + " / " +
                        std::to_string(dialog.m_wndList.GetItemCount()));
        // Row 0 is the header, so its tick keeps the global side of the one conflict under it.
        dialog.m_wndList.ToggleCheck(0, L::SIDE_GLOBAL);
        platform::MessageLoop::Current().RunPending();
        dialog.ClickItem(IDC_COMMIT);
        dialog.ClickItem(IDOK);
        return dialog.GetResult();
    });
    COrvView& view = *harness.view;
    view.SetConflictHandler(&dialogs);
    view.OnInitialUpdate();
    ASSERT_TRUE(view.m_wndProfiles.SetCheck(view.m_wndProfiles.FindItem("Public"), true));
    // Set before the run; the expectation below has the deletions dialog shown before the changes
    // dialog.
    harness.app->m_bQueryDelete = true;
    view.StartSync();
    // Pumping this thread's messages is what lets the worker's calls, dialogs included, run here
    // until the run ends.
    platform::MessageLoop::Current().RunUntil([&] { return !view.IsRunning(); });
    // Each entry is title / local label / row count, where 2 is the header plus one conflict.
    EXPECT_EQ(shown, (std::vector<std::string>{"Delete resolution - Public / Local - Personal Folders / 2",
                                               "Conflict resolution - Public / Local - Personal Folders / 2"}));
    // Keeping the global side removed "five" locally and copied the global "three" over.
    EXPECT_EQ(Contents(Src().get()), (Contents_t{{"three", "global three"}}));
    EXPECT_EQ(Contents(Dst().get()), (Contents_t{{"three", "global three"}}));
    harness.Destroy();
}

TEST_F(ConflictCommit, EitherSidesMessageOpensInAFormThatHoldsTheDialogUntilItCloses)
{
    Paired({"three"});
    SetBody(Src().get(), "three", "global three");
    SetBody(Dst().get(), "three", "local three");
    // Only the change conflict, type 3, is found.
    ASSERT_EQ(Run(), std::vector<SHORT>{3});
    mapi::ClearFormEvents();
    ComPtr<IConflicts> conflicts = Conflicts();
    CConflictList model;
    ASSERT_EQ(model.Load(conflicts.get(), profile.get()), 0);
    CDlgConflicts dialog(CDlgConflicts::MODE_CHANGES, model.ChangeList(), conflicts.get(), profile.get(), "caption",
                         "Personal Folders", "Public Folders");
    ASSERT_TRUE(dialog.Create());
    L& list = dialog.m_wndList;
    // The column picks the side: a local column opens the local message, a global one the global
    // message.
    EXPECT_EQ(list.OpenConflictMessage(1, L::COL_LOCAL_DATE), S_OK);
    EXPECT_EQ(list.OpenConflictMessage(1, L::COL_GLOBAL_SUBJECT), S_OK);
    EXPECT_EQ(list.OpenConflictMessage(0, L::COL_GLOBAL_SUBJECT), S_FALSE) << "a header has no message";
    // The state column belongs to neither side, so nothing opens.
    EXPECT_EQ(list.OpenConflictMessage(1, L::COL_STATE), S_FALSE);
    ASSERT_EQ(mapi::OpenForms().size(), 2u);
    EXPECT_EQ(mapi::OpenForms()[0]->Body(), "local three");
    EXPECT_EQ(mapi::OpenForms()[1]->Body(), "global three");
    // The count falls by the two forms closed, to 1, below.
    EXPECT_EQ(list.FormCount(), 3);
    platform::MessageLoop::Current().RunPending();
    EXPECT_TRUE(dialog.IsFormOpen());

    list.ToggleCheck(1, L::SIDE_LOCAL);
    platform::MessageLoop::Current().RunPending();
    dialog.ClickItem(IDC_COMMIT);
    // While a form is open the commit is refused: the row keeps its local tick and one box
    // explains why.
    EXPECT_EQ(dialog.m_wndList.GetItemData(1), static_cast<DWORD>(L::TICK_LOCAL)) << "nothing resolved";
    ASSERT_EQ(tooltest::Boxes().size(), 1u);
    EXPECT_EQ(tooltest::Boxes()[0].text, "A form window is open. Close it and try again.");

    // Closing both forms is what lets the next commit go through.
    for (const auto& form : mapi::OpenForms())
        EXPECT_EQ(form->CommandClose(), S_OK);
    EXPECT_EQ(list.FormCount(), 1);
    platform::MessageLoop::Current().RunPending();
    EXPECT_FALSE(dialog.IsFormOpen());
    dialog.ClickItem(IDC_COMMIT);
    // The committed entry's type drops to 0.
    EXPECT_EQ(model.ChangeList()[1].pEntry->nType, 0);
    dialog.ClickItem(IDOK);
    EXPECT_TRUE(dialog.IsEnded());
}
