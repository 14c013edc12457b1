// The program's frame on a virtual display: its pictures in English and German, help, a second
// start that brings a minimised window back, and a tray that the display lacks at first, then
// gains, loses and gains again; the frame under a window manager with its status bar as its bottom
// edge; under a window manager and a desktop tray, the user's clicks on the icon, its menu and a
// second start, as real input.
#include "DesktopSession.h"
#include "FakeTrayManager.h"
#include "ProgramFixture.h"
#include "RealInput.h"

#include "base/Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace programtest;
namespace fs = std::filesystem;

class FrameProgram : public Program {};

// The program's icon once the tray has docked it (a moment after the program put it there); 0
// when none comes.
RealInput::Window WaitForTrayIcon(const DesktopSession& desktop, const RealInput& input)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto icons = desktop.trayIcons();
        if (icons.size() == 1 && input.geometry(icons.front()))
            return icons.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// Whether the window is shown on the desktop within a few seconds.
bool ShownSoon(const RealInput& input, RealInput::Window window)
{
    for (int i = 0; i < 100; ++i) {
        if (input.visible(window))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The program on a desktop with a window manager and a tray, used with real input only: its
// window, and its icon in the tray. Each script ends in a wait (so that a test that fails with
// the window in the tray still ends); the program answers the user's input meanwhile.
class TrayProgram : public Program {
protected:
    void StartProgram(const std::string& script)
    {
        program = std::make_unique<FirstInstance>(Script("tray.txt", script), std::vector<std::string>{});
        ASSERT_EQ(program->child->readLine().rfind("tray icon=shown ", 0), 0u) << "no icon in the tray";
        window = input->waitForTitle("^Orvinta - ");
        ASSERT_NE(window, 0u) << "no window";
        icon = WaitForTrayIcon(*desktop, *input);
        ASSERT_NE(icon, 0u) << "the tray shows no icon";
    }

    // Clicks the middle of the icon with the button, once or twice in a row (a double-click).
    // Clicks apart are further apart than a double-click.
    void ClickIcon(int button, int count = 1)
    {
        const auto g = input->geometry(icon);
        ASSERT_TRUE(g.has_value()) << input->error();
        std::this_thread::sleep_until(lastClick + std::chrono::seconds(1));
        if (count == 1)
            ASSERT_TRUE(input->clickHeld(icon, g->width / 2, g->height / 2, button)) << input->error();
        else
            ASSERT_TRUE(input->click(icon, g->width / 2, g->height / 2, button, count)) << input->error();
        lastClick = std::chrono::steady_clock::now();
    }

    // Whether the window is shown on the desktop within a few seconds.
    bool Back() const { return ShownSoon(*input, window); }

    // Minimises the window as its minimise button does: it goes into the tray.
    void MinimizeByWindowManager()
    {
        ASSERT_TRUE(input->minimize(window)) << input->error();
        ASSERT_TRUE(input->waitGone(window, std::chrono::seconds(10))) << "the window stayed";
    }

    // The menu that the icon's right button opened: a window of the program's beside its window
    // and icon, with room for its items.
    RealInput::Window WaitForMenu() const
    {
        for (int i = 0; i < 100; ++i) {
            for (const auto w : input->findByClass("orvinta"))
                if (const auto g = input->geometry(w);
                    w != window && w != icon && g && g->width >= 50 && g->height >= 50)
                    return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    // Closes the window with its close box: the program ends.
    void Close()
    {
        ASSERT_TRUE(input->clickCloseBox(window)) << input->error();
        EXPECT_TRUE(input->waitGone(window));
        EXPECT_EQ(program->child->wait(), 0);
    }

    std::unique_ptr<FirstInstance> program;
    RealInput::Window window = 0;
    RealInput::Window icon = 0;
    std::chrono::steady_clock::time_point lastClick;
};

constexpr const char* kWaitForTheUser = "wait-tray 10\nwait-activate 60\nquit\n";

// The main window's placement as the program saved it on close.
std::optional<RECT> SavedPlacement()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    WINDOWPLACEMENT placement{};
    DWORD size = sizeof(placement);
    const LONG rc =
        RegQueryValueExA(key, "MainFramePos", nullptr, nullptr, reinterpret_cast<BYTE*>(&placement), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || size != sizeof(placement))
        return std::nullopt;
    return placement.rcNormalPosition;
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace

TEST_F(FrameProgram, TheFrameInEnglishAndGermanMinimisedAndRestoredWithoutATray)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    const auto english = Run({}, "screenshot frame-english\nstate\nminimize\nrestore\nquit\n");
    EXPECT_EQ(english.exitCode, 0) << english.err;
    EXPECT_NE(english.out.find("frame-english.png"), std::string::npos) << english.out;
    EXPECT_NE(english.out.find(" tray=none"), std::string::npos) << "a bare display has no tray: " << english.out;
    EXPECT_TRUE(HasLine(english.out, "minimize window=minimized")) << english.out;
    EXPECT_TRUE(HasLine(english.out, "restore window=normal")) << english.out;
    const auto german = Run({"/LCID1031"}, "screenshot frame-german\nquit\n");
    EXPECT_EQ(german.exitCode, 0) << german.err;
    EXPECT_NE(german.out.find("frame-german.png"), std::string::npos) << german.out;
}

TEST_F(FrameProgram, HelpTopicsOpenTheMainWindowsPage)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    const fs::path record = root.path() / "opened.txt";
    const fs::path opener = root.path() / "opener";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    ChildOptions options;
    options.environment["PLATFORM_SHELL_OPEN"] = opener.string();
    const auto result = Run({}, "help\nquit\n", options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(HasLine(result.out, "help window=normal")) << result.out;
    std::string page;
    for (int i = 0; i < 300 && page.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::getline(in, page);
    }
    EXPECT_EQ(page, (fs::path(ORVINTA_PROGRAM).parent_path() / "Manual" / "101.html").string());
}

TEST_F(FrameProgram, ASecondOlstartShowsAndRaisesAMinimisedWindow)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    SetDword(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", "SyncOnOutlookStart", 1);
    SetDword(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", "SyncOnOutlookStartDelay", 300);
    {
        // Without a tray the window starts minimised.
        FirstInstance first(Script("first.txt", "state\nwait-activate 60\nstate\nquit\n"), {"/olstart"});
        const std::string before = first.child->readLine();
        EXPECT_NE(before.find("state window=minimized pending=1 "), std::string::npos) << before;
        const auto second = Run({"/olstart"});
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_EQ(second.err, "");
        EXPECT_EQ(first.child->readLine(), "activate 1");
        const std::string after = first.child->readLine();
        EXPECT_NE(after.find("state window=normal pending=1 "), std::string::npos) << after;
        EXPECT_EQ(first.child->wait(), 0);
    }
    {
        // With a tray it starts in the tray, and the message reaches the tray's window.
        FakeTrayManager tray;
        ASSERT_TRUE(tray.ok());
        FirstInstance first(Script("first.txt", "state\nwait-activate 60\nstate\nquit\n"), {"/olstart"});
        const std::string before = first.child->readLine();
        EXPECT_NE(before.find("state window=tray pending=1 "), std::string::npos) << before;
        EXPECT_NE(before.find(" tray=shown"), std::string::npos) << before;
        const auto second = Run({"/olstart"});
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_EQ(first.child->readLine(), "activate 1");
        const std::string after = first.child->readLine();
        EXPECT_NE(after.find("state window=normal pending=1 "), std::string::npos) << after;
        EXPECT_EQ(first.child->wait(), 0);
    }
}

TEST_F(FrameProgram, ATrayThatComesLaterGetsTheIconGoesAndComesBack)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    FirstInstance first(Script("first.txt", "tray\n"
                                            "minimize\n"
                                            "wait-tray 30\n"
                                            "minimize\n"
                                            "tray-click double\n"
                                            "tray\n"
                                            "wait-tray 30 gone\n"
                                            "wait-tray 30\n"
                                            "tray-click double\n"
                                            "answer menu 32780\n"
                                            "tray-click right\n"
                                            "quit\n"),
                        {});
    EXPECT_EQ(first.child->readLine(), "tray icon=wanted state=- default=32781 window=normal");
    EXPECT_EQ(first.child->readLine(), "minimize window=minimized") << "no tray: an ordinary minimised window";

    // A tray appears: the icon goes there with the idle picture.
    auto tray = std::make_unique<FakeTrayManager>();
    ASSERT_TRUE(tray->ok());
    EXPECT_EQ(first.child->readLine(), "tray icon=shown state=idle default=32780 window=minimized");
    EXPECT_EQ(first.child->readLine(), "minimize window=tray") << "from now on into the tray";
    EXPECT_EQ(first.child->readLine(), "tray-click double window=normal");
    EXPECT_EQ(first.child->readLine(), "tray icon=shown state=idle default=32781 window=normal");

    // The taskbar goes and comes back: the icon with it.
    tray.reset();
    EXPECT_EQ(first.child->readLine(), "tray icon=none state=- default=32781 window=normal");
    tray = std::make_unique<FakeTrayManager>();
    ASSERT_TRUE(tray->ok());
    EXPECT_EQ(first.child->readLine(), "tray icon=shown state=idle default=32781 window=normal");
    EXPECT_EQ(first.child->readLine(), "tray-click double window=tray");
    EXPECT_EQ(first.child->readLine(), "answer menu 32780");
    EXPECT_EQ(first.child->readLine(), "tray-click right window=normal") << "Restore from the icon's menu";
    EXPECT_EQ(first.child->wait(), 0);
}

// Under a window manager that frames the window, every start puts the window back where and as
// large as it was, and so does every return from the tray: it neither grows nor wanders. The
// user sends it into the tray and brings it back with clicks on its icon, and closes it with its
// close box.
TEST_F(FrameProgram, TheWindowComesBackWhereAndAsLargeAsItWasAtEveryStart)
{
    if (!StartDesktop(true))
        GTEST_SKIP() << "no virtual display, window manager, tray or input tool";

    std::optional<RECT> first;
    std::optional<RealInput::Geometry> shown;
    auto lastClick = std::chrono::steady_clock::now();
    for (int start = 0; start < 4; ++start) {
        FirstInstance program(Script("start.txt", "wait-tray 10\nwait-activate 60\nquit\n"), {});
        ASSERT_EQ(program.child->readLine().rfind("tray icon=shown ", 0), 0u) << "start " << start << ": no icon";
        const RealInput::Window window = input->waitForTitle("^Orvinta - ");
        ASSERT_NE(window, 0u) << "start " << start << ": no window";
        const RealInput::Window icon = WaitForTrayIcon(*desktop, *input);
        ASSERT_NE(icon, 0u) << "start " << start << ": the tray shows no icon";
        for (const bool intoTray : {true, false}) {
            const auto at = input->geometry(icon);
            ASSERT_TRUE(at.has_value()) << input->error();
            // Clicks further apart than a double-click.
            std::this_thread::sleep_until(lastClick + std::chrono::seconds(1));
            ASSERT_TRUE(input->clickHeld(icon, at->width / 2, at->height / 2)) << input->error();
            lastClick = std::chrono::steady_clock::now();
            if (intoTray)
                ASSERT_TRUE(input->waitGone(window, std::chrono::seconds(10))) << "start " << start;
            else
                ASSERT_TRUE(ShownSoon(*input, window)) << "start " << start << ": the window stayed in the tray";
        }
        // Once the window manager has placed it again.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto geometry = input->geometry(window);
        ASSERT_TRUE(geometry.has_value()) << input->error();
        ASSERT_TRUE(input->clickCloseBox(window)) << input->error();
        ASSERT_EQ(program.child->wait(), 0);
        const auto saved = SavedPlacement();
        ASSERT_TRUE(saved.has_value()) << "start " << start << ": no placement saved";
        if (start == 0) {
            first = saved;
            shown = geometry;
            continue;
        }
        EXPECT_EQ(Text(*saved), Text(*first)) << "start " << start << ": the saved placement changed";
        EXPECT_EQ(geometry->width, shown->width) << "start " << start;
        EXPECT_EQ(geometry->height, shown->height) << "start " << start;
        EXPECT_EQ(geometry->x, shown->x) << "start " << start;
        EXPECT_EQ(geometry->y, shown->y) << "start " << start;
    }
}

// The frame under a window manager at its restored placement, the manager's decorations in the
// picture (frame-desktop): the status bar is the window's bottom edge, its grip whole in its
// corner (not cut by the manager's frame, no strip of the window's own below it) and the only
// one (none above the status bar). Below it lies only the manager's own resize handle.
TEST_F(FrameProgram, UnderAWindowManagerTheStatusBarIsTheBottomEdgeWithTheOnlyGrip)
{
    if (!StartDesktop())
        GTEST_SKIP() << "no virtual display, window manager or input tool";
    ASSERT_TRUE(desktop->ok());
    Register();
    // A start before, a while on the screen, saves the placement this one restores.
    ASSERT_EQ(Run({}, "wait-activate 2\nquit\n").exitCode, 0);
    ASSERT_TRUE(SavedPlacement());
    FirstInstance program(Script("desktop.txt", "screenshot frame-desktop\nwait-activate 60\nquit\n"), {});
    ChildProcess& child = *program.child;
    std::string seen;
    for (std::string line; seen.find("frame-desktop.png") == std::string::npos && !(line = child.readLine()).empty();)
        seen += line + "\n";
    ASSERT_NE(seen.find("frame-desktop.png"), std::string::npos) << seen;
    const auto windows = input->findByTitle("^Orvinta");
    ASSERT_FALSE(windows.empty());

    // The window's inside, as the display shows it.
    std::vector<std::vector<unsigned long>> pixels;
    if (Display* x = XOpenDisplay(display->name().c_str())) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, windows.front(), &attributes))
            if (XImage* image = XGetImage(x, windows.front(), 0, 0, static_cast<unsigned>(attributes.width),
                                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
                for (int y = 0; y < attributes.height; ++y) {
                    pixels.emplace_back();
                    for (int col = 0; col < attributes.width; ++col)
                        pixels.back().push_back(XGetPixel(image, col, y) & 0xFFFFFF);
                }
                XDestroyImage(image);
            }
        XCloseDisplay(x);
    }
    ASSERT_GT(pixels.size(), 100u);
    const int height = static_cast<int>(pixels.size());
    const int width = static_cast<int>(pixels.front().size());
    const auto channel = [](unsigned long p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    // The grip's lines: a mid grey, between the background's light grey and the text's dark one.
    const auto grip = [&](unsigned long p) {
        return channel(p, 16) >= 150 && channel(p, 16) <= 205 && channel(p, 0) >= 140 && channel(p, 0) <= 205 &&
               std::abs(channel(p, 16) - channel(p, 0)) < 24;
    };
    const auto gripPixels = [&](int top, int bottom) {
        int n = 0;
        for (int y = std::max(top, 0); y < bottom; ++y)
            for (int col = width - 24; col < width; ++col)
                n += grip(pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(col)]) ? 1 : 0;
        return n;
    };
    // The status bar's background reaches the last row: nothing of another colour below it.
    const unsigned long background = pixels[static_cast<std::size_t>(height - 2)][static_cast<std::size_t>(width / 2)];
    int other = 0;
    for (int col = 0; col < width - 24; ++col) {
        const unsigned long p = pixels[static_cast<std::size_t>(height - 1)][static_cast<std::size_t>(col)];
        for (int shift : {0, 8, 16})
            if (std::abs(channel(p, shift) - channel(background, shift)) > 16) {
                ++other;
                break;
            }
    }
    EXPECT_EQ(other, 0) << "a strip below the status bar";
    EXPECT_GT(gripPixels(height - 24, height - 1), 10) << "no grip in the corner";
    EXPECT_EQ(gripPixels(height - 1, height), 0) << "the grip is cut at the bottom";
    EXPECT_EQ(gripPixels(height - 64, height - 26), 0) << "a second grip above the status bar";
    ASSERT_EQ(Run({}).exitCode, 0);
    EXPECT_EQ(child.wait(), 0);
}

// A click on the icon: the window goes into the tray and comes back, also after the window
// manager's minimise took it there, and the same click again at the same point is the user's too.
TEST_F(TrayProgram, ASingleClickOnTheIconPutsTheWindowInTheTrayAndBringsItBack)
{
    if (!StartDesktop(true))
        GTEST_SKIP() << "no virtual display, window manager, tray or input tool";
    ASSERT_NO_FATAL_FAILURE(StartProgram(kWaitForTheUser));
    ASSERT_NO_FATAL_FAILURE(ClickIcon(1));
    ASSERT_TRUE(input->waitGone(window, std::chrono::seconds(10))) << "a click on the icon of a shown window hides it";
    ASSERT_NO_FATAL_FAILURE(ClickIcon(1));
    ASSERT_TRUE(Back()) << "a click on the icon brings the window back";
    for (int round = 0; round < 2; ++round) {
        ASSERT_NO_FATAL_FAILURE(MinimizeByWindowManager());
        ASSERT_NO_FATAL_FAILURE(ClickIcon(1));
        ASSERT_TRUE(Back()) << "round " << round << ": a click brings the minimised window back";
    }
    Close();
}

// A double-click is the same command as a click, not that command undone by its second press.
TEST_F(TrayProgram, ADoubleClickOnTheIconBringsTheWindowBackAndLeavesItThere)
{
    if (!StartDesktop(true))
        GTEST_SKIP() << "no virtual display, window manager, tray or input tool";
    ASSERT_NO_FATAL_FAILURE(StartProgram(kWaitForTheUser));
    for (int round = 0; round < 2; ++round) {
        ASSERT_NO_FATAL_FAILURE(MinimizeByWindowManager());
        ASSERT_NO_FATAL_FAILURE(ClickIcon(1, 2));
        ASSERT_TRUE(Back()) << "round " << round << ": a double-click brings the window back";
        // Longer than a double-click lasts: the second press did not send it back.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(input->visible(window)) << "round " << round << ": the window went back into the tray";
    }
    ASSERT_NO_FATAL_FAILURE(ClickIcon(1, 2));
    ASSERT_TRUE(input->waitGone(window, std::chrono::seconds(10))) << "a double-click hides a shown window";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_FALSE(input->visible(window)) << "the second press brought it back";
    ASSERT_NO_FATAL_FAILURE(ClickIcon(1, 2));
    ASSERT_TRUE(Back());
    Close();
}

// The right button opens the tray's menu at the icon; its Minimize and Restore, chosen with the
// keyboard, put the window into the tray and bring it back.
TEST_F(TrayProgram, TheIconsMenuMinimisesAndRestoresTheWindow)
{
    if (!StartDesktop(true))
        GTEST_SKIP() << "no virtual display, window manager, tray or input tool";
    ASSERT_NO_FATAL_FAILURE(StartProgram(kWaitForTheUser));
    const auto choose = [this](const char* key) {
        ASSERT_NO_FATAL_FAILURE(ClickIcon(3));
        const RealInput::Window menu = WaitForMenu();
        ASSERT_NE(menu, 0u) << "the right button opened no menu";
        // At the pointer, which is on the icon: the menu reaches to within the tray's height of it.
        const auto at = input->geometry(icon);
        const auto shown = input->geometry(menu);
        ASSERT_TRUE(at && shown) << input->error();
        const int x = at->x + at->width / 2;
        const int y = at->y + at->height / 2;
        const int apart = std::max({shown->x - x, x - (shown->x + shown->width), shown->y - y,
                                    y - (shown->y + shown->height), 0});
        EXPECT_LE(apart, 40) << "the menu opened at " << shown->x << "," << shown->y << ", away from " << x << ","
                             << y;
        ASSERT_TRUE(input->key(key)) << input->error();
        EXPECT_TRUE(input->waitGone(menu, std::chrono::seconds(10))) << "the menu stayed open";
    };
    ASSERT_NO_FATAL_FAILURE(choose("m"));
    ASSERT_TRUE(input->waitGone(window, std::chrono::seconds(10))) << "Minimize left the window shown";
    ASSERT_NO_FATAL_FAILURE(choose("r"));
    ASSERT_TRUE(Back()) << "Restore brought the window back";
    ASSERT_NO_FATAL_FAILURE(MinimizeByWindowManager());
    ASSERT_NO_FATAL_FAILURE(choose("r"));
    ASSERT_TRUE(Back()) << "Restore brought the minimised window back";
    Close();
}

// The icon's menu offers what the window is not: while the window shows, its Restore is greyed
// and its key does nothing (the menu stays open); while the window is in the tray, its Minimize
// is. The item that is offered does its work.
TEST_F(TrayProgram, TheIconsMenuOffersRestoreOnlyWhileTheWindowIsAwayAndMinimizeOnlyWhileItShows)
{
    if (!StartDesktop(true))
        GTEST_SKIP() << "no virtual display, window manager, tray or input tool";
    ASSERT_NO_FATAL_FAILURE(StartProgram(kWaitForTheUser));
    const auto tryKeys = [this](const char* greyed, const char* offered) {
        ASSERT_NO_FATAL_FAILURE(ClickIcon(3));
        const RealInput::Window menu = WaitForMenu();
        ASSERT_NE(menu, 0u) << "the right button opened no menu";
        ASSERT_TRUE(input->key(greyed)) << input->error();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(input->visible(menu)) << "\"" << greyed << "\" chose a command that has nothing to do";
        ASSERT_TRUE(input->key(offered)) << input->error();
        EXPECT_TRUE(input->waitGone(menu, std::chrono::seconds(10))) << "the menu stayed open";
    };
    ASSERT_NO_FATAL_FAILURE(tryKeys("r", "m"));
    ASSERT_TRUE(input->waitGone(window, std::chrono::seconds(10))) << "Minimize left the window shown";
    ASSERT_NO_FATAL_FAILURE(tryKeys("m", "r"));
    ASSERT_TRUE(Back()) << "Restore brought the window back";
    ASSERT_NO_FATAL_FAILURE(MinimizeByWindowManager());
    ASSERT_NO_FATAL_FAILURE(tryKeys("m", "r"));
    ASSERT_TRUE(Back()) << "Restore brought the minimised window back";
    Close();
}

// Starting the program again (no switches) while its window is in the tray brings the window
// back, every time.
TEST_F(TrayProgram, ASecondStartBringsTheWindowBackFromTheTray)
{
    if (!StartDesktop(true))
        GTEST_SKIP() << "no virtual display, window manager, tray or input tool";
    std::string script = "wait-tray 10\n";
    for (int round = 0; round < 3; ++round)
        script += "wait-activate 30\nstate\n";
    ASSERT_NO_FATAL_FAILURE(StartProgram(script + "wait-activate 60\nquit\n"));
    for (int round = 0; round < 3; ++round) {
        if (round == 1) {
            // Into the tray from its icon rather than by the window manager's minimise.
            ASSERT_NO_FATAL_FAILURE(ClickIcon(1));
            ASSERT_TRUE(input->waitGone(window, std::chrono::seconds(10)));
        } else {
            ASSERT_NO_FATAL_FAILURE(MinimizeByWindowManager());
        }
        const auto second = Run({});
        EXPECT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(program->child->readLine(), "activate 0") << "round " << round;
        const std::string state = program->child->readLine();
        EXPECT_EQ(state.rfind("state window=normal ", 0), 0u) << "round " << round << ": " << state;
        ASSERT_TRUE(Back()) << "round " << round << ": the second start left the window in the tray";
    }
    Close();
}

// Starts that end at once, before the window manager has framed the window or a moment after,
// save the placement the window was to show at, frame and all: the next start that stays shows
// the window where and as large as the first one did, not shorter by the frame nor larger.
TEST_F(FrameProgram, StartsThatQuitAtOnceKeepThePlacementTheWindowShowsAt)
{
    if (!StartDesktop())
        GTEST_SKIP() << "no virtual display, window manager or input tool";
    ASSERT_TRUE(desktop->ok());
    // A start that stays until a second start: the window's inside as the display shows it.
    const auto staying = [this](const std::string& what) -> std::optional<RealInput::Geometry> {
        FirstInstance program(Script("stay.txt", "wait-activate 3\nstate\nwait-activate 60\nquit\n"), {});
        const RealInput::Window window = input->waitForTitle("^Orvinta");
        EXPECT_NE(window, 0u) << what << ": no window";
        std::string line;
        while ((line = program.child->readLine()).rfind("state ", 0) != 0)
            if (line.empty())
                return std::nullopt;
        const auto geometry = window ? input->geometry(window) : std::nullopt;
        EXPECT_TRUE(geometry.has_value()) << what << ": " << input->error();
        EXPECT_EQ(Run({}).exitCode, 0);
        EXPECT_EQ(program.child->readLine(), "activate 0");
        EXPECT_EQ(program.child->wait(), 0);
        return geometry;
    };
    const auto first = staying("the first start");
    ASSERT_TRUE(first.has_value());
    const auto placed = SavedPlacement();
    ASSERT_TRUE(placed.has_value());
    const auto width = [](const RECT& r) { return r.right - r.left; };
    const auto height = [](const RECT& r) { return r.bottom - r.top; };

    // From a first start again (nothing saved), starts that end at once or after a moment.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tembrix\\settings", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "MainFramePos"), ERROR_SUCCESS);
    RegCloseKey(key);
    const char* scripts[] = {"quit\n", "quit\n", "state\nquit\n", "restore\nquit\n", "wait-activate 1\nquit\n",
                             "quit\n", "wait-activate 0\nquit\n", "quit\n"};
    int start = 0;
    for (const char* script : scripts) {
        ++start;
        const auto result = Run({}, script);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto saved = SavedPlacement();
        ASSERT_TRUE(saved.has_value()) << "start " << start;
        EXPECT_EQ(width(*saved), width(*placed)) << "start " << start << " (" << script << "): " << Text(*saved);
        EXPECT_EQ(height(*saved), height(*placed)) << "start " << start << " (" << script << "): " << Text(*saved);
    }
    const auto last = staying("the last start");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->x, first->x);
    EXPECT_EQ(last->y, first->y);
    EXPECT_EQ(last->width, first->width);
    EXPECT_EQ(last->height, first->height);
    const auto saved = SavedPlacement();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(Text(*saved), Text(*placed));
}
