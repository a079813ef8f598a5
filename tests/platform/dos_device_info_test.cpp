#include "platform/dos/device_info.h"

#include <gtest/gtest.h>

namespace mvmodal::platform::dos {
namespace {

// Words as DOS answers IOCTL 4400h: a device has bit 7 set, whatever else it
// says; a file has the drive number in bits 0 to 5 and bit 6 once written.
TEST(dos_device_info, Bit7MarksADevice) {
    EXPECT_TRUE(names_device(0x80D3));  // CON: standard input and output
    EXPECT_TRUE(names_device(0x8084));  // NUL
    EXPECT_TRUE(names_device(0x0080));
    EXPECT_FALSE(names_device(0x0002)); // a file on C:
    EXPECT_FALSE(names_device(0x0042)); // a file on C:, not written to
    EXPECT_FALSE(names_device(0xFF7F)); // every bit but 7
}

} // namespace
} // namespace mvmodal::platform::dos
