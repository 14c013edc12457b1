// The toolkit's message box and file dialog behind MessageBoxA and GetOpen/SaveFileNameA, answered
// by the test as a user would; queued answers come before them.
#include "ToolkitDialogs.h"
#include "ToolkitTestEnvironment.h"

#include "base/AnswerQueue.h"
#include "base/DisplayState.h"
#include "base/FileDialog.h"
#include "base/MessageBox.h"
#include "base/UiLanguage.h"
#include "ui/ToolkitPlatform.h"
#include "ui/WindowBinding.h"
#include "ui/WindowCapture.h"

#include "TempRoot.h"

#include <wx/button.h>
#include <wx/filedlg.h>

#include <wx/frame.h>
#include <wx/utils.h>

#include <cstring>
#include <fstream>

namespace {

// The answer queue is cleared before and after each test, so an answer one test leaves queued is
// not taken by the next. Each test also gets its own platform.
class Presenters : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLKIT();
        platform::ClearAnswers();
        m_platform = std::make_unique<platform::ui::ToolkitPlatform>();
    }
    void TearDown() override
    {
        m_platform.reset();
        platform::ClearAnswers();
    }

    std::unique_ptr<platform::ui::ToolkitPlatform> m_platform;
};

} // namespace

TEST_F(Presenters, TheToolkitDisplayFlagIsSetWhileThePlatformRuns)
{
    // The flag follows the platform's lifetime: once the platform is reset, the flag is off at
    // once.
    EXPECT_TRUE(platform::ToolkitDisplayRunning());
    m_platform.reset();
    EXPECT_FALSE(platform::ToolkitDisplayRunning());
}

TEST_F(Presenters, AMessageBoxOwnedByAWindowShowsItsButtonsAndGivesTheClickedOne)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Owner", wxDefaultPosition, wxSize(400, 300));
    frame->Show();
    // Attach gives the frame a native handle, and a box opened with that handle as owner must be
    // parented to the frame.
    const auto binding = platform::ui::WindowBinding::Attach(frame, "OwnerFrame");
    ASSERT_TRUE(binding);
    wxWindow* parent = nullptr;
    std::string shot;
    ModalAnswerer answerer([&](wxDialog& box) {
        parent = box.GetParent();
        EXPECT_EQ(box.GetTitle(), "Sync");
        EXPECT_NE(box.FindWindow(wxID_YES), nullptr);
        EXPECT_NE(box.FindWindow(wxID_CANCEL), nullptr);
        std::string error;
        shot = platform::ui::CaptureWindow(&box, "message-box", &error).string();
        EXPECT_FALSE(shot.empty()) << error;
        // The answerer clicks No, and MessageBoxA hands back IDNO. The prompt record keeps the
        // caption and the answer and marks the box as shown, not queued.
        ClickButton(box, wxID_NO);
    });
    EXPECT_EQ(MessageBoxA(binding->Handle(), "Delete the profile?", "Sync", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(parent, frame);
    const auto records = platform::PromptRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "Sync");
    EXPECT_EQ(records[0].answer, IDNO);
    EXPECT_FALSE(records[0].queued);
    frame->Destroy();
}

TEST_F(Presenters, AMessageBoxSpeaksTheUiLanguageWithItsButtonsInTheToolkitsOrder)
{
    const LANGID language = GetThreadUILanguage();
    // 0x0409, 0x040C and 0x0407 are the LANGIDs for US English, French and German; each row gives
    // the labels the box must show in that language.
    const struct {
        LANGID language;
        const char *yes, *no, *cancel;
    } cases[] = {{0x0409, "&Yes", "&No", "Cancel"},
                 {0x040C, "&Oui", "&Non", "Annuler"},
                 {0x0407, "&Ja", "&Nein", "Abbrechen"}};
    for (const auto& c : cases) {
        SetThreadUILanguage(c.language);
        // A new answerer is made for each language, so each box is checked against its own row of
        // the table.
        ModalAnswerer answerer([&](wxDialog& box) {
            auto* yes = dynamic_cast<wxButton*>(box.FindWindow(wxID_YES));
            auto* no = dynamic_cast<wxButton*>(box.FindWindow(wxID_NO));
            auto* cancel = dynamic_cast<wxButton*>(box.FindWindow(wxID_CANCEL));
            ASSERT_TRUE(yes && no && cancel);
            EXPECT_EQ(yes->GetLabel().utf8_string(), c.yes);
            EXPECT_EQ(no->GetLabel().utf8_string(), c.no);
            EXPECT_EQ(cancel->GetLabel().utf8_string(), c.cancel);
            // Cancel, No, Yes from left to right: the one that agrees last.
            EXPECT_LT(cancel->GetPosition().x, no->GetPosition().x);
            EXPECT_LT(no->GetPosition().x, yes->GetPosition().x);
            if (c.language == 0x040C) {
                std::string error;
                EXPECT_FALSE(platform::ui::CaptureWindow(&box, "message-box-fr", &error).empty()) << error;
            }
            ClickButton(box, wxID_YES);
        });
        EXPECT_EQ(MessageBoxA(nullptr, "Supprimer ?", "Sync", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
    }
    // The language the test began with is set back.
    SetThreadUILanguage(language);
}

TEST_F(Presenters, BoxesWithoutTheToolkitsOwnButtonsAnswerWithTheirIds)
{
    int round = 0;
    // One answerer serves all three boxes in turn, so the round count tells them apart.
    ModalAnswerer answerer([&](wxDialog& box) {
        ++round;
        if (round == 1) {
            // Abort, Retry, Ignore: the middle one.
            auto* retry = dynamic_cast<wxButton*>(box.FindWindow(wxID_NO));
            ASSERT_NE(retry, nullptr);
            EXPECT_EQ(retry->GetLabel(), "&Retry");
            ClickButton(box, wxID_NO);
        } else if (round == 2) {
            ClickButton(box, wxID_OK); // Retry of Retry, Cancel
        } else {
            box.EndModal(wxID_CANCEL); // the close box of an OK box
        }
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Disk", "Copy", MB_ABORTRETRYIGNORE), IDRETRY);
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Copy", MB_RETRYCANCEL), IDRETRY);
    // An OK box answers IDOK however it is closed.
    EXPECT_EQ(MessageBoxA(nullptr, "Done", "Copy", MB_OK | MB_ICONINFORMATION), IDOK);
}

TEST_F(Presenters, AQueuedAnswerComesBeforeTheToolkitsBox)
{
    ModalAnswerer answerer([](wxDialog& box) { box.EndModal(wxID_CANCEL); });
    // The queued answer is taken before any box is made, so the answerer is never called and the
    // record is marked as queued.
    ASSERT_TRUE(platform::PushAnswer("yes"));
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Sync", MB_YESNO), IDYES);
    EXPECT_EQ(answerer.answered(), 0);
    EXPECT_TRUE(platform::PromptRecords().at(0).queued);
}

TEST_F(Presenters, TheFileDialogGivesTheChosenPathOrNothingWhenCancelled)
{
    TempRoot root;
    const auto file = root.path() / "alarm.wav";
    // The file exists so that OFN_FILEMUSTEXIST is met.
    std::ofstream(file) << "RIFF";
    ModalAnswerer answerer([&](wxDialog& dialog) {
        auto* files = dynamic_cast<wxFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->GetMessage(), "Choose a sound");
        // The filter's NUL-separated pairs reach the dialog as the toolkit's bar-separated
        // wildcard.
        EXPECT_EQ(files->GetWildcard(), "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*");
        // answered() already counts the current call, so 1 means the first dialog, which is
        // answered with the file; the second dialog is cancelled.
        if (answerer.answered() == 1) {
            // The chooser takes the file once it has read its folder, a moment later.
            files->SetPath(wxString::FromUTF8(file.string()));
            // Waits up to 200 times 10 ms, about two seconds, for the chooser to report the path
            // before OK is pressed.
            for (int i = 0; i < 200 && files->GetPath().empty(); ++i) {
                wxYield();
                wxMilliSleep(10);
            }
            dialog.EndModal(wxID_OK);
        } else {
            dialog.EndModal(wxID_CANCEL);
        }
    });
    // nMaxFile gives the buffer's whole size, MAX_PATH bytes, for the chosen path.
    char path[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Wave Files (*.wav)\0*.wav\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = "Choose a sound";
    ofn.Flags = OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileNameA(&ofn)) << CommDlgExtendedError();
    EXPECT_EQ(std::string(path), file.string());
    // Cancelling returns FALSE with an extended error of 0, which tells a user's cancel apart from
    // a failure.
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(answerer.answered(), 2);
}
