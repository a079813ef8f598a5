#include "platform/dos/command_tail.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace mvmodal::platform::dos {
namespace {

std::vector<std::string> split(std::string_view tail) {
    std::string text(tail.size() + 1, '\x7f');
    char* arguments[64];
    const int count = split_command_tail(tail.data(), tail.size(), text.data(),
                                         arguments, 64);
    return {arguments, arguments + count};
}

struct tail_case {
    const char* name;
    std::string_view tail;
    std::vector<std::string> arguments;
};

void PrintTo(const tail_case& c, std::ostream* os) { *os << c.name; }

class command_tail : public ::testing::TestWithParam<tail_case> {};

TEST_P(command_tail, SplitsAsTheDosCRuntimesDo) {
    EXPECT_EQ(split(GetParam().tail), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, command_tail,
    ::testing::Values(
        tail_case{"empty", "", {}},
        tail_case{"blanks_only", " \t  ", {}},
        tail_case{"as_dos_passes_it", " IMAGE.BIN KR8", {"IMAGE.BIN", "KR8"}},
        tail_case{"runs_of_blanks_and_tabs", "\t a  \t\tb \t", {"a", "b"}},
        tail_case{"ends_at_cr", " a b\r c", {"a", "b"}},
        tail_case{"path_backslashes_kept", " C:\\IMG\\A.BIN \\\\x", {"C:\\IMG\\A.BIN", "\\\\x"}},
        tail_case{"quotes_group", " \"a b\"\t\"c\td\"", {"a b", "c\td"}},
        tail_case{"quotes_inside_a_word", " K\"R\"8 a\"b c\"d", {"KR8", "ab cd"}},
        tail_case{"empty_quoted_argument", " \"\" x", {"", "x"}},
        tail_case{"unclosed_quote_runs_to_the_end", " \"a b", {"a b"}},
        tail_case{"backslash_quote_is_literal", " a\\\"b", {"a\"b"}},
        tail_case{"two_backslashes_quote_groups", " \"a\\\\\" b", {"a\\", "b"}},
        tail_case{"three_backslashes_quote", " a\\\\\\\"b", {"a\\\"b"}},
        tail_case{"four_backslashes_quote", " \"a\\\\\\\\\" b", {"a\\\\", "b"}},
        tail_case{"backslash_at_the_end", " a\\", {"a\\"}},
        tail_case{"high_bytes_kept", " \x82\xd2\xff", {"\x82\xd2\xff"}}));

TEST(command_tail_length, LooksNoFurtherThanTheLengthByte) {
    const char tail[] = " KR8 IMAGE";
    std::string text(5, '\x7f');
    char* arguments[4];
    ASSERT_EQ(split_command_tail(tail, 4, text.data(), arguments, 4), 1);
    EXPECT_STREQ(arguments[0], "KR8");
}

TEST(command_tail_length, ALongestTailFitsLengthPlusOneBytes) {
    // 64 one-letter arguments in 127 bytes: 128 bytes of text with their NULs.
    std::string tail;
    for (int i = 0; i < 64; ++i) {
        tail += i == 0 ? "a" : " a";
    }
    ASSERT_EQ(tail.size(), max_tail_length);
    std::string text(tail.size() + 1, '\x7f');
    std::vector<char*> arguments(64);
    ASSERT_EQ(split_command_tail(tail.data(), tail.size(), text.data(), arguments.data(), 64), 64);
    EXPECT_STREQ(arguments[63], "a");
    EXPECT_EQ(arguments[63] + 2, text.data() + text.size());
}

TEST(command_tail_length, ArgumentsBeyondCapacityAreCountedNotStored) {
    const char tail[] = " a b c d";
    std::string text(sizeof tail, '\x7f');
    char* arguments[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(split_command_tail(tail, sizeof tail - 1, text.data(), arguments, 2), 4);
    EXPECT_STREQ(arguments[0], "a");
    EXPECT_STREQ(arguments[1], "b");
    EXPECT_EQ(arguments[2], nullptr);
}

} // namespace
} // namespace mvmodal::platform::dos
