// Real X input for tests: pointer moves, clicks and key strokes that reach a program through the
// X server as a user's do (no script command, no toolkit call), and the look-ups a test needs to
// aim them: windows by title or class, their place on the screen, the focused window.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class RealInput {
public:
    using Window = unsigned long;
    struct Geometry {
        int x = 0; // the window's inside (without the manager's frame), on the screen
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Input to this display (":N").
    explicit RealInput(std::string display);

    // Whether the input tool is installed (in CI a missing one fails the running test: see
    // MissingProgram.h).
    static bool Available();

    // Visible windows whose title (or class) matches the regular expression, oldest first.
    std::vector<Window> findByTitle(const std::string& pattern) const;
    std::vector<Window> findByClass(const std::string& pattern) const;
    // The first visible window with such a title once one shows; 0 when none did in time.
    Window waitForTitle(const std::string& pattern,
                        std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // Whether the window was gone (or hidden) within the time.
    bool waitGone(Window window, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // Whether the window is mapped (shown) now.
    bool visible(Window window) const;

    std::optional<Geometry> geometry(Window window) const;
    std::string title(Window window) const;
    // The window that has the keyboard focus (0 when none).
    Window focused() const;

    // Raises the window and gives it the focus, waiting until it has it.
    bool activate(Window window) const;
    // Moves the pointer to (x, y) inside the window and clicks `count` times with the button
    // (1 left, 2 middle, 3 right).
    bool click(Window window, int x, int y, int button = 1, int count = 1) const;
    // The same at a point of the screen.
    bool clickScreen(int x, int y, int button = 1, int count = 1) const;
    // One click as a user's finger makes it: the button is held down for a moment.
    bool clickHeld(Window window, int x, int y, int button = 1,
                   std::chrono::milliseconds held = std::chrono::milliseconds(150)) const;
    // Presses the left button at (x, y) inside the window, moves to (toX, toY) in steps as a
    // hand does, and lets go there.
    bool drag(Window window, int x, int y, int toX, int toY) const;
    // Clicks the close button in the title bar the window manager drew around the window.
    bool clickCloseBox(Window window) const;
    // Asks the window manager to minimise the window, as its minimise button does.
    bool minimize(Window window) const;
    // Types the text into the focused window, one key stroke a character.
    bool type(const std::string& text) const;
    // Presses and releases keys, e.g. "Escape", "Tab", "ctrl+o", "alt+F4" (one or more, spaced).
    bool key(const std::string& keys) const;

    // What the input tool said when the last call failed.
    const std::string& error() const { return m_error; }

private:
    // Where the pointer is on the screen.
    std::optional<std::pair<int, int>> pointer() const;
    // The tool's words that move the pointer to the point (none when it is there).
    std::vector<std::string> moveTo(int x, int y) const;
    std::optional<std::string> tool(const std::vector<std::string>& args) const;
    std::vector<Window> search(const std::string& option, const std::string& pattern) const;

    std::string m_display;
    mutable std::string m_error;
};
