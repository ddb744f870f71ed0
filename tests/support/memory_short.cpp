/*
 * Starts the tool through env with the fault library preloaded, where the build names one.
 * Otherwise runShortOfMemory is a plain run in which no allocation is made to fail, so a test has
 * to ask memoryShortUnavailable first.
 */
#include "support/memory_short.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TIKVOR_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TIKVOR_TEST_SANITIZED 1
#endif

namespace tikvor::test {

const char* memoryShortUnavailable() {
#if !defined(TIKVOR_MEMORY_FAULT) || defined(TIKVOR_TEST_SANITIZED)
    return "the allocations are made to fail by a library put before the C++ library's own, "
           "on Linux and without the sanitizers (which allocate themselves)";
#else
    return nullptr;
#endif
}

RunResult runShortOfMemory(const ScratchDir& dir, const std::string& where, const std::vector<std::string>& arguments) {
#ifdef TIKVOR_MEMORY_FAULT
    // Set through env, both variables reach the tool and leave the test process's own environment
    // unchanged.
    std::vector<std::string> command = {"env", std::string("LD_PRELOAD=") + TIKVOR_MEMORY_FAULT,
                                        "TIKVOR_MEMORY_FAULT=" + where, programPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return dir.runCommand(command);
#else
    (void)where;
    return dir.run(arguments);
#endif
}

}  // namespace tikvor::test
