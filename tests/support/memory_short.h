// Runs of the tool with memory made short where a test says: the library
// support/memory_fault.cpp, put before the C++ library's own, makes the
// allocations of read buffers fail with std::bad_alloc.
#pragma once
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace tikvor::test {

// Why memory cannot be made short here (not Linux, or a build with the
// sanitizers, which allocate themselves), or nullptr when it can.
const char* memoryShortUnavailable();

// The tool run in `dir` on `arguments` with the read buffers' allocations failing
// where `where` says: "threads" in every thread but the first, "all" in
// every one, "after N" each one after the first N of the run.
RunResult runShortOfMemory(const ScratchDir& dir, const std::string& where, const std::vector<std::string>& arguments);

}  // namespace tikvor::test
