// Demo names beyond ASCII, and wildcards among the demo names, end to end:
// the same runs on Linux and, through tests/windows/run, on the Windows build
// under wine, where the arguments reach the program through the command line
// and the names go through the Win32 calls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "edit/edit_run.h"
#include "support/demo_builder.h"
#include "support/launcher.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

const Bytes DEMO = demoBytes(onePlayerHeader(), numbered(1, 10));

// `text` with every `from` in it written as `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The runs, in turn on the same directory: the report, the JSON report, the
// text form, a cut in place, a copy to a new demo, an append of that one,
// the JSON report of both; DEMO and COPY stand for the two names.
const std::vector<std::vector<std::string>> RUNS = {
    {"DEMO"},
    {"-json", "DEMO"},
    {"-dump", "DEMO"},
    {"-cut", "0", "2", "DEMO"},
    {"-copy", "0", "3", "COPY", "DEMO"},
    {"-append", "COPY", "DEMO"},
    {"-json", "-stats", "DEMO", "COPY"},
};

struct Names {
    std::string demo, copy;
};

// The arguments of `run` with the names put in.
std::vector<std::string> withNames(const std::vector<std::string>& run, const Names& names) {
    std::vector<std::string> arguments;
    for (const std::string& argument : run)
        arguments.push_back(argument == "DEMO" ? names.demo : argument == "COPY" ? names.copy : argument);
    return arguments;
}

// A demo named in Cyrillic, in Japanese or in both with a space gives the
// output and leaves the files that ASCII names give, run for run: the names
// are taken as typed, opened, created, replaced and printed as UTF-8.
TEST(DemoNames, InAnyScriptActAsAsciiNames) {
    const Names ascii = {"plain.lmp", "copy.lmp"};
    ScratchDir plain;
    plain.write(ascii.demo, DEMO);
    std::vector<RunResult> expected;
    std::vector<Files> expectedFiles;
    for (const std::vector<std::string>& run : RUNS) {
        expected.push_back(plain.run(withNames(run, ascii)));
        expectedFiles.push_back(plain.contents());
    }
    for (const Names& names : {Names{"Привет.lmp", "日本語.lmp"}, Names{"日本語の記録.lmp", "Копия.lmp"},
                               Names{"карта 1.lmp", "地図 2.lmp"}}) {
        ScratchDir dir;
        dir.write(names.demo, DEMO);
        for (std::size_t r = 0; r < RUNS.size(); ++r) {
            const std::vector<std::string> arguments = withNames(RUNS[r], names);
            SCOPED_TRACE(arguments.front() + " " + names.demo);
            const RunResult result = dir.run(arguments);
            EXPECT_EQ(expected[r].exitStatus, result.exitStatus);
            EXPECT_EQ(replaced(replaced(expected[r].out, ascii.demo, names.demo), ascii.copy, names.copy),
                      result.out);
            EXPECT_EQ(expected[r].err, result.err);
            Files files;
            for (const auto& [name, bytes] : expectedFiles[r])
                files[name == ascii.demo ? names.demo : name == ascii.copy ? names.copy : name] = bytes;
            expectFiles(dir, files);
        }
    }
}

struct WildcardCase {
    const char* name;
    std::vector<std::string> arguments;  // after -json
    std::vector<std::string> matched;    // the demos the Windows build reads, in any order
};

void PrintTo(const WildcardCase& c, std::ostream* out) {
    *out << c.name << ": tikvor -json";
    for (const std::string& argument : c.arguments) *out << " \"" << argument << '"';
}

// The directory of demos below: a.lmp, B.LMP, Привет.lmp, 日本語.lmp,
// notes.txt, and maps/c.lmp.
const WildcardCase WILDCARD_CASES[] = {
    {"every_demo", {"*.lmp"}, {"a.lmp", "B.LMP", "Привет.lmp", "日本語.lmp"}},
    {"in_any_case", {"*.LMP"}, {"a.lmp", "B.LMP", "Привет.lmp", "日本語.lmp"}},
    {"one_letter", {"?.lmp"}, {"a.lmp", "B.LMP"}},
    {"cyrillic", {"П*"}, {"Привет.lmp"}},
    {"japanese", {"*語.lmp"}, {"日本語.lmp"}},
    {"in_a_folder", {"maps/*.lmp"}, {"maps/c.lmp"}},
    {"beside_a_name", {"a.lmp", "*т.lmp", "maps/c.lmp"}, {"a.lmp", "Привет.lmp", "maps/c.lmp"}},
    {"matching_nothing", {"a.lmp", "none*.lmp"}, {"a.lmp", "none*.lmp"}},
};

class Wildcards : public ::testing::TestWithParam<WildcardCase> {};

// The Windows build expands a wildcard in a demo name into the names that
// match it, as a POSIX shell would (Windows shells pass it as it is), and
// leaves one that matches nothing as it is, refused as a name that opens no
// file. Elsewhere the shell expands it, and the program takes each
// argument as it is.
TEST_P(Wildcards, ExpandOnWindowsOnly) {
    const WildcardCase& c = GetParam();
    ScratchDir dir;
    for (const char* name : {"a.lmp", "B.LMP", "Привет.lmp", "日本語.lmp", "maps/c.lmp"}) {
        if (std::string(name) == "maps/c.lmp") mkdir(dir.path("maps").c_str(), 0755);
        dir.write(name, DEMO);
    }
    dir.write("notes.txt", {'x'});
    std::vector<std::string> arguments = {"-json"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = dir.run(arguments);

    std::vector<std::string> expected = runsWindowsBuild() ? c.matched : c.arguments;
    std::vector<std::string> files;
    bool refused = false;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json report = nlohmann::json::parse(line);
        const std::string file = report.at("file").get<std::string>();
        files.push_back(file);
        // Exactly the names left as wildcards are refused: they open no file.
        EXPECT_EQ(file.find_first_of("*?") != std::string::npos, report.contains("error")) << line;
        refused = refused || report.contains("error");
    }
    // The order is the directory's on Windows; the shell's elsewhere.
    std::sort(expected.begin(), expected.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(expected, files);
    EXPECT_EQ(refused ? 1 : 0, result.exitStatus);
    EXPECT_EQ("", result.err);
}

INSTANTIATE_TEST_SUITE_P(DemoNames, Wildcards, ::testing::ValuesIn(WILDCARD_CASES),
                         [](const ::testing::TestParamInfo<WildcardCase>& info) { return info.param.name; });

}  // namespace
