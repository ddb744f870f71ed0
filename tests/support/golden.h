// Golden runs: the real program's standard output compared byte for byte
// with tests/golden/<name>.stdout.
#pragma once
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
// A case with a launcherSkipReason is not run under a launcher; the log
// names it with the reason.
void expectGolden(const ScratchDir& dir, const GoldenCase& golden);

}  // namespace tikvor::test
