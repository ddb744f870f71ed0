// The console of a real run: the controlling terminal, reached apart from
// standard output. Draws nothing when the process has no terminal or runs in
// the background.
#pragma once
#include <cstddef>

#include "console/console.h"

namespace tikvor {

class TerminalConsole : public Console {
public:
    TerminalConsole();
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void writeText(const char* text) override;
    // Asks the terminal where the cursor is; a terminal that does not answer
    // within a moment gives row 1, and moveCursor then stays on the cursor's row.
    int cursorRow() override;
    void moveCursor(int column, int row) override;
    void writeChar(char c) override;
    void endLine() override;

private:
    bool usable() const;  // a terminal, and this process in its foreground
    bool isStandardOutput() const;  // standard output goes to this same console
    void send(const char* bytes, std::size_t count);

    int fd_ = -1;               // the terminal, or -1 when there is none
    bool rowUnknown_ = false;  // the last cursorRow had no answer
};

}  // namespace tikvor
