// A fresh temporary directory for one test, removed afterwards, and runs of
// the real tikvor program inside it.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/demo_builder.h"

namespace tikvor::test {

struct RunResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, when one did
    std::string out;      // standard output, byte for byte
    std::string err;      // standard error
};

// A run of the program that is started and not yet waited for; it runs side
// by side with the test until finish() collects it.
struct StartedRun {
    int pid = -1;
    int out = -1, err = -1;  // the read ends of its standard output and error
};

// Waits for the run to end and returns what it printed and how it ended.
RunResult finish(StartedRun& run);

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const Bytes& bytes) const;
    Bytes read(const std::string& name) const;  // empty when missing
    bool exists(const std::string& name) const;
    std::vector<std::string> files() const;     // sorted names of the entries
    // Every entry by name with its bytes (empty for all but regular files).
    std::map<std::string, Bytes> contents() const;

    // Runs tikvor with the arguments split at spaces (or given one by one),
    // with this directory as the current one, no terminal and no input.
    // `inChild` runs in the child just before the program starts.
    RunResult run(const std::string& arguments, const std::function<void()>& inChild = {}) const;
    RunResult run(const std::vector<std::string>& arguments,
                  const std::function<void()>& inChild = {}) const;
    // The same with `program` in place of programPath().
    RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::function<void()>& inChild = {}) const;
    // Starts the run of programPath() with the arguments split at spaces
    // and returns at once. What it prints waits in pipes: a run started this
    // way prints little (a pipe holds 64 KiB) or is finished at once.
    StartedRun start(const std::string& arguments, const std::function<void()>& inChild = {}) const;
    StartedRun startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::function<void()>& inChild = {}) const;

    // Runs another program (command[0], found on PATH), such as a shell,
    // here in the same way, with no launcher before it.
    RunResult runCommand(std::vector<std::string> command) const;

private:
    StartedRun startCommand(std::vector<std::string> command, const std::function<void()>& inChild) const;

    std::string path_;
};

// A file's bytes by its full path; empty when it is missing.
Bytes readFile(const std::string& path);
// Writes `bytes` as the whole of the file at `path`; false when that fails.
bool writeFile(const std::string& path, const Bytes& bytes);

// The program the tests run: $TIKVOR_TEST_BINARY, or the one just built.
// $TIKVOR_TEST_LAUNCHER, when set, is a command (such as wine) put before it.
std::string programPath();

}  // namespace tikvor::test
