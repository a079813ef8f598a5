#include "platform/dos/short_path.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mvmodal::platform::dos {
namespace {

struct path_case {
    const char* name;
    const char* path;
    bool is_short;
};

void PrintTo(const path_case& c, std::ostream* os) { *os << c.name; }

class short_path : public ::testing::TestWithParam<path_case> {};

TEST_P(short_path, TellsWhatDosWouldCut) {
    EXPECT_EQ(is_short_path(GetParam().path), GetParam().is_short);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, short_path,
    ::testing::Values(
        // What DOS opens as typed.
        path_case{"name_only", "X", true},
        path_case{"eight_and_three", "FIRMWA~1.BIN", true},
        path_case{"lower_case", "firmware.bin", true},
        path_case{"one_letter_extension", "A.B", true},
        path_case{"folders", "IMG\\SUB\\A.BIN", true},
        path_case{"forward_slashes", "IMG/SUB/A.BIN", true},
        path_case{"root", "\\IMG\\A.BIN", true},
        path_case{"drive", "C:A.BIN", true},
        path_case{"drive_and_root", "c:\\img\\a.bin", true},
        path_case{"dot_parts", ".\\IMG\\..\\IMG\\A.BIN", true},
        path_case{"no_name_before_the_dot", "IMG\\.BIN", true},
        path_case{"high_bytes", "\x82\xd2\xff.\x82", true},
        path_case{"device", "IMG\\NUL", true},
        // Not cut by DOS, which opens no other file for them; a wildcard
        // opens the first file it matches, and has_wildcard refuses it.
        path_case{"empty_part_inside", "IMG\\\\A.BIN", true},
        path_case{"two_separators_first", "\\\\A.BIN", true},
        path_case{"wildcards", "IMG\\?.B*", true},
        path_case{"tab", "A\tB.BIN", true},
        // What DOS would cut to another name.
        path_case{"nine_letters", "FIRMWARE_.BIN", false},
        path_case{"long_name", "firmware_v2_final.bin", false},
        path_case{"four_letter_extension", "A.BINA", false},
        path_case{"long_extension", "A.BINARY", false},
        path_case{"long_folder", "firmware_old\\X.BIN", false},
        path_case{"long_folder_after_a_drive", "C:\\firmware_old\\X.BIN", false},
        path_case{"two_dots", "A.B.C", false},
        path_case{"three_dots", "...\\A.BIN", false},
        path_case{"blank", "A B.BIN", false},
        path_case{"blank_in_a_folder", "MY IMG\\A.BIN", false},
        path_case{"blank_at_the_end", "A.BIN ", false},
        path_case{"trailing_dot", "X.", false},
        path_case{"trailing_dot_after_an_extension", "X.BIN.", false},
        path_case{"trailing_dot_part", "X.BIN\\.", false},
        path_case{"trailing_dot_dot_part", "IMG\\..", false},
        path_case{"trailing_backslash", "X.BIN\\", false},
        path_case{"trailing_slash", "X.BIN/", false},
        path_case{"drive_only", "C:", false},
        path_case{"drive_and_root_only", "C:\\", false},
        path_case{"empty", "", false}));

struct wildcard_case {
    const char* name;
    const char* path;
    bool has_wildcard;
};

void PrintTo(const wildcard_case& c, std::ostream* os) { *os << c.name; }

class wildcard : public ::testing::TestWithParam<wildcard_case> {};

TEST_P(wildcard, TellsAPathThatMayMatchAnotherFile) {
    EXPECT_EQ(has_wildcard(GetParam().path), GetParam().has_wildcard);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, wildcard,
    ::testing::Values(
        wildcard_case{"star_name", "A:\\*.BIN", true},
        wildcard_case{"star_star", "*.*", true},
        wildcard_case{"question_mark", "SEC?ND.BIN", true},
        wildcard_case{"last_character", "X.BI?", true},
        wildcard_case{"first_character", "?", true},
        wildcard_case{"in_a_folder", "IMG*\\X.BIN", true},
        wildcard_case{"after_a_drive", "C:?X.BIN", true},
        wildcard_case{"plain", "C:\\IMG\\SECOND.BIN", false},
        wildcard_case{"dots_and_tilde", ".\\FIRMWA~1.BIN", false},
        wildcard_case{"high_bytes", "\xbf\xaa.\x82", false},
        wildcard_case{"empty", "", false}));

} // namespace
} // namespace mvmodal::platform::dos
