// End to end, on every platform: standard output as a parent may leave it.
// A pipe left non-blocking (O_NONBLOCK, PIPE_NOWAIT) that is full takes
// nothing: on Linux the write fails with EAGAIN, on Windows WriteFile still
// succeeds. The whole text arrives once the reader drains it.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

#ifdef _WIN32
// Near the longest command line Windows passes: several writes through the
// pipe's 4 KiB.
constexpr std::size_t long_path = 30000;
#else
// More than a pipe holds.
constexpr std::size_t long_path = 100000;
#endif

struct full_pipe_case {
    const char* name;
    std::vector<std::string> args;
    int status;
};

void PrintTo(const full_pipe_case& c, std::ostream* os) { *os << c.name; }

class full_nonblocking_output : public tool_test,
                                public ::testing::WithParamInterface<full_pipe_case> {};

TEST_P(full_nonblocking_output, GetsTheWholeText) {
    run_options options;
    options.full_nonblocking_out = true;
    const std::string path = GetParam().args.empty() ? "" : GetParam().args[0];
    const std::string out = GetParam().status == exit_usage
                                ? usage_text()
                                : "Error open image file " + path + "\n";

    expect_run(run(GetParam().args, options), out, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(UsageAndErrorLine, full_nonblocking_output,
                         ::testing::Values(full_pipe_case{"Usage", {}, exit_usage},
                                           full_pipe_case{"LongErrorLine",
                                                          {std::string(long_path, 'x'), "KR8"},
                                                          exit_not_stamped}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
