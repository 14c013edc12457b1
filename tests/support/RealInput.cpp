/*
 * Drives xdotool as a child process with DISPLAY set to the test's display for searches, focus,
 * clicks, drags and keys, and asks the X server directly through Xlib for geometry, visibility,
 * the pointer and the frame extents. A failing call leaves a message in m_error, and a successful
 * tool run clears it. The click and drag methods first read the window's geometry to turn window
 * points into screen points, then join one pointer move (left out when the pointer is already
 * there) and the button words into a single tool run.
 */
#include "RealInput.h"

#include "MissingProgram.h"

#include "RunChild.h"

#include "base/Process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>
#include <thread>

namespace {

// Lets a unique_ptr close each opened display connection on every return path.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The frame the window manager drew around a window: left, right, top, bottom.
std::optional<std::array<long, 4>> FrameExtents(const std::string& name, unsigned long window)
{
    const std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(name.c_str()));
    if (!d)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::array<long, 4>> extents;
    // Reads at most four 32-bit items, and takes them only when there are exactly four CARDINALs,
    // so a window the manager never framed gives nullopt. Xlib returns 32-bit items as longs,
    // hence the cast.
    if (XGetWindowProperty(d.get(), window, XInternAtom(d.get(), "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        const auto* values = reinterpret_cast<const long*>(data);
        extents = std::array<long, 4>{values[0], values[1], values[2], values[3]};
    }
    // The buffer is freed even when the property had the wrong type or count.
    if (data)
        XFree(data);
    return extents;
}

} // namespace

RealInput::RealInput(std::string display) : m_display(std::move(display)) {}

bool RealInput::Available()
{
    if (platform::FindProgram("xdotool").empty()) {
        ReportMissing("xdotool");
        return false;
    }
    return true;
}

std::optional<std::string> RealInput::tool(const std::vector<std::string>& args) const
{
    // The child gets DISPLAY from m_display, so input goes to the test's display whatever this
    // process's own DISPLAY is.
    ChildOptions options;
    options.environment["DISPLAY"] = m_display;
    const std::string program = platform::FindProgram("xdotool");
    if (program.empty()) {
        m_error = "xdotool is not installed";
        return std::nullopt;
    }
    const auto result = RunChild(program, args, options);
    // A non-zero exit keeps the tool's error output as the message; success clears m_error, so
    // error() always describes the last call.
    if (result.exitCode != 0) {
        m_error = result.err.empty() ? "xdotool failed" : result.err;
        return std::nullopt;
    }
    m_error.clear();
    return result.out;
}

std::vector<RealInput::Window> RealInput::search(const std::string& option, const std::string& pattern) const
{
    std::vector<Window> windows;
    // No match is an exit code of 1 with no output: an empty list, not an error.
    const auto out = tool({"search", "--onlyvisible", option, pattern});
    if (!out) {
        m_error.clear();
        return windows;
    }
    // The tool prints decimal window ids separated by white space; reading stops at the first
    // token that is not a number.
    std::istringstream in(*out);
    for (unsigned long w = 0; in >> w;)
        windows.push_back(w);
    return windows;
}

std::vector<RealInput::Window> RealInput::findByTitle(const std::string& pattern) const
{
    return search("--name", pattern);
}

std::vector<RealInput::Window> RealInput::findByClass(const std::string& pattern) const
{
    return search("--class", pattern);
}

RealInput::Window RealInput::waitForTitle(const std::string& pattern, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A do-while searches once even with a zero timeout, then polls every 100 ms; a 250 ms timeout
    // gives about three searches. The first (oldest) match is returned.
    do {
        const auto found = findByTitle(pattern);
        if (!found.empty())
            return found.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

bool RealInput::visible(Window window) const
{
    const std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(m_display.c_str()));
    if (!d)
        return false;
    // A window that is gone answers with an error, which must not end the test.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes a{};
    // XGetWindowAttributes returns zero on failure; only IsViewable counts as shown, so an
    // unmapped window, or one inside an unmapped parent, is not visible.
    const bool shown = XGetWindowAttributes(d.get(), window, &a) && a.map_state == IsViewable;
    // XSync makes the server's answers (and any error) arrive while the silent handler is still
    // installed; restoring the handler first would let a late error reach the previous one.
    XSync(d.get(), False);
    XSetErrorHandler(previous);
    return shown;
}

bool RealInput::waitGone(Window window, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Hidden counts as gone, so a minimised window also ends the wait.
    do {
        if (!visible(window))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::optional<RealInput::Geometry> RealInput::geometry(Window window) const
{
    // From the server itself: the input tool counts a managed window's frame twice.
    const std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(m_display.c_str()));
    if (!d) {
        m_error = "the display cannot be opened";
        return std::nullopt;
    }
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes a{};
    int x = 0, y = 0;
    ::Window child = 0;
    // Translating the window's (0, 0) to the root gives the inside's top-left corner on the
    // screen; width and height come from the attributes and exclude the frame.
    const bool found = XGetWindowAttributes(d.get(), window, &a) &&
                       XTranslateCoordinates(d.get(), window, DefaultRootWindow(d.get()), 0, 0, &x, &y, &child);
    XSync(d.get(), False);
    XSetErrorHandler(previous);
    if (!found) {
        m_error = "no such window";
        return std::nullopt;
    }
    return Geometry{x, y, a.width, a.height};
}

std::string RealInput::title(Window window) const
{
    auto out = tool({"getwindowname", std::to_string(window)});
    if (!out)
        return {};
    // Trailing newlines are stripped; a failed call and an empty title both give "".
    while (!out->empty() && out->back() == '\n')
        out->pop_back();
    return *out;
}

RealInput::Window RealInput::focused() const
{
    const auto out = tool({"getwindowfocus", "-f"});
    // "12345\n" parses as 12345; a failed call gives 0, the same as no focus.
    return out ? std::strtoul(out->c_str(), nullptr, 10) : 0;
}

bool RealInput::activate(Window window) const
{
    // --sync makes the tool wait until the window is active before it returns.
    return tool({"windowactivate", "--sync", std::to_string(window)}).has_value();
}

bool RealInput::click(Window window, int x, int y, int button, int count) const
{
    const auto g = geometry(window);
    if (!g) {
        m_error = "the window has no place on the screen";
        return false;
    }
    // A window whose inside starts at (100, 50) and a click at (10, 20) give the screen point
    // (110, 70).
    return clickScreen(g->x + x, g->y + y, button, count);
}

std::optional<std::pair<int, int>> RealInput::pointer() const
{
    const std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(m_display.c_str()));
    if (!d)
        return std::nullopt;
    ::Window root = 0, child = 0;
    int x = 0, y = 0, inX = 0, inY = 0;
    unsigned int buttons = 0;
    // XQueryPointer returns False when the pointer is on another screen.
    if (!XQueryPointer(d.get(), DefaultRootWindow(d.get()), &root, &child, &x, &y, &inX, &inY, &buttons))
        return std::nullopt;
    return std::pair{x, y};
}

std::vector<std::string> RealInput::moveTo(int x, int y) const
{
    // The tool waits for a move to the point the pointer is at already until its own time-out
    // (15 seconds): a second click at the same point is not moved to it.
    if (pointer() == std::pair{x, y})
        return {};
    return {"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.1"};
}

bool RealInput::clickScreen(int x, int y, int button, int count) const
{
    std::vector<std::string> args = moveTo(x, y);
    // A short pause between clicks keeps them within a double-click's time, yet apart.
    args.insert(args.end(), {"click", "--repeat", std::to_string(count), "--delay", "80", std::to_string(button)});
    return tool(args).has_value();
}

bool RealInput::clickHeld(Window window, int x, int y, int button, std::chrono::milliseconds held) const
{
    const auto g = geometry(window);
    if (!g) {
        m_error = "the window has no place on the screen";
        return false;
    }
    std::vector<std::string> args = moveTo(g->x + x, g->y + y);
    const std::string b = std::to_string(button);
    // The hold is given in seconds as the tool's sleep takes it: 150 ms becomes "0.150000".
    args.insert(args.end(), {"mousedown", b, "sleep", std::to_string(held.count() / 1000.0), "mouseup", b});
    return tool(args).has_value();
}

bool RealInput::drag(Window window, int x, int y, int toX, int toY) const
{
    const auto g = geometry(window);
    if (!g) {
        m_error = "the window has no place on the screen";
        return false;
    }
    std::vector<std::string> args = moveTo(g->x + x, g->y + y);
    args.insert(args.end(), {"mousedown", "1", "sleep", "0.1"});
    // Eight evenly spaced points with integer division: from x 0 to 100 they are 12, 25, 37, 50,
    // 62, 75, 87 and 100. The last step always lands exactly on the target, with 30 ms between
    // steps.
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i)
        args.insert(args.end(), {"mousemove", std::to_string(g->x + x + (toX - x) * i / kSteps),
                                 std::to_string(g->y + y + (toY - y) * i / kSteps), "sleep", "0.03"});
    args.insert(args.end(), {"mouseup", "1"});
    return tool(args).has_value();
}

bool RealInput::minimize(Window window) const
{
    return tool({"windowminimize", std::to_string(window)}).has_value();
}

bool RealInput::clickCloseBox(Window window) const
{
    const auto g = geometry(window);
    const auto frame = FrameExtents(m_display, window);
    // The third extent is the title bar's height; zero or less means the manager drew no title
    // bar.
    if (!g || !frame || (*frame)[2] <= 0) {
        m_error = "the window has no title bar";
        return false;
    }
    // The close button is the last one at the right end of the title bar.
    const long right = g->x + g->width + (*frame)[1];
    const long top = g->y - (*frame)[2];
    return clickScreen(static_cast<int>(right - (*frame)[2] / 2 - 2), static_cast<int>(top + (*frame)[2] / 2));
}

bool RealInput::type(const std::string& text) const
{
    // "--" ends the tool's options, so text that starts with "-" is typed rather than read as an
    // option; keys follow 30 ms apart.
    return tool({"type", "--delay", "30", "--", text}).has_value();
}

bool RealInput::key(const std::string& keys) const
{
    std::vector<std::string> args{"key", "--delay", "60"};
    // Splits on white space: "ctrl+o Escape" becomes key --delay 60 ctrl+o Escape, pressed in that
    // order 60 ms apart.
    std::istringstream in(keys);
    for (std::string k; in >> k;)
        args.push_back(k);
    return tool(args).has_value();
}
