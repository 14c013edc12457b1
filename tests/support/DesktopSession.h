// A small desktop on a test's private display: a window manager that frames, focuses and closes
// windows as a user's does, and optionally a system tray that docks icons. Both are started by
// the test and stopped when the session ends, so real input (RealInput) meets what users meet.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class VirtualDisplay;

class DesktopSession {
public:
    // Starts the window manager on the display, and the tray when withTray is set; waits until
    // both have taken their place on the display. ok() tells whether they did.
    explicit DesktopSession(const VirtualDisplay& display, bool withTray = true);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Whether the programs a session needs are installed (in CI a missing one fails the
    // running test: see MissingProgram.h).
    static bool Available(bool withTray = true);

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // The windows of the icons docked in the tray, in the order the tray shows them.
    std::vector<unsigned long> trayIcons() const;

private:
    pid_t start(const std::vector<std::string>& args);
    bool waitUntil(bool (*ready)(const std::string& display), const char* what);
    void stop(pid_t& pid);

    std::string m_display;
    pid_t m_windowManager = -1;
    pid_t m_tray = -1;
    std::string m_error;
};
