// End to end on Windows: standard output as a parent may leave it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// A pipe in PIPE_NOWAIT mode that is full takes nothing and WriteFile still
// succeeds. The whole text arrives once the reader drains it.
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

// The long line takes several writes through the pipe's 4 KiB, near the
// longest command line Windows passes.
INSTANTIATE_TEST_SUITE_P(UsageAndErrorLine, full_nonblocking_output,
                         ::testing::Values(full_pipe_case{"Usage", {}, exit_usage},
                                           full_pipe_case{
                                               "LongErrorLine",
                                               {std::string(30000, 'x'), "KR8"},
                                               exit_not_stamped}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
