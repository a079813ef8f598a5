#include "platform/wasi/preopen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using mvmodal::platform::wasi::inside;

// The launcher opens the folder of each path under the name
// path.dirname gives it; the path must be found under that name.
struct preopen_case {
    const char* name;
    std::string_view folder;
    std::string_view path;
    std::optional<std::string_view> relative;
};

void PrintTo(const preopen_case& c, std::ostream* os) { *os << c.name; }

class preopen : public ::testing::TestWithParam<preopen_case> {};

TEST_P(preopen, FindsThePathRelativeToItsFolder) {
    const preopen_case& c = GetParam();
    const auto rest = inside(c.folder, c.path);
    ASSERT_EQ(rest.has_value(), c.relative.has_value());
    if (rest) {
        EXPECT_EQ(c.path.substr(*rest), *c.relative);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, preopen,
    ::testing::Values(
        preopen_case{"bare_name_in_current_folder", ".", "image.bin", "image.bin"},
        preopen_case{"current_folder_takes_any_relative_path", ".", "a/b.img", "a/b.img"},
        preopen_case{"current_folder_never_takes_an_absolute_path", ".", "/tmp/x", std::nullopt},
        preopen_case{"subfolder", "sub folder", "sub folder/inner.img", "inner.img"},
        preopen_case{"name_that_merely_starts_alike", "sub", "subway/x.img", std::nullopt},
        preopen_case{"absolute_folder", "/tmp/d", "/tmp/d/x.img", "x.img"},
        preopen_case{"root", "/", "/x.img", "x.img"},
        preopen_case{"relative_folder_never_takes_an_absolute_path", "tmp", "/tmp/x",
                     std::nullopt},
        preopen_case{"doubled_slashes", "a", "a//x.img", "x.img"},
        preopen_case{"folder_itself", "a", "a", ""},
        preopen_case{"parent", "..", "../x.img", "x.img"},
        preopen_case{"dash_name", ".", "-dash.img", "-dash.img"},
        preopen_case{"empty_path", ".", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
