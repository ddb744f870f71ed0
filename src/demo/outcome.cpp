#include "demo/outcome.h"

#include <cstdarg>
#include <cstdio>

#include "demo/report_text.h"

namespace tikvor {

namespace {

// This thread's captured report text, or nullptr for standard output;
// &discarded for none at all.
std::string discarded;
thread_local std::string* reportTarget = nullptr;

}  // namespace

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

void reportf(const char* format, ...) {
    if (reportTarget == &discarded) return;
    std::va_list args;
    va_start(args, format);
    if (reportTarget != nullptr)
        appendFormattedList(*reportTarget, format, args);
    else
        std::vprintf(format, args);
    va_end(args);
}

void reportText(const char* text) {
    if (reportTarget == &discarded) return;
    if (reportTarget != nullptr)
        reportTarget->append(text);
    else
        std::fputs(text, stdout);
}

CapturedReport::CapturedReport(std::string* text) : previous_(reportTarget) {
    reportTarget = text != nullptr ? text : &discarded;
}

CapturedReport::~CapturedReport() { reportTarget = previous_; }

}  // namespace tikvor
