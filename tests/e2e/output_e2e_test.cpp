// End to end, on every platform: standard output as a parent may leave it.
// A pipe left non-blocking (O_NONBLOCK, PIPE_NOWAIT) that is full takes
// nothing: on Linux the write fails with EAGAIN, on Windows WriteFile still
// succeeds. The whole text arrives once the reader drains it.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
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

// Standard output that takes nothing: a full device, none at all, a pipe
// with no reader. MVSHOW's lines are its answer: when one does not go out,
// whatever it read, it exits 1. MVMODAL's statuses stay as they are.
struct failing_output_case {
    const char* name;
    bool show; // MVSHOW, or MVMODAL
    std::vector<std::string> args;
    int status;
};

void PrintTo(const failing_output_case& c, std::ostream* os) { *os << c.name; }

const char* sink_name(output_sink sink) {
    switch (sink) {
    case output_sink::captured:
        break;
    case output_sink::full_device:
        return "FullDevice";
    case output_sink::closed:
        return "Closed";
    case output_sink::no_reader:
        return "NoReader";
    }
    return "Captured";
}

class failing_output
    : public tool_test,
      public ::testing::WithParamInterface<std::tuple<output_sink, failing_output_case>> {
protected:
    void SetUp() override {
        for (const auto& [name, image] : images()) {
            write_bytes(dir / name, image);
        }
    }
    static std::vector<std::pair<std::string, std::string>> images() {
        return {{"kr8.bin", stamped(pattern(64), 0xA8)},
                {"blank.bin", stamped(pattern(64), 0)},
                {"stamp.bin", pattern(64)}};
    }
};

TEST_P(failing_output, ExitsAsItMust) {
    const auto& [sink, c] = GetParam();
    if (sink == output_sink::closed && c.show && wasi_built()) {
        GTEST_SKIP() << wasi_cannot << "node opens /dev/null in place of a closed standard "
                                       "output before the module runs, so every line is taken";
    }
    run_options options;
    options.output = sink;
    const run_result result = c.show ? run_show(c.args, options) : run(c.args, options);

    expect_run(result, "", c.status);
    for (const auto& [name, image] : images()) {
        if (name == "stamp.bin" && !c.show && c.status == exit_stamped) {
            EXPECT_EQ(read_bytes(dir / name), stamped(image, 0xA8)) << name;
        } else {
            EXPECT_EQ(read_bytes(dir / name), image) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhateverTheRun, failing_output,
    ::testing::Combine(
        ::testing::Values(output_sink::full_device, output_sink::closed, output_sink::no_reader),
        ::testing::Values(
            failing_output_case{"ShowKnown", true, {"kr8.bin"}, exit_some_unreadable},
            failing_output_case{"ShowUnknown", true, {"blank.bin"}, exit_some_unreadable},
            failing_output_case{"ShowSeveral", true, {"kr8.bin", "kr8.bin"},
                                exit_some_unreadable},
            failing_output_case{"ShowMissing", true, {"missing.bin"}, exit_some_unreadable},
            failing_output_case{"ShowHelp", true, {"--help"}, exit_some_unreadable},
            failing_output_case{"ShowVersion", true, {"--version"}, exit_some_unreadable},
            failing_output_case{"ShowUsage", true, {}, exit_some_unreadable},
            failing_output_case{"ShowUnknownOption", true, {"-x"}, exit_some_unreadable},
            failing_output_case{"ModalStamps", false, {"stamp.bin", "kr8"}, exit_stamped},
            failing_output_case{"ModalMissing", false, {"missing.bin", "KR8"},
                                exit_not_stamped},
            failing_output_case{"ModalUsage", false, {}, exit_usage})),
    [](const auto& info) {
        return std::string(sink_name(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

} // namespace
} // namespace e2e
