// A library that the tests put before the tool's own (LD_PRELOAD) to make
// memory run short where they choose: the aligned allocations of a read
// buffer's size (256 KiB and more) fail, with std::bad_alloc, in the threads
// that $TIKVOR_MEMORY_FAULT names: "threads" for every thread but the
// process's first, "all" for every one; or "after N": each one after the
// first N of the process. Any other allocation is the C++ library's own.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t READ_BUFFER_SIZE = std::size_t{256} * 1024;

bool fails(std::size_t size) {
    if (size < READ_BUFFER_SIZE) return false;
    const char* where = std::getenv("TIKVOR_MEMORY_FAULT");
    if (where == nullptr) return false;
    if (std::strcmp(where, "all") == 0) return true;
    if (std::strncmp(where, "after ", 6) == 0) {
        static std::atomic<long> made{0};
        return made++ >= std::atol(where + 6);
    }
    return std::strcmp(where, "threads") == 0 && gettid() != getpid();
}

using AlignedNew = void* (*)(std::size_t, std::align_val_t);

AlignedNew next(const char* name) {
    static_assert(sizeof(AlignedNew) == sizeof(void*));
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) std::abort();
    AlignedNew function = nullptr;
    std::memcpy(&function, &found, sizeof function);
    return function;
}

}  // namespace

void* operator new(std::size_t size, std::align_val_t alignment) {
    if (fails(size)) throw std::bad_alloc();
    static const AlignedNew real = next("_ZnwmSt11align_val_t");
    return real(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (fails(size)) throw std::bad_alloc();
    static const AlignedNew real = next("_ZnamSt11align_val_t");
    return real(size, alignment);
}
