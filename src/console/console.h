// What the progress line needs from the text console. Nothing written through
// it reaches standard output.
#pragma once

namespace tikvor {

struct Console {
    virtual ~Console() = default;
    virtual void writeText(const char* text) = 0;  // "\r" goes back to column 1
    // Moves the cursor to `column` (from 1) of the row it stands on.
    virtual void moveToColumn(int column) = 0;
    virtual void writeChar(char c) = 0;  // then one column right
    // Ends the progress line once the scan is over, so that nothing printed
    // later lands on its row. Writes nothing when standard output is this
    // same console: its next line ends the progress line there.
    virtual void endLine() = 0;
    // Whether standard output goes to this same console, where a progress
    // line must be taken off before anything is printed.
    virtual bool isStandardOutput() const { return false; }
    // Whether anything written here can be seen; a scan for a console that
    // shows nothing counts without stopping at each dot of the line.
    virtual bool shows() const { return true; }
};

// A console that shows nothing, for runs without one.
struct NullConsole : Console {
    void writeText(const char*) override {}
    void moveToColumn(int) override {}
    void writeChar(char) override {}
    void endLine() override {}
    bool shows() const override { return false; }
};

}  // namespace tikvor
