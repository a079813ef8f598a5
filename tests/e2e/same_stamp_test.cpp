// One table of images and command lines, run through the tool as built
// here. What each run printed, its exit status, the image's bytes after it
// and what MVSHOW reads back of the image go into a results file beside the
// build (MVMODAL_STAMP_RESULTS), the
// same text for the same behaviour on every processor: scripts/same-stamp.sh
// compares the files of all architectures byte for byte, so that a
// big-endian, a 32-bit or an unsigned-char build that stamps or answers
// differently shows, even where its own expectations agree with it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "harness.h"

namespace e2e {
namespace {

struct table_row {
    const char* name;
    // The image the run starts from, and the name it has; none: nothing
    // there (or a folder, where folder is set).
    std::optional<std::size_t> image_size;
    std::vector<std::string> args;
    bool folder = false;
    bool dated_2040 = false;
};

const char* const image = "image.bin";

// Every keyword as the table spells it and in other cases, the near
// misses (bytes above 127 among them, which fold differently where char
// is signed), wrong argument counts, and images short, exact and odd in
// size.
std::vector<table_row> table() {
    std::vector<table_row> rows;
    for (const char* keyword : {"MarloVane", "mARLOvANE", "marlovane", "KR4", "kr4", "KR8",
                                "kR8", "LR8", "lr8", "MR4", "mR4", "MR8", "Mr8", "NR4",
                                "nr4", "NR8", "nR8"}) {
        rows.push_back({keyword, 64, {image, keyword}});
    }
    for (const char* keyword : {"KR", "KR8 ", " KR8", "", "KR9", "MarloVanes", "\xCBR8",
                                "\xEBr8", "K\xC3\x98" "8", "KR\xB8", "kr8\n"}) {
        rows.push_back({"near miss", 64, {image, keyword}});
    }
    rows.push_back({"no arguments", 64, {}});
    rows.push_back({"one argument", 64, {image}});
    rows.push_back({"three arguments", 64, {image, "KR8", "KR8"}});
    rows.push_back({"swapped arguments", 64, {"KR8", image}});
    for (const std::size_t size : {0, 1, 7, 8, 9, 12, 4095, 4096, 4097, 65543}) {
        rows.push_back({"size", size, {image, "NR4"}});
    }
    rows.push_back({"missing", std::nullopt, {image, "MR8"}});
    rows.push_back({"missing, unknown keyword", std::nullopt, {image, "MR9"}});
    rows.push_back({"folder", std::nullopt, {image, "LR8"}, true});
    rows.push_back({"dated 2040", 100, {image, "MR4"}, false, true});
    rows.push_back({"path echoed", std::nullopt, {"100%s %n\\x.img", "KR8"}});
    return rows;
}

// Bytes as text that every platform writes alike: printable ASCII as it
// is, the rest as \xNN.
std::string escaped(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            text += code;
        }
    }
    return text;
}

std::string record(const std::string& name, const std::vector<std::string>& args,
                   const run_result& run) {
    std::string text = "case " + name + "\nargs";
    for (const std::string& arg : args) {
        text += " [" + escaped(arg) + "]";
    }
    text += "\nstatus " + std::to_string(run.status) + " signal " +
            std::to_string(run.signal) + (run.timed_out ? " timed out" : "") + "\n";
    return text + "out " + escaped(run.out) + "\nerr " + escaped(run.err) + "\n";
}

// The bytes of a regular file, none for anything else. (std::filesystem
// asks with a 32-bit time on a 32-bit system, where a file dated 2040 is
// then none.)
std::optional<std::string> contents_of(const fs::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return read_bytes(path);
}

std::string image_record(const std::optional<std::string>& after) {
    return after ? "image " + std::to_string(after->size()) + " " + escaped(*after) + "\n"
                 : "image none\n";
}

using same_stamp = tool_test;

TEST_F(same_stamp, ResultsOfTheTableAreWrittenForComparison) {
    std::string results;
    for (const table_row& row : table()) {
        const fs::path path = dir / image;
        fs::remove_all(path);
        if (row.folder) {
            fs::create_directory(path);
        } else if (row.image_size) {
            write_bytes(path, pattern(*row.image_size));
            if (row.dated_2040) {
                ASSERT_EQ(date_in_2040(path), 2040);
            }
        }
        const run_result run_of_row = run(row.args);
        results += record(row.name, row.args, run_of_row) + image_record(contents_of(path));
        // And what MVSHOW reads back of it: the near misses leave one
        // image alike.
        if (std::string(row.name) != "near miss") {
            results += record("read back", {image}, run_show({image}));
        }
    }

    // The same image stamped again and again: only the field changes.
    write_bytes(dir / image, pattern(4099));
    for (const char* keyword : {"MR8", "MR8", "marlovane", "KR9", "nr8"}) {
        const run_result again = run({image, keyword});
        results += record("again", {image, keyword}, again) + image_record(read_bytes(dir / image));
    }

    // The true end of an image beyond 4 GiB, sparse but for its two ends.
    constexpr std::uint64_t big_size = (std::uint64_t{5} << 30) + 5;
    const std::string tail = pattern(4097);
    {
        std::ofstream out(dir / "big.img", std::ios::binary);
        const std::string head = pattern(16);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        out.seekp(static_cast<std::streamoff>(big_size - tail.size()));
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        ASSERT_TRUE(out.flush());
    }
    const run_result big = run({"big.img", "KR4"});
    results += record("beyond 4 GiB", {"big.img", "KR4"}, big) + "size " +
               std::to_string(fs::file_size(dir / "big.img")) + "\nhead " +
               escaped(read_range(dir / "big.img", 0, 16)) + "\ntail " +
               escaped(read_range(dir / "big.img", big_size - tail.size(), tail.size())) +
               "\n";

    // Whole or not at all: a file cut short would compare as a difference
    // that is not the tool's.
    const std::string target = MVMODAL_STAMP_RESULTS;
    const std::string partial = target + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << results;
        ASSERT_TRUE(out.flush()) << "cannot write " << partial;
    }
    fs::rename(partial, target);
}

} // namespace
} // namespace e2e
