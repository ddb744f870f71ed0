#include "demo/outcome.h"

#include <cstdarg>
#include <cstdio>

namespace tikvor {

Outcome refuse(const char* format, ...) {
    Outcome outcome;
    outcome.refused = true;
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        outcome.message.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(outcome.message.data(), outcome.message.size(), format, again);
        outcome.message.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return outcome;
}

}  // namespace tikvor
