/*
 * Spawns Xvfb with -displayfd and reads the display number it writes to a pipe, giving the name
 * ":N"; the constructor reports a failed start through ReportMissing. The destructor restores
 * DISPLAY when makeCurrent changed it, then terminates and reaps the server. run executes a shell
 * command with DISPLAY set to that name.
 */
#include "VirtualDisplay.h"

#include "MissingProgram.h"

#include "base/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Waiting longer than this for the server to report its display means it will not.
constexpr auto kStartTimeout = std::chrono::seconds(20);

// Wraps the text in single quotes and turns each quote into '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s'.
std::string QuoteForShell(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

bool VirtualDisplay::Available()
{
    if (platform::FindProgram("Xvfb").empty()) {
        ReportMissing("Xvfb");
        return false;
    }
    return true;
}

VirtualDisplay::VirtualDisplay(int width, int height)
{
    start(width, height);
    if (!ok())
        ReportMissing("The virtual display (" + m_error + ")");
}

void VirtualDisplay::start(int width, int height)
{
    const std::string program = platform::FindProgram("Xvfb");
    if (program.empty()) {
        m_error = "Xvfb is not installed";
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_error = "pipe failed";
        return;
    }
    // The write end must not already be the descriptor it is duplicated to, or it would keep
    // its close-on-exec mark.
    const int high = fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
    close(pipeFds[1]);
    pipeFds[1] = high;
    if (high < 0) {
        close(pipeFds[0]);
        m_error = "pipe failed";
        return;
    }
    // The server writes its display number to a descriptor it inherits; every other descriptor
    // of ours stays closed to it.
    constexpr int kReportFd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kReportFd);
    // The server's standard streams go to /dev/null, so its output does not mix with the test's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // 1280 by 1024 gives "1280x1024x24".
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args{program, "-displayfd", std::to_string(kReportFd), "-screen", "0", screen,
                                  "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read see end of file when the server exits without
    // reporting.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        m_pid = -1;
        m_error = "Xvfb cannot be started";
        return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Reads one byte at a time until a newline, end of file, an error or the deadline; poll's
    // timeout is recomputed from the time left on each pass, and EINTR retries.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char c = 0;
        const ssize_t n = read(pipeFds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(pipeFds[0]);
    // Only digits are taken as a display number; otherwise the server is stopped and reaped, and
    // m_pid is reset so the destructor does not signal it again.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        m_error = "Xvfb did not report a display";
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_name = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_changedEnvironment) {
        if (m_hadDisplay)
            setenv("DISPLAY", m_previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // waitpid is retried on EINTR so the server is always reaped before the object goes.
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void VirtualDisplay::makeCurrent()
{
    if (!ok())
        return;
    // The original DISPLAY is saved only on the first call, so repeated calls still restore the
    // value from before the first.
    if (!m_changedEnvironment) {
        const char* previous = std::getenv("DISPLAY");
        m_hadDisplay = previous != nullptr;
        m_previousDisplay = previous ? previous : "";
        m_changedEnvironment = true;
    }
    setenv("DISPLAY", m_name.c_str(), 1);
}

int VirtualDisplay::run(const std::string& shellCommand) const
{
    if (!ok())
        return -1;
    // With name ":5" and command "xdpyinfo" this runs DISPLAY=':5' /bin/sh -c 'xdpyinfo'.
    const std::string command = "DISPLAY=" + QuoteForShell(m_name) + " /bin/sh -c " + QuoteForShell(shellCommand);
    return std::system(command.c_str());
}
