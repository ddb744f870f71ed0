// The console of a real run: standard error while it is a terminal, as other
// tools draw their progress, never standard output. Draws nothing when
// standard error goes elsewhere (2>/dev/null turns the lines off) or the
// process runs in the background.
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
    bool isStandardOutput() const override;

private:
    bool usable() const;  // a terminal, and this process in its foreground
    void send(const char* bytes, std::size_t count);

    int fd_ = -1;              // the terminal drawn on, or -1 when there is none
    int answers_ = -1;         // where the terminal's answers are read: the same terminal opened for reading
    bool rowUnknown_ = false;  // the last cursorRow had no answer
};

}  // namespace tikvor
