// The text form's compile, run in-process on fuzzed texts: no crash and no
// sanitizer report on any input; an exit status of 0 or 1; a refusal says
// "Error: line N: " (or names the text) and leaves nothing but the text; a
// text compiled leaves exactly the new demo, which the tool opens and dumps
// back to the text's gametic lines, value for value, and whose dump compiles
// to the same demo again.
//
// TIKVOR_FUZZ_VERBOSE=1 prints each run's output.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/run.h"
#include "console/console.h"
#include "support/scratch_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Run {
    int status = 0;
    std::string out;
};

// The tool on `arguments` in the current directory, standard output kept.
Run runTool(std::vector<std::string> arguments) {
    static const int stdoutFile = memfd_create("tikvor-stdout", MFD_CLOEXEC);
    if (stdoutFile < 0) std::abort();
    arguments.insert(arguments.begin(), "tikvor");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const int saved = dup(1);
    if (ftruncate(stdoutFile, 0) != 0 || lseek(stdoutFile, 0, SEEK_SET) != 0 || dup2(stdoutFile, 1) < 0) std::abort();
    tikvor::NullConsole console;
    Run run;
    run.status = tikvor::runTikvor(static_cast<int>(arguments.size()), argv.data(), console);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    char buffer[65536];
    lseek(stdoutFile, 0, SEEK_SET);
    for (ssize_t got; (got = read(stdoutFile, buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(got));
    return run;
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n*** tikvor compile fuzz check failed: %s\n%s\n", what, detail.c_str());
    __builtin_trap();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text's lines, a carriage return before a line feed dropped.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// A value as the text form writes them: a sign, then decimal digits or 0x
// and hex digits; `hex` reads bare digits as hex (an action byte and its
// data). Nothing for anything else.
bool valueOf(const std::string& token, bool hex, long& value) {
    std::size_t i = 0;
    bool negative = false;
    if (!hex && i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
    int base = hex ? 16 : 10;
    if (token.size() >= i + 2 && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == token.size()) return false;
    // Leading zeros change no value, however many there are.
    while (token.size() - i > 1 && token[i] == '0') ++i;
    if (token.size() - i > 8) return false;
    value = 0;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (digit >= base) return false;
        value = value * base + digit;
    }
    if (negative) value = -value;
    return true;
}

// The gametic lines of a text, each as the bytes its values stand for: a
// base field taken modulo 256 (the turn modulo 65536 with `longTurns`), then
// the action bytes. False when a gametic line does not read so.
bool gameticValues(const std::string& text, bool longTurns, std::vector<std::vector<long>>& gametics) {
    for (const std::string& line : linesOf(text)) {
        std::size_t at = 0;
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size() || line[at] < '0' || line[at] > '9') continue;
        const std::size_t colon = line.find(':', at);
        if (colon == std::string::npos) return false;
        std::vector<long> values;
        std::size_t field = 0;
        bool action = false;
        for (std::size_t p = colon + 1; p <= line.size();) {
            while (p < line.size() && isBlank(line[p])) ++p;
            if (p == line.size()) break;
            if (line[p] == '|') {
                field = 0;
                action = false;
                ++p;
                continue;
            }
            if (line[p] == '+' && field == 4) {
                action = true;
                ++p;
                continue;
            }
            std::size_t q = p + (line[p] == '+' || line[p] == '-' ? 1 : 0);
            while (q < line.size() && !isBlank(line[q]) && line[q] != '|' && line[q] != '+') ++q;
            long value = 0;
            if (!valueOf(line.substr(p, q - p), action, value)) return false;
            values.push_back(value & (field == 2 && longTurns ? 0xFFFF : 0xFF));
            ++field;
            p = q;
        }
        gametics.push_back(values);
    }
    return true;
}

// How many texts compiled and how many were refused, said at the end.
struct Stats {
    unsigned long compiled = 0, refused = 0;
    ~Stats() { std::fprintf(stderr, "tikvor compile fuzz: %lu texts compiled, %lu refused\n", compiled, refused); }
} stats;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool verbose = std::getenv("TIKVOR_FUZZ_VERBOSE") != nullptr;
    static const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string text(reinterpret_cast<const char*>(data), size);
    tikvor::test::ScratchDir scratch;
    scratch.write("d.txt", Bytes(data, data + size));
    if (chdir(scratch.path().c_str()) != 0) std::abort();
    struct Home {
        int fd;
        ~Home() {
            if (fchdir(fd) != 0) std::abort();
        }
    } const goHome{home};

    const Run compiled = runTool({"-compile", "d.txt", "new.lmp"});
    if (verbose) std::fprintf(stderr, "-> %d\n%s\n", compiled.status, compiled.out.c_str());
    const std::vector<std::string> files = scratch.files();
    if (compiled.status != 0 && compiled.status != 1) fail("exit status", std::to_string(compiled.status));
    ++(compiled.status == 0 ? stats.compiled : stats.refused);
    if (compiled.status == 1) {
        if (files != std::vector<std::string>{"d.txt"}) fail("a refused text left files", compiled.out);
        if (compiled.out.find("Error: line ") == std::string::npos) fail("a refusal without its line", compiled.out);
        return 0;
    }
    if (files != std::vector<std::string>{"d.txt", "new.lmp"}) fail("a compiled text left other files", compiled.out);
    const Bytes demo = scratch.read("new.lmp");

    // The new demo opens and dumps back to the text's gametic lines.
    const Run dumped = runTool({"-dump", "new.lmp"});
    if (dumped.status != 0) fail("the compiled demo does not dump", compiled.out);
    const bool longTurns = dumped.out.find("-byte header, 5-byte commands") != std::string::npos;
    std::vector<std::vector<long>> given, back;
    if (!gameticValues(text, longTurns, given)) fail("a gametic line compiled that does not read as one", text);
    if (!gameticValues(dumped.out, longTurns, back)) fail("the dump's gametic lines do not read", dumped.out);
    if (given != back) fail("the dump's gametic lines are not the text's", dumped.out);

    // And its dump compiles to the same demo.
    scratch.write("d.txt", Bytes(dumped.out.begin(), dumped.out.end()));
    const Run again = runTool({"-compile", "d.txt", "new.lmp"});
    if (again.status != 0 || scratch.read("new.lmp") != demo) fail("the dump does not compile to the same demo", again.out);
    return 0;
}
