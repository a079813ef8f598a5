#pragma once

#include <cstddef>
#include <linux/errno.h>

#include "platform/transfer.h"

// What every call of the Linux file access and console does with a signal
// that interrupts it, and with a transfer that moves fewer bytes than it was
// asked to: written once, for the look, the opens, the reads, the writes
// and the console alike, over the forms' own loop (platform/transfer.h).

namespace mvmodal::platform::linux_calls {

// A signal that the tool catches or ignores (SIGCONT after a stop, say) can
// interrupt any call that waits, even on a file: it is made again, up to
// the bound of every form.
template <class Call>
auto retrying(Call&& call) noexcept {
    return transfer::retrying(call, [](auto result) noexcept { return result == -EINTR; });
}

// Moves size bytes, step by step: each step is given how many have moved
// so far and moves what it can of the rest, answering how many it moved
// or a negative error number (-EINTR: make the step again). Tells how many
// moved, as transfer::move_all does.
template <class Step>
std::size_t move_all(std::size_t size, Step&& step) noexcept {
    return transfer::move_all(size, [&](std::size_t done) noexcept {
        const long result = step(done);
        if (result == -EINTR) {
            return transfer::again;
        }
        return result > 0 ? transfer::moved(static_cast<std::size_t>(result))
                          : transfer::failed;
    });
}

} // namespace mvmodal::platform::linux_calls
