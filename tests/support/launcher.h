// Runs of the program through $TIKVOR_TEST_LAUNCHER, such as the Windows
// build under wine: the cases that cannot hold there are skipped by name,
// with the reason, never silently.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace tikvor::test {

// The launcher put before the program ($TIKVOR_TEST_LAUNCHER), or "" when
// the program runs directly.
std::string testLauncher();

// Whether the program under test is the Windows build (a .exe, run under
// wine): the cases below that cannot hold there are the ones left out. Other
// launchers, such as valgrind, leave every case in.
bool runsWindowsBuild();

// The line that names a case left out under the launcher: "Skipped under
// <launcher>: <what>: <reason>". tests/windows/run lists these lines.
std::string launcherSkipLine(const std::string& what, const char* reason);

// For one row of a table of cases that cannot hold under the launcher: true
// when the row is to be left out; then prints its launcherSkipLine.
bool skipRowUnderLauncher(const std::string& row, const char* reason);

// The name of the test being run, "Suite.Name".
std::string currentTestName();

}  // namespace tikvor::test

// Skips the whole test, with `reason` (what wine cannot give: file
// permissions, /dev/full, setuid, ...), when the program is the Windows build.
#define SKIP_UNDER_LAUNCHER(reason)                                                               \
    do {                                                                                          \
        if (::tikvor::test::runsWindowsBuild())                                                   \
            GTEST_SKIP() << ::tikvor::test::launcherSkipLine(::tikvor::test::currentTestName(),   \
                                                             (reason));                           \
    } while (0)
