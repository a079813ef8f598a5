#pragma once

#include <cstdint>

// DOS gives a program one block of memory, from its program segment prefix
// up to the segment that the prefix's word at offset 2 names. It loads a
// .COM into a block that holds the file but may end well below the 64 KiB
// of the program's segment, where its data and stack lie: the start-up asks
// before it touches them.

namespace mvmodal::platform::dos {

// Whether the block from segment block_start up to segment block_end holds
// bytes from its start. A segment is 16 bytes, a paragraph.
bool block_holds(std::uint16_t block_start, std::uint16_t block_end,
                 std::uint32_t bytes) noexcept;

} // namespace mvmodal::platform::dos
