// Golden runs: the real program's standard output compared byte for byte
// with tests/golden/<name>.stdout.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"

namespace tikvor::test {

struct GoldenCase {
    const char* name;       // tests/golden/<name>.stdout
    const char* arguments;  // split at spaces
    int exitStatus;
    // Why the case cannot hold when the program runs under a launcher (such
    // as the Windows build under wine); nullptr when it holds everywhere.
    const char* launcherSkipReason = nullptr;
};

// Runs the case in `dir` and checks its exit status and standard output. On a
// mismatch names the first differing offset and leaves <name>.actual beside
// the expected file. With TIKVOR_UPDATE_GOLDEN=1 in the environment, writes
// the expected file instead (read every such file before committing it).
void expectGolden(const ScratchDir& dir, const GoldenCase& golden);

// The files a table's cases may name, written into each case's directory.
using GoldenFixtures = void (*)(const ScratchDir& dir);

// One row of a golden table on its own: a fresh directory filled by
// `fixtures`, the run checked by expectGolden, and after a refused run
// (exit status 1) every file as it was, none added. A row with a
// launcherSkipReason is skipped for the Windows build; the log names it
// with the reason.
void runGoldenRow(const GoldenCase& golden, GoldenFixtures fixtures);

// How gtest shows a row: its name and arguments.
void PrintTo(const GoldenCase& golden, std::ostream* out);

// The test name of a row: the name of its expected file.
std::string goldenRowName(const ::testing::TestParamInfo<GoldenCase>& info);

}  // namespace tikvor::test

// Declares the golden table `cases` (an array of GoldenCase), each row its
// own test "Golden/<Suite>.Output/<name>", so that ctest -j and the runs
// under a launcher spread over the rows. `fixtures` writes the files the
// rows name. One line per table, at namespace scope:
//     GOLDEN_TABLE(RunSequence, CASES, writeFixtures);
#define GOLDEN_TABLE(Suite, cases, fixtures)                                                        \
    class Suite : public ::testing::TestWithParam<::tikvor::test::GoldenCase> {};                   \
    TEST_P(Suite, Output) { ::tikvor::test::runGoldenRow(GetParam(), (fixtures)); }                \
    INSTANTIATE_TEST_SUITE_P(Golden, Suite, ::testing::ValuesIn(cases), ::tikvor::test::goldenRowName)
