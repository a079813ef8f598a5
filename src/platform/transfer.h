#pragma once

#include <cstddef>

// Moving a run of bytes step by step, for every form: the read and the
// write of the field, and a text to standard output. Each form brings its
// own step, which moves what it can of the rest and says how it went.

namespace mvmodal::platform::transfer {

// What a step did: moved so many bytes, was interrupted before moving any
// (try again), or failed.
struct step_result {
    enum class outcome { moved, again, failed };
    outcome what;
    std::size_t count;
};

constexpr step_result moved(std::size_t count) noexcept {
    return {step_result::outcome::moved, count};
}
inline constexpr step_result again{step_result::outcome::again, 0};
inline constexpr step_result failed{step_result::outcome::failed, 0};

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
std::size_t move_all(std::size_t size, Step step) noexcept {
    std::size_t done = 0;
    int tries = 0;
    while (done < size && tries < most_tries) {
        const step_result result = step(done);
        if (result.what == step_result::outcome::again) {
            ++tries;
            continue;
        }
        if (result.what == step_result::outcome::failed || result.count == 0 ||
            result.count > size - done) {
            break;
        }
        done += result.count;
        tries = 0;
    }
    return done;
}

// Makes a call that is not a transfer (an open, a look, a flush) again while
// it answers that it was interrupted, most_tries times at the most; gives
// its last answer.
template <class Call, class Interrupted>
auto retrying(Call call, Interrupted interrupted) noexcept {
    auto result = call();
    for (int tries = 1; interrupted(result) && tries < most_tries; ++tries) {
        result = call();
    }
    return result;
}

} // namespace mvmodal::platform::transfer
