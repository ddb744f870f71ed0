#include "edit_run.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "write/file_replace.h"

namespace tikvor::test {

std::string editOutput(const std::string& out) {
    std::string::size_type announcement = out.rfind("\n--- ");
    if (announcement == std::string::npos) return out;
    std::string::size_type end = out.find('\n', announcement + 1);
    return end == std::string::npos ? std::string() : out.substr(end + 1);
}

std::string maskTemporaryNames(const std::string& text) {
    std::string masked = text;
    const std::string mark = TEMP_NAME_MARK;
    for (std::string::size_type at = masked.find(mark); at != std::string::npos; at = masked.find(mark, at + 1))
        masked.replace(at + mark.size(), std::min(TEMP_NAME_LETTERS, masked.size() - at - mark.size()),
                       std::string(TEMP_NAME_LETTERS, 'X'));
    return masked;
}

bool isTemporaryOf(const std::string& name, const std::string& target) {
    const std::string prefix = target.substr(0, temporaryNameKeeps(target)) + TEMP_NAME_MARK;
    return name.size() == prefix.size() + TEMP_NAME_LETTERS && name.compare(0, prefix.size(), prefix) == 0;
}

std::string dumpOf(const Bytes& demo, const std::string& name) {
    ScratchDir dir;
    dir.write(name, demo);
    RunResult result = dir.run("-dump " + name);
    EXPECT_EQ(0, result.exitStatus) << result.err;
    EXPECT_EQ("", result.err);
    return result.out;
}

Bytes largeDemo(std::uint32_t bytes, std::uint32_t seed) {
    return demoBytes(onePlayerHeader(), commandsOf(bytes / 4, [seed](std::uint32_t i) {
        std::uint8_t buttons = (i == 1000 || i == 1010) ? BTN_SPECIAL | SPECIAL_PAUSE : 0;
        return TicCommand{static_cast<std::uint8_t>((i + seed) % 127), static_cast<std::uint8_t>(i >> 7),
                          static_cast<std::uint8_t>(seed), buttons};
    }));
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

bool hasEnded(const StartedRun& run) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

HeldPipe::HeldPipe(const ScratchDir& dir, const std::string& name) {
    if (mkfifo(dir.path(name).c_str(), 0666) == 0) fd = open(dir.path(name).c_str(), O_RDWR | O_NONBLOCK);
}

HeldPipe::~HeldPipe() {
    if (fd >= 0) close(fd);
}

bool HeldPipe::waitUntilFull(const StartedRun& run) const {
    const int capacity = fcntl(fd, F_GETPIPE_SZ) - static_cast<int>(sysconf(_SC_PAGESIZE));
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    for (int held = 0; std::chrono::steady_clock::now() < deadline && !hasEnded(run);)
        if (ioctl(fd, FIONREAD, &held) == 0 && held >= capacity) return true;
    return false;
}

Bytes HeldPipe::drain(const StartedRun& run) const {
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (bool ended = false;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        } else if (ended) {
            return bytes;
        } else {
            ended = hasEnded(run);
        }
    }
}

RunResult runUnprivileged(const ScratchDir& dir, const std::string& arguments,
                          const std::string& workingDirectory) {
    auto enter = [workingDirectory] {
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
    };
    if (geteuid() != 0) return dir.run(arguments, enter);
    std::istringstream in(arguments);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return dir.runProgram(reachableProgram(), words, [enter] {
        dropPrivileges();
        enter();
    });
}

}  // namespace tikvor::test
