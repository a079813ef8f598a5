#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/file_access.h"
#include "platform/native.h"

// The platform's own file access, one open file at a time, over what a
// form keeps between the calls of one image. Each form's folder defines its
// state and the members over it, and names the result system_file
// (platform/<form>/system_file.h); platform/system_file.h takes the build's.

namespace mvmodal::platform {

template <class state_type>
class system_file_of final : public file_access {
public:
    std::optional<file_shape> look(const native_char* path) noexcept override;
    bool open(const native_char* path, open_mode mode) noexcept override;
    std::optional<file_shape> shape() noexcept override;
    std::optional<std::uint64_t> size_limit() noexcept override;
    reserve_result reserve(std::uint64_t offset, std::uint64_t size) noexcept override;
    bool read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept override;
    std::size_t write_at(std::uint64_t offset,
                         std::span<const std::byte> bytes) noexcept override;
    flush_result flush() noexcept override;
    bool close() noexcept override;
    bool hold_signals() noexcept override;
    void release_signals() noexcept override;

private:
    state_type state_;
};

} // namespace mvmodal::platform
