#include "stamp/image_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mvmodal {
namespace {

using platform::file_kind;
using platform::file_shape;
using platform::flush_result;

enum class step { none, open, shape, write, flush, close };

// A file that records what is done to it and fails at the step it is told.
class fake_file final : public platform::file_access {
public:
    fake_file(std::uint64_t size, file_kind kind = file_kind::regular)
        : size_(size), kind_(kind) {}

    step failing = step::none;
    bool flush_unsupported = false;
    std::string calls;
    std::vector<std::pair<std::uint64_t, std::vector<std::byte>>> writes;

    bool open(const platform::native_char*) noexcept override {
        calls += "open ";
        return failing != step::open;
    }
    std::optional<file_shape> shape() noexcept override {
        calls += "shape ";
        if (failing == step::shape) {
            return std::nullopt;
        }
        return file_shape{kind_, size_};
    }
    bool write_at(std::uint64_t offset, std::span<const std::byte> bytes) noexcept override {
        calls += "write ";
        writes.emplace_back(offset, std::vector<std::byte>(bytes.begin(), bytes.end()));
        return failing != step::write;
    }
    flush_result flush() noexcept override {
        calls += "flush ";
        if (flush_unsupported) {
            return flush_result::unsupported;
        }
        return failing == step::flush ? flush_result::failed : flush_result::flushed;
    }
    bool close() noexcept override {
        calls += "close";
        return failing != step::close;
    }

private:
    std::uint64_t size_;
    file_kind kind_;
};

const platform::native_char* const path = nullptr;

std::vector<std::byte> bytes(std::initializer_list<unsigned> values) {
    std::vector<std::byte> out;
    for (unsigned v : values) {
        out.push_back(std::byte(v));
    }
    return out;
}

TEST(stamp_image, WritesTheLittleEndianCodeEightBytesBeforeTheEndThenFlushes) {
    for (std::uint64_t size : {std::uint64_t{8}, std::uint64_t{9}, std::uint64_t{4099},
                               (std::uint64_t{1} << 32) + 3, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(size);
        fake_file file(size);

        EXPECT_EQ(stamp_image(file, path, 0xA8), stamp_status::stamped);
        EXPECT_EQ(file.calls, "open shape write flush close");
        ASSERT_EQ(file.writes.size(), 1u);
        EXPECT_EQ(file.writes[0].first, size - 8);
        EXPECT_EQ(file.writes[0].second, bytes({0xA8, 0, 0, 0}));
    }
}

TEST(stamp_image, CodeFieldIsLowByteFirst) {
    const auto field = code_field(0x12345678);
    EXPECT_EQ(std::vector<std::byte>(field.begin(), field.end()), bytes({0x78, 0x56, 0x34, 0x12}));
}

struct failure_case {
    step failing;
    stamp_status status;
    const char* calls;
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.calls; }

class stamp_failure : public ::testing::TestWithParam<failure_case> {};

TEST_P(stamp_failure, IsReportedAndTheFileIsClosedOnce) {
    fake_file file(64);
    file.failing = GetParam().failing;

    EXPECT_EQ(stamp_image(file, path, 0xE8), GetParam().status);
    EXPECT_EQ(file.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, stamp_failure,
    ::testing::Values(
        failure_case{step::open, stamp_status::open_failed, "open "},
        failure_case{step::shape, stamp_status::write_failed, "open shape close"},
        failure_case{step::write, stamp_status::write_failed, "open shape write close"},
        failure_case{step::flush, stamp_status::write_failed, "open shape write flush close"},
        failure_case{step::close, stamp_status::write_failed,
                     "open shape write flush close"}));

TEST(stamp_image, FileSystemThatCannotFlushHasStillTakenTheBytes) {
    fake_file file(64);
    file.flush_unsupported = true;

    EXPECT_EQ(stamp_image(file, path, 0xB8), stamp_status::stamped);
    EXPECT_EQ(file.writes.size(), 1u);
}

TEST(stamp_image, ImageShorterThanTheTrailerIsNeverWritten) {
    for (std::uint64_t size : {0, 1, 7}) {
        SCOPED_TRACE(size);
        fake_file file(size);

        EXPECT_EQ(stamp_image(file, path, 0xA4), stamp_status::too_short);
        EXPECT_EQ(file.calls, "open shape close");
    }
}

TEST(stamp_image, WhatIsNotARegularFileIsNeverWritten) {
    fake_file file(4096, file_kind::other);

    EXPECT_EQ(stamp_image(file, path, 0xA4), stamp_status::open_failed);
    EXPECT_EQ(file.calls, "open shape close");
}

} // namespace
} // namespace mvmodal
