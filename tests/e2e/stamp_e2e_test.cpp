// End to end, on every platform: what MVMODAL printed, its exit status and
// every byte of the image afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

const std::string usage = usage_text();

using stamp_e2e = tool_test;

struct keyword_case {
    const char* keyword;
    std::uint8_t code;
};

void PrintTo(const keyword_case& c, std::ostream* os) { *os << c.keyword; }

class keyword_e2e : public stamp_e2e,
                    public ::testing::WithParamInterface<keyword_case> {};

TEST_P(keyword_e2e, StampsTheCodeOfItsRowAndPrintsNothing) {
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);

    expect_run(run({"image.bin", GetParam().keyword}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKeywordInSeveralCases, keyword_e2e,
    ::testing::Values(keyword_case{"MarloVane", 0xB8}, keyword_case{"marlovane", 0xB8},
                      keyword_case{"MARLOVANE", 0xB8}, keyword_case{"KR4", 0xA4},
                      keyword_case{"kr4", 0xA4}, keyword_case{"KR8", 0xA8},
                      keyword_case{"kr8", 0xA8}, keyword_case{"kR8", 0xA8},
                      keyword_case{"LR8", 0xC8}, keyword_case{"lr8", 0xC8},
                      keyword_case{"MR4", 0xD4}, keyword_case{"mR4", 0xD4},
                      keyword_case{"MR8", 0xD8}, keyword_case{"Mr8", 0xD8},
                      keyword_case{"NR4", 0xE4}, keyword_case{"nr4", 0xE4},
                      keyword_case{"NR8", 0xE8}, keyword_case{"nR8", 0xE8}));

struct usage_case {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const usage_case& c, std::ostream* os) { *os << c.name; }

class usage_e2e : public stamp_e2e, public ::testing::WithParamInterface<usage_case> {};

TEST_P(usage_e2e, PrintsTheUsageTextAndLeavesTheImageAlone) {
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);

    expect_run(run(GetParam().args), usage, exit_usage);
    EXPECT_EQ(read_bytes(dir / "image.bin"), image);
}

INSTANTIATE_TEST_SUITE_P(
    WrongArgumentsAndUnknownKeywords, usage_e2e,
    ::testing::Values(usage_case{"no_arguments", {}},
                      usage_case{"one_argument", {"image.bin"}},
                      usage_case{"three_arguments", {"image.bin", "KR8", "KR8"}},
                      usage_case{"four_arguments", {"image.bin", "KR8", "image.bin", "KR8"}},
                      usage_case{"swapped_arguments", {"KR8", "image.bin"}},
                      usage_case{"prefix", {"image.bin", "KR"}},
                      usage_case{"trailing_space", {"image.bin", "KR8 "}},
                      usage_case{"leading_space", {"image.bin", " KR8"}},
                      usage_case{"empty_keyword", {"image.bin", ""}},
                      usage_case{"unknown_keyword", {"image.bin", "KR9"}},
                      usage_case{"longer_keyword", {"image.bin", "MarloVanes"}},
                      usage_case{"latin_letter_above_127", {"image.bin", "K\xC3\x98" "8"}},
                      usage_case{"full_width_letters", {"image.bin", "\xEF\xBC\xAB\xEF\xBC\xB2" "8"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(stamp_e2e, UnknownKeywordNeverOpensTheImage) {
    expect_run(run({"missing.bin", "KR9"}), usage, exit_usage);
    EXPECT_FALSE(fs::exists(dir / "missing.bin"));
}

TEST_F(stamp_e2e, MissingImageGetsTheOpenErrorAndIsNotCreated) {
    expect_run(run({"missing.bin", "KR8"}), "Error open image file missing.bin\n",
               exit_not_stamped);
    EXPECT_FALSE(fs::exists(dir / "missing.bin"));
}

TEST_F(stamp_e2e, DirectoryGetsTheOpenError) {
    fs::create_directory(dir / "folder");

    expect_run(run({"folder", "KR8"}), "Error open image file folder\n",
               exit_not_stamped);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST_F(stamp_e2e, ImageShorterThanItsTrailerIsLeftAsItWas) {
    for (std::size_t size : {0, 1, 4, 7}) {
        SCOPED_TRACE(size);
        const std::string image = pattern(size);
        write_bytes(dir / "short.bin", image);

        expect_run(run({"short.bin", "KR8"}),
                   "Error image file short.bin is shorter than 8 bytes\n",
                   exit_not_stamped);
        EXPECT_EQ(read_bytes(dir / "short.bin"), image);
    }
}

TEST_F(stamp_e2e, EightByteImageIsAllTrailer) {
    const std::string image = "\x01\x02\x03\x04\x05\x06\x07\x08";
    write_bytes(dir / "image.bin", image);

    expect_run(run({"image.bin", "NR4"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"),
              std::string("\xE4\x00\x00\x00\x05\x06\x07\x08", 8));
}

// A time beyond 32 bits must not make the file unreadable to the tool.
TEST_F(stamp_e2e, ImageDatedAfter2038IsStamped) {
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);
    ASSERT_EQ(date_in_2040(dir / "image.bin"), 2040);

    expect_run(run({"image.bin", "MR4"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xD4));
}

TEST_F(stamp_e2e, RestampingChangesOnlyTheCodeField) {
    const std::string image = pattern(4099);
    write_bytes(dir / "image.bin", image);

    expect_run(run({"image.bin", "MR8"}), "", exit_stamped);
    expect_run(run({"image.bin", "MR8"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xD8));

    expect_run(run({"image.bin", "marlovane"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xB8));
}

// Names the file system and the error line must carry through unchanged.
struct path_case {
    const char* name;
    const char* path;
};

void PrintTo(const path_case& c, std::ostream* os) { *os << c.name; }

class path_e2e : public stamp_e2e, public ::testing::WithParamInterface<path_case> {};

TEST_P(path_e2e, IsStampedAndEchoedAsTyped) {
    const std::string name = GetParam().path;
    const std::string image = pattern(100);
    fs::create_directories((dir / name).parent_path());
    write_bytes(dir / name, image);

    expect_run(run({name, "LR8"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / name), stamped(image, 0xC8));

    const std::string missing = name + ".none";
    expect_run(run({missing, "LR8"}), "Error open image file " + missing + "\n",
               exit_not_stamped);
    EXPECT_FALSE(fs::exists(dir / missing));
}

INSTANTIATE_TEST_SUITE_P(
    UnusualNames, path_e2e,
    ::testing::Values(path_case{"spaces", "with two  spaces.img"},
                      path_case{"format_directives", "100%s%n%x.img"},
                      path_case{"leading_dash", "-dash.img"},
                      path_case{"subfolder", "sub folder/inner.img"},
                      path_case{"latin", "L\xC3\xA4tin \xC3\xA9t\xC3\xA9 \xC3\xB1.img"},
                      path_case{"cyrillic", "\xD0\x9E\xD0\xB1\xD1\x80\xD0\xB0\xD0\xB7.img"},
                      path_case{"cjk", "\xE7\x94\xBB\xE5\x83\x8F\xE3\x83\x95\xE3\x82\xA1"
                                       "\xE3\x82\xA4\xE3\x83\xAB.img"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(stamp_e2e, ImageBeyondFourGibIsStampedAtItsTrueEndAndStaysSparse) {
    constexpr std::uint64_t size = (std::uint64_t{5} << 30) + 5;
    constexpr std::size_t edge = 4096;
    const std::string head = pattern(edge);
    const std::string tail = pattern(edge + 1);
    {
        std::ofstream out(dir / "big.img", std::ios::binary);
        out.write(head.data(), edge);
        out.seekp(static_cast<std::streamoff>(size - tail.size()));
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        ASSERT_TRUE(out.flush());
    }
    ASSERT_EQ(fs::file_size(dir / "big.img"), size);
    const auto allocated = allocated_bytes(dir / "big.img");

    expect_run(run({"big.img", "KR4"}), "", exit_stamped);

    EXPECT_EQ(fs::file_size(dir / "big.img"), size);
    EXPECT_EQ(read_range(dir / "big.img", 0, edge), head);
    EXPECT_EQ(read_range(dir / "big.img", size - tail.size(), tail.size()),
              stamped(tail, 0xA4));
    // Every other byte is still a hole: no block was added anywhere.
    EXPECT_EQ(allocated_bytes(dir / "big.img"), allocated);
}

#ifndef _WIN32
// A symbolic link is followed to the image it names, which both tools
// stamp and read; the link stays a link.
struct link_case {
    const char* name;
    const char* link;
    const char* target; // as the link holds it
    bool leaves_its_folder;
};

void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class symbolic_link : public stamp_e2e, public ::testing::WithParamInterface<link_case> {};

TEST_P(symbolic_link, IsFollowedToTheImageItNames) {
    const link_case& c = GetParam();
    if (wasi_built() && c.leaves_its_folder) {
        GTEST_SKIP() << wasi_cannot << "node keeps the module inside the folder that holds "
                                       "the path, which the link leads out of";
    }
    const std::string image = pattern(40);
    fs::create_directories(dir / "images");
    fs::create_directories((dir / c.link).parent_path());
    write_bytes(dir / "images/real.img", image);
    fs::create_symlink(c.target, dir / c.link);

    expect_run(run({c.link, "MR8"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "images/real.img"), stamped(image, 0xD8));
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
    expect_run(run_show({c.link}), std::string(c.link) + ": MR8\n", exit_all_known);
}

INSTANTIATE_TEST_SUITE_P(
    Links, symbolic_link,
    ::testing::Values(link_case{"in_its_folder", "images/link.img", "real.img", false},
                      link_case{"out_of_its_folder", "links/link.img", "../images/real.img",
                                true}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

} // namespace
} // namespace e2e
