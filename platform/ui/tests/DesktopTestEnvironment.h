// The toolkit for the tests of one test program on a small desktop: a private virtual display
// with a window manager that frames, sizes and closes the windows as a user's does, so that real
// input (RealInput) meets what users meet. Started once per process, ended when the tests are
// done; tests that need it skip without it (REQUIRE_TOOLKIT of ToolkitTestEnvironment.h).
#pragma once

#include "ToolkitTestEnvironment.h"

#include <string>

namespace toolkit_test {

// The display the toolkit runs on (":N"; empty when it does not run).
std::string DisplayName();

} // namespace toolkit_test
