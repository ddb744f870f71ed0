// The tool's entry: one run on the real terminal, its status the exit status.
// In the page (the WebAssembly build, web/) there is no terminal: the page
// draws a progress bar of its own.
#include "cli/run.h"
#include "cli/standard_output.h"
#include "console/terminal_console.h"

int main(int argc, char** argv) {
    tikvor::holdStandardStreams();
    tikvor::useBinaryStandardOutput();
    tikvor::useBinaryStandardInput();
#ifdef __EMSCRIPTEN__
    tikvor::NullConsole console;
#else
    tikvor::TerminalConsole console;
#endif
    return tikvor::runTikvor(argc, argv, console);
}
