#include "cli/model_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace mvmodal {
namespace {

struct lookup_case {
    std::string keyword;
    std::optional<model_code> code;
};

void PrintTo(const lookup_case& c, std::ostream* os) {
    for (unsigned char byte : c.keyword) {
        if (byte > ' ' && byte < 127 && byte != '\\') {
            *os << byte;
        } else {
            const char* digits = "0123456789ABCDEF";
            *os << "\\x" << digits[byte >> 4] << digits[byte & 15];
        }
    }
}

class find_model_code_test : public ::testing::TestWithParam<lookup_case> {};

TEST_P(find_model_code_test, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(find_model_code(std::string_view(GetParam().keyword)), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    KeywordsInSeveralCases, find_model_code_test,
    ::testing::Values(lookup_case{"MarloVane", 0xB8}, lookup_case{"marlovane", 0xB8},
                      lookup_case{"MARLOVANE", 0xB8}, lookup_case{"mARLOvANE", 0xB8},
                      lookup_case{"KR4", 0xA4}, lookup_case{"kr4", 0xA4},
                      lookup_case{"KR8", 0xA8}, lookup_case{"kr8", 0xA8},
                      lookup_case{"kR8", 0xA8}, lookup_case{"Kr8", 0xA8},
                      lookup_case{"LR8", 0xC8}, lookup_case{"lR8", 0xC8},
                      lookup_case{"MR4", 0xD4}, lookup_case{"mr4", 0xD4},
                      lookup_case{"MR8", 0xD8}, lookup_case{"Mr8", 0xD8},
                      lookup_case{"NR4", 0xE4}, lookup_case{"nR4", 0xE4},
                      lookup_case{"NR8", 0xE8}, lookup_case{"nr8", 0xE8}));

INSTANTIATE_TEST_SUITE_P(
    NearMisses, find_model_code_test,
    ::testing::Values(
        lookup_case{"", std::nullopt}, lookup_case{"KR", std::nullopt},
        lookup_case{"K", std::nullopt}, lookup_case{"MarloVan", std::nullopt},
        lookup_case{"MarloVaneX", std::nullopt}, lookup_case{"KR8 ", std::nullopt},
        lookup_case{" KR8", std::nullopt}, lookup_case{"KR 8", std::nullopt},
        lookup_case{"KR9", std::nullopt}, lookup_case{"KR0", std::nullopt},
        lookup_case{"LR4", std::nullopt}, lookup_case{"KR8KR8", std::nullopt},
        lookup_case{"KR8\t", std::nullopt}, lookup_case{"KR8\n", std::nullopt},
        lookup_case{std::string("KR8\0", 4), std::nullopt},
        // 'R' with the high bit set, and letters of other scripts and widths.
        lookup_case{"K\xD2" "8", std::nullopt}, lookup_case{"\xCB\xD2\xB8", std::nullopt},
        lookup_case{"K\xC5\x98" "8", std::nullopt},
        lookup_case{"\xEF\xBC\xAB\xEF\xBC\xB2\xEF\xBC\x98", std::nullopt},
        // Characters that sit beside the letters in ASCII, off by 0x20.
        lookup_case{"k\x12\x18", std::nullopt}, lookup_case{"{r8", std::nullopt},
        lookup_case{"MarloVan\xC3\xA9", std::nullopt}));

TEST(find_model_code_wide, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(find_model_code(std::wstring_view(L"marloVANE")), model_code{0xB8});
    EXPECT_EQ(find_model_code(std::wstring_view(L"kr8")), model_code{0xA8});
    EXPECT_EQ(find_model_code(std::wstring_view(L"nR4")), model_code{0xE4});
    // A unit whose low byte is an ASCII letter is not that letter.
    const wchar_t shadow[] = {static_cast<wchar_t>(0x100 + 'K'), L'R', L'8', 0};
    EXPECT_EQ(find_model_code(std::wstring_view(shadow)), std::nullopt);
    EXPECT_EQ(find_model_code(std::wstring_view(L"\xFF2B\xFF32\xFF18")), std::nullopt);
    EXPECT_EQ(find_model_code(std::wstring_view(L"KR8 ")), std::nullopt);
    EXPECT_EQ(find_model_code(std::wstring_view(L"")), std::nullopt);
}

// The code read back from an image names its row's keyword, as the table
// spells it, and that keyword stamps the same code: the way back is unique.
TEST(find_model_keyword, GivesEachRowsKeywordForItsCode) {
    for (const model& row : model_table) {
        SCOPED_TRACE(row.keyword);
        EXPECT_EQ(find_model_keyword(row.code), row.keyword);
        EXPECT_EQ(find_model_code(row.keyword), row.code);
    }
}

// All 32 bits count: a model's code byte elsewhere in the field, or beside
// other bytes, is no model's.
TEST(find_model_keyword, KnowsNoOtherCode) {
    for (model_code code : {0x00000000u, 0x000000A9u, 0x000000B7u, 0x010000A8u, 0x0000A800u,
                            0xA8000000u, 0x000001A8u, 0xFFFFFFA8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(find_model_keyword(code), std::nullopt);
    }
}

TEST(model_table, CodesAreDistinctAndNonZero) {
    for (std::size_t i = 0; i < model_table.size(); ++i) {
        EXPECT_NE(model_table[i].code, 0u);
        EXPECT_LE(model_table[i].code, 0xFFu);
        for (std::size_t j = i + 1; j < model_table.size(); ++j) {
            EXPECT_NE(model_table[i].code, model_table[j].code);
        }
    }
}

} // namespace
} // namespace mvmodal
