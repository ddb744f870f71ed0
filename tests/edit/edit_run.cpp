#include "edit_run.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include <cstdlib>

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

void dropPrivileges() {
    if (geteuid() != 0) return;  // already a user that permissions hold for
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
}

}  // namespace tikvor::test
