// The loop every form moves its bytes by, over steps scripted here: what it
// makes of a short step, an interrupted one, a failure, a step that moves
// nothing or claims too much, and a step interrupted without end.

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <ostream>
#include <vector>

#include "platform/transfer.h"

namespace {

using mvmodal::platform::transfer::again;
using mvmodal::platform::transfer::failed;
using mvmodal::platform::transfer::most_tries;
using mvmodal::platform::transfer::move_all;
using mvmodal::platform::transfer::moved;
using mvmodal::platform::transfer::step_result;

// A script of steps: a count moved, or one of these.
constexpr long interrupted = -1;
constexpr long fails = -2;

std::vector<long> interruptions(int count) { return std::vector<long>(count, interrupted); }

std::vector<long> operator+(std::vector<long> a, const std::vector<long>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct scripted_steps {
    std::deque<long> script;
    // What each step was told had moved already.
    std::vector<std::size_t> done;

    step_result operator()(std::size_t moved_so_far) {
        done.push_back(moved_so_far);
        EXPECT_FALSE(script.empty()) << "a step after the script's end";
        if (script.empty()) {
            return failed;
        }
        const long next = script.front();
        script.pop_front();
        if (next == interrupted) {
            return again;
        }
        return next == fails ? failed : moved(static_cast<std::size_t>(next));
    }
};

struct transfer_case {
    const char* name;
    std::vector<long> script;
    std::size_t moved;
    // How many steps were made, each told how much had moved.
    std::size_t steps;
};

void PrintTo(const transfer_case& c, std::ostream* os) { *os << c.name; }

class transfer : public ::testing::TestWithParam<transfer_case> {};

constexpr std::size_t size = 10;

TEST_P(transfer, MovesWhatItCanAndSaysHowMuch) {
    const transfer_case& c = GetParam();
    scripted_steps steps{{c.script.begin(), c.script.end()}, {}};

    EXPECT_EQ(move_all(size, [&](std::size_t done) { return steps(done); }), c.moved);
    EXPECT_EQ(steps.done.size(), c.steps);
    EXPECT_TRUE(steps.script.empty()) << steps.script.size() << " steps left unmade";
    // Each step is told the sum of what the steps before it moved.
    std::size_t sum = 0;
    std::size_t i = 0;
    for (const long step : c.script) {
        if (i == steps.done.size()) {
            break;
        }
        EXPECT_EQ(steps.done[i++], sum);
        sum += step > 0 ? static_cast<std::size_t>(step) : 0;
    }
}

const int bound = most_tries;

INSTANTIATE_TEST_SUITE_P(
    Steps, transfer,
    ::testing::Values(
        transfer_case{"Whole", {10}, 10, 1},
        transfer_case{"InPieces", {3, 3, 4}, 10, 3},
        transfer_case{"InterruptedThenWhole", {-1, -1, 10}, 10, 3},
        transfer_case{"FailsPartway", {4, fails}, 4, 2},
        // The end of a file that has shrunk: asking again would only
        // answer the same.
        transfer_case{"MovesNothing", {4, 0}, 4, 2},
        transfer_case{"ClaimsMoreThanWasLeft", {4, 7}, 4, 2},
        transfer_case{"InterruptedOnceShortOfTheBound",
                      interruptions(bound - 1) + std::vector<long>{10}, 10,
                      static_cast<std::size_t>(bound)},
        // A file system that answers every write with EINTR.
        transfer_case{"InterruptedWithoutEnd", interruptions(bound), 0,
                      static_cast<std::size_t>(bound)},
        transfer_case{"InterruptedWithoutEndAfterAPiece",
                      std::vector<long>{3} + interruptions(bound), 3,
                      static_cast<std::size_t>(bound) + 1},
        // The bound counts the steps in a row that move nothing: each
        // piece that moves starts it again.
        transfer_case{"BoundStartsAgainWithEachPiece",
                      interruptions(bound - 1) + std::vector<long>{5} +
                          interruptions(bound - 1) + std::vector<long>{5},
                      10, 2 * static_cast<std::size_t>(bound)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(transfer_retrying, MakesAnInterruptedCallAgainUpToTheBound) {
    using mvmodal::platform::transfer::retrying;
    const auto is_interrupted = [](int result) { return result == interrupted; };

    int calls = 0;
    EXPECT_EQ(retrying([&] { return ++calls < 3 ? int{interrupted} : 7; }, is_interrupted), 7);
    EXPECT_EQ(calls, 3);

    calls = 0;
    EXPECT_EQ(retrying([&] { return ++calls, int{interrupted}; }, is_interrupted),
              interrupted);
    EXPECT_EQ(calls, most_tries);
}

} // namespace
