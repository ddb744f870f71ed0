#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/launcher.h"

namespace tikvor::test {

namespace {

std::string readText(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

void expectGolden(const ScratchDir& dir, const GoldenCase& golden) {
    SCOPED_TRACE(std::string("golden case ") + golden.name + ": tikvor " + golden.arguments);
    RunResult result = dir.run(golden.arguments);
    const std::string expectedPath = std::string(TIKVOR_GOLDEN_DIR) + "/" + golden.name + ".stdout";
    const std::string actualPath = std::string(TIKVOR_GOLDEN_DIR) + "/" + golden.name + ".actual";
    const char* update = std::getenv("TIKVOR_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") writeText(expectedPath, result.out);

    EXPECT_EQ(golden.exitStatus, result.exitStatus) << "stderr: " << result.err;
    bool found = false;
    std::string expected = readText(expectedPath, found);
    ASSERT_TRUE(found) << "no expected output " << expectedPath;
    if (expected == result.out) {
        std::remove(actualPath.c_str());
        return;
    }
    std::size_t offset = 0;
    while (offset < expected.size() && offset < result.out.size() && expected[offset] == result.out[offset])
        ++offset;
    writeText(actualPath, result.out);
    ADD_FAILURE() << "standard output differs from " << expectedPath << " at byte " << offset
                  << " (expected " << expected.size() << " bytes, got " << result.out.size()
                  << "); the output is in " << actualPath;
}

void runGoldenRow(const GoldenCase& golden, GoldenFixtures fixtures) {
    if (golden.launcherSkipReason != nullptr) SKIP_UNDER_LAUNCHER(golden.launcherSkipReason);
    ScratchDir dir;
    fixtures(dir);
    const std::map<std::string, Bytes> before = dir.contents();
    expectGolden(dir, golden);
    if (golden.exitStatus == 1) {
        EXPECT_TRUE(before == dir.contents()) << "golden case " << golden.name << ": a refused run changed the files";
    }
}

void PrintTo(const GoldenCase& golden, std::ostream* out) {
    *out << golden.name << ": tikvor " << golden.arguments;
}

std::string goldenRowName(const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; }

}  // namespace tikvor::test
