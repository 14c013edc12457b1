// The form manager and its built-in form, headless, hosted by a test site as a previewing
// program hosts it: loading, showing, the user's save, send and close, what the viewer hears,
// the form's message states, and the references let go at the end.
#include "FormTestFixture.h"

#include "base/MessageBox.h"
#include "base/UiLanguage.h"
#include "base/WinTime.h"
#include "mapi/FormContent.h"

#include <cstdlib>
#include <ctime>

#include <fstream>

namespace {

using namespace mapitest;
using formtest::Num;
using formtest::Str;
using formtest::TestFormSite;
using mapi::BuiltInForm;
namespace fs = std::filesystem;

// The event log of mapi::FormEvents as verbs in order. A failed step gets a "!" appended, so a
// failed save followed by a good one reads "save!", "save".
std::vector<std::string> Verbs()
{
    std::vector<std::string> out;
    for (const auto& e : mapi::FormEvents())
        out.push_back(e.verb + (FAILED(e.result) ? "!" : ""));
    return out;
}

// A display that writes down how the form used it.
struct DisplayLog {
    // Every call on the display, in order, including "Create" from the factory. A test can then
    // check both which calls came and which came last.
    std::vector<std::string> calls;
    HWND parent = nullptr;
    // Open may be given no position. position is copied only when one came, so a position left
    // from an earlier Open stays in position when hadPosition is false.
    bool hadPosition = false;
    RECT position{};
    bool modal = false;
};

// A display that shows nothing. It writes each Open, Refresh and Close into a DisplayLog it only
// refers to, and tracks Shown from Open and Close.
class RecordingDisplay : public mapi::FormDisplay {
public:
    explicit RecordingDisplay(DisplayLog& log) : m_log(log) {}
    HRESULT Open(HWND parent, const RECT* position, bool modal) override
    {
        m_log.calls.push_back("Open");
        m_log.parent = parent;
        m_log.hadPosition = position != nullptr;
        if (position)
            m_log.position = *position;
        m_log.modal = modal;
        m_shown = true;
        return S_OK;
    }
    void Refresh() override { m_log.calls.push_back("Refresh"); }
    void Close() override
    {
        m_log.calls.push_back("Close");
        m_shown = false;
    }
    // No real window exists, so the form gets a null handle here.
    HWND Window() const override { return nullptr; }
    bool Shown() const override { return m_shown; }

private:
    // A reference to a log that RecordingDisplays owns. The log must outlive every display the
    // factory made.
    DisplayLog& m_log;
    bool m_shown = false;
};

// A display factory, installed with mapi::SetFormDisplayFactory, whose displays all write into its
// one log. Calls from every form opened after it is set land in the same list, so tests read
// front() and back() of that list.
class RecordingDisplays : public mapi::FormDisplayFactory {
public:
    DisplayLog log;
    std::unique_ptr<mapi::FormDisplay> Create(BuiltInForm&) override
    {
        log.calls.push_back("Create");
        return std::make_unique<RecordingDisplay>(log);
    }
};

// The fixture supplies the session, store, outbox, manager, the Draft, Open and Reopen helpers,
// and live, the count of sites before the test.
class FormTest : public formtest::FormFixture {};

// Checks the form manager's arguments and its calls that do nothing. Calls it does not carry out
// answer MAPI_E_NO_SUPPORT and still clear their out-parameter. The out-parameters are first set
// to 1 so that a cleared value can be seen.
TEST_F(FormTest, TheFormManagerLoadsOnlyAndChecksWhatItIsGiven)
{
    ComPtr<IMAPIFormMgr> none;
    EXPECT_EQ(MAPIOpenFormMgr(nullptr, none.put()), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(MAPIOpenFormMgr(session.get(), nullptr), MAPI_E_INVALID_PARAMETER);
    ComPtr<IUnknown> unk;
    EXPECT_EQ(manager->QueryInterface(IID_IMAPIFormMgr, unk.put_void()), S_OK);
    EXPECT_EQ(manager->QueryInterface(IID_IMAPIForm, unk.put_void()), E_NOINTERFACE);

    LPMAPIFORMINFO info = reinterpret_cast<LPMAPIFORMINFO>(1);
    EXPECT_EQ(manager->ResolveMessageClass("IPM.Note", 0, nullptr, &info), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(info, nullptr);
    void* created = reinterpret_cast<void*>(1);
    EXPECT_EQ(manager->CreateForm(0, 0, nullptr, IID_IMAPIForm, &created), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(created, nullptr);
    LPMAPIFORMCONTAINER container = nullptr;
    EXPECT_EQ(manager->SelectFormContainer(0, 0, &container), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(manager->IsInConflict(0, 0, "IPM.Note", nullptr), MAPI_E_NO_SUPPORT);

    auto msg = Draft("Checks");
    // The site starts with one reference, which the test owns. The checks below show that each
    // failed or finished load gives its own references back, leaving exactly that one.
    auto* site = new TestFormSite(session.get(), store.get(), outbox.get(), msg.get());
    void* form = reinterpret_cast<void*>(1);
    // 0x1 is not a flag LoadForm knows. The call fails before any form exists, and the
    // out-parameter is cleared.
    EXPECT_EQ(manager->LoadForm(0, 0x1, "IPM.Note", 0, 0, nullptr, site, msg.get(), site, IID_IMAPIForm, &form),
              MAPI_E_UNKNOWN_FLAGS);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(manager->LoadForm(0, 0, "IPM.Note", 0, 0, nullptr, nullptr, msg.get(), site, IID_IMAPIForm, &form),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(manager->LoadForm(0, 0, "IPM.Note", 0, 0, nullptr, site, nullptr, site, IID_IMAPIForm, &form),
              MAPI_E_INVALID_PARAMETER);
    // An interface the form lacks: the loaded form lets go of the site again.
    EXPECT_EQ(manager->LoadForm(0, 0, "IPM.Note", 0, 0, nullptr, site, msg.get(), site, IID_IMAPIFolder, &form),
              E_NOINTERFACE);
    // The form took references to the site while loading. It releases them once the interface
    // cannot be handed out, so the count is back to the test's own one.
    EXPECT_EQ(site->Refs(), 1u);
    EXPECT_TRUE(mapi::OpenForms().empty());
    // Any class, also an exact match: the built-in form serves them all.
    EXPECT_EQ(manager->LoadForm(0, MAPIFORM_EXACTMATCH, "IPM.Contact.Special", 0, 0, nullptr, site, msg.get(), nullptr,
                                IID_IPersistMessage, &form),
              S_OK);
    // LoadForm hands the form out through void*, as the IID_IPersistMessage asked for above.
    auto* persist = static_cast<IPersistMessage*>(form);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, mapi::CLSID_BuiltInForm));
    ComPtr<IMAPIForm> asForm;
    ASSERT_EQ(persist->QueryInterface(IID_IMAPIForm, asForm.put_void()), S_OK);
    // The form is shut down before both references to it are dropped. Only then does the site
    // count fall back to 1.
    EXPECT_EQ(asForm->ShutdownForm(SAVEOPTS_NOSAVE), S_OK);
    persist->Release();
    asForm = nullptr;
    EXPECT_EQ(site->Refs(), 1u);
    site->Release();
}

TEST_F(FormTest, AnOpenedFormShowsTheMessageAndClosesWithItsSite)
{
    auto msg = Draft("Quarterly figures");
    auto recorder = std::make_shared<RecordingDisplays>();
    // The factory is installed before Open, so every display call of this form is recorded from
    // "Create" on.
    mapi::SetFormDisplayFactory(recorder);
    TestFormSite* site = nullptr;
    auto form = Open(msg.get(), &site);
    ASSERT_TRUE(form);
    // The form keeps the site alive (as site, view context and advise sink) once the viewer let go.
    EXPECT_EQ(TestFormSite::s_live, live + 1);
    EXPECT_EQ(site->log, (std::vector<std::string>{"SetAdviseSink"}));
    EXPECT_NE(site->FormSink(), nullptr);
    // The site's advise sink is the form's first, so it gets connection number 1. The test at 661
    // shows a second sink getting 2.
    EXPECT_EQ(site->Connection(), 1u);
    EXPECT_TRUE(form->Shown());
    EXPECT_EQ(recorder->log.calls.front(), "Create");
    EXPECT_EQ(recorder->log.calls.back(), "Open");
    EXPECT_FALSE(recorder->log.modal);
    EXPECT_EQ(Verbs(), (std::vector<std::string>{"load", "open"}));

    const auto& c = form->Content();
    EXPECT_EQ(c.messageClass, "IPM.Note");
    EXPECT_EQ(c.subject, "Quarterly figures");
    EXPECT_EQ(c.body, "First line\nSecond line");
    EXPECT_EQ(c.sender, "Ann Example <ann@example.org>");
    EXPECT_EQ(c.to, "Bob <bob@example.org>");
    EXPECT_EQ(c.cc, "carl@example.org");
    EXPECT_EQ(c.bcc, "");
    ASSERT_EQ(c.attachments.size(), 1u);
    EXPECT_EQ(c.attachments[0].name, "report.pdf");
    // Only a lower bound is checked: the attachment's size as the form reports it.
    EXPECT_GE(c.attachments[0].size, 1000u);
    std::vector<std::string> labels;
    for (const auto& t : c.times) {
        labels.push_back(t.label);
        EXPECT_FALSE(t.text.empty());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Created", "Modified"}));
    // Each flag is ORed over every property, so each check passes if any one property matches.
    bool subject = false, named = false, flags = false;
    for (const auto& p : c.properties) {
        subject |= p.name == "PR_SUBJECT" && p.tag == "0x0037001F" && p.value == "Quarterly figures";
        // A named property is shown as its property set GUID, a slash and its name.
        named |= p.name == "{00020329-0000-0000-C000-000000000046}/Colour" && p.value == "blue";
        flags |= p.name == "PR_MESSAGE_FLAGS";
    }
    EXPECT_TRUE(subject && named && flags);
    EXPECT_EQ(form->Caption(), "Quarterly figures - IPM.Note");
    EXPECT_TRUE(form->CanEdit() && form->CanSave() && form->CanSend());
    // IsDirty follows the COM convention: S_OK when changed, S_FALSE when not.
    EXPECT_EQ(form->IsDirty(), S_FALSE);

    // Opening again brings the same window forward.
    EXPECT_EQ(form->DoVerb(EXCHIVERB_OPEN, nullptr, 0, nullptr), S_OK);
    // A second open verb adds an "open" event but creates no second display.
    EXPECT_EQ(std::count(recorder->log.calls.begin(), recorder->log.calls.end(), "Create"), 1);

    // Closing without changes asks nothing.
    EXPECT_EQ(form->CommandClose(), S_OK);
    EXPECT_TRUE(platform::PromptRecords().empty());
    EXPECT_EQ(recorder->log.calls.back(), "Close");
    EXPECT_FALSE(form->Shown());
    EXPECT_TRUE(mapi::OpenForms().empty());
    // Closing releases every reference the form held to the site, so the site count is back at the
    // baseline.
    EXPECT_EQ(TestFormSite::s_live, live) << "the site outlived its form";
    EXPECT_EQ(Verbs(), (std::vector<std::string>{"load", "open", "open", "close"}));
    // A shut-down form refuses everything but letting go.
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Shutdown);
    EXPECT_EQ(form->DoVerb(EXCHIVERB_OPEN, nullptr, 0, nullptr), E_UNEXPECTED);
    EXPECT_EQ(form->ShutdownForm(SAVEOPTS_NOSAVE), E_UNEXPECTED);
    EXPECT_EQ(form->IsDirty(), E_UNEXPECTED);
    EXPECT_EQ(form->Save(msg.get(), TRUE), E_UNEXPECTED);
    ULONG connection = 0;
    // A null sink is refused as a bad argument, not with the E_UNEXPECTED that the other calls on
    // a shut-down form give.
    EXPECT_EQ(form->Advise(nullptr, &connection), MAPI_E_INVALID_PARAMETER);
    LPMAPIVIEWCONTEXT context = nullptr;
    EXPECT_EQ(form->GetViewContext(&context), E_UNEXPECTED);
}

TEST_F(FormTest, SaveWritesSubjectAndTextThroughTheSite)
{
    auto msg = Draft("Draft");
    TestFormSite* site = nullptr;
    auto form = Open(msg.get(), &site);
    ASSERT_TRUE(form);
    // The time is read from a freshly reopened copy, so it is the stored value and not the form's.
    const ULONGLONG before = GetTime(Reopen(msg.get()).get(), PR_LAST_MODIFICATION_TIME);
    form->SetSubject("Final");
    EXPECT_EQ(form->IsDirty(), S_OK);
    // Dirtiness compares against the loaded content. Setting the subject back to "Draft" makes the
    // form clean again.
    form->SetSubject("Draft");
    EXPECT_EQ(form->IsDirty(), S_FALSE) << "typing back what was there is no change";
    form->SetSubject("Final");
    form->SetBody("New text");
    EXPECT_TRUE(form->Dirty());
    EXPECT_EQ(form->CommandSave(), S_OK);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Normal);
    EXPECT_EQ(form->IsDirty(), S_FALSE);
    // A save from the form goes through the site's SaveMessage and is then reported back to the
    // site as OnSaved.
    EXPECT_EQ(site->log, (std::vector<std::string>{"SetAdviseSink", "SaveMessage", "OnSaved"}));
    auto stored = Reopen(msg.get());
    EXPECT_EQ(GetText(stored.get(), PR_SUBJECT), "Final");
    EXPECT_EQ(GetText(stored.get(), PR_BODY), "New text");
    EXPECT_GE(GetTime(stored.get(), PR_LAST_MODIFICATION_TIME), before);
    EXPECT_EQ(form->Content().subject, "Final");
    EXPECT_EQ(form->Caption(), "Final - IPM.Note");

    // The site's save fails: the user is told with the site's reason and keeps the changes.
    site->saveFailure = MAPI_E_NOT_ENOUGH_DISK;
    form->SetSubject("Later");
    // The message box below needs an answer. "ok" is queued for it, and PromptRecords keeps what
    // the box showed.
    platform::PushAnswer("ok");
    EXPECT_EQ(form->CommandSave(), MAPI_E_NOT_ENOUGH_DISK);
    const auto boxes = platform::PromptRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Later - IPM.Note");
    // A fixed first line, then a text for the site's HRESULT. Here MAPI_E_NOT_ENOUGH_DISK gives
    // the line about the full folder.
    EXPECT_EQ(boxes[0].text, "The item could not be saved.\r\nThe folder is full.");
    EXPECT_TRUE(form->Dirty());
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Normal);
    // The failed save left the stored subject at the last good value.
    EXPECT_EQ(GetText(Reopen(msg.get()).get(), PR_SUBJECT), "Final");
    site->saveFailure = S_OK;
    EXPECT_EQ(form->CommandSave(), S_OK);
    EXPECT_EQ(GetText(Reopen(msg.get()).get(), PR_SUBJECT), "Later");
    EXPECT_EQ(Verbs(), (std::vector<std::string>{"load", "open", "save", "save!", "save"}));
}

TEST_F(FormTest, ANewTextReplacesTheFormattedCopiesOfTheOld)
{
    auto msg = Draft("Formatted");
    // The draft is given an HTML copy of its text, and it is stored, before the form loads it.
    ASSERT_EQ(SetBin(msg.get(), PR_HTML, "<p>Old</p>"), S_OK);
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    auto form = Open(msg.get());
    ASSERT_TRUE(form);
    form->SetSubject("Still formatted");
    ASSERT_EQ(form->CommandSave(), S_OK);
    // A save that changes only the subject keeps PR_HTML as it was.
    EXPECT_EQ(GetBin(Reopen(msg.get()).get(), PR_HTML), "<p>Old</p>") << "the text was not changed";
    form->SetBody("Plain now");
    ASSERT_EQ(form->CommandSave(), S_OK);
    // Once the plain text changes, the stored HTML is empty, so no copy of the old text is left
    // beside the new one.
    EXPECT_EQ(GetBin(Reopen(msg.get()).get(), PR_HTML), "");
    EXPECT_EQ(GetText(Reopen(msg.get()).get(), PR_BODY), "Plain now");
}

TEST_F(FormTest, SendSubmitsThroughTheSiteAndClosesTheForm)
{
    auto msg = Draft("Off it goes");
    const Bytes id = GetBin(msg.get(), PR_ENTRYID);
    TestFormSite* site = nullptr;
    auto form = Open(msg.get(), &site);
    ASSERT_TRUE(form);
    // The test drops its own reference to the message; the form works on without it.
    msg = nullptr;
    form->SetBody("Sent text");
    EXPECT_EQ(form->CommandSend(), S_OK);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Shutdown);
    EXPECT_EQ(TestFormSite::s_live, live);
    EXPECT_EQ(Verbs(), (std::vector<std::string>{"load", "open", "send", "close"}));
    // A successful send leaves exactly one file in the spool directory, holding the mail as text.
    std::vector<fs::path> spooled;
    for (const auto& e : fs::directory_iterator(platform::SpoolDirectory()))
        spooled.push_back(e.path());
    ASSERT_EQ(spooled.size(), 1u);
    std::ifstream in(spooled[0]);
    const std::string mail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(mail.find("Subject: Off it goes"), std::string::npos);
    EXPECT_NE(mail.find("Sent text"), std::string::npos);
    // Sending asks the user nothing.
    EXPECT_TRUE(platform::PromptRecords().empty());
}

TEST_F(FormTest, AFailedSendKeepsTheFormWithItsMessage)
{
    // The mail command reads and discards its input and exits with 3. The form reports that
    // failure as MAPI_E_NETWORK_ERROR.
    setenv("PLATFORM_SENDMAIL", "cat > /dev/null; exit 3", 1);
    auto msg = Draft("Refused");
    TestFormSite* site = nullptr;
    auto form = Open(msg.get(), &site);
    ASSERT_TRUE(form);
    platform::PushAnswer("ok");
    EXPECT_EQ(form->CommandSend(), MAPI_E_NETWORK_ERROR);
    const auto boxes = platform::PromptRecords();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 tests only whether the text starts with the fixed line. The reason
    // after it is not checked.
    EXPECT_EQ(boxes[0].text.rfind("The item could not be sent.\r\n", 0), 0u);
    // The site let the form have the message back: it can still save and send.
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Normal);
    EXPECT_TRUE(form->CanSave() && form->CanSend());
    // With the variable gone, the next send succeeds and closes the form, which ends the event
    // list with "close".
    unsetenv("PLATFORM_SENDMAIL");
    EXPECT_EQ(form->CommandSend(), S_OK);
    EXPECT_EQ(Verbs(), (std::vector<std::string>{"load", "open", "send!", "send", "close"}));
}

TEST_F(FormTest, ClosingAChangedFormAsksWhetherToSave)
{
    auto msg = Draft("Question");
    TestFormSite* site = nullptr;
    auto form = Open(msg.get(), &site);
    ASSERT_TRUE(form);
    form->SetSubject("Answered");
    // Cancel on the save question leaves the form open and unchanged.
    platform::PushAnswer("cancel");
    EXPECT_EQ(form->CommandClose(), MAPI_E_USER_CANCEL);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Normal);
    auto boxes = platform::PromptRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Do you want to save the changes to \"Answered\"?");
    // The question offers yes, no and cancel, with a question icon.
    EXPECT_EQ(boxes[0].type, UINT(MB_YESNOCANCEL | MB_ICONQUESTION));
    // "no" closes without saving, so the stored subject is still the original.
    platform::PushAnswer("no");
    EXPECT_EQ(form->CommandClose(), S_OK);
    EXPECT_EQ(GetText(Reopen(msg.get()).get(), PR_SUBJECT), "Question");

    auto again = Open(msg.get(), &site);
    ASSERT_TRUE(again);
    again->SetSubject("Answered");
    // "yes" saves before closing.
    platform::PushAnswer("yes");
    EXPECT_EQ(again->CommandClose(), S_OK);
    EXPECT_EQ(GetText(Reopen(msg.get()).get(), PR_SUBJECT), "Answered");
    EXPECT_EQ(TestFormSite::s_live, live);
}

TEST_F(FormTest, TheViewerShutsTheFormDownWithItsSaveOption)
{
    auto msg = Draft("Viewer");
    TestFormSite* site = nullptr;
    auto form = Open(msg.get(), &site);
    ASSERT_TRUE(form);
    form->SetSubject("Saved on the way out");
    // 7 is no save option, and the form rejects it before saving anything.
    EXPECT_EQ(form->ShutdownForm(7), MAPI_E_INVALID_PARAMETER);
    // The site's save fails: the form stays, changes and all.
    site->saveFailure = MAPI_E_NOT_ENOUGH_DISK;
    EXPECT_EQ(form->ShutdownForm(SAVEOPTS_SAVEIFDIRTY), MAPI_E_NOT_ENOUGH_DISK);
    // A shutdown requested by the viewer never shows a message box, even when the save fails.
    EXPECT_TRUE(platform::PromptRecords().empty()) << "the viewer asked; the user is not bothered";
    EXPECT_TRUE(form->Dirty());
    site->saveFailure = S_OK;
    EXPECT_EQ(form->ShutdownForm(SAVEOPTS_SAVEIFDIRTY), S_OK);
    EXPECT_EQ(GetText(Reopen(msg.get()).get(), PR_SUBJECT), "Saved on the way out");
    EXPECT_EQ(TestFormSite::s_live, live);

    auto dropped = Open(msg.get(), &site);
    ASSERT_TRUE(dropped);
    dropped->SetSubject("Dropped");
    // SAVEOPTS_NOSAVE drops the changed subject without asking.
    EXPECT_EQ(dropped->ShutdownForm(SAVEOPTS_NOSAVE), S_OK);
    EXPECT_EQ(GetText(Reopen(msg.get()).get(), PR_SUBJECT), "Saved on the way out");
    EXPECT_TRUE(platform::PromptRecords().empty());
}

TEST_F(FormTest, TheViewerHearsEveryStepInOrder)
{
    auto msg = Draft("Heard");
    TestFormSite* site = nullptr;
    auto form = Open(msg.get(), &site);
    ASSERT_TRUE(form);
    // A second viewer advises and unadvises; the first hears save and shutdown.
    auto* other = new TestFormSite(session.get(), store.get(), outbox.get(), msg.get());
    ULONG second = 0;
    ASSERT_EQ(form->Advise(other, &second), S_OK);
    EXPECT_EQ(second, 2u);
    form->SetSubject("Heard twice");
    ASSERT_EQ(form->CommandSave(), S_OK);
    EXPECT_EQ(form->Unadvise(second), S_OK);
    // A connection can be removed only once.
    EXPECT_EQ(form->Unadvise(second), MAPI_E_NOT_FOUND);
    // The second sink was removed before the close, so it heard only the save.
    EXPECT_EQ(other->log, (std::vector<std::string>{"OnSaved"}));
    other->Release();
    ASSERT_EQ(form->CommandClose(), S_OK);
    EXPECT_EQ(TestFormSite::s_live, live);
    // The order of the form's calls on a site that is kept to the end.
    auto* watched = new TestFormSite(session.get(), store.get(), outbox.get(), msg.get());
    ComPtr<IMAPIForm> f;
    ASSERT_EQ(manager->LoadForm(0, 0, "IPM.Note", 0, 0, nullptr, watched, msg.get(), watched, IID_IMAPIForm,
                                f.put_void()),
              S_OK);
    // The site is given the form before the verb runs.
    ASSERT_EQ(watched->SetForm(f.get()), S_OK);
    ASSERT_EQ(f->DoVerb(EXCHIVERB_OPEN, watched, 0, nullptr), S_OK);
    // SAVEOPTS_PROMPTSAVE asks nothing here because nothing was changed.
    ASSERT_EQ(f->ShutdownForm(SAVEOPTS_PROMPTSAVE), S_OK);
    // On shutdown the form reports OnShutdown and then clears the site's sink with a null
    // SetAdviseSink.
    EXPECT_EQ(watched->log, (std::vector<std::string>{"SetAdviseSink", "OnShutdown", "SetAdviseSink(null)"}));
    EXPECT_EQ(watched->FormSink(), nullptr);
    EXPECT_EQ(watched->Refs(), 1u) << "the form let go of every reference to the site";
    watched->Release();
}

TEST_F(FormTest, TheMessageStatesOfTheFormFollowSaveAndHandsOff)
{
    auto msg = Draft("States");
    auto* site = new TestFormSite(session.get(), store.get(), outbox.get(), msg.get());
    ComPtr<BuiltInForm> form;
    // A form made without the manager starts Uninitialized and refuses verbs, saves and hand-offs
    // until Load.
    ASSERT_EQ(BuiltInForm::Create(form.put()), S_OK);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Uninitialized);
    EXPECT_EQ(form->DoVerb(EXCHIVERB_OPEN, nullptr, 0, nullptr), E_UNEXPECTED);
    EXPECT_EQ(form->Save(msg.get(), TRUE), E_UNEXPECTED);
    EXPECT_EQ(form->HandsOffMessage(), E_UNEXPECTED);
    ASSERT_EQ(form->Load(site, msg.get(), 0, MSGFLAG_UNSENT), S_OK);
    // A form that already holds a message refuses a second Load.
    EXPECT_EQ(form->Load(site, msg.get(), 0, 0), E_UNEXPECTED);

    form->SetSubject("Written");
    // Save with no message writes the changes into the form's own message. It then waits in
    // NoScribble, where it refuses edits and further saves until SaveCompleted.
    ASSERT_EQ(form->Save(nullptr, TRUE), S_OK);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::NoScribble);
    EXPECT_EQ(form->IsDirty(), S_FALSE);
    EXPECT_FALSE(form->CanEdit()) << "no changes while the caller saves";
    EXPECT_EQ(form->Save(nullptr, TRUE), E_UNEXPECTED);
    EXPECT_EQ(GetText(msg.get(), PR_SUBJECT), "Written") << "written into the message, not saved";
    // The reopened copy still has the old subject: Save wrote into the open message object, and
    // nothing committed it.
    EXPECT_EQ(GetText(Reopen(msg.get()).get(), PR_SUBJECT), "States");
    ASSERT_EQ(form->SaveCompleted(nullptr), S_OK);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Normal);
    EXPECT_EQ(form->SaveCompleted(nullptr), E_UNEXPECTED);

    ASSERT_EQ(form->HandsOffMessage(), S_OK);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::HandsOffFromNormal);
    EXPECT_FALSE(form->CanEdit());
    EXPECT_EQ(form->Save(msg.get(), TRUE), E_UNEXPECTED);
    // Leaving a hands-off state needs a message from SaveCompleted; null is refused.
    EXPECT_EQ(form->SaveCompleted(nullptr), MAPI_E_INVALID_PARAMETER);
    ASSERT_EQ(form->SaveCompleted(msg.get()), S_OK);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Normal);

    ASSERT_EQ(form->Save(nullptr, TRUE), S_OK);
    ASSERT_EQ(form->HandsOffMessage(), S_OK);
    // A hand-off right after a save gives a different state from one made in Normal.
    EXPECT_EQ(form->GetState(), BuiltInForm::State::HandsOffAfterSave);
    // Load takes a message again in a hands-off state.
    ASSERT_EQ(form->Load(site, msg.get(), 0, MSGFLAG_UNSENT), S_OK);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Normal);
    EXPECT_EQ(form->Subject(), "Written");

    // Save into another message: the whole message with the form's changes.
    ComPtr<IMessage> copy;
    ASSERT_EQ(outbox->CreateMessage(nullptr, 0, copy.put()), S_OK);
    form->SetBody("Copied text");
    // FALSE means the target is another message. Its whole content, sender included, is written
    // there with the form's changes, and the form's own message stays dirty.
    ASSERT_EQ(form->Save(copy.get(), FALSE), S_OK);
    EXPECT_EQ(form->IsDirty(), S_OK) << "the form's own message still lacks the change";
    ASSERT_EQ(form->SaveCompleted(nullptr), S_OK);
    EXPECT_EQ(GetText(copy.get(), PR_SUBJECT), "Written");
    EXPECT_EQ(GetText(copy.get(), PR_BODY), "Copied text");
    EXPECT_EQ(GetText(copy.get(), PR_SENDER_NAME), "Ann Example");
    // When the target is another message, one must be named.
    EXPECT_EQ(form->Save(nullptr, FALSE), MAPI_E_INVALID_PARAMETER);

    ASSERT_EQ(form->ShutdownForm(SAVEOPTS_NOSAVE), S_OK);
    EXPECT_EQ(site->Refs(), 1u);
    site->Release();
}

TEST_F(FormTest, ANewMessageIsSavedOnlyWhenItsFormSavesIt)
{
    // This site has no message of its own; the form is given a new one through InitNew.
    auto* site = new TestFormSite(session.get(), store.get(), outbox.get(), nullptr);
    ComPtr<IMessage> fresh;
    ASSERT_EQ(outbox->CreateMessage(nullptr, 0, fresh.put()), S_OK);
    ComPtr<BuiltInForm> form;
    ASSERT_EQ(BuiltInForm::Create(form.put()), S_OK);
    ASSERT_EQ(form->InitNew(site, fresh.get()), S_OK);
    EXPECT_TRUE(form->CanEdit());
    form->SetSubject("Never kept");
    // Shutting down without saving leaves the new message uncommitted.
    ASSERT_EQ(form->ShutdownForm(SAVEOPTS_NOSAVE), S_OK);
    ComPtr<IMAPITable> table;
    ASSERT_EQ(outbox->GetContentsTable(0, table.put()), S_OK);
    // rows starts at 99 so that the check sees the count being written.
    ULONG rows = 99;
    ASSERT_EQ(table->GetRowCount(0, &rows), S_OK);
    EXPECT_EQ(rows, 0u);
    // A form started with InitNew logs "new" instead of "load" and "open".
    EXPECT_EQ(Verbs(), (std::vector<std::string>{"new", "close"}));
    site->Release();
}

TEST_F(FormTest, VerbsAndViewStatusDecideHowTheFormShows)
{
    auto msg = Draft("Shown");
    auto recorder = std::make_shared<RecordingDisplays>();
    mapi::SetFormDisplayFactory(recorder);

    // Not interactive: no window at all.
    auto hidden = Open(msg.get(), nullptr, 0);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->Shown());
    EXPECT_TRUE(recorder->log.calls.empty());
    EXPECT_EQ(hidden->DoVerb(105, nullptr, 0, nullptr), MAPI_E_NO_SUPPORT);
    LPMAPIERROR error = nullptr;
    // After a failure, GetLastError explains it. The text is ANSI here and UTF-16 with
    // MAPI_UNICODE, and it must be freed with MAPIFreeBuffer.
    ASSERT_EQ(hidden->GetLastError(MAPI_E_NO_SUPPORT, 0, &error), S_OK);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->lpszError, "The form knows no verb 105.");
    EXPECT_STREQ(error->lpszComponent, "Built-in form");
    MAPIFreeBuffer(error);
    ASSERT_EQ(hidden->GetLastError(MAPI_E_NO_SUPPORT, MAPI_UNICODE, &error), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(error->lpszError)), u"The form knows no verb 105.");
    MAPIFreeBuffer(error);
    // An HRESULT that is not the form's last error gives S_OK with no error structure.
    EXPECT_EQ(hidden->GetLastError(E_FAIL, 0, &error), S_OK);
    EXPECT_EQ(error, nullptr);
    // 0x1 is not a flag GetLastError knows.
    EXPECT_EQ(hidden->GetLastError(MAPI_E_NO_SUPPORT, 0x1, &error), MAPI_E_UNKNOWN_FLAGS);
    hidden->ShutdownForm(SAVEOPTS_NOSAVE);

    // Modal and read-only: the display is asked for a modal window; nothing can be changed.
    auto modal = Open(msg.get(), nullptr, VCSTATUS_INTERACTIVE | VCSTATUS_MODAL | VCSTATUS_READONLY);
    ASSERT_TRUE(modal);
    EXPECT_TRUE(recorder->log.modal);
    EXPECT_FALSE(modal->CanEdit() || modal->CanSave() || modal->CanSend());
    modal->SetSubject("Ignored");
    EXPECT_EQ(modal->Subject(), "Shown");
    EXPECT_EQ(modal->CommandSave(), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(modal->CommandSend(), MAPI_E_NO_SUPPORT);
    modal->ShutdownForm(SAVEOPTS_NOSAVE);

    // The parent and the position reach the display.
    auto placed = Open(msg.get());
    ASSERT_TRUE(placed);
    const RECT where{10, 20, 610, 520};
    const HWND parent = reinterpret_cast<HWND>(0x1234);
    // The parent window travels as a ULONG_PTR and the position as a RECT; the display receives
    // both unchanged.
    ASSERT_EQ(placed->DoVerb(EXCHIVERB_OPEN, nullptr, reinterpret_cast<ULONG_PTR>(parent), &where), S_OK);
    EXPECT_EQ(recorder->log.parent, parent);
    ASSERT_TRUE(recorder->log.hadPosition);
    EXPECT_EQ(recorder->log.position.right, 610);
    placed->ShutdownForm(SAVEOPTS_NOSAVE);

    // A site that neither saves nor submits, and a message already sent: read only.
    auto reader = Open(msg.get(), nullptr, VCSTATUS_INTERACTIVE, VCSTATUS_NEW_MESSAGE);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->CanEdit());
    EXPECT_FALSE(reader->CanSave() || reader->CanSend());
    reader->ShutdownForm(SAVEOPTS_NOSAVE);
    // MSGFLAG_READ marks a received message, which can be saved but not sent, even though the site
    // offers submitting.
    auto received = Open(msg.get(), nullptr, VCSTATUS_INTERACTIVE, VCSTATUS_NEW_MESSAGE | VCSTATUS_SAVE | VCSTATUS_SUBMIT,
                         MSGFLAG_READ);
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->CanSave());
    EXPECT_FALSE(received->CanSend());
    // The view context's change of status reaches the form.
    TestFormSite* site = nullptr;
    received->ShutdownForm(SAVEOPTS_NOSAVE);
    auto watched = Open(msg.get(), &site);
    ASSERT_TRUE(watched);
    // A new view status takes effect through the form's sink: OnChange makes the form read it
    // again and become read-only.
    site->viewStatus = VCSTATUS_INTERACTIVE | VCSTATUS_READONLY;
    ASSERT_EQ(site->FormSink()->OnChange(VCDIR_NEXT), S_OK);
    EXPECT_FALSE(watched->CanEdit());
    // next starts as 1, so the check sees that OnActivateNext succeeds yet hands out no form.
    LPPERSISTMESSAGE next = reinterpret_cast<LPPERSISTMESSAGE>(1);
    EXPECT_EQ(site->FormSink()->OnActivateNext("IPM.Note", 0, 0, &next), S_OK);
    EXPECT_EQ(next, nullptr);
}

TEST_F(FormTest, AMessageThisProgramMayNotChangeIsOnlyShown)
{
    auto msg = Draft("Locked");
    const Bytes id = GetBin(msg.get(), PR_ENTRYID);
    // The test drops its reference to the draft, which was opened through the fixture's store,
    // before the same message is opened again through the store opened next.
    msg = nullptr;
    ComPtr<IMsgStore> readOnly;
    // The file at the fixture's path is opened a second time, through this store. The form then
    // finds the message not modifiable and offers no editing, saving or sending.
    ASSERT_EQ(mapi::OpenStoreFile(path, 0, readOnly.put()), S_OK);
    auto locked = OpenAs<IMessage>(readOnly.get(), id, 0);
    ASSERT_TRUE(locked);
    auto form = Open(locked.get());
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->Content().modifiable);
    EXPECT_FALSE(form->CanEdit() || form->CanSave() || form->CanSend());
    EXPECT_EQ(form->Content().subject, "Locked");
}

} // namespace

TEST(FormTimes, InTheOrderOfTheUiLanguage)
{
    // The caller's TZ is saved and restored at the end, unset again if it was unset, so other
    // tests keep their zone.
    const char* const zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-12 22:18 UTC.
    SYSTEMTIME st{2026, 12, 6, 12, 22, 18, 0, 0};
    FILETIME utc{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &utc));
    // 1033 (US English) gives month, day and year with a 12-hour clock; 1031 (German) gives
    // day.month.year with a 24-hour clock.
    SetThreadUILanguage(1033);
    EXPECT_EQ(mapi::FormContent::TimeText(utc), "12/12/2026 10:18 PM");
    SetThreadUILanguage(1031);
    EXPECT_EQ(mapi::FormContent::TimeText(utc), "12.12.2026 22:18");
    // Language 0 takes the thread back to the default UI language, so later tests are not
    // affected.
    SetThreadUILanguage(0);
    zone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}
