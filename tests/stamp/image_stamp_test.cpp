#include "stamp/image_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fake_file.h"

namespace mvmodal {
namespace {

using platform::file_kind;
using testing_fake::fake_file;
using testing_fake::changed_case;
using testing_fake::step;

const platform::native_char* const path = nullptr;

std::vector<std::byte> image_of(std::size_t size, std::initializer_list<unsigned> tail) {
    std::vector<std::byte> out(size, std::byte{0xFF});
    std::size_t at = size - 8;
    for (unsigned v : tail) {
        out[at++] = std::byte(v);
    }
    return out;
}

constexpr const char* full_stamp =
    "look limit open shape reserve read hold write release flush close";

TEST(stamp_image, WritesTheLittleEndianCodeEightBytesBeforeTheEndThenFlushes) {
    for (std::size_t size : {8, 9, 4099}) {
        SCOPED_TRACE(size);
        fake_file file(size);

        EXPECT_EQ(stamp_image(file, path, 0xA8), image_status::done);
        EXPECT_EQ(file.calls, full_stamp);
        EXPECT_EQ(file.opened_as, platform::open_mode::read_write);
        EXPECT_EQ(file.content(), image_of(size, {0xA8, 0, 0, 0}));
    }
}

TEST(stamp_image, CodeFieldIsLowByteFirst) {
    const auto field = code_field(0x12345678);
    EXPECT_EQ(std::vector<std::byte>(field.begin(), field.end()),
              (std::vector<std::byte>{std::byte{0x78}, std::byte{0x56}, std::byte{0x34},
                                      std::byte{0x12}}));
}

struct failure_case {
    step failing;
    image_status status;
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
        failure_case{step::look, image_status::open_failed, "look close"},
        failure_case{step::limit, image_status::write_failed, "look limit close"},
        failure_case{step::open, image_status::open_failed, "look limit open close"},
        failure_case{step::shape, image_status::write_failed,
                     "look limit open shape close"},
        failure_case{step::reserve, image_status::write_failed,
                     "look limit open shape reserve close"},
        failure_case{step::read, image_status::write_failed,
                     "look limit open shape reserve read close"},
        failure_case{step::hold, image_status::write_failed,
                     "look limit open shape reserve read hold close"},
        failure_case{step::write, image_status::write_failed,
                     "look limit open shape reserve read hold write release close"},
        failure_case{step::flush, image_status::write_failed, full_stamp},
        failure_case{step::close, image_status::write_failed, full_stamp}));

TEST(stamp_image, WriteCutShortPutsTheOldBytesBack) {
    for (std::size_t landing : {1, 2, 3}) {
        SCOPED_TRACE(landing);
        fake_file file(64);
        file.failing = step::write;
        file.landing = landing;

        EXPECT_EQ(stamp_image(file, path, 0xE8), image_status::write_failed);
        EXPECT_EQ(file.calls, "look limit open shape reserve read hold write write "
                              "release close");
        EXPECT_EQ(file.content(), image_of(64, {}));
    }
}

TEST(stamp_image, FieldMustEndWithinTheFileSizeLimit) {
    struct {
        std::uint64_t limit;
        image_status status;
    } cases[] = {{0, image_status::write_failed},
                 {57, image_status::write_failed},
                 {59, image_status::write_failed},
                 {60, image_status::done},
                 {64, image_status::done}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        fake_file file(64);
        file.limit = c.limit;

        EXPECT_EQ(stamp_image(file, path, 0xD4), c.status);
        EXPECT_EQ(file.content(), c.status == image_status::done
                                      ? image_of(64, {0xD4, 0, 0, 0})
                                      : image_of(64, {}));
    }
}

TEST(stamp_image, FileSystemThatCannotReserveOrFlushStillTakesTheBytes) {
    fake_file file(64);
    file.reserve_unsupported = true;
    file.flush_unsupported = true;

    EXPECT_EQ(stamp_image(file, path, 0xB8), image_status::done);
    EXPECT_EQ(file.content(), image_of(64, {0xB8, 0, 0, 0}));
}

TEST(stamp_image, ImageShorterThanTheTrailerIsNeverOpened) {
    for (std::size_t size : {0, 1, 7}) {
        SCOPED_TRACE(size);
        fake_file file(size);

        EXPECT_EQ(stamp_image(file, path, 0xA4), image_status::too_short);
        EXPECT_EQ(file.calls, "look limit close");
    }
}

TEST(stamp_image, WhatIsNotARegularFileIsNeverOpened) {
    fake_file file(4096, file_kind::other);

    EXPECT_EQ(stamp_image(file, path, 0xA4), image_status::open_failed);
    EXPECT_EQ(file.calls, "look limit close");
}

TEST(stamp_image, FileSizeLimitBelowTheFieldIsFoundBeforeTheOpen) {
    fake_file file(64);
    file.limit = 59;

    EXPECT_EQ(stamp_image(file, path, 0xA4), image_status::write_failed);
    EXPECT_EQ(file.calls, "look limit close");
}

// The file may change between the look and the open, and a platform may
// tell only once it is open: the open file is asked again.

class changed_since_the_look : public ::testing::TestWithParam<changed_case> {};

TEST_P(changed_since_the_look, IsJudgedByTheOpenFile) {
    const changed_case& c = GetParam();
    fake_file file(c.size, c.kind, c.looks_like, c.looks_sized);

    EXPECT_EQ(stamp_image(file, path, 0xE4), c.status);
    if (c.status == image_status::done) {
        EXPECT_EQ(file.content(), image_of(c.size, {0xE4, 0, 0, 0}));
    } else {
        EXPECT_EQ(file.calls, "look limit open shape close");
        EXPECT_EQ(file.content(), std::vector<std::byte>(c.size, std::byte{0xFF}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    KindAndSize, changed_since_the_look,
    ::testing::Values(
        changed_case{"UnknownThenRegular", file_kind::regular, file_kind::unknown, 64, 0,
                     image_status::done},
        changed_case{"UnknownThenOther", file_kind::other, file_kind::unknown, 64, 0,
                     image_status::open_failed},
        changed_case{"UnknownThenShort", file_kind::regular, file_kind::unknown, 7, 0,
                     image_status::too_short},
        changed_case{"RegularThenOther", file_kind::other, file_kind::regular, 64, 64,
                     image_status::open_failed},
        changed_case{"LongThenShort", file_kind::regular, file_kind::regular, 5, 64,
                     image_status::too_short},
        changed_case{"ShorterThenLonger", file_kind::regular, file_kind::regular, 100, 64,
                     image_status::done}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mvmodal
