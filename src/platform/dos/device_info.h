#pragma once

#include <cstdint>

// DOS opens NUL, CON, PRN and AUX as if they were files. IOCTL 4400h tells
// them apart: bit 7 of the device information word is set for a device and
// clear for a file on a drive.

namespace mvmodal::platform::dos {

constexpr bool names_device(std::uint16_t device_information) noexcept {
    return (device_information & 0x0080u) != 0;
}

} // namespace mvmodal::platform::dos
