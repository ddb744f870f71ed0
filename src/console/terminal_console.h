// The console of a real run: the controlling terminal, reached apart from
// standard output. Draws nothing when the process has no terminal.
#pragma once
#include "console/console.h"

namespace tikvor {

class TerminalConsole : public Console {
public:
    TerminalConsole();
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void writeText(const char* text) override;
    int cursorRow() override;
    void moveCursor(int column, int row) override;
    void writeChar(char c) override;

private:
    int fd_ = -1;  // the terminal, or -1 when there is none
};

}  // namespace tikvor
