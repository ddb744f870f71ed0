#include "support/launcher.h"

#include <cstdio>
#include <cstdlib>

#include "support/scratch_dir.h"

namespace tikvor::test {

std::string testLauncher() {
    const char* launcher = std::getenv("TIKVOR_TEST_LAUNCHER");
    return launcher != nullptr ? launcher : "";
}

bool runsWindowsBuild() {
    const std::string program = programPath();
    return program.size() >= 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

std::string launcherSkipLine(const std::string& what, const char* reason) {
    return "Skipped under " + testLauncher() + ": " + what + ": " + reason;
}

bool skipRowUnderLauncher(const std::string& row, const char* reason) {
    if (!runsWindowsBuild()) return false;
    std::printf("%s\n", launcherSkipLine(currentTestName() + ", " + row, reason).c_str());
    std::fflush(stdout);
    return true;
}

std::string currentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "";
    return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace tikvor::test
