// Where the reports print: standard output, or, while a thread captures it,
// the text of the one demo that thread is reporting on, which a run over
// several demos puts out whole and in order.
#pragma once
#include <string>

namespace tikvor {

// Prints printf-style to this thread's report text.
void reportf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportText(const char* text);

// While it lives, what this thread prints through reportf goes into
// `text`; with nullptr, nowhere (nor is it formatted).
class CapturedReport {
public:
    explicit CapturedReport(std::string* text);
    ~CapturedReport();
    CapturedReport(const CapturedReport&) = delete;
    CapturedReport& operator=(const CapturedReport&) = delete;

private:
    std::string* previous_;
};

}  // namespace tikvor
