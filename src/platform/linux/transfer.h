#pragma once

#include <cstddef>
#include <linux/errno.h>

// What every call of the Linux file access and console does with a signal
// that interrupts it, and with a transfer that moves fewer bytes than it was
// asked to: written once, for the look, the opens, the reads, the writes
// and the console alike.

namespace mvmodal::platform::linux_calls {

// A signal that the tool catches or ignores (SIGCONT after a stop, say) can
// interrupt any call that waits, even on a file: it is made again.
template <class Call>
auto retrying(Call call) noexcept {
    auto result = call();
    while (result == -EINTR) {
        result = call();
    }
    return result;
}

// Moves size bytes, step by step: each step is given how many have moved
// so far and moves what it can of the rest, answering how many it moved
// or a negative error number (-EINTR: make the step again). Tells how many
// moved: all of them, or fewer once a step fails or moves nothing (the end
// of a file that has shrunk, say), which would only do the same again.
template <class Step>
std::size_t move_all(std::size_t size, Step step) noexcept {
    std::size_t moved = 0;
    while (moved < size) {
        const long result = retrying([&] { return step(moved); });
        if (result <= 0) {
            break;
        }
        moved += static_cast<std::size_t>(result);
    }
    return moved;
}

} // namespace mvmodal::platform::linux_calls
