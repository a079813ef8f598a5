#include "platform/dos/memory_block.h"

namespace mvmodal::platform::dos {

bool block_holds(std::uint16_t block_start, std::uint16_t block_end,
                 std::uint32_t bytes) noexcept {
    constexpr std::uint32_t paragraph = 16;
    return block_end > block_start &&
           static_cast<std::uint32_t>(block_end - block_start) * paragraph >= bytes;
}

} // namespace mvmodal::platform::dos
