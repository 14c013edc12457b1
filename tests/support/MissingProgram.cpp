/*
 * Decides from the CI environment variable whether a missing test program is an error, and records
 * it as a non-fatal failure of the running test only in CI.
 */
#include "MissingProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

bool RunningInCi()
{
    const char* value = std::getenv("CI");
    if (!value)
        return false;
    std::string text(value);
    // Lower-casing first makes "FALSE" and "False" count as false too.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return !text.empty() && text != "0" && text != "false";
}

void ReportMissing(std::string_view what)
{
    if (RunningInCi())
        ADD_FAILURE() << "Missing in CI: " << what << " (a test that needs it fails here instead of being skipped)";
}
