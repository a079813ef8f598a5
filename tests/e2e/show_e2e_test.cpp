// End to end, on every platform: what MVSHOW printed, its exit status, and
// every byte of each image afterwards, which it must never change.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

using show_e2e = tool_test;

// An image of pattern bytes whose code field holds the four bytes given.
std::string image_holding(std::string_view field, std::size_t size = 64) {
    std::string image = pattern(size);
    image.replace(size - 8, 4, field);
    return image;
}

struct model_case {
    const char* typed; // as MVMODAL is given it
    const char* keyword;
};

void PrintTo(const model_case& c, std::ostream* os) { *os << c.keyword; }

class every_model : public show_e2e, public ::testing::WithParamInterface<model_case> {};

// Whatever the case MVMODAL was given, MVSHOW spells the model as the
// table does.
TEST_P(every_model, StampedByMvmodalIsReadBackAsTheTableSpellsIt) {
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);
    expect_run(run({"image.bin", GetParam().typed}), "", exit_stamped);
    const std::string after_stamp = read_bytes(dir / "image.bin");
    ASSERT_NE(after_stamp, image);

    expect_run(run_show({"image.bin"}), std::string("image.bin: ") + GetParam().keyword + "\n",
               exit_all_known);
    EXPECT_EQ(read_bytes(dir / "image.bin"), after_stamp);
}

INSTANTIATE_TEST_SUITE_P(
    OfTheTable, every_model,
    ::testing::Values(model_case{"marlovane", "MarloVane"}, model_case{"kr4", "KR4"},
                      model_case{"kR8", "KR8"}, model_case{"lr8", "LR8"},
                      model_case{"Mr4", "MR4"}, model_case{"mr8", "MR8"},
                      model_case{"NR4", "NR4"}, model_case{"nr8", "NR8"}),
    [](const auto& info) { return std::string(info.param.keyword); });

struct unknown_case {
    const char* name;
    std::string field;
    const char* shown;
};

void PrintTo(const unknown_case& c, std::ostream* os) { *os << c.name; }

class unknown_code : public show_e2e, public ::testing::WithParamInterface<unknown_case> {};

TEST_P(unknown_code, IsShownInHexAndExitsThree) {
    const std::string image = image_holding(GetParam().field);
    write_bytes(dir / "image.bin", image);

    expect_run(run_show({"image.bin"}),
               std::string("image.bin: unknown code ") + GetParam().shown + "\n",
               exit_some_unknown);
    EXPECT_EQ(read_bytes(dir / "image.bin"), image);
}

// All four bytes count: a model's code byte with anything beside it, or in
// another place of the field, is no model's.
INSTANTIATE_TEST_SUITE_P(
    AllFourBytesCount, unknown_code,
    ::testing::Values(
        unknown_case{"NeverStamped", std::string(4, '\0'), "0x00000000"},
        unknown_case{"KR8WithItsHighByteSet", std::string("\xA8\x00\x00\x01", 4), "0x010000A8"},
        unknown_case{"KR8InTheHighByte", std::string("\x00\x00\x00\xA8", 4), "0xA8000000"},
        unknown_case{"NextToKR8", std::string("\xA9\x00\x00\x00", 4), "0x000000A9"},
        unknown_case{"EveryHexLetter", std::string("\xF0\xDE\xBC\x9A", 4), "0x9ABCDEF0"},
        unknown_case{"AllOnes", std::string(4, '\xFF'), "0xFFFFFFFF"}),
    [](const auto& info) { return std::string(info.param.name); });

// The field is the first 4 bytes of the trailer: the last 4 do not count.
TEST_F(show_e2e, EightByteImageIsAllTrailer) {
    const std::string image("\xE4\x00\x00\x00\x05\x06\x07\x08", 8);
    write_bytes(dir / "image.bin", image);

    expect_run(run_show({"image.bin"}), "image.bin: NR4\n", exit_all_known);
    EXPECT_EQ(read_bytes(dir / "image.bin"), image);
}

// What cannot be read gets MVMODAL's own line for it, word for word, and
// is neither created nor changed.
struct unreadable_case {
    const char* name;
    const char* path;
    const char* line;
};

void PrintTo(const unreadable_case& c, std::ostream* os) { *os << c.name; }

class unreadable : public show_e2e, public ::testing::WithParamInterface<unreadable_case> {
protected:
    void SetUp() override {
        fs::create_directory(dir / "folder");
        for (const auto& [name, image] : images()) {
            write_bytes(dir / name, image);
        }
    }
    static std::vector<std::pair<std::string, std::string>> images() {
        return {{"empty.bin", ""}, {"one.bin", pattern(1)}, {"four.bin", pattern(4)},
                {"seven.bin", pattern(7)}};
    }
};

TEST_P(unreadable, GetsMvmodalsOwnLine) {
    const std::string line = GetParam().line;

    expect_run(run_show({GetParam().path}), line, exit_some_unreadable);
    const run_result stamp = run({GetParam().path, "KR8"});
    EXPECT_EQ(stamp.out, console_text(line)) << "MVMODAL's line differs";
    EXPECT_EQ(stamp.status, exit_not_stamped);

    for (const auto& [name, image] : images()) {
        EXPECT_EQ(read_bytes(dir / name), image) << name;
    }
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_FALSE(fs::exists(dir / "missing.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    MissingFolderOrShort, unreadable,
    ::testing::Values(
        unreadable_case{"Missing", "missing.bin", "Error open image file missing.bin\n"},
        unreadable_case{"Folder", "folder", "Error open image file folder\n"},
        unreadable_case{"Empty", "empty.bin", "Error image file empty.bin is shorter than 8 bytes\n"},
        unreadable_case{"OneByte", "one.bin", "Error image file one.bin is shorter than 8 bytes\n"},
        unreadable_case{"FourBytes", "four.bin",
                        "Error image file four.bin is shorter than 8 bytes\n"},
        unreadable_case{"SevenBytes", "seven.bin",
                        "Error image file seven.bin is shorter than 8 bytes\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(show_e2e, NoArgumentPrintsTheUsageText) {
    expect_run(run_show({}), show_usage_text(), exit_usage);
}

// Several images: one line each in the order typed, the same image as
// often as it is named, and the status of the worst: a read that failed
// (1) before an unknown code (3) before a model (0).
struct several_case {
    const char* name;
    std::vector<std::string> args;
    const char* out;
    int status;
};

void PrintTo(const several_case& c, std::ostream* os) { *os << c.name; }

class several_images : public show_e2e, public ::testing::WithParamInterface<several_case> {
protected:
    void SetUp() override {
        for (const auto& [name, image] : images()) {
            write_bytes(dir / name, image);
        }
    }
    static std::vector<std::pair<std::string, std::string>> images() {
        return {{"kr8.bin", image_holding(std::string("\xA8\0\0\0", 4))},
                {"marlo.bin", image_holding(std::string("\xB8\0\0\0", 4), 100)},
                {"blank.bin", image_holding(std::string(4, '\0'))},
                {"short.bin", pattern(3)}};
    }
};

TEST_P(several_images, GetALineEachAndTheStatusOfTheWorst) {
    expect_run(run_show(GetParam().args), GetParam().out, GetParam().status);
    for (const auto& [name, image] : images()) {
        EXPECT_EQ(read_bytes(dir / name), image) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "missing.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    MixedResults, several_images,
    ::testing::Values(
        several_case{"AllKnown", {"kr8.bin", "marlo.bin"},
                     "kr8.bin: KR8\nmarlo.bin: MarloVane\n", exit_all_known},
        several_case{"SameImageTwice", {"kr8.bin", "kr8.bin"}, "kr8.bin: KR8\nkr8.bin: KR8\n",
                     exit_all_known},
        several_case{"KnownAndUnknown", {"kr8.bin", "blank.bin", "marlo.bin"},
                     "kr8.bin: KR8\nblank.bin: unknown code 0x00000000\nmarlo.bin: MarloVane\n",
                     exit_some_unknown},
        several_case{"MissingFirstThenKnown", {"missing.bin", "kr8.bin"},
                     "Error open image file missing.bin\nkr8.bin: KR8\n", exit_some_unreadable},
        several_case{"UnreadableWinsOverUnknown", {"blank.bin", "short.bin", "kr8.bin"},
                     "blank.bin: unknown code 0x00000000\n"
                     "Error image file short.bin is shorter than 8 bytes\nkr8.bin: KR8\n",
                     exit_some_unreadable},
        several_case{"UnknownThenMissing", {"blank.bin", "missing.bin"},
                     "blank.bin: unknown code 0x00000000\nError open image file missing.bin\n",
                     exit_some_unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// Names the file system and the lines must carry through unchanged.
struct path_case {
    const char* name;
    const char* path;
};

void PrintTo(const path_case& c, std::ostream* os) { *os << c.name; }

class show_path : public show_e2e, public ::testing::WithParamInterface<path_case> {};

TEST_P(show_path, IsReadAndEchoedAsTyped) {
    const std::string name = GetParam().path;
    const std::string image = image_holding(std::string("\xC8\0\0\0", 4), 100);
    fs::create_directories((dir / name).parent_path());
    write_bytes(dir / name, image);
    const std::string missing = name + ".none";

    expect_run(run_show({name, missing}),
               name + ": LR8\nError open image file " + missing + "\n", exit_some_unreadable);
    EXPECT_EQ(read_bytes(dir / name), image);
    EXPECT_FALSE(fs::exists(dir / missing));
}

INSTANTIATE_TEST_SUITE_P(
    UnusualNames, show_path,
    ::testing::Values(path_case{"spaces", "with two  spaces.img"},
                      path_case{"format_directives", "100%s%n%x.img"},
                      path_case{"subfolder", "sub folder/inner.img"},
                      path_case{"latin", "L\xC3\xA4tin \xC3\xA9t\xC3\xA9 \xC3\xB1.img"},
                      path_case{"cjk", "\xE7\x94\xBB\xE5\x83\x8F\xE3\x83\x95\xE3\x82\xA1"
                                       "\xE3\x82\xA4\xE3\x83\xAB.img"}),
    [](const auto& info) { return std::string(info.param.name); });

// The options: --help and --version print and exit 0, and read nothing;
// any other word that begins with - before -- is a usage error; -- ends
// the options, and a lone - is a file.
struct option_case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
};

void PrintTo(const option_case& c, std::ostream* os) { *os << c.name; }

class show_options : public show_e2e, public ::testing::WithParamInterface<option_case> {
protected:
    void SetUp() override {
        for (const char* name : names()) {
            write_bytes(dir / name, image());
        }
    }
    static std::string image() { return image_holding(std::string("\xA8\0\0\0", 4)); }
    static std::vector<const char*> names() { return {"kr8.bin", "--help", "-x", "-", "--"}; }
};

TEST_P(show_options, DecideWhatIsRead) {
    expect_run(run_show(GetParam().args), GetParam().out, GetParam().status);
    for (const char* name : names()) {
        EXPECT_EQ(read_bytes(dir / name), image()) << name;
    }
}

const std::string version_line = "MVSHOW " MVMODAL_PROJECT_VERSION "\n";

INSTANTIATE_TEST_SUITE_P(
    AndTheirEnd, show_options,
    ::testing::Values(
        option_case{"Help", {"--help"}, show_usage_text(), exit_all_known},
        option_case{"Version", {"--version"}, version_line, exit_all_known},
        option_case{"HelpAfterAnImage", {"kr8.bin", "--help"}, show_usage_text(),
                    exit_all_known},
        option_case{"FirstOptionDecides", {"--version", "--help", "-y"}, version_line,
                    exit_all_known},
        option_case{"UnknownOption", {"-x"}, show_usage_text(), exit_usage},
        option_case{"UnknownLongOption", {"--helpme"}, show_usage_text(), exit_usage},
        option_case{"UnknownOptionAfterAnImage", {"kr8.bin", "-x"}, show_usage_text(),
                    exit_usage},
        option_case{"UnknownOptionBeforeHelp", {"-x", "--help"}, show_usage_text(),
                    exit_usage},
        option_case{"EndOfOptionsAlone", {"--"}, show_usage_text(), exit_usage},
        option_case{"HelpAfterEndOfOptions", {"--", "--help"}, "--help: KR8\n",
                    exit_all_known},
        option_case{"DashNameAfterEndOfOptions", {"--", "-x", "kr8.bin"},
                    "-x: KR8\nkr8.bin: KR8\n", exit_all_known},
        option_case{"EndOfOptionsAfterAnImage", {"kr8.bin", "--", "-x"},
                    "kr8.bin: KR8\n-x: KR8\n", exit_all_known},
        option_case{"SecondEndOfOptionsIsAFile", {"--", "--"}, "--: KR8\n", exit_all_known},
        option_case{"LoneDashIsAFile", {"-"}, "-: KR8\n", exit_all_known},
        option_case{"MissingDashName", {"--", "-y"}, "Error open image file -y\n",
                    exit_some_unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// One line per image, whatever its name holds. A name that would break its
// line, or make it look escaped, is written with \\, \n and \r, and the line
// begins with a backslash, error lines too. Which names that takes is the
// platform's: on POSIX any with a backslash or a line end; on Windows,
// whose names hold no line end and whose backslashes separate folders, an
// argument with a line end or a leading backslash.
struct name_case {
    const char* label;
    std::string typed;
    // The bytes of the file it names, with LR8 in the field if 8 or more;
    // -1 for no file.
    int size;
    std::string out;
    int status = exit_all_known;
};

void PrintTo(const name_case& c, std::ostream* os) { *os << c.label; }

class show_name : public show_e2e, public ::testing::WithParamInterface<name_case> {};

TEST_P(show_name, StaysOnOneLine) {
    const name_case& c = GetParam();
    std::string image;
    if (c.size >= 0) {
        const auto size = static_cast<std::size_t>(c.size);
        image = size >= 8 ? image_holding(std::string("\xC8\0\0\0", 4), size) : pattern(size);
        fs::create_directories((dir / c.typed).parent_path());
        write_bytes(dir / c.typed, image);
    }

    expect_run(run_show({"--", c.typed}), c.out, c.status);
    if (c.size >= 0) {
        EXPECT_EQ(read_bytes(dir / c.typed), image);
    }
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    AsWindowsHasThem, show_name,
    ::testing::Values(
        name_case{"plain", "plain.img", 64, "plain.img: LR8\n"},
        name_case{"backslash_folder", "sub\\inner.img", 64, "sub\\inner.img: LR8\n"},
        name_case{"leading_dash", "-x.img", 64, "-x.img: LR8\n"},
        // An error line begins with "Error": its path's backslashes stand.
        name_case{"missing_from_the_root", "\\no such folder\\gone.img", -1,
                  "Error open image file \\no such folder\\gone.img\n", exit_some_unreadable},
        // No file holds these: their error lines.
        name_case{"missing_with_line_end", "gone\nline end.img", -1,
                  "\\Error open image file gone\\nline end.img\n", exit_some_unreadable},
        name_case{"missing_with_carriage_return", "gone\rreturn.img", -1,
                  "\\Error open image file gone\\rreturn.img\n", exit_some_unreadable},
        name_case{"missing_in_a_folder_with_line_end", "sub\\gone\n.img", -1,
                  "\\Error open image file sub\\\\gone\\n.img\n", exit_some_unreadable}),
    [](const auto& info) { return std::string(info.param.label); });

// A path from the root of the drive begins with a backslash: as typed, its
// line would look escaped.
TEST_F(show_e2e, PathFromTheRootOfTheDriveIsEscaped) {
    const std::string image = image_holding(std::string("\xC8\0\0\0", 4));
    write_bytes(dir / "root.img", image);
    const std::wstring from_root = (dir / "root.img").wstring().substr(2);
    ASSERT_EQ(from_root.front(), L'\\');
    std::string typed;
    for (wchar_t c : from_root) {
        ASSERT_LT(c, 0x80) << "the scratch folder's path is not ASCII";
        typed += static_cast<char>(c);
    }
    std::string escaped = "\\";
    for (char c : typed) {
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }

    expect_run(run_show({typed}), escaped + ": LR8\n", exit_all_known);
    EXPECT_EQ(read_bytes(dir / "root.img"), image);
}
#else
// More escapes than one write takes on Linux.
std::string repeated(std::string_view part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    AsPosixHasThem, show_name,
    ::testing::Values(
        name_case{"plain", "plain.img", 64, "plain.img: LR8\n"},
        name_case{"backslash", "back\\slash.img", 64, "\\back\\\\slash.img: LR8\n"},
        name_case{"line_end", "good.img: KR8\nbad.img", 64, "\\good.img: KR8\\nbad.img: LR8\n"},
        name_case{"carriage_return", "cr\r.img", 64, "\\cr\\r.img: LR8\n"},
        name_case{"all_three", "a\\b\nc\rd", 64, "\\a\\\\b\\nc\\rd: LR8\n"},
        name_case{"folder_with_line_end", "sub\nfolder/inner.img", 64,
                  "\\sub\\nfolder/inner.img: LR8\n"},
        name_case{"leading_dash", "-x.img", 64, "-x.img: LR8\n"},
        name_case{"many_escapes", repeated("x\\", 40), 64,
                  "\\" + repeated("x\\\\", 40) + ": LR8\n"},
        name_case{"short_with_line_end", "short\n.img", 3,
                  "\\Error image file short\\n.img is shorter than 8 bytes\n",
                  exit_some_unreadable},
        name_case{"missing_with_line_end", "gone\nline end.img", -1,
                  "\\Error open image file gone\\nline end.img\n", exit_some_unreadable}),
    [](const auto& info) { return std::string(info.param.label); });
#endif

// The field at the true end of an image past 4 GiB, read without a byte of
// it allocated or changed.
TEST_F(show_e2e, ImageBeyondFourGibIsReadAtItsTrueEnd) {
    constexpr std::uint64_t size = (std::uint64_t{5} << 30) + 5;
    constexpr std::size_t edge = 4096;
    const std::string head = image_holding(std::string("\xA8\0\0\0", 4), edge);
    const std::string tail = image_holding(std::string("\xD4\0\0\0", 4), edge + 1);
    {
        std::ofstream out(dir / "big.img", std::ios::binary);
        out.write(head.data(), edge);
        out.seekp(static_cast<std::streamoff>(size - tail.size()));
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        ASSERT_TRUE(out.flush());
    }
    ASSERT_EQ(fs::file_size(dir / "big.img"), size);
    const auto allocated = allocated_bytes(dir / "big.img");

    expect_run(run_show({"big.img"}), "big.img: MR4\n", exit_all_known);

    EXPECT_EQ(fs::file_size(dir / "big.img"), size);
    EXPECT_EQ(read_range(dir / "big.img", 0, edge), head);
    EXPECT_EQ(read_range(dir / "big.img", size - tail.size(), tail.size()), tail);
    EXPECT_EQ(allocated_bytes(dir / "big.img"), allocated);
}

#ifndef _WIN32
// As many arguments as Linux passes by default (131,072 of 2 bytes and a
// pointer each: 1.3 MB), each given its line.
TEST_F(show_e2e, AsManyArgumentsAsTheSystemPassesEachGetTheirLine) {
    if (cross_built()) {
        GTEST_SKIP() << "a cross build: the room for the arguments is the kernel's, the same "
                        "on every architecture, and 131,072 reads under qemu take long";
    }
    const std::string image = image_holding(std::string("\xA8\0\0\0", 4));
    write_bytes(dir / "i", image);
    const std::vector<std::string> args(131072, "i");

    const run_result result = run_show(args);
    std::string lines;
    for (std::size_t i = 0; i < args.size(); ++i) {
        lines += "i: KR8\n";
    }
    EXPECT_TRUE(result.out == lines) << result.out.substr(0, 2000);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, exit_all_known);
    EXPECT_EQ(read_bytes(dir / "i"), image);
}

// More folders than the process may hold descriptors: each image still
// gets its line, as the tool holds one image open at a time.
TEST_F(show_e2e, MoreFoldersThanDescriptorsEachImageGetsItsLine) {
    const std::string image = image_holding(std::string("\xD4\0\0\0", 4));
    std::vector<std::string> args;
    std::string lines;
    for (int i = 0; i < 1100; ++i) {
        const std::string folder = "f" + std::to_string(i);
        fs::create_directory(dir / folder);
        write_bytes(dir / (folder + "/i.img"), image);
        args.push_back(folder + "/i.img");
        lines += folder + "/i.img: MR4\n";
    }
    run_options options;
    options.prefix = {"sh", "-c", "ulimit -n 1024 && exec \"$0\" \"$@\""};

    expect_run(run_show(args, options), lines, exit_all_known);
}
#endif

} // namespace
} // namespace e2e
