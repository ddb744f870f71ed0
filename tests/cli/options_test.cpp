#include "cli/options.h"

#include <gtest/gtest.h>

using tikvor::parseWholeNumber;

TEST(ParseWholeNumber, ReadsWholeSigned32BitNumbers) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {" \t\n\v\f\r17", 17},
        {"+5", 5},
        {"-1", -1},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"00000000000000000000002147483647", 2147483647},
    };
    for (const auto& c : cases) {
        std::optional<std::int32_t> number = parseWholeNumber(c.text);
        ASSERT_TRUE(number.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(c.value, *number) << '"' << c.text << '"';
    }
}

TEST(ParseWholeNumber, RefusesEverythingElse) {
    const char* const cases[] = {
        "",   " ",   "a",    "1x",   "12abc", "1.5", "1e3", "0x10",       "7 ",          "-",
        "+",  "+-3", "--1",  "- 3",  "1 2",   "١",   "\x80", "2147483648", "-2147483649", "4294967295",
        "99999999999", "99999999999999999999",
    };
    for (const char* text : cases) EXPECT_FALSE(parseWholeNumber(text).has_value()) << '"' << text << '"';
}
