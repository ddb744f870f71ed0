#include "cli/options.h"

#include <gtest/gtest.h>

using tikvor::parseNumber;

TEST(ParseNumber, ReadsLikeTheCommandLine) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"  \t17", 17},
        {"+5", 5},
        {"-1", -1},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},  // low 32 bits
        {"4294967295", -1},
        {"4294967298", 2},
        {"-4294967297", -1},
        {"99999999999999999999", 1661992959},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, parseNumber(c.text)) << '"' << c.text << '"';
}
