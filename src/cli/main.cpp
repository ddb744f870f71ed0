// The tool's entry: one run on the real terminal, its status the exit status.
#include "cli/run.h"
#include "cli/standard_output.h"
#include "console/terminal_console.h"

int main(int argc, char** argv) {
    tikvor::holdStandardStreams();
    tikvor::useBinaryStandardOutput();
    tikvor::useBinaryStandardInput();
    tikvor::TerminalConsole console;
    return tikvor::runTikvor(argc, argv, console);
}
