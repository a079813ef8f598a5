// The gathering of MVSHOW's lines into writes of whole lines, at its full
// capacity and one byte past it. Each gatherer lies on the heap with its
// buffer last, and each part in a block of its own size: under the
// sanitizers (ci-sanitize) a byte put past the buffer, or read past a
// part, is caught.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/whole_lines.h"

namespace {

using mvmodal::platform::pipe_buffer;
using mvmodal::platform::whole_lines;

std::vector<std::string> writes;
bool write_fails = false;

bool record(const char* bytes, std::size_t size) noexcept {
    writes.emplace_back(bytes, size);
    return !write_fails;
}

template <std::size_t capacity>
using gatherer = whole_lines<capacity, record>;

// A part in a block of exactly its size.
class part {
public:
    explicit part(const std::string& text)
        : size_(text.size()), bytes_(std::make_unique<char[]>(text.size())) {
        text.copy(bytes_.get(), size_);
    }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
};

template <class lines_type>
void add_line(lines_type& lines, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
        const part p(piece);
        lines.add(p.data(), p.size());
    }
    lines.end_line();
}

// n bytes, each differing from its neighbours, beginning with first.
std::string text_of(std::size_t n, char first) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += static_cast<char>(first + static_cast<char>(i % 23));
    }
    return text;
}

class gathering : public ::testing::Test {
protected:
    void SetUp() override {
        writes.clear();
        write_fails = false;
    }
};

TEST_F(gathering, LinesGoOutTogetherOnlyWhenFlushed) {
    auto lines = std::make_unique<gatherer<pipe_buffer>>();
    add_line(*lines, {"a.img", ": ", "KR8\n"});
    add_line(*lines, {"b.img", ": ", "MR4\n"});
    EXPECT_TRUE(writes.empty());

    EXPECT_TRUE(lines->flush());
    EXPECT_EQ(writes, std::vector<std::string>{"a.img: KR8\nb.img: MR4\n"});
    EXPECT_TRUE(lines->flush());
    EXPECT_EQ(writes.size(), 1u) << "nothing gathered is nothing written";
}

// A buffer filled exactly with whole lines goes out as it is; the next
// line begins the next write.
TEST_F(gathering, LinesThatFillTheBufferExactlyGoOutInOneWrite) {
    auto lines = std::make_unique<gatherer<pipe_buffer>>();
    const std::string first = text_of(pipe_buffer - 100, 'a') + "\n";
    const std::string second = text_of(99, 'A');
    add_line(*lines, {first});
    add_line(*lines, {second});
    add_line(*lines, {"next\n"});
    ASSERT_TRUE(lines->flush());

    EXPECT_EQ(writes, (std::vector<std::string>{first + second, "next\n"}));
}

struct capacity_case {
    const char* name;
    std::size_t before; // the bytes of whole lines gathered before the line
    std::size_t line;   // the line's own
};

void PrintTo(const capacity_case& c, std::ostream* os) { *os << c.name; }

class line_at_capacity : public gathering,
                         public ::testing::WithParamInterface<capacity_case> {};

// A line of up to the buffer's size goes out whole in one write, the lines
// before it in the write before; a longer one in writes of the buffer's
// size, the lines before it first.
TEST_P(line_at_capacity, GoesOutWholeOrInBufferSizedWrites) {
    const capacity_case& c = GetParam();
    auto lines = std::make_unique<gatherer<pipe_buffer>>();
    const std::string before = c.before > 0 ? text_of(c.before - 1, 'a') + "\n" : "";
    if (c.before > 0) {
        add_line(*lines, {before});
    }
    // The line in parts of every size from 1 up, so that parts end at and
    // around the end of the buffer.
    const std::string line = text_of(c.line - 1, 'A') + "\n";
    std::vector<std::string> pieces;
    for (std::size_t at = 0, size = 1; at < line.size(); at += size, ++size) {
        pieces.push_back(line.substr(at, size));
    }
    add_line(*lines, pieces);
    ASSERT_TRUE(lines->flush());

    std::vector<std::string> expected;
    if (c.before > 0) {
        expected.push_back(before);
    }
    for (std::size_t at = 0; at < line.size(); at += pipe_buffer) {
        expected.push_back(line.substr(at, pipe_buffer));
    }
    EXPECT_EQ(writes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    FullAndOnePast, line_at_capacity,
    ::testing::Values(capacity_case{"AloneFillingTheBuffer", 0, pipe_buffer},
                      capacity_case{"AloneOneBytePast", 0, pipe_buffer + 1},
                      capacity_case{"AfterOthersFillingTheBuffer", 1000, pipe_buffer},
                      capacity_case{"AfterOthersOneBytePast", 1000, pipe_buffer + 1},
                      capacity_case{"AfterOthersTwiceTheBuffer", 1000, 2 * pipe_buffer},
                      capacity_case{"AfterALineThatFilledAllButOneByte", pipe_buffer - 1, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// A small buffer, every byte of it used over and over.
TEST_F(gathering, SmallBufferTakesEveryLineThatFitsWhole) {
    auto lines = std::make_unique<gatherer<8>>();
    std::string all;
    for (const char* line : {"ab\n", "cdefgh\n", "12345678", "x\n", "\n", "longer than 8\n"}) {
        add_line(*lines, {line});
        all += line;
    }
    ASSERT_TRUE(lines->flush());

    EXPECT_EQ(writes, (std::vector<std::string>{"ab\n", "cdefgh\n", "12345678", "x\n\n",
                                                "longer t", "han 8\n"}));
    std::string joined;
    for (const std::string& w : writes) {
        EXPECT_LE(w.size(), 8u);
        joined += w;
    }
    EXPECT_EQ(joined, all);
}

// A write that failed is told by the next flush, whether the flush made
// it or the gathering did to make room; the lines after it are still
// written.
TEST_F(gathering, FailedWriteIsToldByTheNextFlush) {
    auto lines = std::make_unique<gatherer<8>>();
    add_line(*lines, {"a: KR8\n"});
    write_fails = true;
    EXPECT_FALSE(lines->flush());
    write_fails = false;
    EXPECT_TRUE(lines->whole());
    add_line(*lines, {"b: KR8\n"});
    EXPECT_TRUE(lines->flush());

    add_line(*lines, {"c: KR8\n"});
    write_fails = true;
    add_line(*lines, {"d: KR8\n"});
    write_fails = false;
    EXPECT_FALSE(lines->whole());
    add_line(*lines, {"e: KR8\n"});
    EXPECT_FALSE(lines->flush());
    EXPECT_TRUE(lines->whole());

    EXPECT_EQ(writes, (std::vector<std::string>{"a: KR8\n", "b: KR8\n", "c: KR8\n", "d: KR8\n",
                                                "e: KR8\n"}));
}

} // namespace
