#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/file_access.h"
#include "platform/native.h"

// The platform's own file access. What it keeps between the calls of one
// image is the form's own business: each form's folder defines its
// file_state, and the build names the form it takes.
#if defined(MVMODAL_FORM_LINUX)
#include "platform/linux/file_state.h"
#elif defined(MVMODAL_FORM_WINDOWS)
#include "platform/windows/file_state.h"
#elif defined(MVMODAL_FORM_DOS)
#include "platform/dos/file_state.h"
#elif defined(MVMODAL_FORM_WASI)
#include "platform/wasi/file_state.h"
#else
#error "the build names no platform form (src/platform/CMakeLists.txt)"
#endif

namespace mvmodal::platform {

// One open file at a time.
class system_file final : public file_access {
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
    file_state state_;
};

} // namespace mvmodal::platform
