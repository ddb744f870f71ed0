// The console of a real run: standard error while it is a terminal, as other
// tools draw their progress, never standard output. Draws nothing when
// standard error goes elsewhere (2>/dev/null turns the lines off) or the
// process runs in the background. It only writes: it asks the terminal
// nothing and never sets its modes, so that what the user types while the
// run lasts stays in the terminal's input for the shell, and a signal that
// ends the run leaves the terminal as it was.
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
    // A carriage return, then the terminal's own move right: the row is
    // the cursor's, which needs no asking.
    void moveToColumn(int column) override;
    void writeChar(char c) override;
    void endLine() override;
    bool isStandardOutput() const override;

private:
    bool usable() const;  // a terminal, and this process in its foreground
    void send(const char* bytes, std::size_t count);

    int fd_ = -1;  // the terminal drawn on, or -1 when there is none
};

}  // namespace tikvor
