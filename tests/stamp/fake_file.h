#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "stamp/image_stamp.h"

// An image in memory behind the file access, for the stamp's and the read's
// tests.

namespace mvmodal::testing_fake {

using platform::file_kind;
using platform::file_shape;
using platform::flush_result;
using platform::reserve_result;

enum class step { none, look, open, shape, limit, reserve, read, write, flush, hold, close };

// An image in memory that records what is done to it and fails at the step
// it is told.
class fake_file final : public platform::file_access {
public:
    explicit fake_file(std::uint64_t size, file_kind kind = file_kind::regular)
        : kind_(kind), looks_like_(kind), content_(size, std::byte{0xFF}) {}
    // What the look sees, before the open: another kind, or another size.
    fake_file(std::uint64_t size, file_kind kind, file_kind looks_like,
              std::uint64_t looks_sized)
        : kind_(kind), looks_like_(looks_like), looks_sized_(looks_sized),
          content_(size, std::byte{0xFF}) {}

    step failing = step::none;
    bool flush_unsupported = false;
    bool reserve_unsupported = false;
    std::uint64_t limit = platform::no_size_limit;
    // How many bytes of the code field land before the write fails.
    std::size_t landing = 0;
    std::string calls;
    // The mode of the last open, if any.
    std::optional<platform::open_mode> opened_as;

    const std::vector<std::byte>& content() const { return content_; }
    std::vector<std::byte>& content() { return content_; }

    std::optional<file_shape> look(const platform::native_char*) noexcept override {
        calls += "look ";
        if (failing == step::look) {
            return std::nullopt;
        }
        return file_shape{looks_like_, looks_sized_.value_or(content_.size())};
    }
    bool open(const platform::native_char*, platform::open_mode mode) noexcept override {
        calls += "open ";
        opened_as = mode;
        return failing != step::open;
    }
    std::optional<file_shape> shape() noexcept override {
        calls += "shape ";
        if (failing == step::shape) {
            return std::nullopt;
        }
        return file_shape{kind_, content_.size()};
    }
    std::optional<std::uint64_t> size_limit() noexcept override {
        calls += "limit ";
        if (failing == step::limit) {
            return std::nullopt;
        }
        return limit;
    }
    reserve_result reserve(std::uint64_t, std::uint64_t) noexcept override {
        calls += "reserve ";
        if (reserve_unsupported) {
            return reserve_result::unsupported;
        }
        return failing == step::reserve ? reserve_result::failed
                                        : reserve_result::reserved;
    }
    bool read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept override {
        calls += "read ";
        if (failing == step::read) {
            return false;
        }
        std::memcpy(bytes.data(), content_.data() + offset, bytes.size());
        return true;
    }
    std::size_t write_at(std::uint64_t offset,
                         std::span<const std::byte> bytes) noexcept override {
        calls += "write ";
        std::size_t count = bytes.size();
        if (failing == step::write) {
            count = std::min(count, landing);
            failing = step::none; // the write that puts the old bytes back lands
        }
        std::memcpy(content_.data() + offset, bytes.data(), count);
        return count;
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
    bool hold_signals() noexcept override {
        calls += "hold ";
        return failing != step::hold;
    }
    void release_signals() noexcept override { calls += "release "; }

private:
    file_kind kind_;
    file_kind looks_like_;
    std::optional<std::uint64_t> looks_sized_;
    std::vector<std::byte> content_;
};

// A file that looks one way and opens another, and how the step under test
// must end for it.
struct changed_case {
    const char* name;
    platform::file_kind kind;
    platform::file_kind looks_like;
    std::uint64_t size;
    std::uint64_t looks_sized;
    image_status status;
};

inline void PrintTo(const changed_case& c, std::ostream* os) { *os << c.name; }

} // namespace mvmodal::testing_fake
