#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/native.h"

// The one seam between the tool and the platform's file system. The stamp
// drives an implementation of file_access step by step; tests put a fake in
// its place to make any step fail.

namespace mvmodal::platform {

enum class file_kind { regular, other };

struct file_shape {
    file_kind kind;
    std::uint64_t size;
};

enum class flush_result { flushed, unsupported, failed };

class file_access {
public:
    // An existing file, for reading and writing: never created, truncated
    // or waited on.
    virtual bool open(const native_char* path) noexcept = 0;
    virtual std::optional<file_shape> shape() noexcept = 0;
    // Writes every byte or reports failure; nothing lands outside
    // [offset, offset + bytes.size()).
    virtual bool write_at(std::uint64_t offset,
                          std::span<const std::byte> bytes) noexcept = 0;
    // Asks for the written bytes to reach storage.
    virtual flush_result flush() noexcept = 0;
    virtual bool close() noexcept = 0;

protected:
    file_access() = default;
    file_access(const file_access&) = default;
    file_access& operator=(const file_access&) = default;
    ~file_access() = default;
};

// The platform's own form, one open file at a time.
class system_file final : public file_access {
public:
    bool open(const native_char* path) noexcept override;
    std::optional<file_shape> shape() noexcept override;
    bool write_at(std::uint64_t offset,
                  std::span<const std::byte> bytes) noexcept override;
    flush_result flush() noexcept override;
    bool close() noexcept override;

private:
    std::intptr_t handle_ = -1;
};

} // namespace mvmodal::platform
