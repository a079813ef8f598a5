#include "platform/dos/memory_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace mvmodal::platform::dos {
namespace {

struct block_case {
    const char* name;
    std::uint16_t start;
    std::uint16_t end; // the word at offset 2 of the program segment prefix
    std::uint32_t needed;
    bool holds;
};

void PrintTo(const block_case& c, std::ostream* os) { *os << c.name; }

class memory_block : public ::testing::TestWithParam<block_case> {};

TEST_P(memory_block, TellsWhetherTheProgramFits) {
    const block_case& c = GetParam();
    EXPECT_EQ(block_holds(c.start, c.end, c.needed), c.holds);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, memory_block,
    ::testing::Values(
        // What DOS gives a .COM when it can: all memory, to 640 KiB.
        block_case{"all_conventional_memory", 0x0800, 0xA000, 0x10000, true},
        block_case{"exactly_64_kib", 0x1000, 0x2000, 0x10000, true},
        block_case{"exactly_what_is_needed", 0x1000, 0x1280, 0x2800, true},
        block_case{"needs_part_of_a_paragraph_more", 0x1000, 0x1280, 0x2801, false},
        block_case{"one_paragraph_short", 0x1000, 0x127F, 0x2800, false},
        // What the loader leaves when memory is short: the file and a
        // little more.
        block_case{"the_file_and_512_bytes", 0x1000, 0x1181, 0x2A00, false},
        // A word that cannot be a block's end.
        block_case{"end_at_the_start", 0x1000, 0x1000, 0x100, false},
        block_case{"end_below_the_start", 0x9000, 0x0100, 0x100, false},
        block_case{"block_at_the_top_of_the_address_space", 0xF000, 0xFFFF, 0xFFF0, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mvmodal::platform::dos
