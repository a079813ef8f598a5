// End to end on Windows: a file with the read-only attribute is not to be
// written, by anyone. Windows refuses to open it for writing even for an
// administrator; wine run as root (as in a container) opens it, since wine
// keeps the attribute as the file's Unix permissions, which root passes.
// MVMODAL refuses it either way; MVSHOW reads it.

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "harness.h"

namespace e2e {
namespace {

// Windows deletes no read-only file: the attribute goes before the scratch
// folder does, whatever the test came to.
class attributes_e2e : public tool_test {
protected:
    ~attributes_e2e() override {
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    const fs::path file = dir / "image.bin";
};

void set_attributes(const fs::path& file, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), attributes)) << GetLastError();
}

TEST_F(attributes_e2e, ReadOnlyImageGetsTheOpenErrorAndIsReadByMvshow) {
    std::string image = pattern(64);
    image[56] = '\xA8'; // KR8 in the code field, the rest of it the pattern's
    image[57] = image[58] = image[59] = '\0';
    write_bytes(file, image);
    set_attributes(file, FILE_ATTRIBUTE_READONLY);
    const std::string path = file.string();

    expect_run(run({path, "NR8"}), "Error open image file " + path + "\n", exit_not_stamped);
    EXPECT_EQ(read_bytes(file), image);
    EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    expect_run(run_show({path}), path + ": KR8\n", exit_all_known);

    // The attribute alone was in the way.
    set_attributes(file, FILE_ATTRIBUTE_NORMAL);
    expect_run(run({path, "NR8"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(file), stamped(image, 0xE8));
}

} // namespace
} // namespace e2e
