// A program that a test needs and that is not there: the virtual display's server (or a display
// that does not start), the window manager, the tray or the input tool. On a developer's machine
// the test is skipped; in CI (the environment's CI is set, as `.ci/run` sets it) the machine is
// meant to have them all, so a test that would be skipped fails instead and cannot pass unseen.
#pragma once

#include <string_view>

// Whether the tests run in CI: CI is set to anything but "", "0" or "false".
bool RunningInCi();
// Records that `what` is missing: a failure of the running test in CI, nothing elsewhere.
void ReportMissing(std::string_view what);
