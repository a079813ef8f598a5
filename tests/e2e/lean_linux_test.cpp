// What the tool costs that does not depend on the machine: it is linked
// statically, and each path makes only the system calls it needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "harness.h"

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED 1
#endif
#endif

namespace e2e {
namespace {

// The tool is built for the tests' processor, so its header reads in their
// byte order.
template <class Ehdr, class Phdr>
void expect_no_interpreter(const std::string& binary) {
    Ehdr header;
    ASSERT_GE(binary.size(), sizeof header);
    std::memcpy(&header, binary.data(), sizeof header);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    for (int i = 0; i < header.e_phnum; ++i) {
        Phdr segment;
        const std::size_t at = header.e_phoff + std::size_t(i) * header.e_phentsize;
        ASSERT_LE(at + sizeof segment, binary.size());
        std::memcpy(&segment, binary.data() + at, sizeof segment);
        EXPECT_NE(segment.p_type, PT_INTERP) << "the tool asks for a dynamic loader";
    }
}

TEST(lean, ReleaseBinariesAreStatic) {
    if (wasi_built()) {
        GTEST_SKIP() << wasi_cannot << "the installed commands are node scripts, not ELF binaries";
    }
    if (!MVMODAL_STATIC_BUILD && !MVMODAL_NO_LIBC_BUILD) {
        GTEST_SKIP() << "this build links the tools dynamically on purpose";
    }
    for (const fs::path& tool : {tool_path(), show_path()}) {
        SCOPED_TRACE(tool.filename().string());
        const std::string binary = read_bytes(tool);
        ASSERT_GT(binary.size(), std::size_t{EI_CLASS});
        const char elf_class = binary[EI_CLASS];
        ASSERT_TRUE(elf_class == ELFCLASS64 || elf_class == ELFCLASS32);
        if (elf_class == ELFCLASS64) {
            expect_no_interpreter<Elf64_Ehdr, Elf64_Phdr>(binary);
        } else {
            expect_no_interpreter<Elf32_Ehdr, Elf32_Phdr>(binary);
        }
    }
}

// The calls a run makes, as strace shows them, or, for a tool built for
// another processor, as the emulator does: strace would see qemu's calls,
// but qemu-user logs the tool's own (-strace), in a form of its own.
class system_calls : public tool_test {
protected:
    void SetUp() override {
#ifdef SANITIZED
        GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
        if (wasi_built()) {
            GTEST_SKIP() << wasi_cannot << "strace would see node's calls as well as the module's";
        }
        if (!cross_built() && !can_trace()) {
            GTEST_SKIP() << "strace is missing or may not trace here";
        }
    }

    // The lines of the trace of a run of MVMODAL, or of the tool given,
    // each a call.
    // outer runs the tracer, and with it the tool (sh -c, say).
    std::vector<std::string> trace_of(const std::vector<std::string>& args,
                                      std::optional<fs::path> tool = std::nullopt,
                                      const std::vector<std::string>& outer = {}) {
        run_options traced;
        traced.tool = tool;
        traced.prefix = outer;
        std::string text;
        if (cross_built()) {
#ifdef MVMODAL_EMULATOR
            traced.prefix.push_back(MVMODAL_EMULATOR);
#endif
            traced.prefix.push_back("-strace");
            traced.prefix_emulates = true;
            text = run(args, traced).err;
        } else {
            const fs::path trace = dir / "trace";
            traced.prefix.insert(traced.prefix.end(), {"strace", "-qq", "-o", trace.string()});
            run(args, traced);
            text = read_bytes(trace);
        }
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The names of the calls a run made, in order. Each ABI has its own
    // names for a look at an open file; to the tool they are one, fstat;
    // and for a look at a path's file system, statfs.
    std::vector<std::string> calls_of(const std::vector<std::string>& args,
                                      std::optional<fs::path> tool = std::nullopt,
                                      const std::vector<std::string>& outer = {}) {
        std::vector<std::string> names;
        // qemu puts the process's number first.
        const std::regex call(R"(^(?:[0-9]+ )?([a-z0-9_]+)\()");
        const std::regex look("^(fstat|newfstatat|fstat64|fstatat64|statx)$");
        const std::regex file_system_look("^(statfs|statfs64)$");
        for (const std::string& line : trace_of(args, tool, outer)) {
            std::smatch match;
            if (std::regex_search(line, match, call)) {
                const std::string name = match[1].str();
                names.push_back(std::regex_match(name, look)               ? "fstat"
                                : std::regex_match(name, file_system_look) ? "statfs"
                                                                           : name);
            }
        }
        return names;
    }

    // The calls every run makes before main, taken from the usage path,
    // which after them makes one write and exits.
    std::vector<std::string> start_up() {
        std::vector<std::string> usage = calls_of({});
        const std::vector<std::string> tail = {"writev", "exit_group"};
        EXPECT_GE(usage.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(usage.end() - 2, usage.end()), tail)
            << "the usage text is not one write";
        usage.resize(usage.size() - 2);
        return usage;
    }

    static std::vector<std::string> plus(std::vector<std::string> head,
                                         const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }
};

TEST_F(system_calls, StampChecksEverythingBeforeItWritesOnce) {
    write_bytes(dir / "image.bin", pattern(64));

    // A look at what the path names, its size and the file-size limit, all
    // before it is opened for writing; then /proc, checked by its path to
    // be procfs, the reopen through it, the open file's size, the field's
    // blocks and its old bytes; then, with the signals held, the one
    // write; then the flush.
    EXPECT_EQ(calls_of({"image.bin", "KR8"}),
              plus(start_up(), {"openat", "fstat", "prlimit64", "rt_sigaction", "statfs",
                                "openat", "fstat", "fallocate", "pread64", "rt_sigprocmask",
                                "pwrite64", "rt_sigprocmask", "fdatasync", "close", "close",
                                "exit_group"}));
}

// The opens of a run, each with the folder it opens from, its path, its
// flags and its result, in strace's form or qemu's (no blanks after the
// commas).
struct open_call {
    std::string folder, path, flags, result;
};

std::vector<open_call> opens_of(const std::vector<std::string>& trace, std::string& lines) {
    const std::regex open_at(
        R"re(openat\((AT_FDCWD|[0-9]+), ?"([^"]*)", ?([A-Z_|]+).*= ([0-9]+))re");
    std::vector<open_call> opens;
    for (const std::string& line : trace) {
        lines += line + "\n";
        std::smatch match;
        if (std::regex_search(line, match, open_at) &&
            (match[2] == "image.bin" || match[2].str().rfind("/proc", 0) == 0)) {
            opens.push_back({match[1], match[2], match[3], match[4]});
        }
    }
    return opens;
}

// The look's own descriptor, reopened through /proc by its path: no
// descriptor of /proc itself is taken, so two free descriptors are enough.
void expect_reopened_through_proc(const std::vector<open_call>& opens,
                                  const std::string& lines) {
    ASSERT_EQ(opens.size(), 2u) << lines;
    EXPECT_EQ(opens[0].folder, "AT_FDCWD") << lines;
    EXPECT_EQ(opens[0].path, "image.bin") << lines;
    EXPECT_NE(opens[0].flags.find("O_PATH"), std::string::npos) << lines;
    EXPECT_EQ(opens[1].folder, "AT_FDCWD") << lines;
    EXPECT_EQ(opens[1].path, "/proc/self/fd/" + opens[0].result) << lines;
    // A regular file: the reopen waits for a lease's break as any
    // opener's would.
    EXPECT_EQ(opens[1].flags.find("O_NONBLOCK"), std::string::npos) << lines;
}

TEST_F(system_calls, OpensForWritingTheVeryFileItLookedAt) {
    write_bytes(dir / "image.bin", pattern(64));

    std::string lines;
    const std::vector<open_call> opens = opens_of(trace_of({"image.bin", "KR8"}), lines);
    expect_reopened_through_proc(opens, lines);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].flags.find("O_RDWR"), std::string::npos) << opens[0].flags;
    EXPECT_EQ(opens[1].flags.rfind("O_RDWR|", 0), 0u) << opens[1].flags;
}

TEST_F(system_calls, MissingImageIsOneLookAndOneWrite) {
    EXPECT_EQ(calls_of({"missing.bin", "KR8"}),
              plus(start_up(), {"openat", "writev", "exit_group"}));
}

TEST_F(system_calls, BuildWithoutACLibraryMakesNoCallBeforeMain) {
    if (!MVMODAL_NO_LIBC_BUILD) {
        GTEST_SKIP() << "this build starts through the C library";
    }
    // The exec itself, and then straight to main; under emulation qemu
    // makes the exec, and logs nothing of it.
    const std::vector<std::string> exec = cross_built() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{"execve"};
    EXPECT_EQ(start_up(), exec);
}

TEST_F(system_calls, UnknownKeywordOpensNothing) {
    EXPECT_EQ(calls_of({"image.bin", "KR9"}), plus(start_up(), {"writev", "exit_group"}));
}

// MVSHOW starts as MVMODAL does. For each image: the look and its size,
// the read-only reopen through /proc, which opens that very file and so
// needs no second look, one read and the closes; an image that cannot be
// looked at is one look. /proc's type is asked once a run, and whether
// standard output is a terminal at the first line; the lines go out
// together at the end. Nothing is held, ignored, reserved, written to the
// image or flushed.
TEST_F(system_calls, MvshowLooksOpensAndReadsEachImageAndWritesItsLinesTogether) {
    write_bytes(dir / "image.bin", pattern(64));

    EXPECT_EQ(calls_of({}, show_path()), plus(start_up(), {"writev", "exit_group"}));
    EXPECT_EQ(calls_of({"image.bin", "missing.bin", "image.bin"}, show_path()),
              plus(start_up(), {"openat", "fstat", "statfs", "openat", "pread64", "close",
                                "close", "ioctl", "openat", "openat", "fstat", "openat",
                                "pread64", "close", "close", "writev", "exit_group"}));
}

// The bound MVSHOW is held to: over many images, at most 6.1 calls an
// image, all of the run's counted, the start and the writes among them.
TEST_F(system_calls, MvshowMakesAtMostSixPointOneCallsAnImage) {
    constexpr int images = 1000;
    std::vector<std::string> args;
    std::string expected;
    for (int i = 0; i < images; ++i) {
        const std::string name = "image-" + std::to_string(10000 + i) + ".bin";
        write_bytes(dir / name, stamped(pattern(64), 0xA8));
        args.push_back(name);
        expected += name + ": KR8\n";
    }
    const run_result shown = run_show(args);
    ASSERT_EQ(shown.out, expected);

    const std::vector<std::string> calls = calls_of(args, show_path());
    const double per_image = static_cast<double>(calls.size()) / images;
    EXPECT_LE(per_image, 6.1) << calls.size() << " calls for " << images << " images";
    // The lines in writes of whole lines, as few as PIPE_BUF allows.
    const auto writes = std::count(calls.begin(), calls.end(), "writev");
    const std::size_t line = expected.size() / images;
    EXPECT_EQ(writes, static_cast<long>((images + 4096 / line - 1) / (4096 / line)));
}

// To a terminal each line goes out as its image is read: a write a line.
TEST_F(system_calls, MvshowWritesEachLineAtOnceToATerminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string to_terminal = std::string("exec \"$0\" \"$@\" >") + ptsname(terminal);
    write_bytes(dir / "image.bin", stamped(pattern(64), 0xA8));

    const std::vector<std::string> calls =
        calls_of({"image.bin", "missing.bin", "image.bin"}, show_path(), {"sh", "-c", to_terminal});
    close(terminal);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "writev"), 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ioctl"), 1);
}

TEST_F(system_calls, MvshowReadsTheVeryFileItLookedAtReadOnlyAndOnlyItsField) {
    write_bytes(dir / "image.bin", pattern(64));

    // In strace's form or qemu's: on a 32-bit Arm the offset's register
    // pair after an unused register.
    const std::regex read_at(R"re(pread64\([0-9]+, ?.*, ?4, ?(0, ?)?56[,)].*= 4$)re");
    int reads = 0;
    int other_reads = 0;
    std::string lines;
    const std::vector<std::string> trace = trace_of({"image.bin"}, show_path());
    const std::vector<open_call> opens = opens_of(trace, lines);
    for (const std::string& line : trace) {
        if (line.find("pread64(") != std::string::npos) {
            ++(std::regex_search(line, read_at) ? reads : other_reads);
        }
    }
    expect_reopened_through_proc(opens, lines);
    ASSERT_EQ(opens.size(), 2u);
    // Reopened for reading alone.
    EXPECT_EQ(opens[1].flags.rfind("O_RDONLY|", 0), 0u) << lines;
    for (const open_call& open : opens) {
        EXPECT_EQ(open.flags.find("O_RDWR"), std::string::npos) << lines;
        EXPECT_EQ(open.flags.find("O_WRONLY"), std::string::npos) << lines;
    }
    // The 4 bytes of the field, 8 before the end of the 64, and nothing else.
    EXPECT_EQ(reads, 1) << lines;
    EXPECT_EQ(other_reads, 0) << lines;
}

} // namespace
} // namespace e2e
