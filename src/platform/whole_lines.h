#pragma once

#include <cstddef>
#include <string_view>

// MVSHOW's lines, gathered into writes of whole lines. Several MVSHOWs may
// share one pipe (xargs -P): a write of at most PIPE_BUF bytes to a pipe
// lands whole between the others' writes, so a line goes out in one write
// and no other run's line lands inside it. A line longer than the buffer
// cannot: it goes out in writes of the buffer's size. Freestanding, for
// the forms whose writes to a pipe keep PIPE_BUF (Linux, WASI).

namespace mvmodal::platform {

// Linux's PIPE_BUF, which POSIX lets no system make smaller than 512.
inline constexpr std::size_t pipe_buffer = 4096;

// Where no line need appear at once.
constexpr bool never_a_terminal() noexcept { return false; }

// write(bytes, size) writes all of them or says it could not; is_terminal()
// whether standard output is a terminal, where each line goes out as soon
// as it is whole, so that it appears as its image is read: asked at the
// first line, once a run. All zeros to begin with: a static one lies in the
// BSS, and no constructor runs.
template <std::size_t capacity, bool (*write)(const char*, std::size_t) noexcept,
          bool (*is_terminal)() noexcept = never_a_terminal>
class whole_lines {
public:
    void add(const char* data, std::size_t size) noexcept {
        for (std::size_t i = 0; i < size; ++i) {
            if (size_ == capacity) {
                make_room();
            }
            bytes_[size_++] = data[i];
        }
    }
    void add(std::string_view text) noexcept { add(text.data(), text.size()); }

    // The line added since the last end is whole: to a terminal it goes
    // out now. False when a write since the last flush failed.
    bool end_line() noexcept {
        line_ = size_;
        if (output_ == output_kind::unasked) {
            output_ = is_terminal() ? output_kind::terminal : output_kind::other;
        }
        return output_ == output_kind::terminal ? flush() : whole();
    }

    // Writes what is gathered. False when a write since the last flush
    // failed, this one's included: the lines it held never went out whole.
    bool flush() noexcept {
        if (size_ > 0) {
            put_out(size_);
        }
        size_ = 0;
        line_ = 0;
        const bool all = !failed_;
        failed_ = false;
        return all;
    }

    // Whether every write since the last flush went out whole.
    bool whole() const noexcept { return !failed_; }

private:
    enum class output_kind : unsigned char { unasked, terminal, other };

    // The buffer is full inside a line: the whole lines before it go out,
    // and the line moves to the front. A line that fills the buffer alone
    // goes out as far as it has come.
    void make_room() noexcept {
        if (line_ == 0) {
            put_out(size_);
            size_ = 0;
            return;
        }
        put_out(line_);
        const std::size_t rest = size_ - line_;
        for (std::size_t i = 0; i < rest; ++i) {
            bytes_[i] = bytes_[line_ + i];
        }
        size_ = rest;
        line_ = 0;
    }

    void put_out(std::size_t size) noexcept {
        if (!write(bytes_, size)) {
            failed_ = true;
        }
    }

    std::size_t size_ = 0;
    // Where the line being added begins.
    std::size_t line_ = 0;
    bool failed_ = false;
    output_kind output_ = output_kind::unasked;
    // Last, so that a byte put past the end leaves the object, where the
    // sanitizer sees it.
    char bytes_[capacity] = {};
};

} // namespace mvmodal::platform
