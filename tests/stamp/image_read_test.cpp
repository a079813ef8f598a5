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

constexpr const char* full_read = "look open shape read close";

// The field's bytes at size - 8, the rest 0xFF.
fake_file image_holding(std::size_t size, std::initializer_list<unsigned> field) {
    fake_file file(size);
    std::size_t at = size - 8;
    for (unsigned byte : field) {
        file.content()[at++] = std::byte(byte);
    }
    return file;
}

TEST(read_image_code, ReadsTheLittleEndianFieldEightBytesBeforeTheEnd) {
    for (std::size_t size : {8, 9, 4099}) {
        SCOPED_TRACE(size);
        fake_file file = image_holding(size, {0x78, 0x56, 0x34, 0x12});
        const std::vector<std::byte> before = file.content();

        const code_reading reading = read_image_code(file, path);

        EXPECT_EQ(reading.status, image_status::done);
        EXPECT_EQ(reading.code, 0x12345678u);
        EXPECT_EQ(file.calls, full_read);
        EXPECT_EQ(file.opened_as, platform::open_mode::read_only);
        EXPECT_EQ(file.content(), before);
    }
}

// What the stamp writes, the read gives back, for every byte value in
// every place of the field.
TEST(read_image_code, GivesBackWhatTheStampWrote) {
    for (std::uint32_t code : {0x00000000u, 0x000000A8u, 0x010000A8u, 0x80FF7F01u,
                               0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        fake_file file(64);
        ASSERT_EQ(stamp_image(file, path, code), image_status::done);

        const code_reading reading = read_image_code(file, path);

        EXPECT_EQ(reading.status, image_status::done);
        EXPECT_EQ(reading.code, code);
    }
}

struct failure_case {
    step failing;
    image_status status;
    const char* calls;
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.calls; }

class read_failure : public ::testing::TestWithParam<failure_case> {};

TEST_P(read_failure, IsReportedAndTheFileIsClosedOnce) {
    fake_file file(64);
    file.failing = GetParam().failing;

    EXPECT_EQ(read_image_code(file, path).status, GetParam().status);
    EXPECT_EQ(file.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, read_failure,
    ::testing::Values(
        failure_case{step::look, image_status::open_failed, "look close"},
        failure_case{step::open, image_status::open_failed, "look open close"},
        failure_case{step::shape, image_status::read_failed, "look open shape close"},
        failure_case{step::read, image_status::read_failed, full_read},
        failure_case{step::close, image_status::read_failed, full_read}));

// What the look refuses is never opened: a FIFO's writer would be released.
TEST(read_image_code, WhatIsNotARegularFileOrTooShortIsNeverOpened) {
    struct {
        std::uint64_t size;
        file_kind kind;
        image_status status;
    } cases[] = {{4096, file_kind::other, image_status::open_failed},
                 {0, file_kind::regular, image_status::too_short},
                 {7, file_kind::regular, image_status::too_short}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        fake_file file(c.size, c.kind);

        EXPECT_EQ(read_image_code(file, path).status, c.status);
        EXPECT_EQ(file.calls, "look close");
    }
}

// A platform that tells only once the file is open, or a file changed since
// the look: the open file is asked again.

class read_changed_since_the_look : public ::testing::TestWithParam<changed_case> {};

TEST_P(read_changed_since_the_look, IsJudgedByTheOpenFile) {
    const changed_case& c = GetParam();
    fake_file file(c.size, c.kind, c.looks_like, c.looks_sized);

    EXPECT_EQ(read_image_code(file, path).status, c.status);
    if (c.status != image_status::done) {
        EXPECT_EQ(file.calls, "look open shape close");
    }
}

INSTANTIATE_TEST_SUITE_P(
    KindAndSize, read_changed_since_the_look,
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
                     image_status::too_short}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mvmodal
