#include "demo/outcome.h"

#include <cstdarg>
#include <cstdio>

namespace tikvor {

namespace {

void appendFormattedList(std::string& text, const char* format, std::va_list args) {
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    if (length > 0) {
        const std::size_t start = text.size();
        text.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data() + start, static_cast<std::size_t>(length) + 1, format, again);
        text.resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
}

}  // namespace

Outcome refuse(const char* format, ...) {
    Outcome outcome;
    outcome.refused = true;
    std::va_list args;
    va_start(args, format);
    appendFormattedList(outcome.message, format, args);
    va_end(args);
    return outcome;
}

void appendFormatted(std::string& text, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    appendFormattedList(text, format, args);
    va_end(args);
}

}  // namespace tikvor
