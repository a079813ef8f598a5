// End to end on Windows: command lines that the C runtime splits, typed as a
// user would type them. msvcrt.dll on Windows and wine's copy of it read ""
// inside quotes differently; these read the same under both.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

struct tail_case {
    const char* name;
    const char* tail;
    std::string out;
    int status;
    // The code the image holds afterwards; none: it is left as it was.
    std::optional<std::uint8_t> code;
};

void PrintTo(const tail_case& c, std::ostream* os) { *os << c.tail; }

class command_tail_e2e : public tool_test,
                         public ::testing::WithParamInterface<tail_case> {};

TEST_P(command_tail_e2e, IsSplitAsTheCRuntimeDocumentsIt) {
    const tail_case& c = GetParam();
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);
    run_options options;
    options.command_tail = c.tail;

    expect_run(run({}, options), c.out, c.status);
    EXPECT_EQ(read_bytes(dir / "image.bin"), c.code ? stamped(image, *c.code) : image);
}

INSTANTIATE_TEST_SUITE_P(
    DoubledQuotes, command_tail_e2e,
    ::testing::Values(
        // Outside quotes "" is a pair of quotes around nothing.
        tail_case{"empty_quotes_inside_a_word", R"(image"".bin KR8)", "", exit_stamped,
                  0xA8},
        // Inside quotes "" is a quote of the argument's own, in the last
        // argument, where the older rules and the newer end alike.
        tail_case{"doubled_quote_inside_quotes", R"(image.bin "KR""8")", usage_text(),
                  exit_usage, std::nullopt},
        // "" alone is an argument, empty.
        tail_case{"empty_argument", R"("" KR8)", "Error open image file \n",
                  exit_not_stamped, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
