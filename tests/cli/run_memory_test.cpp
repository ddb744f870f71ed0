// A run in this process, as the page runs the tool again and again in one
// WebAssembly instance: it leaves nothing allocated behind for the next.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"
#include "console/console.h"
#include "demo/block_reader.h"
#include "support/demo_builder.h"
#include "support/scratch_dir.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TIKVOR_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TIKVOR_TEST_ASAN 1
#endif

#if defined(TIKVOR_TEST_ASAN)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace tikvor;
using namespace tikvor::test;

namespace {

// The bytes the process holds allocated; -1 where that cannot be told.
// Exact under AddressSanitizer; glibc counts the small blocks its caches
// keep for reuse as allocated too (some KiB), hence ALLOCATOR_SLACK.
long long allocatedBytes() {
#if defined(TIKVOR_TEST_ASAN)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

#if defined(TIKVOR_TEST_ASAN)
constexpr long long ALLOCATOR_SLACK = 0;
#else
constexpr long long ALLOCATOR_SLACK = 64 * 1024;
#endif

// The tool run here on `arguments`, its standard output thrown away.
int runHere(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tikvor");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const int saved = dup(1);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 1);
    close(nowhere);
    NullConsole console;
    const int status = runTikvor(static_cast<int>(argv.size()) - 1, argv.data(), console);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return status;
}

}  // namespace

// Nothing of a run stays allocated for the next: not the read buffer that
// a thread keeps for its next demo (256 KiB and more), which stayed once
// the run was over.
TEST(RunMemory, ARunKeepsNothingAllocated) {
    if (allocatedBytes() < 0) GTEST_SKIP() << "no count of the allocated bytes here";
    ScratchDir dir;
    dir.write("one.lmp", demoBytes(onePlayerHeader(), numbered(1, 50)));
    dir.write("two.lmp", demoBytes(twoPlayerHeader(), numbered(1, 20)));
    const std::string one = dir.path("one.lmp"), two = dir.path("two.lmp");
    const std::vector<std::vector<std::string>> runs = {
        {"-stats", "-lastuse", one}, {one}, {"-json", "-scan", one}, {"-scan", "-j", "1", one, two}};
    for (const auto& arguments : runs) {
        // Once first: standard output's buffer and what the C++ library
        // sets up once stay for the process; and this thread drops the
        // buffer that a reader in an earlier test may have left it.
        ASSERT_EQ(0, runHere(arguments)) << arguments[0];
        releaseKeptReadBuffer();
        const long long before = allocatedBytes();
        for (int run = 0; run < 3; ++run) ASSERT_EQ(0, runHere(arguments)) << arguments[0];
        EXPECT_LE(allocatedBytes() - before, ALLOCATOR_SLACK) << arguments[0];
    }
}
