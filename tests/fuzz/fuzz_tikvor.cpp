// The whole tool, run in-process on a fuzzed demo and argument list in a
// fresh directory, and what every run must leave behind: an exit status of
// 0 or 1; the header report of every demo the tool must read, and a refusal
// of every file it must not; after 1, every file as it was, and no refusal
// for the demo's content where the model finds none; after 0, exactly the
// files that the requested edits make, each written demo well formed. The
// model of the demos and the edits is demo_model.h and edit_model.h.
//
// TIKVOR_FUZZ_VERBOSE=1 prints each run's arguments and standard output.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "console/console.h"
#include "fuzz/demo_model.h"
#include "fuzz/edit_model.h"
#include "fuzz/fuzz_input.h"
#include "support/report_values.h"
#include "support/scratch_dir.h"

using namespace tikvor::fuzz;

namespace {

const char* const TEMP_NAME = "tikvor.tmp";
const Bytes JUNK = {'j', 'u', 'n', 'k', '\n'};
const Bytes VICTIM = {'v', 'i', 'c', 't', 'i', 'm', '\n'};

// ---- the directory: what is in it, byte for byte ----

struct Entry {
    enum Kind { File, Link, Dir } kind = File;
    Bytes content;  // a file's bytes, a link's target
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Entry& o) const { return kind == o.kind && content == o.content; }
};
using Tree = std::map<std::string, Entry>;  // path relative to the run's directory

Bytes readFile(const std::string& path, bool followLink = false) {
    Bytes bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return bytes;
    std::uint8_t buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    close(fd);
    return bytes;
}

void snapshot(const std::string& dir, const std::string& prefix, Tree& tree) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name, key = prefix + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) continue;
        Entry entry;
        entry.dev = info.st_dev;
        entry.ino = info.st_ino;
        if (S_ISDIR(info.st_mode)) {
            entry.kind = Entry::Dir;
            snapshot(path, key + "/", tree);
        } else if (S_ISLNK(info.st_mode)) {
            entry.kind = Entry::Link;
            char target[4096];
            ssize_t n = readlink(path.c_str(), target, sizeof target);
            entry.content.assign(target, target + (n > 0 ? n : 0));
        } else {
            entry.content = readFile(path);
        }
        tree[key] = entry;
    }
    closedir(d);
}

Tree snapshot(const std::string& dir) {
    Tree tree;
    snapshot(dir, "", tree);
    return tree;
}

// The key of the regular file that `name` (relative to the current
// directory, links followed) reaches in `tree`; none when it reaches none.
std::optional<std::string> keyOf(const Tree& tree, const std::string& name) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    for (const auto& [key, entry] : tree)
        if (entry.kind == Entry::File && entry.dev == info.st_dev && entry.ino == info.st_ino) return key;
    return std::nullopt;
}

// ---- the command line as the tool must read it ----

const char* const WORDS[] = {"-scan", "-stats", "-lastuse", "-view", "-copy", "-append", "-cut", "-unpause", "-json", "-j"};
const std::size_t WORD_VALUES[] = {0, 0, 0, 1, 3, 1, 2, 0, 0, 1};
constexpr std::size_t WORD_COUNT = std::size(WORDS);
constexpr std::size_t FIRST_EDIT_WORD = 3, LAST_EDIT_WORD = 7, JSON_WORD = 8, THREADS_WORD = 9;

// The words of the command line beside WORDS (-svg, -dump and -compile are
// run by other tests). -j's value is never one of them, nor of WORDS: where
// one stands, the number was forgotten, and the run is refused.
const char* const OTHER_WORDS[] = {"-svg", "-dump", "-compile", "--help", "-h", "-?", "/?", "--version"};

bool isCommandWord(const std::string& lowered) {
    for (const char* word : WORDS)
        if (lowered == word) return true;
    for (const char* word : OTHER_WORDS)
        if (lowered == word) return true;
    return false;
}

// A whole decimal number as an option value must be: white space, a sign,
// digits and nothing after them, within 32 bits.
std::optional<std::int32_t> wholeNumber(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

struct Request {
    bool missingValue = false, scan = false, threads = false;  // threads: -j outside 1 to 256
    bool help = false;                // --help or --version alone: exit 0, nothing touched
    const char* refused = nullptr;    // why the command line itself is refused
    std::string threadsWord;          // -j's value that is a word: the whole run is refused, once
    std::int16_t newView = -1;
    bool copy = false, append = false, cut = false, unpause = false;
    std::uint32_t copyFrom = 0, copyTo = 0, cutFrom = 0, cutTo = 0;
    std::string copyOut, appendName;  // as typed
};

// Where the demo names begin: after the last option word and its values, and
// after any other argument that begins with "-" and is no value; never
// after the last argument. With -json (not as a value) or an edit word
// before them.
struct DemoNames {
    std::size_t first = 1;
    bool json = false, jsonAsValue = false;
    std::vector<std::size_t> jsonWords;  // where -json stands as an option (-j's value is none)
    const char* edit = nullptr;
};

DemoNames demoNames(const std::vector<std::string>& argv) {
    DemoNames names;
    std::size_t lastValue = 0;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string word = lower(argv[i]);
        std::size_t w = 0;
        while (w < WORD_COUNT && word != WORDS[w]) ++w;
        if (w < WORD_COUNT) {
            lastValue = std::max(lastValue, i + WORD_VALUES[w]);
            names.first = std::max(names.first, lastValue + 1);
            if (w == THREADS_WORD) i += WORD_VALUES[w];  // a value, whatever it says
        } else if (i > lastValue && !word.empty() && word[0] == '-') {
            names.first = i + 1;
        }
    }
    names.first = std::min(names.first, argv.size() - 1);
    lastValue = 0;
    for (std::size_t i = 1; i < names.first; ++i) {
        const std::string word = lower(argv[i]);
        for (std::size_t w = 0; w < WORD_COUNT; ++w) {
            if (word != WORDS[w]) continue;
            if (w == JSON_WORD) (i <= lastValue ? names.jsonAsValue : names.json) = true;
            if (w == JSON_WORD && i > lastValue) names.jsonWords.push_back(i);
            if (names.edit == nullptr && w >= FIRST_EDIT_WORD && w <= LAST_EDIT_WORD) names.edit = WORDS[w];
            lastValue = std::max(lastValue, i + WORD_VALUES[w]);
            if (w == THREADS_WORD) i += WORD_VALUES[w];
            break;
        }
    }
    names.json = names.json || names.jsonAsValue;
    return names;
}

// argv[0] is the tool's name, the last one the demo.
Request readRequest(const std::vector<std::string>& argv) {
    Request r;
    const auto& words = WORDS;
    const auto& values = WORD_VALUES;
    static const std::size_t numbers[] = {0, 0, 0, 1, 2, 0, 2, 0, 0, 1};
    if (argv.size() == 2) {
        const std::string only = lower(argv[1]);
        r.help = only == "--help" || only == "-h" || only == "-?" || only == "/?" || only == "--version";
        if (r.help) return r;
    }
    const std::size_t demoIndex = argv.size() - 1;
    for (std::size_t w = 0; w < WORD_COUNT && argv.size() >= 2; ++w)
        if (lower(argv[demoIndex]) == words[w]) r.refused = "the demo name is an option word";
    std::size_t lastValue = 0;
    bool met[WORD_COUNT] = {};
    for (std::size_t i = 1; i < demoIndex; ++i) {
        bool word = false;
        for (std::size_t w = 0; w < WORD_COUNT; ++w) {
            if (lower(argv[i]) != words[w]) continue;
            word = true;
            if (((w >= 3 && w <= 6) || w == 9) && met[w]) {  // -view, -copy, -append, -cut, -j: once each
                r.refused = "an edit or -j given twice";
                return r;
            }
            met[w] = true;
            if (i + values[w] >= demoIndex) {
                r.missingValue = true;
                return r;
            }
            if (w == THREADS_WORD && isCommandWord(lower(argv[i + 1]))) {
                r.refused = "-j's value is a word of the command line";
                r.threadsWord = lower(argv[i + 1]);
                return r;
            }
            lastValue = std::max(lastValue, i + values[w]);
            std::int32_t n[2] = {};
            for (std::size_t k = 0; k < numbers[w]; ++k) {
                std::optional<std::int32_t> value = wholeNumber(lower(argv[i + 1 + k]));
                if (!value) {
                    r.refused = "a number value that is not whole";
                    return r;
                }
                n[k] = *value;
            }
            switch (w) {
            case 0: case 1: case 2: r.scan = true; break;
            case 3: {
                auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(n[0]));
                r.newView = static_cast<std::int16_t>(v - 1);
                break;
            }
            case 4:
                r.copy = true;
                r.copyFrom = static_cast<std::uint32_t>(n[0]);
                r.copyTo = static_cast<std::uint32_t>(n[1]);
                r.copyOut = argv[i + 3];
                break;
            case 5: r.append = true; r.appendName = argv[i + 1]; break;
            case 6:
                r.cut = true;
                r.cutFrom = static_cast<std::uint32_t>(n[0]);
                r.cutTo = static_cast<std::uint32_t>(n[1]);
                break;
            case 7: r.unpause = true; break;
            case 8: break;  // -json: a run of its own, checkArchiveRun
            default:
                if (n[0] < 1 || n[0] > 256) r.threads = true;
                break;
            }
        }
        if (!word && i > lastValue) {
            r.refused = "an unknown option";
            return r;
        }
    }
    return r;
}

// Why the tool must refuse the run, or nullptr when it need not.
const char* mustRefuse(const std::vector<std::string>& argv, const Request& r, const std::optional<ModelDemo>& demo,
                       const std::optional<Bytes>& second) {
    if (argv.size() < 2) return "no argument";
    if (r.help) return nullptr;
    if (r.refused != nullptr) return r.refused;
    if (!demo) return "the demo fails the file checks";
    if (r.missingValue) return "an option value is missing";
    int edits = int{r.copy} + int{r.append} + int{r.cut} + int{r.unpause};
    if (edits > 1) return "two edits";
    if (r.scan && edits > 0) return "analysis with an edit";
    if (r.threads) return "a number of threads outside 1 to 256";
    if (demo->players == 0 && (edits > 0 || r.scan || r.newView != -1)) return "no player";
    if (r.newView != -1) {
        int view = r.newView + 1;
        if (view < 1 || view > 4 || demo->presence[view - 1] == 0) return "view player not in the demo";
    }
    if (r.copy && (r.copyFrom > r.copyTo || r.copyTo >= demo->totalTics)) return "copy range outside the demo";
    if (r.cut && (r.cutFrom > r.cutTo || r.cutTo >= demo->totalTics)) return "cut range outside the demo";
    if (r.append && second) return appendRefusal(*demo, *second);
    return nullptr;
}

// The refusals that a demo's content gives, as the tool words them: none of
// them may come where the model finds no reason to refuse. The message
// stands on the output's last line.
const char* const NO_END_REFUSAL = "Error: no command in \"";
const char* const CUT_SHORT_REFUSAL = "Error: the last command of \"";

std::string contentRefusal(const std::string& out) {
    static const char* const starts[] = {
        "Error: last byte not 128", "Versions below 1.4", NO_END_REFUSAL, CUT_SHORT_REFUSAL, "Error: cannot append \"",
        "Error: no player in game", "Error: player ",     "Error: cannot copy gametics", "Error: cannot cut out",
    };
    std::size_t at = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    const std::string last = at == std::string::npos ? out : out.substr(at + 1);
    for (const char* start : starts)
        if (last.rfind(start, 0) == 0) return start;
    if (last.rfind("Error: \"", 0) == 0 && last.find("\" is too short for an LMP (") != std::string::npos)
        return "too short";
    return "";
}

// ---- one run ----

struct Stats {
    unsigned long severalDemos = 0, jsonRuns = 0, comparisons = 0;
    unsigned long exit0 = 0, exit1 = 0, editsDone = 0, editsWithoutDone = 0, viewsChanged = 0, viewsWithoutLine = 0;
    // Runs on demos the tool reads, and edits done on them, by layout and by footer.
    std::map<std::string, std::pair<unsigned long, unsigned long>> layouts, footers;
    void count(const ModelDemo& demo, bool edited) {
        const char* footer = FOOTER_KIND_NAMES[static_cast<int>(modelFooter(demo.footer).kind)];
        for (auto* table : {&layouts, &footers}) {
            auto& entry = (*table)[table == &layouts ? demo.layout.name : footer];
            ++entry.first;
            entry.second += edited ? 1 : 0;
        }
    }
    ~Stats() {
        std::fprintf(stderr,
                     "tikvor fuzz: %lu runs with exit 0, %lu with exit 1; edits done %lu, without \"Done!\" %lu; "
                     "views changed %lu, without their line %lu; runs over several demos %lu, with -json %lu; "
                     "comparisons %lu\n",
                     exit0, exit1, editsDone, editsWithoutDone, viewsChanged, viewsWithoutLine, severalDemos,
                     jsonRuns, comparisons);
        for (const auto* table : {&layouts, &footers}) {
            std::fprintf(stderr, "tikvor fuzz %s (runs/edits done):", table == &layouts ? "layouts" : "footers");
            for (const auto& [name, entry] : *table)
                std::fprintf(stderr, " %s %lu/%lu;", name.c_str(), entry.first, entry.second);
            std::fprintf(stderr, "\n");
        }
    }
} stats;

// More coverage for libFuzzer: a counter for each combination of layout
// row, prefix, footer kind, whether the model takes the demo, request and
// exit status. The tool runs the same code for every row of its table, so
// without them an input that reaches a row or a footer rarely reached would
// look like nothing new, and be dropped.
constexpr std::size_t FOOTER_KINDS = 4, REQUESTS = 12;
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t
    combinations[ModelLayout::ROWS * ModelLayout::PREFIX_FORMS * FOOTER_KINDS * 2 * REQUESTS * 2];

void markCombination(const Bytes& d, const std::optional<ModelDemo>& demo, const Request& r, int status) {
    const ModelLayout layout = demo ? demo->layout : modelLayout(d);
    const auto footer = static_cast<std::size_t>(demo ? modelFooter(demo->footer).kind : FooterKind::None);
    const std::size_t edit = r.copy ? 1 : r.cut ? 2 : r.unpause ? 3 : r.append ? 4 : r.scan ? 5 : 0;
    std::size_t at = static_cast<std::size_t>(layout.row * ModelLayout::PREFIX_FORMS + layout.prefixForm);
    at = ((at * FOOTER_KINDS + footer) * 2 + (demo ? 1 : 0)) * REQUESTS + edit * 2 + (r.newView != -1 ? 1 : 0);
    combinations[at * 2 + (status == 0 ? 1 : 0)] = 1;
}

struct Failure {
    const FuzzCase& fuzzCase;
    const std::string& out;
    const std::string& dir;
    [[noreturn]] void operator()(const char* what, const std::string& detail = "") const {
        std::fprintf(stderr, "\n*** tikvor fuzz check failed: %s %s\n*** the files are left in %s\n"
                     "*** at the start: demo \"%s\"%s%s%s%s\n*** tikvor",
                     what, detail.c_str(), dir.c_str(), fuzzCase.demoFile.c_str(), fuzzCase.secondPresent ? ", second.lmp" : "",
                     fuzzCase.outPresent ? ", out.lmp" : "", fuzzCase.subPresent ? ", sub/" : "",
                     fuzzCase.temp == TempFile::Regular ? ", tikvor.tmp" : fuzzCase.temp == TempFile::Link ? ", tikvor.tmp -> victim.lmp" : "");
        for (const std::string& a : fuzzCase.arguments) std::fprintf(stderr, " '%s'", a.c_str());
        std::fprintf(stderr, "\n*** standard output:\n%s\n", out.c_str());
        __builtin_trap();
    }
};

std::string describe(const Tree& tree) {
    std::string text;
    for (const auto& [key, entry] : tree) text += " " + key + "(" + std::to_string(entry.content.size()) + ")";
    return text;
}

int openDescriptors() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++count;
        closedir(d);
    }
    return count;
}

// The tool run in this process on `args` (nullptr-terminated), standard
// output into a memory file: its exit status, and the output in `out`.
// The memory file that takes the runs' standard output, open for good.
int stdoutFile() {
    static const int file = memfd_create("tikvor-stdout", MFD_CLOEXEC);
    if (file < 0) std::abort();
    return file;
}

int runInProcess(std::vector<char*>& args, std::string& out) {
    const int stdoutFile = ::stdoutFile();
    std::fflush(stdout);
    const int savedStdout = dup(1);
    if (ftruncate(stdoutFile, 0) != 0 || lseek(stdoutFile, 0, SEEK_SET) != 0 || dup2(stdoutFile, 1) < 0) std::abort();
    tikvor::NullConsole console;
    const int status = tikvor::runTikvor(static_cast<int>(args.size()) - 1, args.data(), console);
    std::fflush(stdout);
    dup2(savedStdout, 1);
    close(savedStdout);
    out.clear();
    char buffer[65536];
    lseek(stdoutFile, 0, SEEK_SET);
    for (ssize_t got; (got = read(stdoutFile, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
    return status;
}

int runInProcess(const std::vector<std::string>& argv, std::string& out) {
    std::vector<std::vector<char>> storage;
    std::vector<char*> args;
    for (const std::string& a : argv) storage.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    for (auto& s : storage) args.push_back(s.data());
    args.push_back(nullptr);
    return runInProcess(args, out);
}

// Whether the tool reads `argv` as naming several demos: then it starts
// threads to read them. The sanitizers' runtime keeps memory for every
// thread a process ever started (about 200 bytes each, with ASan, and the
// stacks' shadow): such runs in this process would add up to libFuzzer's
// memory limit in an hour. They run the tool's own program, in a process of
// their own.
bool namesSeveralDemos(const std::vector<std::string>& argv) {
    std::vector<std::string> lowered;
    for (const std::string& argument : argv) lowered.push_back(tikvor::lowerCase(argument));
    return argv.size() >= 2 && argv.size() - tikvor::firstDemoName(lowered) > 1;
}

// The directory of the run being checked, where a run in a process of its
// own runs.
const tikvor::test::ScratchDir* runDirectory = nullptr;

// The tool's program on `argv` in the run's directory: its exit status, or
// -1 when it did not exit by itself or printed on standard error (where a
// sanitizer reports).
int runInChild(const std::vector<std::string>& argv, std::string& out) {
    tikvor::test::RunResult run = runDirectory->run(std::vector<std::string>(argv.begin() + 1, argv.end()));
    out = std::move(run.out);
    if (!run.err.empty()) std::fprintf(stderr, "*** the run's standard error:\n%s\n", run.err.c_str());
    return run.err.empty() ? run.exitStatus : -1;
}

// The tool on `argv`, here or, over several demos, in a process of its own.
int runTool(const std::vector<std::string>& argv, std::string& out) {
    return namesSeveralDemos(argv) ? runInChild(argv, out) : runInProcess(argv, out);
}

const std::string BANNER = "TIKVOR v1.00a\n\n";

// A run over several demos, or with -json: it changes no file; an edit is
// refused before any demo is opened; otherwise the output is the runs on
// each demo alone put together, or one JSON object a demo that holds what
// the text run on that demo shows.
void checkArchiveRun(const std::vector<std::string>& argv, const DemoNames& names, const Tree& before,
                     const Failure& fail, int status, const std::string& out) {
    const std::size_t count = argv.size() - names.first;
    if (status != 0 && status != 1) fail("exit status", std::to_string(status));
    if (snapshot(".") != before) fail("a run over several demos or with -json changed the files");
    // The options as the tool reads them: those before the first demo name.
    const Request read =
        readRequest(std::vector<std::string>(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(names.first) + 1));
    if (!read.threadsWord.empty()) {
        const std::string message =
            "-j needs a number of threads from 1 to 256; \"" + read.threadsWord + "\" is not one";
        const std::string expected =
            names.json ? nlohmann::json{{"error", message}}.dump() + "\n" : BANNER + "Error: " + message + "\n";
        if (status != 1 || out != expected) fail("-j's value that is a word does not refuse the run once:\n", expected);
        return;
    }
    if (names.edit != nullptr) {
        const std::string edit = names.edit;
        const std::string expected =
            names.json ? "{\"error\":\"-json reports on demos and does not go with " + edit + "; nothing was opened\"}\n"
                       : BANNER + "Error: " + edit + " edits one demo, and " + std::to_string(count) +
                             " were given; nothing was opened\n";
        if (status != 1 || out != expected) fail("an edit with several demos or -json is not refused:\n", expected);
        return;
    }
    // The runs on each demo alone, as text: -json left out where it stands
    // as an option and none is a value.
    std::vector<std::string> options;
    for (std::size_t i = 0; i < names.first; ++i)
        if (names.jsonAsValue || std::find(names.jsonWords.begin(), names.jsonWords.end(), i) == names.jsonWords.end())
            options.push_back(argv[i]);
    std::string together = BANNER;
    std::size_t refusals = 0;
    std::vector<std::string> lines;
    std::istringstream jsonLines(out);
    for (std::string line; std::getline(jsonLines, line);) lines.push_back(line);
    if (names.json && lines.size() != count) fail("not one JSON line a demo");
    // A name given again runs as it did the first time (the runs change no
    // file): each is run alone once.
    struct Alone {
        std::string text;
        int status;
    };
    std::map<std::string, Alone> runs;
    for (std::size_t n = 0; n < count; ++n) {
        std::vector<std::string> alone = options;
        alone.push_back(argv[names.first + n]);
        auto run = runs.find(alone.back());
        if (run == runs.end()) {
            Alone result;
            result.status = runTool(alone, result.text);
            if (names.json && demoNames(alone).first != alone.size() - 1) {
                // Its status is that of the JSON run on it alone.
                std::vector<std::string> jsonAlone(argv.begin(),
                                                   argv.begin() + static_cast<std::ptrdiff_t>(names.first));
                jsonAlone.push_back(alone.back());
                std::string ignored;
                result.status = runTool(jsonAlone, ignored);
            }
            run = runs.emplace(alone.back(), std::move(result)).first;
        }
        const std::string& text = run->second.text;
        const int aloneStatus = run->second.status;
        if (text.compare(0, BANNER.size(), BANNER) != 0) fail("a run without the banner:\n", text);
        refusals += aloneStatus == 1 ? 1 : 0;
        if (n > 0) together += "\n";
        together += text.substr(BANNER.size());
        if (!names.json) continue;
        nlohmann::json parsed = nlohmann::json::parse(lines[n], nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) fail("not a JSON object:", lines[n]);
        if (!tikvor::test::takeCommandsHash(parsed)) fail("no commands hash of 32 hexadecimal digits, or one without a header:", lines[n]);
        // Without -json the arguments may name other demos: no text run to agree with.
        if (names.jsonAsValue || demoNames(alone).first != alone.size() - 1) continue;
        // Names and messages that are not UTF-8 go out with U+FFFD in place of each byte that is not.
        const std::string wanted =
            tikvor::test::textReportValues(text.substr(BANNER.size()), argv[names.first + n], aloneStatus == 1)
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (parsed != nlohmann::json::parse(wanted)) fail("the JSON is not the text run's:\n", wanted + "\n" + text);
    }
    if (status != (refusals > 0 ? 1 : 0)) fail("the exit status is not the demos' refusals'");
    if (names.json) return;
    if (count > 1 && refusals > 0)
        together += "\nError: " + std::to_string(refusals) + " of " + std::to_string(count) + " demos refused\n";
    if (out != together) fail("not the runs on each demo alone put together:\n", together);
}

void checkRun(const FuzzCase& fuzzCase) {
    static const bool verbose = std::getenv("TIKVOR_FUZZ_VERBOSE") != nullptr;
    static const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stdoutFile() < 0 || home < 0) std::abort();

    // A fresh directory; after a failed check it stays, with the run's files.
    tikvor::test::ScratchDir scratch;
    const std::string& dir = scratch.path();
    scratch.write(fuzzCase.demoFile, fuzzCase.demo);
    if (fuzzCase.secondPresent) scratch.write("second.lmp", fuzzCase.second);
    if (fuzzCase.outPresent) scratch.write("out.lmp", JUNK);
    if (fuzzCase.subPresent) mkdir(scratch.path("sub").c_str(), 0755);
    if (fuzzCase.demoFile != TEMP_NAME) {
        if (fuzzCase.temp == TempFile::Regular) scratch.write(TEMP_NAME, JUNK);
        if (fuzzCase.temp == TempFile::Link) {
            scratch.write("victim.lmp", VICTIM);
            if (symlink("victim.lmp", scratch.path(TEMP_NAME).c_str()) != 0) std::abort();
        }
    }
    if (chdir(dir.c_str()) != 0) std::abort();

    std::vector<std::string> argv{"tikvor"};
    argv.insert(argv.end(), fuzzCase.arguments.begin(), fuzzCase.arguments.end());
    // -dump and -compile are the text form's, which fuzz_compile runs; -svg
    // writes a picture, no demo, which tests/picture checks.
    for (const std::string& argument : argv)
        if (lower(argument) == "-dump" || lower(argument) == "-compile" || lower(argument) == "-svg") {
            if (fchdir(home) != 0) std::abort();
            return;
        }
    const Tree before = snapshot(".");
    struct Home {  // back to where the fuzzer started once the checks are done
        int fd;
        ~Home() {
            if (fchdir(fd) != 0) std::abort();
        }
    } const goHome{home};
    runDirectory = &scratch;

    // A comparison (-diff) changes no file and ends as cmp does: 0 the same,
    // 1 they differ, 2 a demo not read or the command line refused
    // (tests/cli/diff_test.cpp holds what it says).
    if (std::any_of(argv.begin(), argv.end(), [](const std::string& a) { return lower(a) == "-diff"; })) {
        const int descriptors = openDescriptors();
        std::string out;
        const int status = runTool(argv, out);
        const Failure fail{fuzzCase, out, dir};
        if (status < 0 || status > 2) fail("a comparison's exit status", std::to_string(status));
        if (snapshot(".") != before) fail("a comparison changed the files");
        if (openDescriptors() != descriptors) fail("a file descriptor was left open");
        ++stats.comparisons;
        return;
    }

    Request request = readRequest(argv);
    const std::optional<std::string> demoKey = keyOf(before, argv.back());
    const std::optional<ModelDemo> demo =
        argv.size() >= 2 && demoKey ? acceptedDemo(before.at(*demoKey).content) : std::nullopt;
    const std::optional<std::string> appendKey = request.append ? keyOf(before, request.appendName) : std::nullopt;
    const std::optional<Bytes> second = appendKey ? std::optional<Bytes>(before.at(*appendKey).content) : std::nullopt;
    const char* refusal = mustRefuse(argv, request, demo, second);

    // The run, standard output into a memory file.
    std::vector<std::vector<char>> storage;
    std::vector<char*> args;
    for (const std::string& a : argv) storage.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    for (auto& s : storage) args.push_back(s.data());
    args.push_back(nullptr);
    const int descriptors = openDescriptors();
    std::string out;
    const DemoNames names = demoNames(argv);
    const bool severalDemos = argv.size() >= 2 && argv.size() - names.first > 1;
    const int status = namesSeveralDemos(argv) ? runInChild(argv, out) : runInProcess(args, out);
    if (verbose) {
        std::fprintf(stderr, "tikvor");
        for (const std::string& a : fuzzCase.arguments) std::fprintf(stderr, " '%s'", a.c_str());
        std::fprintf(stderr, " -> %d\n%s\n", status, out.c_str());
    }
    const Failure fail{fuzzCase, out, dir};
    const Tree after = snapshot(".");

    if (severalDemos || (argv.size() >= 2 && names.json)) {
        ++(status == 0 ? stats.exit0 : stats.exit1);
        ++(names.json ? stats.jsonRuns : stats.severalDemos);
        checkArchiveRun(argv, names, before, fail, status, out);
        return;
    }
    if (status != 0 && status != 1) fail("exit status", std::to_string(status));
    for (std::size_t i = 0; i < argv.size(); ++i)
        if (argv[i] != args[i]) fail("argv changed at", std::to_string(i));
    if (openDescriptors() != descriptors) fail("a file descriptor was left open");
    if (refusal != nullptr && status != 1) fail("exit 0 where the run must be refused:", refusal);
    if (request.help) {
        if (status != 0) fail("--help or --version refused");
        if (after != before) fail("--help or --version changed the files");
        return;
    }

    ++(status == 0 ? stats.exit0 : stats.exit1);
    if (demoKey) markCombination(before.at(*demoKey).content, demo, request, status);
    if (demo) {
        const Bytes& d = before.at(*demoKey).content;
        stats.count(*demo, status == 0 && out.find("\nDone!\n") != std::string::npos);
        // Every demo the tool reads gets its header report first.
        const std::string report = "TIKVOR v" TIKVOR_VERSION "\n\n" + headerReport(d, *demo, argv.back());
        if (out.compare(0, report.size(), report) != 0) fail("the header report is not the model's:\n", report);
        if (status == 1 && refusal == nullptr) {
            // A classic demo whose commands run out before an end marker,
            // or are cut short before it, may be refused by an edit that
            // looks for one.
            bool ranOut = false;
            if (request.cut) ranOut = expectedCut(d, *demo, request.cutFrom, request.cutTo).ranOut;
            if (request.unpause) ranOut = expectedUnpause(d, *demo).ranOut;
            if (request.append && second) ranOut = expectedAppend(d, *demo, *second).ranOut;
            const std::string said = contentRefusal(out);
            if (!said.empty() && !(ranOut && (said == NO_END_REFUSAL || said == CUT_SHORT_REFUSAL)))
                fail("refused for its content where the model finds no reason:", said);
        }
    }
    if (status == 1) {
        // Refused: nothing changed, nothing created, no temporary file left;
        // "tikvor.tmp", the name older versions wrote to, as it was too.
        if (after != before) fail("a refused run changed the files:", "before" + describe(before) + " after" + describe(after));
        return;
    }
    if (argv.size() < 2 || !demo) return;

    // Done: the files must be exactly what the requested edits make. An edit
    // counts as made when it printed its closing line; an edit that did not
    // (today's stubs) must have left the files as they were.
    const Bytes& d = before.at(*demoKey).content;
    const bool done = out.find("\nDone!\n") != std::string::npos;
    const bool viewChanged = out.find("\nChanged view to Player ") != std::string::npos;
    const bool edit = request.copy || request.append || request.cut || request.unpause;
    if (edit) ++(done ? stats.editsDone : stats.editsWithoutDone);
    if (request.newView != -1) ++(viewChanged ? stats.viewsChanged : stats.viewsWithoutLine);
    if (!done) request.copy = request.append = request.cut = request.unpause = false;
    if (!viewChanged) request.newView = -1;
    std::map<std::string, Expected> written;  // key -> what it must hold
    Tree expected = before;
    if (request.copy) {
        std::optional<std::string> key = keyOf(before, request.copyOut);
        if (!key) key = keyOf(after, request.copyOut);
        if (!key) fail("the copy's output is missing");
        written[*key] = expectedCopy(d, *demo, request.copyFrom, request.copyTo);
    }
    if (request.append) {
        if (!appendKey) fail("append done without a file to append");
        written[*demoKey] = expectedAppend(d, *demo, *second);
    }
    if (request.cut) written[*demoKey] = expectedCut(d, *demo, request.cutFrom, request.cutTo);
    if (request.unpause) written[*demoKey] = expectedUnpause(d, *demo);
    if (request.newView != -1) {
        if (written.count(*demoKey) == 0) written[*demoKey] = unchangedDemo(d, *demo);
        setView(written[*demoKey], *demo, request.newView);
    }

    // Every file not written must be as it was; each written one as expected.
    auto compare = [&](Tree want, const std::map<std::string, Expected>& files) -> std::string {
        for (const auto& [key, file] : files) {
            auto found = after.find(key);
            if (found == after.end() || found->second.kind != Entry::File) return "missing " + key;
            if (!file.matches(found->second.content)) return "wrong bytes in " + key;
            want[key] = found->second;
        }
        if (want != after) return "files differ: expected" + describe(want) + " got" + describe(after);
        return "";
    };
    // A demo or an output named through a link is written where the link
    // leads: the link itself stays as it was.
    const std::string problem = compare(expected, written);
    if (!problem.empty()) fail(problem.c_str());

    // Written from a well-formed demo, a written demo is well formed.
    for (const auto& [key, file] : written)
        if (!wellFormedResult(after.at(key).content, d, *demo, file.rewritten,
                              request.append && key == *demoKey ? &*second : nullptr))
            fail("badly formed demo written:", key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkRun(decodeFuzzInput(data, size));
    return 0;
}
