#pragma once

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Runs the built tool as a user would and looks at what it left behind.
// Arguments and file names are UTF-8 on every platform.

namespace e2e {

namespace fs = std::filesystem;

// Where standard output goes, when it is not the pipe the harness reads.
enum class output_sink {
    captured,
    // A device on which every write fails for want of room: /dev/full;
    // under wine, the same through its Z: drive.
    full_device,
    // No standard output at all: descriptor 1 closed; on Windows, no
    // handle.
    closed,
    // A pipe whose reading end is closed; on POSIX, with SIGPIPE ignored,
    // so that the write fails with EPIPE rather than ending the tool.
    no_reader,
};

struct run_options {
    fs::path cwd;
    output_sink output = output_sink::captured;
    // A command that runs the tool (setpriv, strace), in front of it.
    std::vector<std::string> prefix;
    std::optional<std::uint64_t> file_size_limit;
    // Used in place of the built tool.
    std::optional<fs::path> tool;
    // Standard output is a pipe left non-blocking and already full, which is
    // drained only a while after the tool starts.
    bool full_nonblocking_out = false;
    // The prefix runs the tool under its emulator itself (qemu's own
    // -strace, say): the harness adds none.
    bool prefix_emulates = false;
#ifdef _WIN32
    // The command line after the tool's name, exactly as typed, in place of
    // the arguments: the C runtime splits it as it would a user's.
    std::optional<std::string> command_tail;
#endif
};

struct run_result {
    std::string out;
    std::string err;
    // The exit status, or -1 when the tool did not exit by itself.
    int status = -1;
    // The signal that ended it, 0 if none.
    int signal = 0;
    bool timed_out = false;
};

inline constexpr int exit_stamped = 0;
inline constexpr int exit_not_stamped = 1;
inline constexpr int exit_usage = 2;

// MVSHOW's, beside its exit_usage.
inline constexpr int exit_all_known = 0;
inline constexpr int exit_some_unreadable = 1;
inline constexpr int exit_some_unknown = 3;

// MVMODAL, and MVSHOW beside it.
fs::path tool_path();
fs::path show_path();
run_result run_tool(const std::vector<std::string>& args,
                    const run_options& options);

// The usage text, as the tool must print it ("\n" line ends); MVSHOW's.
std::string usage_text();
std::string show_usage_text();

// The text as the tool prints it: "\n" is CR LF on Windows.
std::string console_text(std::string_view text);

fs::path utf8_path(std::string_view name);
std::string read_bytes(const fs::path& file);
std::string read_range(const fs::path& file, std::uint64_t offset,
                       std::size_t size);
void write_bytes(const fs::path& file, std::string_view bytes);
// The bytes of storage the file takes, where the platform tells.
std::optional<std::uint64_t> allocated_bytes(const fs::path& file);
// Dates the file in 2040, past what a 32-bit time holds; gives the year
// the file system then reports for it.
int date_in_2040(const fs::path& file);
// A file of the given size whose content is a repeatable pattern.
std::string pattern(std::size_t size);

// The image as it must be after a stamp: only the code field differs.
std::string stamped(std::string image, std::uint8_t code);

// What a run must show: exactly this output (in console text) on standard
// output, nothing on standard error, this exit status and no signal.
void expect_run(const run_result& run, std::string_view out, int status);

// A fresh folder for one test, removed with all it holds.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / utf8_path(name); }

private:
    fs::path path_;
};

// A test that runs the tool in a scratch folder of its own.
class tool_test : public ::testing::Test {
protected:
    run_result run(const std::vector<std::string>& args, run_options options = {}) {
        if (options.cwd.empty()) {
            options.cwd = dir.path();
        }
        return run_tool(args, options);
    }
    // The same with MVSHOW, unless the options name a tool.
    run_result run_show(const std::vector<std::string>& args, run_options options = {}) {
        if (!options.tool) {
            options.tool = show_path();
        }
        return run(args, options);
    }

    scratch_dir dir;
};

// Whether the tool is the npm package's, a WASI module run by node: strace
// then sees node's calls beside the module's, and what WASI preview 1
// cannot tell the module (a file-size limit, which file a name opens) or
// do for it (hold signals) is not the tool's to promise.
bool wasi_built();
// The reason a test of what WASI preview 1 cannot promise is skipped.
inline constexpr const char* wasi_cannot =
    "the npm package's WASI module (WASI preview 1 cannot promise this): ";
#ifndef _WIN32
// Whether strace is installed and may trace here.
bool can_trace();
// Whether the tool is built for another processor or ABI than the
// machine's: strace then sees the emulator's calls, or other calls than
// the machine's own, and not the tool's.
bool cross_built();
#endif

} // namespace e2e
