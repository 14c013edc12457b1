// A window test whose programs are missing: skipped on a developer's machine, a failure in CI.
#include "DesktopSession.h"
#include "MissingProgram.h"
#include "RealInput.h"
#include "TempRoot.h"
#include "VirtualDisplay.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets an environment variable (nullopt: removes it) while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_previous = old;
        Set(value);
    }
    ~ScopedVariable() { Set(m_previous); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            setenv(m_name, value->c_str(), 1);
        else
            unsetenv(m_name);
    }
    const char* m_name;
    std::optional<std::string> m_previous;
};

// No program can be found: PATH names an empty folder.
class MissingPrograms : public ::testing::Test {
protected:
    TempRoot root;
    ScopedVariable path{"PATH", root.path().string()};
};

TEST_F(MissingPrograms, InCiEveryMissingProgramFailsTheTestThatNeedsIt)
{
    const ScopedVariable ci("CI", "true");
    EXPECT_TRUE(RunningInCi());
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(RealInput::Available()), "Missing in CI: xdotool");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(VirtualDisplay::Available()), "Missing in CI: Xvfb");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(DesktopSession::Available(false)), "Missing in CI: openbox");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(DesktopSession::Available(true)), "Missing in CI: openbox, trayer");
    // A display that does not start is missing all the same.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(VirtualDisplay().ok()), "The virtual display (Xvfb is not installed)");
}

TEST_F(MissingPrograms, ElsewhereTheyOnlyTellTheTestToSkip)
{
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("false"),
                                                    std::optional<std::string>("0"), std::optional<std::string>("")}) {
        const ScopedVariable ci("CI", value);
        EXPECT_FALSE(RunningInCi()) << value.value_or("(unset)");
        EXPECT_FALSE(RealInput::Available());
        EXPECT_FALSE(VirtualDisplay::Available());
        EXPECT_FALSE(DesktopSession::Available(true));
        EXPECT_FALSE(VirtualDisplay().ok());
    }
    EXPECT_FALSE(HasFailure());
}

} // namespace
