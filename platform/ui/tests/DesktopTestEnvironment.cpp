/*
 * Starts the toolkit once per test process on a private virtual display with its own desktop
 * session, and shuts it down after the last test. A global test environment, registered during
 * static initialisation, runs SetUp before the first test. When the display, the desktop session
 * or real input is unavailable, SetUp returns at once, g_running stays false and the accessors
 * report no toolkit. The start order is display, desktop, making the display current, the assert
 * handler, the app instance, wxEntryStart and then OnInit. TearDown ends the toolkit before it
 * releases the desktop and the display it ran on.
 */
#include "DesktopTestEnvironment.h"

#include "DesktopSession.h"
#include "RealInput.h"
#include "VirtualDisplay.h"

#include <wx/app.h>
#include <wx/init.h>

#include <memory>

namespace toolkit_test {

namespace {

bool g_running = false;
std::string g_display;

class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!VirtualDisplay::Available() || !DesktopSession::Available(false) || !RealInput::Available())
            return;
        m_display = std::make_unique<VirtualDisplay>();
        // An ASSERT here returns from SetUp at the failed step, so g_running stays false and the
        // tests see no toolkit instead of a half-started one.
        ASSERT_TRUE(m_display->ok()) << m_display->error();
        m_desktop = std::make_unique<DesktopSession>(*m_display, false);
        ASSERT_TRUE(m_desktop->ok()) << m_desktop->error();
        m_display->makeCurrent();
        // A failed toolkit check is a failed test, not a dialog that waits for a click.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                              const wxString& msg) {
            ADD_FAILURE() << "toolkit check failed: " << cond.utf8_string() << " " << msg.utf8_string() << " in "
                          << func.utf8_string() << " (" << file.utf8_string() << ":" << line << ")";
        });
        wxApp::SetInstance(new wxApp);
        int argc = 1;
        static char name[] = "desktop_tests";
        char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit cannot start";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        // Set only after every step above has succeeded, so a true value means the app's OnInit
        // has run.
        g_running = true;
        g_display = m_display->name();
    }

    void TearDown() override
    {
        // The toolkit is cleaned up only if it started; the display and desktop are released in
        // either case, desktop first.
        if (g_running) {
            wxTheApp->OnExit();
            wxEntryCleanup();
            g_running = false;
        }
        m_desktop.reset();
        m_display.reset();
    }

private:
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<DesktopSession> m_desktop;
};

[[maybe_unused]] const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

} // namespace

bool ToolkitRunning()
{
    return g_running;
}

std::string DisplayName()
{
    // The name is reported only while the toolkit runs, so a display that was made but whose
    // toolkit failed to start never leaks out.
    return g_running ? g_display : std::string();
}

} // namespace toolkit_test
