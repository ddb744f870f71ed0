#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/demo_builder.h"

// The sample demo in the repository is the one the builder makes, so that
// it can be made again (tools/make_sample).
TEST(SampleDemo, IsWhatTheBuilderMakes) {
    std::ifstream in(TIKVOR_SAMPLE, std::ios::binary);
    ASSERT_TRUE(in) << TIKVOR_SAMPLE;
    tikvor::test::Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(tikvor::test::sampleDemo(), stored);
}
