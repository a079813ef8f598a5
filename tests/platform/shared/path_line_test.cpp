// The rule that keeps MVSHOW's lines to one line, for both kinds of
// platform (a backslash that separates folders, and one that is a byte of a
// name) and both kinds of path (bytes, and Windows' UTF-16).

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "platform/byte_path_line.h"

namespace {

using namespace mvmodal::platform::byte_path;

// A line that keeps what it is given as text, the path's runs widened to
// one char each (the paths here are ASCII).
struct recorded_line {
    std::string text;
    int flushes = 0;

    template <class char_type>
    void add(const char_type* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            text += static_cast<char>(data[i]);
        }
    }
    bool flush() {
        ++flushes;
        return true;
    }
};

struct escape_case {
    const char* name;
    const char* head;
    const wchar_t* path;
    bool on_posix;   // escaped where a backslash is a byte of a name
    bool on_windows; // escaped where it separates folders
    const char* escaped;
};

void PrintTo(const escape_case& c, std::ostream* os) { *os << c.name; }

class path_line : public ::testing::TestWithParam<escape_case> {};

// The same path as bytes.
std::string narrow(const wchar_t* path) {
    std::string bytes;
    for (; *path != L'\0'; ++path) {
        bytes += static_cast<char>(*path);
    }
    return bytes;
}

TEST_P(path_line, IsEscapedWhereThePlatformNeedsIt) {
    const escape_case& c = GetParam();
    const std::string bytes = narrow(c.path);

    EXPECT_EQ(needs_escape(bytes.c_str(), c.head), c.on_posix);
    EXPECT_EQ(needs_escape(bytes.c_str(), c.head, slash_separates), c.on_posix);
    EXPECT_EQ(needs_escape(bytes.c_str(), c.head, backslash_separates), c.on_windows);
    EXPECT_EQ(needs_escape(c.path, c.head, backslash_separates), c.on_windows);
}

TEST_P(path_line, EscapesTheSameForBytesAndUtf16) {
    const escape_case& c = GetParam();
    const std::string bytes = narrow(c.path);
    const std::string expected = std::string("\\") + c.head + c.escaped + ": MR4\n";

    recorded_line from_bytes;
    EXPECT_TRUE(print_escaped(from_bytes, c.head, bytes.c_str(), ": MR4\n"));
    EXPECT_EQ(from_bytes.text, expected);
    EXPECT_EQ(from_bytes.flushes, 1);

    recorded_line from_units;
    EXPECT_TRUE(print_escaped(from_units, c.head, c.path, ": MR4\n"));
    EXPECT_EQ(from_units.text, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, path_line,
    ::testing::Values(
        escape_case{"Plain", "", L"dir/img.bin", false, false, "dir/img.bin"},
        escape_case{"BackslashInside", "", L"C:\\dir\\img", true, false,
                    "C:\\\\dir\\\\img"},
        escape_case{"BackslashFirst", "", L"\\dir\\img", true, true, "\\\\dir\\\\img"},
        // After "Error ..." a leading backslash no longer begins the line.
        escape_case{"BackslashFirstAfterAHead", "Error open image file ", L"\\dir\\img",
                    true, false, "\\\\dir\\\\img"},
        escape_case{"LineFeed", "", L"a\nb", true, true, "a\\nb"},
        escape_case{"CarriageReturn", "Error open image file ", L"a\rb", true, true,
                    "a\\rb"},
        escape_case{"AllThree", "", L"\\a\n\r\\", true, true, "\\\\a\\n\\r\\\\"},
        escape_case{"Empty", "", L"", false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
