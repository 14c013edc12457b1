// Changes saved while a run goes, at known points of it (the run's own progress calls, which come
// on its thread between its steps): the next run carries each one over, or asks when the other
// side changed too. Nothing saved during a run is taken for unchanged.
#include "SyncFixture.h"

#include <algorithm>
#include <functional>

using namespace enginetest;

namespace {

using Types = std::vector<SHORT>;

// Calls the test back at the run's steps: the folder it starts and each message it reaches.
class HookedStatus : public RecordingStatus {
public:
    std::function<void(const std::string& folder)> onFolder;
    std::function<void(const std::string& folder, LONG c)> onMessage;
    std::string folder;
    bool processing = false; // the folder's passes have begun (its duplicates are cleaned)

    HRESULT STDMETHODCALLTYPE Information(BSTR msg) override
    {
        processing = Text(msg) == "processing folder...";
        return RecordingStatus::Information(msg);
    }
    HRESULT STDMETHODCALLTYPE CurrentFolder(IFolder* f) override
    {
        ComBstr name;
        f->get_Name(name.put());
        folder = name.Utf8();
        processing = false;
        if (onFolder)
            onFolder(folder);
        return RecordingStatus::CurrentFolder(f);
    }
    HRESULT STDMETHODCALLTYPE MessagesProgress(LONG c, LONG t) override
    {
        if (processing && c > 0 && onMessage)
            onMessage(folder, c);
        return RecordingStatus::MessagesProgress(c, t);
    }
};

class SyncDuringRun : public SyncFixture {
protected:
    // The source folder linked to a destination folder of the profile.
    ComPtr<IMAPIFolder> SrcOf(const std::string& dst) { return Src(dst == "Inbox" ? "Projects" : "News"); }
    ComPtr<IMAPIFolder> DstNamed(const std::string& dst) { return Dst(dst.c_str()); }

    std::string Body(IMAPIFolder* folder, const std::string& subject)
    {
        std::optional<Msg> m = Find(folder, subject);
        return m ? m->body : "<missing>";
    }

    Types SyncWith(HookedStatus& hooked)
    {
        EXPECT_EQ(profile->Synchronize(&hooked), S_OK);
        Types types = ConflictTypes();
        EXPECT_EQ(profile->FinalizeSynchronize(), S_OK);
        return types;
    }
};

// Two folder pairs, each with four pairs in step and 40 new source items that the run copies.
// While the first folder's pass goes, items it has read (in step or just copied) and items it
// has still to read are changed; while the second folder's pass goes, items of the finished
// first pair are changed, on both sides. The next run carries every one of those changes over,
// and where the other side was changed after the run as well, it asks instead of overwriting.
TEST_F(SyncDuringRun, ChangesSavedWhileARunGoesAreCarriedOverOrAskedAboutByTheNext)
{
    for (const char* dst : {"Inbox", "Calendar"})
        for (int i = 1; i <= 4; ++i)
            Add(SrcOf(dst).get(), "old" + std::to_string(i), "text");
    ASSERT_EQ(Sync(), Types{});
    for (const char* dst : {"Inbox", "Calendar"})
        for (int i = 0; i < 40; ++i)
            Add(SrcOf(dst).get(), "new" + std::to_string(i), "text");

    constexpr LONG kSrcRows = 44;
    std::string first; // the destination folder whose pass came first
    int edits = 0;
    HookedStatus hooked;
    hooked.onFolder = [&](const std::string& folder) {
        if (first.empty()) {
            first = folder;
            return;
        }
        // The first pair is finished; the second has read nothing yet.
        ComPtr<IMAPIFolder> src = SrcOf(first), dst = DstNamed(first);
        SetBody(src.get(), "old3", "source, while the next pair ran");
        SetBody(dst.get(), "old4", "destination, while the next pair ran");
        SetBody(src.get(), "new7", "source, while the next pair ran");
        SetBody(dst.get(), "new8", "destination, while the next pair ran");
        edits += 4;
    };
    hooked.onMessage = [&](const std::string& folder, LONG c) {
        if (folder != first)
            return;
        ComPtr<IMAPIFolder> src = SrcOf(folder), dst = DstNamed(folder);
        if (c == 25) {
            // First pass, its rows up to "new19" done: a pair in step, a copy made, an item not
            // yet read.
            SetBody(src.get(), "old1", "source, after its pair was read");
            SetBody(src.get(), "new5", "source, after it was copied");
            SetBody(src.get(), "new35", "source, before it was read");
            edits += 3;
        } else if (c == kSrcRows + 1) {
            // Second pass: the first one's copies are saved.
            SetBody(dst.get(), "old2", "destination, after its pair was read");
            SetBody(dst.get(), "new6", "destination copy, after it was made");
            edits += 2;
        }
    };
    ASSERT_EQ(SyncWith(hooked), Types{});
    ASSERT_EQ(edits, 9) << "every hook ran";

    ComPtr<IMAPIFolder> src = SrcOf(first), dst = DstNamed(first);
    // The other side of two of the changed items is changed after the run.
    SetBody(dst.get(), "old1", "destination, later");
    SetBody(src.get(), "new8", "source, later");

    Types types = Run();
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (Types{3, 3})) << "both sides changed: asked";
    std::set<std::string> asked;
    for (LONG i = 1; i <= static_cast<LONG>(types.size()); ++i) {
        ComPtr<IUnknown> unknown;
        ComPtr<IMessage> msg;
        ASSERT_EQ(Conflict(i)->get_SourceMessage(unknown.put()), S_OK);
        ASSERT_EQ(unknown.As(msg), S_OK);
        LPSPropValue subject = nullptr;
        ASSERT_EQ(HrGetOneProp(msg.get(), PR_SUBJECT_A, &subject), S_OK);
        asked.insert(subject->Value.lpszA);
        MAPIFreeBuffer(subject);
    }
    EXPECT_EQ(asked, (std::set<std::string>{"old1", "new8"}));
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);

    // Nothing was overwritten on either side of the two questions.
    EXPECT_EQ(Body(src.get(), "old1"), "source, after its pair was read");
    EXPECT_EQ(Body(dst.get(), "old1"), "destination, later");
    EXPECT_EQ(Body(src.get(), "new8"), "source, later");
    EXPECT_EQ(Body(dst.get(), "new8"), "destination, while the next pair ran");
    // Every other change reached the other side.
    const std::map<std::string, std::string> carried{{"old2", "destination, after its pair was read"},
                                                     {"old3", "source, while the next pair ran"},
                                                     {"old4", "destination, while the next pair ran"},
                                                     {"new5", "source, after it was copied"},
                                                     {"new6", "destination copy, after it was made"},
                                                     {"new7", "source, while the next pair ran"},
                                                     {"new35", "source, before it was read"}};
    for (const auto& [subject, body] : carried) {
        EXPECT_EQ(Body(src.get(), subject), body) << subject;
        EXPECT_EQ(Body(dst.get(), subject), body) << subject;
    }
    for (const char* dstName : {"Inbox", "Calendar"}) {
        EXPECT_EQ(Contents(SrcOf(dstName).get()).size(), 44u) << dstName;
        EXPECT_EQ(Contents(DstNamed(dstName).get()).size(), 44u) << dstName;
    }

    // What that run wrote is no change of the user: a partner deleted now goes on the other side
    // too, in either direction, without a question; one the user changed since is asked about.
    Delete(dst.get(), "old2");
    Delete(src.get(), "new5");
    Delete(dst.get(), "new6");
    Delete(src.get(), "new7");
    SetBody(dst.get(), "new7", "destination, after the copy");
    types = Run();
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (Types{1, 3, 3})) << "the two questions left open, and the changed copy";
    ASSERT_EQ(profile->FinalizeSynchronize(), S_OK);
    for (const char* subject : {"old2", "new5", "new6"}) {
        EXPECT_FALSE(Find(src.get(), subject)) << subject;
        EXPECT_FALSE(Find(dst.get(), subject)) << subject;
    }
    EXPECT_EQ(Body(dst.get(), "new7"), "destination, after the copy");
}

} // namespace
