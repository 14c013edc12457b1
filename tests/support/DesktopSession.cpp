/*
 * Starts a window manager, and optionally a system tray, on a given virtual display for tests that
 * need a desktop. The constructor spawns each program with DISPLAY set to that display and its
 * standard streams sent to /dev/null. It then polls over fresh X connections until the window
 * manager has named its check window and the tray owns its selection, and it records the first
 * failure in m_error. trayIcons opens its own connection, finds the tray's panel windows by class
 * hint and returns the deepest big mapped windows inside them, ordered left to right. The
 * destructor stops the tray, then the manager, each with SIGTERM, and reaps them.
 */
#include "DesktopSession.h"

#include "MissingProgram.h"

#include "VirtualDisplay.h"

#include "base/Process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Read so that spawned children inherit this process's environment, except DISPLAY.
extern char** environ;

namespace {

// Bounds each readiness wait; with a 50 ms pause between checks that is about 400 checks.
constexpr auto kStartTimeout = std::chrono::seconds(20);

// The window manager's stock settings, so that a user's own never reach the tests.
constexpr const char* kWindowManagerSettings = "/etc/xdg/openbox/rc.xml";

// Each probe opens its own connection, and this deleter closes it when the probe returns.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr Open(const std::string& name) { return DisplayPtr(XOpenDisplay(name.c_str())); }

// Windows come and go while a tree is read: an error for one that went must not end the test.
class IgnoreErrors {
public:
    // The handler returns 0 and drops every error; the previous handler is kept so the destructor
    // can restore it.
    explicit IgnoreErrors(Display* d) : m_display(d), m_previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }))
    {
    }
    ~IgnoreErrors()
    {
        XSync(m_display, False); // the errors still on their way
        XSetErrorHandler(m_previous);
    }
    IgnoreErrors(const IgnoreErrors&) = delete;
    IgnoreErrors& operator=(const IgnoreErrors&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous;
};

// A window manager that follows the desktop conventions names its check window on the root.
bool WindowManagerReady(const std::string& name)
{
    // Reads one window-typed item from the root's check property; only a WINDOW-typed answer with
    // exactly one item counts, and the returned data is freed either way.
    const auto d = Open(name);
    if (!d)
        return false;
    const Atom check = XInternAtom(d.get(), "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d.get(), DefaultRootWindow(d.get()), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return found;
}

// A tray owns the selection icons are docked through.
bool TrayReady(const std::string& name)
{
    const auto d = Open(name);
    if (!d)
        return false;
    const IgnoreErrors ignore(d.get());
    // The selection name carries the screen number, so screen 0 gives _NET_SYSTEM_TRAY_S0.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d.get()));
    return XGetSelectionOwner(d.get(), XInternAtom(d.get(), selection.c_str(), False)) != None;
}

// The deepest mapped windows under `window` that are big enough to show an icon: a docked
// icon's window, whose own inner windows (if any) are tiny.
constexpr int kSmallestIcon = 8;

// Both sides must be at least kSmallestIcon pixels.
bool Big(const XWindowAttributes& a) { return a.width >= kSmallestIcon && a.height >= kSmallestIcon; }

// Adds the deepest big mapped windows under `window`; true when there was one.
bool DeepestBig(Display* d, Window window, int originX, std::vector<std::pair<int, Window>>& out)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count))
        return false;
    bool any = false;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly ||
            !Big(a))
            continue;
        any = true;
        if (!DeepestBig(d, children[i], originX + a.x, out))
            out.emplace_back(originX + a.x, children[i]);
    }
    if (children)
        XFree(children);
    return any;
}

// The windows under `window` whose class hint (name or class) names this program.
void FindByClass(Display* d, Window window, const std::string& name, std::vector<Window>& found)
{
    XClassHint hint{};
    if (XGetClassHint(d, window, &hint)) {
        if ((hint.res_name && strcasecmp(hint.res_name, name.c_str()) == 0) ||
            (hint.res_class && strcasecmp(hint.res_class, name.c_str()) == 0))
            found.push_back(window);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        FindByClass(d, children[i], name, found);
    if (children)
        XFree(children);
}

} // namespace

// The tray program is checked only when a tray is asked for; the missing names are joined with ",
// " and reported once.
bool DesktopSession::Available(bool withTray)
{
    std::string missing;
    for (const char* program : {"openbox", "trayer"}) {
        if ((withTray || std::string_view(program) != "trayer") && platform::FindProgram(program).empty())
            missing += (missing.empty() ? "" : ", ") + std::string(program);
    }
    if (!missing.empty())
        ReportMissing(missing);
    return missing.empty();
}

// Each early return leaves m_error set, and the programs not yet started stay at their unstarted
// pid.
DesktopSession::DesktopSession(const VirtualDisplay& display, bool withTray) : m_display(display.name())
{
    if (!display.ok()) {
        m_error = "the display did not start";
        return;
    }
    if (!Available(withTray)) {
        m_error = withTray ? "openbox or trayer is not installed" : "openbox is not installed";
        return;
    }
    std::vector<std::string> manager{platform::FindProgram("openbox"), "--sm-disable"};
    if (std::filesystem::exists(kWindowManagerSettings))
        manager.insert(manager.end(), {"--config-file", kWindowManagerSettings});
    m_windowManager = start(manager);
    // When the manager never becomes ready the tray is not started.
    if (!waitUntil(WindowManagerReady, "the window manager"))
        return;
    if (!withTray)
        return;
    // A strip at the bottom right, wide enough for a few icons, that docks and sizes them.
    m_tray = start({platform::FindProgram("trayer"), "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                    "--width", "160", "--heighttype", "pixel", "--height", "32", "--SetDockType", "true",
                    "--SetPartialStrut", "true", "--expand", "false", "--transparent", "false", "--tint",
                    "0xd0d0d0", "--monitor", "primary"});
    // A tray that never takes its selection only sets m_error; the tray process keeps running
    // until the destructor stops it.
    waitUntil(TrayReady, "the system tray");
}

DesktopSession::~DesktopSession()
{
    // The tray is stopped before the window manager that it runs under.
    stop(m_tray);
    stop(m_windowManager);
}

pid_t DesktopSession::start(const std::vector<std::string>& args)
{
    // Any inherited DISPLAY is dropped and replaced, so the child attaches to this session's
    // display.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 8) != "DISPLAY=")
            env.emplace_back(*e);
    env.push_back("DISPLAY=" + m_display);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // argv needs non-const char pointers, so the arguments are copied into strings this function
    // owns.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin, stdout and stderr all go to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be a full path such as FindProgram
    // returns; -1 marks a failed start, which stop skips.
    const int rc = posix_spawn(&pid, copy[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool DesktopSession::waitUntil(bool (*ready)(const std::string&), const char* what)
{
    // Probes every 50 ms until the deadline; on a timeout m_error names what did not start.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready(m_display))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_error = std::string(what) + " did not start";
    return false;
}

void DesktopSession::stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // waitpid is retried only when a signal interrupts it; reaping the child keeps it from
    // lingering as a zombie.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Reset so that a second stop on the same pid does nothing.
    pid = -1;
}

std::vector<unsigned long> DesktopSession::trayIcons() const
{
    std::vector<unsigned long> icons;
    const auto d = Open(m_display);
    // Without a started tray there are no icons to find.
    if (!d || m_tray <= 0)
        return icons;
    const IgnoreErrors ignore(d.get());
    std::vector<Window> panels;
    FindByClass(d.get(), DefaultRootWindow(d.get()), "trayer", panels);
    // The panel holds the docked icons' windows.
    std::vector<std::pair<int, Window>> leaves;
    for (const Window panel : panels) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d.get(), panel, &a) && a.map_state == IsViewable)
            DeepestBig(d.get(), panel, 0, leaves);
    }
    // Pairs sort by x first, so the icons come out left to right, with the window id settling
    // ties.
    std::sort(leaves.begin(), leaves.end());
    for (const auto& [x, w] : leaves)
        icons.push_back(w);
    return icons;
}
