#include "edit_run.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace tikvor::test {

std::string editOutput(const std::string& out) {
    std::string::size_type announcement = out.rfind("\n--- ");
    if (announcement == std::string::npos) return out;
    std::string::size_type end = out.find('\n', announcement + 1);
    return end == std::string::npos ? std::string() : out.substr(end + 1);
}

void writeFiles(const ScratchDir& dir, const Files& files) {
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
}

void expectFiles(const ScratchDir& dir, const Files& files) {
    std::vector<std::string> names;
    for (const auto& entry : files) names.push_back(entry.first);
    EXPECT_EQ(names, dir.files());
    for (const auto& [name, bytes] : files) EXPECT_EQ(bytes, dir.read(name)) << "file " << name;
}

namespace {

void dropPrivileges() {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
}

// A copy of the program in a directory of its own that every user may enter,
// made once per test process and removed with it.
const std::string& reachableProgram() {
    static const ScratchDir home;
    static const std::string path = [] {
        const std::string copy = home.path("tikvor");
        writeFile(copy, readFile(programPath()));
        chmod(copy.c_str(), 0755);
        return copy;
    }();
    return path;
}

}  // namespace

RunResult runUnprivileged(const ScratchDir& dir, const std::string& arguments) {
    if (geteuid() != 0) return dir.run(arguments);
    std::istringstream in(arguments);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return dir.runProgram(reachableProgram(), words, dropPrivileges);
}

}  // namespace tikvor::test
