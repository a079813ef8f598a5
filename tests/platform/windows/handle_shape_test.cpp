#include "platform/windows/handle_shape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace mvmodal::platform::windows {
namespace {

namespace fs = std::filesystem;

struct open_handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    ~open_handle() {
        if (value != INVALID_HANDLE_VALUE) {
            CloseHandle(value);
        }
    }
};

HANDLE open_existing(const std::wstring& path, DWORD flags) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

// A file of 9 bytes, for as long as the test runs.
class file_of_nine {
public:
    explicit file_of_nine(fs::path path) : path_(std::move(path)) {
        const HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        created_ = file != INVALID_HANDLE_VALUE &&
                   WriteFile(file, "123456789", 9, &written, nullptr) && written == 9;
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
    ~file_of_nine() { DeleteFileW(path_.c_str()); }
    file_of_nine(const file_of_nine&) = delete;
    file_of_nine& operator=(const file_of_nine&) = delete;
    bool created() const { return created_; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool created_ = false;
};

std::wstring unique_name(const wchar_t* stem) {
    return stem + std::to_wstring(GetCurrentProcessId());
}

TEST(handle_shape, FileWithALongNameIsRegularWithItsSize) {
    const file_of_nine file(fs::temp_directory_path() /
                            unique_name(L"mvmodal-handle-shape-with-a-long-name-"));
    ASSERT_TRUE(file.created());
    open_handle handle{open_existing(file.path().wstring(), FILE_ATTRIBUTE_NORMAL)};
    ASSERT_NE(handle.value, INVALID_HANDLE_VALUE);

    const auto shape = shape_of(handle.value);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, file_kind::regular);
    EXPECT_EQ(shape->size, 9u);
}

// A name short enough to come back whole from the query.
TEST(handle_shape, FileWithAShortNameIsRegular) {
    const file_of_nine file(fs::path(L"C:\\") / unique_name(L"m"));
    if (!file.created()) {
        GTEST_SKIP() << "cannot write to C:\\";
    }
    open_handle handle{open_existing(file.path().wstring(), FILE_ATTRIBUTE_NORMAL)};
    ASSERT_NE(handle.value, INVALID_HANDLE_VALUE);

    const auto shape = shape_of(handle.value);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, file_kind::regular);
}

struct other_case {
    const char* name;
    const wchar_t* path;
    DWORD flags;
};

void PrintTo(const other_case& c, std::ostream* os) { *os << c.name; }

class not_a_file : public ::testing::TestWithParam<other_case> {};

// Handles that may be called a disk but have no file on a volume behind them,
// and devices: none is a regular file.
TEST_P(not_a_file, IsNotRegular) {
    open_handle handle{open_existing(GetParam().path, GetParam().flags)};
    if (handle.value == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "cannot open it here";
    }
    const auto shape = shape_of(handle.value);
    EXPECT_TRUE(!shape || shape->kind != file_kind::regular);
}

INSTANTIATE_TEST_SUITE_P(
    DisksAndDevices, not_a_file,
    ::testing::Values(
        // A disk by GetFileType, named only "\": the nearest to a volume
        // that wine opens.
        other_case{"root_folder", L"C:\\", FILE_FLAG_BACKUP_SEMANTICS},
        other_case{"volume", L"\\\\.\\C:", FILE_ATTRIBUTE_NORMAL},
        other_case{"disk", L"\\\\.\\PhysicalDrive0", FILE_ATTRIBUTE_NORMAL},
        other_case{"null_device", L"NUL", FILE_ATTRIBUTE_NORMAL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(handle_shape, PipeIsNotRegular) {
    open_handle reader;
    open_handle writer;
    ASSERT_TRUE(CreatePipe(&reader.value, &writer.value, nullptr, 0));

    const auto shape = shape_of(writer.value);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, file_kind::other);
}

} // namespace
} // namespace mvmodal::platform::windows
