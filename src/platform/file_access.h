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

// unknown: a look before the open that cannot tell; an open file is always
// one of the other two.
enum class file_kind { regular, other, unknown };

struct file_shape {
    file_kind kind;
    std::uint64_t size;
};

// What open() asks of the file: reading and writing, for a stamp, or
// reading alone, which a read-only file, medium or mount allows and which
// overlayfs serves from the lower layer without copying anything up.
enum class open_mode { read_write, read_only };

enum class reserve_result { reserved, unsupported, failed };
enum class flush_result { flushed, unsupported, failed };

inline constexpr std::uint64_t no_size_limit = UINT64_MAX;

class file_access {
public:
    // What the path names, looked at before anything opens it: opening a
    // FIFO releases its waiting writer, some devices act when they are
    // opened, and overlayfs copies up a file opened for writing. Nothing
    // when the path cannot name an image at all. A platform that can tell
    // only once the file is open answers file_kind::unknown, and shape()
    // tells.
    virtual std::optional<file_shape> look(const native_char* path) noexcept = 0;
    // The file looked at, in the mode asked: never created, truncated or
    // waited on.
    virtual bool open(const native_char* path, open_mode mode) noexcept = 0;
    // The open file's kind and size.
    virtual std::optional<file_shape> shape() noexcept = 0;
    // The size beyond which the process may not write (a file-size limit),
    // or no_size_limit; nothing when it cannot be told.
    virtual std::optional<std::uint64_t> size_limit() noexcept = 0;
    // Gives [offset, offset + size) storage of its own, so that writing it
    // later cannot run out of space halfway. The file's size stays.
    virtual reserve_result reserve(std::uint64_t offset,
                                   std::uint64_t size) noexcept = 0;
    // Reads every byte or reports failure.
    virtual bool read_at(std::uint64_t offset,
                         std::span<std::byte> bytes) noexcept = 0;
    // Writes bytes from their start and tells how many landed: all of them,
    // or fewer when writing failed. Nothing lands outside
    // [offset, offset + bytes.size()).
    virtual std::size_t write_at(std::uint64_t offset,
                                 std::span<const std::byte> bytes) noexcept = 0;
    // Asks for the written bytes to reach storage.
    virtual flush_result flush() noexcept = 0;
    // Lets go of whatever look() and open() hold; true when nothing is held.
    virtual bool close() noexcept = 0;

    // From hold to release, a signal or console event that would end the
    // process waits, so that an update is not cut off halfway.
    virtual bool hold_signals() noexcept = 0;
    virtual void release_signals() noexcept = 0;

protected:
    file_access() = default;
    file_access(const file_access&) = default;
    file_access& operator=(const file_access&) = default;
    ~file_access() = default;
};

} // namespace mvmodal::platform

// The steps of file_access, as each form's own system_file declares them
// (platform/<form>/system_file.h), its state beside them: one list for
// every form, so that a step added to the seam is added to each.
#define MVMODAL_FILE_ACCESS_STEPS                                                        \
    std::optional<file_shape> look(const native_char* path) noexcept override;          \
    bool open(const native_char* path, open_mode mode) noexcept override;               \
    std::optional<file_shape> shape() noexcept override;                                \
    std::optional<std::uint64_t> size_limit() noexcept override;                        \
    reserve_result reserve(std::uint64_t offset, std::uint64_t size) noexcept override; \
    bool read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept override;   \
    std::size_t write_at(std::uint64_t offset,                                          \
                         std::span<const std::byte> bytes) noexcept override;           \
    flush_result flush() noexcept override;                                             \
    bool close() noexcept override;                                                     \
    bool hold_signals() noexcept override;                                              \
    void release_signals() noexcept override;
