// What a step that may refuse the run hands back to its caller.
#pragma once
#include <cstdarg>
#include <string>

namespace tikvor {

struct Outcome {
    bool refused = false;
    std::string message;  // printed as is when refused, line end included
    int signal = 0;       // the signal that interrupted the run (exit status 128 + it), or 0
};

inline Outcome proceed() { return {}; }

// A refusal whose message is built printf-style.
Outcome refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text built printf-style, added to `text`.
void appendFormatted(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormattedList(std::string& text, const char* format, std::va_list args);

}  // namespace tikvor
