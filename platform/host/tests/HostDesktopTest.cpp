// The windowed host on a desktop with a window manager, as users start it: the toolkit has
// nothing to complain about on its standard error.
#include "HostFixture.h"

#include "DesktopSession.h"
#include "RunChild.h"
#include "VirtualDisplay.h"

#include <fstream>

TEST_F(HostFixture, WindowedHostStartsOnADesktopWithoutToolkitFaults)
{
    if (!VirtualDisplay::Available() || !DesktopSession::Available(false))
        GTEST_SKIP() << "Xvfb or the window manager is not installed";
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << display.error();
    DesktopSession desktop(display, false);
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    RegisterAddIn();
    const auto script = root.path() / "script.txt";
    // The explorer with its menu bar, and a second one opened while the host runs.
    std::ofstream(script) << "wait 1\nexplorer 6\nwait 1\nscreenshot \"Inbox - Mail Host\" windowed-explorer-desktop\nquit\n";
    ChildOptions options;
    options.environment["DISPLAY"] = display.name();
    options.environment["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + std::string(TOOLKIT_LEAKS);
    const ChildResult run = RunChild(MAILHOST_PROGRAM, {"--version", "12.0.6423.1000", "--script", script.string()}, options);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(HasLine(Lines(run.out), "explorer window shown")) << run.out;
    EXPECT_EQ(run.err.find("Gtk-CRITICAL"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Gtk-WARNING"), std::string::npos) << run.err;
}
