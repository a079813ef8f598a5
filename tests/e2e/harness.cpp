#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace e2e {

std::string usage_text() {
    // Written out here, not taken from the tool, so that a slip in the
    // tool's copy shows; only the version follows the build.
    return "\nMarloVane modal selector ....\n"
           "MVMODAL " MVMODAL_PROJECT_VERSION " (c) 2026 The MVMODAL developers, MIT licence\n"
           "==================================================================\n"
           "\n"
           "[USAGE]\n\n"
           "MVMODAL ImageFile Modal\n\n"
           "Arguments:\n"
           "ImageFile  Image file name\n"
           "Model      One of following choices:\n"
           "           MarloVane, KR4, KR8, LR8, MR4, MR8, NR4, NR8\n";
}

std::string show_usage_text() {
    return "\nMarloVane modal viewer ....\n"
           "MVSHOW " MVMODAL_PROJECT_VERSION " (c) 2026 The MVMODAL developers, MIT licence\n"
           "==================================================================\n"
           "\n"
           "[USAGE]\n\n"
           "MVSHOW [--] ImageFile...\n"
           "MVSHOW --help | --version\n\n"
           "Prints the model each ImageFile is stamped for, one line per image:\n"
           "ImageFile: Model, or ImageFile: unknown code 0xXXXXXXXX\n";
}

std::string console_text(std::string_view text) {
#ifdef _WIN32
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
#else
    return std::string(text);
#endif
}

fs::path utf8_path(std::string_view name) {
    // Going through u8string makes the path decode the bytes as UTF-8; a plain narrow string would
    // be read in the system code page on Windows.
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string read_range(const fs::path& file, std::uint64_t offset,
                       std::size_t size) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(size, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    // A range that runs past the end fails here too, as does a file that did not open, so a short
    // result is not returned.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return bytes;
}

void write_bytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out errors that the destructor would swallow, such as a full
    // disk.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // The size seeds the generator, so equal sizes give equal bytes and images of different sizes
    // start from different states.
    std::uint32_t state = 0x2545F491u + static_cast<std::uint32_t>(size);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

std::string stamped(std::string image, std::uint8_t code) {
    // The image must hold at least 8 bytes, or the subtraction wraps. For 512 bytes the field is
    // 504 to 507, and the last four stay as they were.
    const std::size_t field = image.size() - 8;
    image[field] = static_cast<char>(code);
    image[field + 1] = image[field + 2] = image[field + 3] = '\0';
    return image;
}

void expect_run(const run_result& run, std::string_view out, int status) {
    EXPECT_EQ(run.out, console_text(out));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.signal, 0);
    EXPECT_FALSE(run.timed_out);
}

scratch_dir::scratch_dir() {
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() /
                             ("mvmodal-e2e-" + std::to_string(entropy()));
        std::error_code error;
        // An existing folder gives false without being taken over, so another number is drawn.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace e2e
