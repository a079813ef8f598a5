#pragma once

#include <cstddef>
#include <cstdint>

// Moving a run of bytes step by step, for every form: the read and the
// write of the field, and a text to standard output. Each form brings its
// own step, which moves what it can of the rest and says how it went.

namespace mvmodal::platform::transfer {

// What a step did: moved so many bytes, was interrupted before moving any
// (try again), or failed. One word, as a count is, so that a step answers
// in a register: the 16-bit DOS form must copy no structure.
enum class step_result : std::size_t {
    failed = SIZE_MAX - 1,
    again = SIZE_MAX,
};

inline constexpr step_result again = step_result::again;
inline constexpr step_result failed = step_result::failed;

// A count no transfer could have moved is no count either.
constexpr step_result moved(std::size_t count) noexcept {
    return count < static_cast<std::size_t>(failed) ? static_cast<step_result>(count) : failed;
}

// How many times in a row a step is made that moves nothing. A signal that
// the tool ignores, or a stop and a continue, interrupts a call now and
// then; a file system that answers "interrupted" to every write (a FUSE
// server can) would otherwise be asked forever, at full speed, with every
// signal held during the write of the field: only SIGKILL would end it.
// Past the bound the transfer fails, as it does on any error.
inline constexpr int most_tries = 1000;

// Moves size bytes, step by step: each step is given how many have moved
// so far and moves what it can of the rest. Tells how many moved: all of
// them, or fewer once a step fails, moves nothing (the end of a file that
// has shrunk, say), which would only do the same again, claims more than
// was left, or is interrupted most_tries times in a row.
template <class Step>
std::size_t move_all(std::size_t size, Step&& step) noexcept {
    std::size_t done = 0;
    int tries = 0;
    while (done < size && tries < most_tries) {
        const step_result result = step(done);
        if (result == again) {
            ++tries;
            continue;
        }
        const auto count = static_cast<std::size_t>(result);
        if (result == failed || count == 0 || count > size - done) {
            break;
        }
        done += count;
        tries = 0;
    }
    return done;
}

// Makes a call that is not a transfer (an open, a look, a flush) again while
// it answers that it was interrupted, most_tries times at the most; gives
// its last answer.
template <class Call, class Interrupted>
auto retrying(Call&& call, Interrupted&& was_interrupted) noexcept {
    auto result = call();
    for (int tries = 1; was_interrupted(result) && tries < most_tries; ++tries) {
        result = call();
    }
    return result;
}

} // namespace mvmodal::platform::transfer
