#include "platform/wasi/preopen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using mvmodal::platform::wasi::inside;
using mvmodal::platform::wasi::resolve;
using mvmodal::platform::wasi::told;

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
        preopen_case{"empty_path", ".", "", ""},
        preopen_case{"other_absolute_folder", "/a", "/b/x", std::nullopt},
        preopen_case{"folder_with_its_slash", "/tmp/d/", "/tmp/d/x.img", "x.img"},
        preopen_case{"folder_longer_than_the_path", "/tmp/d/", "/tmp", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// As node's path.resolve gives the launcher's names for the folders, with a
// folder's name keeping its "/".
struct resolve_case {
    const char* name;
    std::string_view cwd;
    std::string_view path;
    std::optional<std::string_view> absolute;
};

void PrintTo(const resolve_case& c, std::ostream* os) { *os << c.name; }

class resolved : public ::testing::TestWithParam<resolve_case> {};

TEST_P(resolved, IsAbsoluteAndNormalised) {
    const resolve_case& c = GetParam();
    char out[64];
    const auto size = resolve(c.cwd, c.path, out);
    ASSERT_EQ(size.has_value(), c.absolute.has_value());
    if (size) {
        EXPECT_EQ(std::string_view(out, *size), *c.absolute);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, resolved,
    ::testing::Values(
        resolve_case{"bare_name", "/w", "x.img", "/w/x.img"},
        resolve_case{"subfolder", "/w", "sub folder/x.img", "/w/sub folder/x.img"},
        resolve_case{"absolute_path_ignores_the_folder", "/w", "/tmp/x.img", "/tmp/x.img"},
        resolve_case{"dots_and_doubled_slashes", "/w/", "./a//./b/x.img", "/w/a/b/x.img"},
        resolve_case{"parent", "/w/a", "../x.img", "/w/x.img"},
        resolve_case{"never_above_the_root", "/w", "../../../x.img", "/x.img"},
        resolve_case{"root", "/w", "/", "/"},
        resolve_case{"empty_path_is_the_folder", "/w", "", "/w"},
        resolve_case{"trailing_slash_names_a_folder", "/w", "x.img/", "/w/x.img/"},
        resolve_case{"trailing_dot_names_a_folder", "/w", "x.img/.", "/w/x.img/"},
        resolve_case{"trailing_dot_dot_names_a_folder", "/w", "a/..", "/w/"},
        resolve_case{"dot_in_a_name_is_kept", "/w", ".x/y..img", "/w/.x/y..img"},
        resolve_case{"name_ending_in_a_dot_is_no_folder", "/w", "x.", "/w/x."},
        resolve_case{"name_ending_in_two_dots_is_no_folder", "/w", "x..", "/w/x.."},
        resolve_case{"relative_folder_is_no_anchor", "w", "x.img", std::nullopt},
        resolve_case{"no_folder_for_a_relative_path", "", "x.img", std::nullopt},
        resolve_case{"too_long_for_the_room", "/w",
                     "a-name-much-longer-than-the-sixty-four-bytes-of-room-that-the-test-gives-it.img",
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The path is read no further than its size, whatever lies beyond it: here
// the rest of the folder's own name.
TEST(preopen_edges, PathIsReadNoFurtherThanItsSize) {
    const std::string_view whole = "/tmp/d/";
    EXPECT_FALSE(inside(whole, whole.substr(0, 4)));
    EXPECT_FALSE(inside("/tmp/d", whole.substr(0, 5)));
}

// A path that fills the room exactly is written whole; one byte more, and
// nothing is, and not a byte past the room.
TEST(resolved_edges, FillsItsRoomAndNeverAByteMore) {
    for (const std::string_view path : {"abc", "abc/"}) {
        const std::size_t size = std::string_view("/w/").size() + path.size();
        std::string room(size + 1, '#');
        const auto exact = resolve("/w", path, std::span(room.data(), size));
        ASSERT_TRUE(exact) << path;
        EXPECT_EQ(room.substr(0, *exact), std::string("/w/") + std::string(path));
        EXPECT_EQ(room[size], '#');
        std::fill(room.begin(), room.end(), '#');
        EXPECT_FALSE(resolve("/w", path, std::span(room.data(), size - 1))) << path;
        EXPECT_EQ(room.substr(size - 1), "##");
    }
}

// What the launcher told of each argument: found by the argument's bytes,
// from where the last was found, and round again.
TEST(told, IsFoundByTheArgumentsBytesFromWhereTheLastWas) {
    std::vector<std::string> entries = {
        "PWD=/w",
        "MVMODAL_WASI_PATH=a.img",
        "MVMODAL_WASI_REAL=/r/a.img",
        "MVMODAL_WASI_PATH=b\xff.img",
        "MVMODAL_WASI_REAL=",
        "MVMODAL_WASI_PATH=c.img",
        "HOME=/h",
        "MVMODAL_WASI_PATH=c.img",
        "MVMODAL_WASI_REAL=/r/c.img",
    };
    std::vector<char*> environment;
    for (std::string& entry : entries) {
        environment.push_back(entry.data());
    }
    std::size_t from = 0;
    const auto b = told(environment, "b\xff.img", from);
    EXPECT_TRUE(b.told);
    EXPECT_EQ(b.real, "");
    EXPECT_EQ(from, 3u);
    const auto a = told(environment, "a.img", from);
    EXPECT_TRUE(a.told);
    EXPECT_EQ(a.real, "/r/a.img");
    EXPECT_EQ(from, 1u);
    // A name whose next entry is not its real path is not taken for it.
    const auto c = told(environment, "c.img", from);
    EXPECT_TRUE(c.told);
    EXPECT_EQ(c.real, "/r/c.img");
    EXPECT_EQ(from, 7u);
    EXPECT_FALSE(told(environment, "a", from).told);
    EXPECT_FALSE(told(environment, "/r/a.img", from).told);
    EXPECT_FALSE(told({}, "a.img", from).told);
    // A name last in the environment has no real path after it, whatever
    // lies beyond the environment.
    from = 0;
    EXPECT_FALSE(told(std::span(environment).first(8), "c.img", from).told);
}

} // namespace
