// End to end, on every platform: what MVMODAL printed, its exit status and
// every byte of the image afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
};

void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class symbolic_link : public stamp_e2e, public ::testing::WithParamInterface<link_case> {};

TEST_P(symbolic_link, IsFollowedToTheImageItNames) {
    const link_case& c = GetParam();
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
    ::testing::Values(link_case{"in_its_folder", "images/link.img", "real.img"},
                      link_case{"out_of_its_folder", "links/link.img", "../images/real.img"}),
    [](const auto& info) { return std::string(info.param.name); });

// A ".." after a symbolic link to a folder goes up from where the link
// leads, as the kernel takes it, not from the link's own folder.
TEST_F(stamp_e2e, DotDotAfterALinkIsTakenAsTheKernelTakesIt) {
    const std::string image = pattern(40);
    const std::string decoy = pattern(48);
    fs::create_directories(dir / "p");
    fs::create_directories(dir / "q/deep");
    fs::create_symlink("../q/deep", dir / "p/lnk");
    write_bytes(dir / "q/out.img", image);
    write_bytes(dir / "p/out.img", decoy);

    expect_run(run({"p/lnk/../out.img", "KR8"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "q/out.img"), stamped(image, 0xA8));
    EXPECT_EQ(read_bytes(dir / "p/out.img"), decoy);
    expect_run(run_show({"p/lnk/../out.img"}), "p/lnk/../out.img: KR8\n", exit_all_known);
}

// Names are bytes. A name that is not UTF-8, or one in a folder so named
// (the folder the tool runs in, say), is the file stamped and read back,
// never the one whose name a UTF-8 decoder makes of it (U+FFFD, EF BF BD,
// for each bad byte), which lies beside it here.
struct byte_name_case {
    const char* name;
    const char* cwd; // under the test's folder
    const char* typed;
    const char* decoy; // under the test's folder
};

void PrintTo(const byte_name_case& c, std::ostream* os) { *os << c.name; }

class byte_name : public stamp_e2e, public ::testing::WithParamInterface<byte_name_case> {};

TEST_P(byte_name, IsTheFileStampedAndReadBack) {
    const byte_name_case& c = GetParam();
    const fs::path cwd = dir / c.cwd;
    const fs::path image_path = cwd / c.typed;
    const std::string image = pattern(40);
    const std::string decoy = pattern(48);
    fs::create_directories(image_path.parent_path());
    fs::create_directories((dir / c.decoy).parent_path());
    write_bytes(image_path, image);
    write_bytes(dir / c.decoy, decoy);
    run_options options;
    options.cwd = cwd;

    expect_run(run({c.typed, "KR8"}, options), "", exit_stamped);
    EXPECT_EQ(read_bytes(image_path), stamped(image, 0xA8));
    EXPECT_EQ(read_bytes(dir / c.decoy), decoy);
    expect_run(run_show({c.typed}, options), std::string(c.typed) + ": KR8\n", exit_all_known);
}

INSTANTIATE_TEST_SUITE_P(
    NotUtf8, byte_name,
    ::testing::Values(
        byte_name_case{"name", "", "img\xff.bin", "img\xef\xbf\xbd.bin"},
        byte_name_case{"folder_in_the_path", "", "d\xff/img.bin", "d\xef\xbf\xbd/img.bin"},
        byte_name_case{"folder_the_tool_runs_in", "d\xff", "img.bin", "d\xef\xbf\xbd/img.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// In a folder whose name is longer than a process may be told (PATH_MAX),
// a relative path still names the image: the native tools stamp it; the
// npm package's, whose launcher cannot resolve it, print the open error
// line. Neither prints anything else.
TEST_F(stamp_e2e, DeepFolderIsStampedOrRefusedWithTheOpenErrorLine) {
    const std::string level(200, 'a');
    const std::string image = pattern(40);
    std::string into = "cd " + dir.path().string();
    int folder = open(dir.path().c_str(), O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(mkdirat(folder, level.c_str(), 0700), 0);
        const int inner = openat(folder, level.c_str(), O_DIRECTORY | O_CLOEXEC);
        close(folder);
        ASSERT_GE(inner, 0);
        folder = inner;
        into += " && cd " + level;
    }
    const int file = openat(folder, "img.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    close(folder);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    close(file);
    run_options options;
    options.prefix = {"bash", "-c", into + " && exec \"$0\" \"$@\""};

    const run_result result = run({"img.bin", "KR8"}, options);
    if (wasi_built()) {
        expect_run(result, "Error open image file img.bin\n", exit_not_stamped);
    } else {
        expect_run(result, "", exit_stamped);
    }
    // Read and removed by bash, which goes down by relative names: the
    // scratch folder's own removal goes by whole paths. (dash's cd does
    // not.)
    const std::string top = dir.path().string();
    ASSERT_EQ(std::system(("bash -c '" + into + " && cat img.bin' > " + top + "/read-back && rm -rf " +
                           top + "/" + level)
                              .c_str()),
              0);
    EXPECT_EQ(read_bytes(dir / "read-back"), wasi_built() ? image : stamped(image, 0xA8));
}
#endif

} // namespace
} // namespace e2e
