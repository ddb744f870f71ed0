#include "support/scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tikvor::test {

namespace {

void removeTree(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") removeTree(path + "/" + name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::string programPath() {
    if (const char* path = std::getenv("TIKVOR_TEST_BINARY"); path != nullptr && *path != '\0') return path;
    return TIKVOR_BINARY;
}

ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tikvor-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
    chmod(path_.c_str(), 0777);  // runs that drop privileges still reach their files
}

ScratchDir::~ScratchDir() { removeTree(path_); }

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

void ScratchDir::write(const std::string& name, const Bytes& bytes) const { writeFile(path(name), bytes); }

Bytes ScratchDir::read(const std::string& name) const { return readFile(path(name)); }

bool ScratchDir::exists(const std::string& name) const {
    struct stat info {};
    return lstat(path(name).c_str(), &info) == 0;
}

std::vector<std::string> ScratchDir::files() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, Bytes> ScratchDir::contents() const {
    std::map<std::string, Bytes> entries;
    for (const std::string& name : files()) {
        struct stat info {};
        entries[name] = lstat(path(name).c_str(), &info) == 0 && S_ISREG(info.st_mode) ? read(name) : Bytes{};
    }
    return entries;
}

RunResult ScratchDir::run(const std::string& arguments, const std::function<void()>& inChild) const {
    return run(splitWords(arguments), inChild);
}

RunResult ScratchDir::run(const std::vector<std::string>& arguments,
                          const std::function<void()>& inChild) const {
    return runProgram(programPath(), arguments, inChild);
}

RunResult ScratchDir::runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::function<void()>& inChild) const {
    StartedRun started = startProgram(program, arguments, inChild);
    return finish(started);
}

StartedRun ScratchDir::start(const std::string& arguments, const std::function<void()>& inChild) const {
    return startProgram(programPath(), splitWords(arguments), inChild);
}

StartedRun ScratchDir::startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::function<void()>& inChild) const {
    std::vector<std::string> command;
    if (const char* launcher = std::getenv("TIKVOR_TEST_LAUNCHER"); launcher != nullptr)
        command = splitWords(launcher);
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return startCommand(std::move(command), inChild);
}

RunResult ScratchDir::runCommand(std::vector<std::string> command) const {
    StartedRun started = startCommand(std::move(command), {});
    return finish(started);
}

StartedRun ScratchDir::startCommand(std::vector<std::string> command, const std::function<void()>& inChild) const {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Close-on-exec, so that a run started later does not hold this one's
    // pipes open.
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        setsid();  // no controlling terminal: the progress line stays undrawn
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        if (chdir(path_.c_str()) != 0) _exit(127);
        if (inChild) inChild();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    return StartedRun{child, outPipe[0], errPipe[0]};
}

RunResult finish(StartedRun& run) {
    RunResult result;
    pollfd fds[2] = {{run.out, POLLIN, 0}, {run.err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    // A signal to this process (libFuzzer's timer, for one) interrupts a
    // wait: it is taken up again.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    run = StartedRun{};
    return result;
}

}  // namespace tikvor::test
