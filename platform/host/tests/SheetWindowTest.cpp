// Property sheets in the host: an add-in's own sheet (PropertySheetA through "comctl32.dll")
// answered by a queued answer headless, and shown as a modal window by the windowed host, where
// a script goes on inside it; a page without a view says so in the host's language.
#include "HostFixture.h"
#include "VirtualDisplay.h"

#include "base/AnswerQueue.h"

#include <algorithm>
#include <cstdlib>

namespace {

class SheetWindows : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        platform::ClearAnswers();
        setenv("HOST_TEST_DIALOG", "1", 1);
    }
    void TearDown() override
    {
        unsetenv("HOST_TEST_DIALOG");
        platform::ClearAnswers();
        HostFixture::TearDown();
    }
};

} // namespace

TEST_F(SheetWindows, HeadlessTheSheetTakesTheQueuedAnswer)
{
    // The add-in must be registered before StartHost so the started host can load it and open its
    // Test Dialog.
    RegisterAddIn();
    auto program = StartHost();
    // One "ok" answer is queued for the next prompt. The first click takes it, so the page logs
    // apply and the sheet returns 1. The second click finds nothing queued, so the sheet is
    // cancelled: the page logs reset and the sheet returns 0.
    program->Execute("answer ok");
    program->Execute("click-item \"Test Dialog\" 108");
    // AddInLogOf returns every "sheet" entry logged so far, which is why the later expectation
    // repeats these two.
    EXPECT_EQ(AddInLogOf("sheet"), (std::vector<std::string>{"sheet page apply", "sheet 1"}));
    program->Execute("click-item \"Test Dialog\" 108"); // nothing queued: cancelled
    EXPECT_EQ(AddInLogOf("sheet"), (std::vector<std::string>{"sheet page apply", "sheet 1", "sheet page reset", "sheet 0"}));
}

TEST_F(SheetWindows, TheWindowedSheetIsModalAndTheScriptGoesOnInsideIt)
{
    // The windowed tests need a virtual X display; without one they are skipped rather than
    // failed.
    if (!VirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    RegisterAddIn();
    std::vector<std::string> lines;
    std::string text;
    // Step by step: command 1 to the page marks it changed and enables the sheet's control 12321.
    // The first click on 12321 applies and disables it. The second click meets a disabled control
    // and logs an error. Clicking 1 applies again and closes the sheet with 1. The final "windows"
    // listing must then no longer show the sheet.
    const std::string script = "click-item \"Test Dialog\" 108\n"
                               "windows\n"
                               "send \"Test Sheet Properties/Sheet Page\" WM_COMMAND 1\n"
                               "screenshot \"Test Sheet Properties\" sheet-apply-enabled\n"
                               "click-item \"Test Sheet Properties\" 12321\n"
                               "click-item \"Test Sheet Properties\" 12321\n"
                               "click-item \"Test Sheet Properties\" 1\n"
                               "windows\n"
                               "quit\n";
    // The run must exit with 0; the whole output in text is printed on any failure.
    ASSERT_EQ(RunWindowedHost(script, lines, &text), 0) << text;
    // One page view is expected because HOST_TEST_SHEET_NO_VIEW is unset, so the page gets a view
    // from SheetPageView.
    EXPECT_TRUE(HasLine(lines, "sheet window shown: 1 pages, 1 page views")) << text;
    EXPECT_TRUE(HasLine(lines, "window \"Test Sheet Properties\" class \"#32770\" shown")) << text;
    EXPECT_NE(text.find("screenshot "), std::string::npos) << text;
    EXPECT_NE(text.find("sheet-apply-enabled.png"), std::string::npos) << text;
    // Apply applied once and was disabled then; OK applied again and closed the sheet.
    EXPECT_TRUE(HasLine(lines, "error: the control 12321 is disabled")) << text;
    EXPECT_EQ(AddInLogOf("sheet"),
              (std::vector<std::string>{"sheet page changed", "sheet page apply", "sheet page apply", "sheet 1"}));
    const auto after = std::find(lines.rbegin(), lines.rend(), "click-item 1 \"OK\"");
    // This assertion guards the next check: if the OK line were missing, rfind would return npos,
    // find from npos would also give npos, and that check would pass vacuously.
    ASSERT_NE(after, lines.rend()) << text;
    // Nothing may name the sheet window after the last OK click, so the closing "windows" listing
    // must not contain it.
    EXPECT_EQ(text.find("\"Test Sheet Properties\"", text.rfind("click-item 1 \"OK\"")), std::string::npos) << text;
    EXPECT_EQ(lines.back(), "host stopped");
}

TEST_F(SheetWindows, APageWithoutAViewSpeaksTheHostsLanguage)
{
    if (!VirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    RegisterAddIn();
    std::vector<std::string> lines;
    std::string text;
    const std::string script = "click-item \"Test Dialog\" 108\n"
                               "screenshot \"Test Sheet Properties\" sheet-page-without-view-de\n"
                               "click-item \"Test Sheet Properties\" 2\n"
                               "quit\n";
    // The extra environment variable leaves the page without a view, and the language argument
    // sets the host's language for the sheet's own buttons.
    ASSERT_EQ(RunWindowedHost(script, lines, &text, "HOST_TEST_SHEET_NO_VIEW=1", "--language 1031"), 0) << text;
    EXPECT_TRUE(HasLine(lines, "sheet window shown: 1 pages, 0 page views")) << text;
    EXPECT_NE(text.find("sheet-page-without-view-de.png"), std::string::npos) << text;
    // Button 2 is expected to carry the host's label "Abbrechen" in the chosen language.
    EXPECT_TRUE(HasLine(lines, "click-item 2 \"Abbrechen\"")) << text;
    // Cancelling without any change logs only reset and the 0 result: no "changed" and no "apply".
    EXPECT_EQ(AddInLogOf("sheet"), (std::vector<std::string>{"sheet page reset", "sheet 0"}));
}

TEST_F(SheetWindows, QuittingInsideTheSheetCancelsIt)
{
    if (!VirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    RegisterAddIn();
    std::vector<std::string> lines;
    std::string text;
    // Quit is given while the modal sheet is still open; the "windows" line after it must never
    // run.
    ASSERT_EQ(RunWindowedHost("click-item \"Test Dialog\" 108\nquit\nwindows\n", lines, &text), 0) << text;
    EXPECT_EQ(AddInLogOf("sheet"), (std::vector<std::string>{"sheet page reset", "sheet 0"}));
    EXPECT_EQ(lines.back(), "host stopped");
    EXPECT_EQ(text.find("window \""), std::string::npos) << text; // nothing after quit ran
}
