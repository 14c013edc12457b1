// The built-in MAPI form in its toolkit window: loaded and shown through the form manager by a
// test site, owned by a program's window, typed into and clicked as a user would, closed with
// and without saving, and shown modally; pictures of it go to the artifacts folder.
#include "FormTestFixture.h"
#include "ToolkitDialogs.h"
#include "ToolkitTestEnvironment.h"

#include "base/MessageBox.h"
#include "base/UiLanguage.h"
#include "base/Window.h"
#include "ui/FormWindow.h"
#include "ui/ToolkitPlatform.h"
#include "ui/WindowBinding.h"
#include "ui/WindowCapture.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

using formtest::TestFormSite;
using mapi::BuiltInForm;
using platform::ui::FormWindow;

// Lets the toolkit draw and run what is pending (deferred deletions among it).
void Settle()
{
    // Five rounds are run because one round can queue more work, such as drawing after a page
    // change or a closed window that is only deleted on a later idle pass. ProcessIdle is where
    // the toolkit deletes windows whose Destroy was deferred, so windows closed just before are
    // gone once this returns.
    for (int i = 0; i < 5; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
        wxMilliSleep(10);
    }
}

// Searches the window and all its descendants for the name. The cast gives null both when no
// window has that name and when the one found is not a T.
template <class T>
T* Named(wxWindow* window, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, window));
}

// Sends the button's click event straight to its handler, as the toolkit does on a real press, so
// the window's own handler runs at once. A failed ASSERT here ends only this helper, and the test
// goes on with the failure recorded.
void Click(wxWindow* window, int id)
{
    auto* button = dynamic_cast<wxButton*>(window->FindWindow(id));
    ASSERT_NE(button, nullptr);
    // A disabled button is refused here, since a user could not press it.
    ASSERT_TRUE(button->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, id);
    // Handlers that read the event's object see the button, as they would after a real click.
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The window's fixed labels ("From:", "Subject:"), top to bottom.
std::vector<std::string> Labels(wxWindow* window)
{
    // Only direct children count, and only those that are shown and end in a colon, so a label
    // hidden for an absent field, such as the draft's missing sending time, is left out. The order
    // is that of the child list.
    std::vector<std::string> labels;
    for (wxWindow* child : window->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->IsShown() && text->GetLabel().EndsWith(":"))
            labels.push_back(text->GetLabel().utf8_string());
    return labels;
}

std::string ButtonText(wxWindow* window, int id)
{
    // The label comes back with its mnemonic ampersand, which the tests compare as part of the
    // text, as in "&Speichern".
    return window->FindWindow(id)->GetLabel().utf8_string();
}

std::vector<std::string> Columns(wxListCtrl* list)
{
    std::vector<std::string> titles;
    for (int i = 0; i < list->GetColumnCount(); ++i) {
        wxListItem column;
        // GetColumn fills only the fields the mask names, so the text has to be asked for here.
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(i, column);
        titles.push_back(column.GetText().utf8_string());
    }
    return titles;
}

// The thread's UI language for a test, and back after it.
class UiLanguageFor {
public:
    // Constructed first in a test body, so its destructor runs when the test ends, even after a
    // failing ASSERT.
    explicit UiLanguageFor(LANGID language) { SetThreadUILanguage(language); }
    ~UiLanguageFor() { SetThreadUILanguage(0); }
};

// Each test gets a toolkit platform and a shown owner frame bound as "ConflictList", whose handle
// can be passed to Open as the form's parent.
class FormWindowTest : public formtest::FormFixture {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLKIT();
        FormFixture::SetUp();
        m_platform = std::make_unique<platform::ui::ToolkitPlatform>();
        m_owner = new wxFrame(nullptr, wxID_ANY, "Conflicts", wxPoint(40, 40), wxSize(500, 400));
        m_owner->Show();
        m_binding = platform::ui::WindowBinding::Attach(m_owner, "ConflictList");
    }

    void TearDown() override
    {
        // When SetUp stopped before the platform was made, as when REQUIRE_TOOLKIT leaves early,
        // nothing after that point exists, so nothing is torn down.
        if (!m_platform)
            return;
        // The forms go first, then the binding and the owner. Destroy on a frame is deferred, so
        // Settle runs before the platform is reset, and the frame is deleted while the toolkit
        // still runs.
        FormFixture::TearDown();
        m_binding.reset();
        m_owner->Destroy();
        Settle();
        m_platform.reset();
    }

    // The form's toolkit window.
    FormWindow* WindowOf(BuiltInForm* form)
    {
        // FrameOf maps the form's native handle back to the toolkit frame bound to it; the cast
        // gives null when that frame is not a FormWindow.
        return dynamic_cast<FormWindow*>(platform::ui::WindowBinding::FrameOf(form->Window()));
    }

    std::unique_ptr<platform::ui::ToolkitPlatform> m_platform;
    wxFrame* m_owner = nullptr;
    std::shared_ptr<platform::ui::WindowBinding> m_binding;
};

} // namespace

TEST_F(FormWindowTest, TheWindowShowsTheWholeMessage)
{
    auto msg = Draft("Quarterly figures");
    // With the owner's bound handle as parent, the toolkit window becomes a child of m_owner,
    // which is checked below. The flags allow saving and submitting a new message, and Save and
    // Send are expected to be enabled.
    auto form = Open(msg.get(), nullptr, VCSTATUS_INTERACTIVE, VCSTATUS_NEW_MESSAGE | VCSTATUS_SAVE | VCSTATUS_SUBMIT,
                     std::nullopt, m_binding->Handle());
    ASSERT_TRUE(form);
    ASSERT_NE(form->Window(), nullptr);
    // The native window is found by its class and by a title made of the subject, a dash and the
    // message class.
    EXPECT_EQ(FindWindowA("MapiFormWindow", "Quarterly figures - IPM.Note"), form->Window());
    EXPECT_TRUE(IsWindowVisible(form->Window()));
    FormWindow* window = WindowOf(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), m_owner);
    EXPECT_EQ(window->GetTitle(), "Quarterly figures - IPM.Note");
    EXPECT_EQ(Named<wxTextCtrl>(window, "subject")->GetValue(), "Quarterly figures");
    EXPECT_EQ(Named<wxTextCtrl>(window, "body")->GetValue(), "First line\nSecond line");
    EXPECT_TRUE(Named<wxTextCtrl>(window, "subject")->IsEditable());
    auto* attachments = Named<wxListCtrl>(window, "attachments");
    ASSERT_EQ(attachments->GetItemCount(), 1);
    EXPECT_EQ(attachments->GetItemText(0), "report.pdf");
    auto* properties = Named<wxListCtrl>(window, "properties");
    // There is one row for each property the form loaded, and the Attachments tab shows its count
    // in brackets.
    EXPECT_EQ(properties->GetItemCount(), int(form->Content().properties.size()));
    auto* pages = Named<wxNotebook>(window, "pages");
    EXPECT_EQ(pages->GetPageText(1), "Attachments (1)");
    EXPECT_TRUE(window->FindWindow(wxID_SAVE)->IsEnabled());
    EXPECT_TRUE(window->FindWindow(FormWindow::kSendId)->IsEnabled());

    Settle();
    std::string error;
    const auto shot = platform::ui::CaptureWindow(window, "form-window", &error);
    ASSERT_FALSE(shot.empty()) << error;
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(shot.string()), wxBITMAP_TYPE_PNG));
    // The picture is as wide as the window, so the whole window was captured rather than a part of
    // it.
    EXPECT_EQ(image.GetWidth(), window->GetSize().x);
    // Page 2 is the properties list and page 1 the attachments. Each switch is settled before its
    // picture so that the new page is drawn.
    pages->SetSelection(2);
    Settle();
    EXPECT_FALSE(platform::ui::CaptureWindow(window, "form-window-properties", &error).empty()) << error;
    pages->SetSelection(1);
    Settle();
    EXPECT_FALSE(platform::ui::CaptureWindow(window, "form-window-attachments", &error).empty()) << error;

    // The program closes the window as it would any other: the form shuts down with it.
    SendMessageA(form->Window(), WM_CLOSE, 0, 0);
    Settle();
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Shutdown);
    EXPECT_EQ(FindWindowA("MapiFormWindow", nullptr), nullptr);
    EXPECT_EQ(TestFormSite::s_live, live);
}

TEST_F(FormWindowTest, TypingSavingAndSendingGoThroughTheForm)
{
    auto msg = Draft("Draft");
    auto form = Open(msg.get());
    ASSERT_TRUE(form);
    FormWindow* window = WindowOf(form.get());
    ASSERT_NE(window, nullptr);
    // SetValue raises the text-change event, so the form turns dirty and the title follows the new
    // subject without any click.
    Named<wxTextCtrl>(window, "subject")->SetValue("Final");
    Named<wxTextCtrl>(window, "body")->SetValue("Typed text");
    EXPECT_TRUE(form->Dirty());
    EXPECT_EQ(window->GetTitle(), "Final - IPM.Note");
    Click(window, wxID_SAVE);
    EXPECT_FALSE(form->Dirty());
    // Reopen reads the message afresh, so the subject and body checked here are what Save stored,
    // not what the window holds.
    auto stored = Reopen(msg.get());
    EXPECT_EQ(mapitest::GetText(stored.get(), PR_SUBJECT), "Final");
    EXPECT_EQ(mapitest::GetText(stored.get(), PR_BODY), "Typed text");

    // Sending closes the form by itself and asks no question, so no prompt is recorded.
    Click(window, FormWindow::kSendId);
    Settle();
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Shutdown);
    EXPECT_EQ(FindWindowA("MapiFormWindow", nullptr), nullptr);
    EXPECT_TRUE(platform::PromptRecords().empty());
}

TEST_F(FormWindowTest, ClosingAChangedFormAsksAndCanBeCancelled)
{
    auto msg = Draft("Question");
    auto form = Open(msg.get());
    ASSERT_TRUE(form);
    FormWindow* window = WindowOf(form.get());
    ASSERT_NE(window, nullptr);
    Named<wxTextCtrl>(window, "subject")->SetValue("Changed");
    // Queued answers take the user's place at the save question. "cancel" keeps the form open and
    // in its normal state; "yes" then saves the change before the window shuts down, which makes
    // two questions in all.
    platform::PushAnswer("cancel");
    window->Close();
    Settle();
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Normal);
    EXPECT_TRUE(window->IsShown());
    platform::PushAnswer("yes");
    Click(window, wxID_CLOSE);
    Settle();
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Shutdown);
    EXPECT_EQ(mapitest::GetText(Reopen(msg.get()).get(), PR_SUBJECT), "Changed");
    ASSERT_EQ(platform::PromptRecords().size(), 2u);
}

TEST_F(FormWindowTest, AReadOnlyViewShowsTheMessageWithoutChanges)
{
    auto msg = Draft("Look only");
    // READONLY makes both texts read-only and turns Save and Send off.
    auto form = Open(msg.get(), nullptr, VCSTATUS_INTERACTIVE | VCSTATUS_READONLY);
    ASSERT_TRUE(form);
    FormWindow* window = WindowOf(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(Named<wxTextCtrl>(window, "subject")->IsEditable());
    EXPECT_FALSE(Named<wxTextCtrl>(window, "body")->IsEditable());
    EXPECT_FALSE(window->FindWindow(wxID_SAVE)->IsEnabled());
    EXPECT_FALSE(window->FindWindow(FormWindow::kSendId)->IsEnabled());
    Settle();
    std::string error;
    EXPECT_FALSE(platform::ui::CaptureWindow(window, "form-window-read-only", &error).empty()) << error;
}

TEST_F(FormWindowTest, AModalFormReturnsFromTheVerbOnceClosed)
{
    auto msg = Draft("Modal");
    int shown = 0;
    // The answerer is called while the modal window runs. Closing it there ends the modal loop,
    // which is what lets Open return on the next line.
    ModalAnswerer answerer([&](wxDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.GetTitle(), "Modal - IPM.Note");
        dialog.Close();
    });
    auto form = Open(msg.get(), nullptr, VCSTATUS_INTERACTIVE | VCSTATUS_MODAL);
    // Open returned: the window was shown modally and closed by the answerer.
    EXPECT_EQ(shown, 1);
    // Once closed, the form is no longer among the open forms, and its native window is gone after
    // the deferred deletion.
    EXPECT_TRUE(mapi::OpenForms().empty());
    Settle();
    EXPECT_EQ(FindWindowA("MapiFormWindow", nullptr), nullptr);
    EXPECT_EQ(TestFormSite::s_live, live);
}

TEST_F(FormWindowTest, AGermanRunShowsTheFormAndItsQuestionInGerman)
{
    // 1031 is the LANGID 0x0407, German (Germany).
    UiLanguageFor german(1031);
    auto msg = Draft("Zahlen");
    auto form = Open(msg.get());
    ASSERT_TRUE(form);
    FormWindow* window = WindowOf(form.get());
    ASSERT_NE(window, nullptr);
    // The draft has no sending or receiving time.
    EXPECT_EQ(Labels(window), (std::vector<std::string>{"Von:", "An:", "Cc:", "Erstellt:", "Ge\u00e4ndert:",
                                                        "Betreff:"}));
    auto* pages = Named<wxNotebook>(window, "pages");
    EXPECT_EQ(pages->GetPageText(0), "Nachricht");
    EXPECT_EQ(pages->GetPageText(1), "Anlagen (1)");
    // The Properties tab counts the form's properties in brackets, like the Attachments tab.
    EXPECT_EQ(pages->GetPageText(2).utf8_string(),
              "Eigenschaften (" + std::to_string(form->Content().properties.size()) + ")");
    auto* attachments = Named<wxListCtrl>(window, "attachments");
    EXPECT_EQ(Columns(attachments), (std::vector<std::string>{"Name", "Gr\u00f6\u00dfe"}));
    // The size column gives a number and a German unit; only the unit is checked, since the number
    // depends on the attachment.
    EXPECT_TRUE(attachments->GetItemText(0, 1).EndsWith(" Bytes")) << attachments->GetItemText(0, 1);
    auto* properties = Named<wxListCtrl>(window, "properties");
    EXPECT_EQ(Columns(properties), (std::vector<std::string>{"Eigenschaft", "Kennung", "Wert"}));
    // Boolean values are shown in the UI language, so PR_HASATTACH of a draft with one attachment
    // reads as true in German.
    const long hasAttach = properties->FindItem(-1, "PR_HASATTACH");
    ASSERT_GE(hasAttach, 0);
    EXPECT_EQ(properties->GetItemText(hasAttach, 2), "wahr");
    EXPECT_EQ(ButtonText(window, wxID_SAVE), "&Speichern");
    EXPECT_EQ(ButtonText(window, FormWindow::kSendId), "Se&nden");
    EXPECT_EQ(ButtonText(window, wxID_CLOSE), "S&chlie\u00dfen");
    Settle();
    std::string error;
    EXPECT_FALSE(platform::ui::CaptureWindow(window, "form-window-de", &error).empty()) << error;
    pages->SetSelection(1);
    Settle();
    EXPECT_FALSE(platform::ui::CaptureWindow(window, "form-window-attachments-de", &error).empty()) << error;
    pages->SetSelection(2);
    Settle();
    EXPECT_FALSE(platform::ui::CaptureWindow(window, "form-window-properties-de", &error).empty()) << error;

    // Closing with a changed text asks in German, in the toolkit's box, with German buttons; No
    // drops the change.
    unsetenv("PLATFORM_MESSAGEBOX");
    // An empty subject shows as "(kein Betreff)" in the title, and the save question quotes the
    // same placeholder between German quotation marks.
    Named<wxTextCtrl>(window, "subject")->SetValue("");
    EXPECT_EQ(window->GetTitle(), "(kein Betreff) - IPM.Note");
    int asked = 0;
    ModalAnswerer answerer([&](wxDialog& box) {
        ++asked;
        auto* question = dynamic_cast<wxGenericMessageDialog*>(&box);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->GetMessage().utf8_string(),
                  "M\u00f6chten Sie die \u00c4nderungen an \u201e(kein Betreff)\u201c speichern?");
        EXPECT_EQ(ButtonText(&box, wxID_YES), "&Ja");
        EXPECT_EQ(ButtonText(&box, wxID_NO), "&Nein");
        EXPECT_EQ(ButtonText(&box, wxID_CANCEL), "Abbrechen");
        std::string shotError;
        EXPECT_FALSE(platform::ui::CaptureWindow(&box, "form-save-question-de", &shotError).empty()) << shotError;
        // No closes the form without saving, so the stored subject stays "Zahlen" although the
        // window held an empty one.
        ClickButton(box, wxID_NO);
    });
    Click(window, wxID_CLOSE);
    Settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form->GetState(), BuiltInForm::State::Shutdown);
    EXPECT_EQ(mapitest::GetText(Reopen(msg.get()).get(), PR_SUBJECT), "Zahlen");
}
