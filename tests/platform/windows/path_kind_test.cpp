#include "platform/windows/path_kind.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/system_file.h"

namespace mvmodal::platform::windows {
namespace {

struct path_case {
    const wchar_t* path;
    bool file;
};

// ASCII as it is, anything else as \uXXXX.
std::string printable(const wchar_t* path) {
    std::string out;
    for (; *path != L'\0'; ++path) {
        if (*path < 0x80) {
            out += static_cast<char>(*path);
            continue;
        }
        static constexpr char hex[] = "0123456789ABCDEF";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += hex[(*path >> shift) & 0xF];
        }
    }
    return out;
}

// In letters, digits and underscores only: CTest drops a test whose
// parameter prints with some backslashes. The test traces the path as it is.
std::string plain(const wchar_t* path) {
    std::string out;
    for (char c : printable(path)) {
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        out += kept ? c : '_';
    }
    return out;
}

void PrintTo(const path_case& c, std::ostream* os) { *os << plain(c.path); }

std::string case_name(const ::testing::TestParamInfo<path_case>& info) {
    return std::to_string(info.index) + "_" + plain(info.param.path);
}

// Full paths, as GetFullPathNameW gives them or as they are opened as typed.
class full_path_kind : public ::testing::TestWithParam<path_case> {};

TEST_P(full_path_kind, TellsAFileOnAFileSystemFromEverythingElse) {
    SCOPED_TRACE(printable(GetParam().path));
    EXPECT_EQ(names_file_on_file_system(GetParam().path), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    OnADrive, full_path_kind,
    ::testing::Values(
        path_case{L"C:\\images\\image.bin", true}, path_case{L"c:\\image.bin", true},
        path_case{L"C:\\COM7\\image.bin", true}, // a folder's name
        path_case{L"C:\\images\\COM10", true}, path_case{L"C:\\images\\COM0", true},
        path_case{L"C:\\images\\COMPORT.bin", true},
        path_case{L"C:\\images\\console.bin", true},
        path_case{L"C:\\images\\nul_image.bin", true}, path_case{L"C:\\", false},
        path_case{L"C:", false}, path_case{L"C:image.bin", false},
        path_case{L"1:\\image.bin", false}, path_case{L"image.bin", false},
        path_case{L"", false}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    ReservedNames, full_path_kind,
    ::testing::Values(path_case{L"C:\\images\\COM7", false},
                      path_case{L"C:\\images\\com7.txt", false},
                      path_case{L"C:\\images\\Com7.tar.gz", false},
                      path_case{L"C:\\images\\COM7 .bin", false},
                      path_case{L"C:\\images\\COM7:", false},
                      path_case{L"C:\\images\\COM7:stream", false},
                      path_case{L"C:\\images\\lpt9", false},
                      path_case{L"C:\\LPT1.bin", false},
                      path_case{L"C:\\images\\COM\u00B9", false},
                      path_case{L"C:\\images\\lpt\u00B3.txt", false},
                      path_case{L"C:\\images\\NUL", false}, path_case{L"C:\\con", false},
                      path_case{L"C:\\aux.h", false}, path_case{L"C:\\Prn  .txt", false},
                      path_case{L"C:\\CONOUT$", false}, path_case{L"C:\\conin$.x", false},
                      path_case{L"\\\\?\\C:\\images\\COM7.bin", false},
                      path_case{L"\\\\server\\share\\COM7", false}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    DeviceNamespaces, full_path_kind,
    ::testing::Values(
        path_case{L"\\\\?\\C:\\images\\image.bin", true},
        path_case{L"\\\\.\\C:\\image.bin", true}, path_case{L"\\??\\C:\\image.bin", true},
        path_case{L"\\\\.\\C:", false}, path_case{L"\\\\?\\C:", false},
        path_case{L"\\\\.\\C:\\", false}, path_case{L"\\\\?\\C:image.bin", false},
        path_case{L"\\\\?\\C:/image.bin", false},
        path_case{L"\\\\.\\PhysicalDrive0", false},
        path_case{L"\\??\\PhysicalDrive0", false}, path_case{L"\\\\.\\COM7", false},
        path_case{L"\\\\.\\HarddiskVolume1\\image.bin", false},
        path_case{L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\image.bin", false},
        path_case{L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\image.bin",
                  true},
        path_case{L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}", false},
        path_case{L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\", false},
        path_case{L"\\\\?\\Volume{x\\y}\\image.bin", false}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    SharesAndPipes, full_path_kind,
    ::testing::Values(
        path_case{L"\\\\server\\share\\image.bin", true},
        path_case{L"\\\\?\\UNC\\server\\share\\image.bin", true},
        path_case{L"\\\\.\\unc\\server\\share\\image.bin", true},
        path_case{L"\\\\server\\share", false}, path_case{L"\\\\server\\share\\", false},
        path_case{L"\\\\server", false}, path_case{L"\\\\\\share\\image.bin", false},
        path_case{L"\\\\.\\pipe\\name", false}, path_case{L"\\\\?\\pipe\\name", false},
        path_case{L"\\\\server\\pipe\\name", false},
        path_case{L"\\\\server\\PIPE\\name", false},
        path_case{L"\\\\?\\UNC\\server\\pipe\\name", false},
        path_case{L"\\\\.\\mailslot\\name", false},
        path_case{L"\\\\*\\mailslot\\name", false}),
    case_name);

TEST(path_kind, PathsOpenedAsTypedBeginInTheObjectNamespace) {
    EXPECT_TRUE(opens_as_typed(L"\\\\?\\C:\\image.bin"));
    EXPECT_TRUE(opens_as_typed(L"\\??\\C:\\image.bin"));
    EXPECT_FALSE(opens_as_typed(L"\\\\.\\C:\\image.bin"));
    EXPECT_FALSE(opens_as_typed(L"//?/C:/image.bin"));
    EXPECT_FALSE(opens_as_typed(L"C:\\image.bin"));
}

// Paths as typed, through GetFullPathNameW where Windows would rewrite them.
class typed_path_kind : public ::testing::TestWithParam<path_case> {};

TEST_P(typed_path_kind, IsJudgedAsCreateFileWWouldOpenIt) {
    SCOPED_TRACE(printable(GetParam().path));
    system_file file;
    EXPECT_EQ(file.look(GetParam().path).has_value(), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    AsTyped, typed_path_kind,
    ::testing::Values(
        path_case{L"image.bin", true}, path_case{L"sub\\image.bin", true},
        path_case{L"..\\image.bin", true}, path_case{L"image.bin. .", true},
        path_case{L"COM7", false}, path_case{L"com7.bin", false},
        path_case{L"sub\\com7.txt", false}, path_case{L"nul.txt", false},
        path_case{L"Lpt8.txt. .", false}, path_case{L"CONOUT$", false},
        path_case{L"C:COM7", false}, path_case{L"\\\\.\\C:\\..\\COM7", false},
        path_case{L"\\\\.\\C:\\dir\\..\\image.bin", true}, path_case{L"//./COM7", false},
        path_case{L"//./pipe/name", false}, path_case{L"\\??\\PhysicalDrive0", false},
        path_case{L"\\??\\C:\\image.bin", true},
        path_case{L"\\\\?\\C:\\dir\\..\\COM7", false},
        path_case{L"\\\\?\\C:\\dir\\image.bin", true}, path_case{L"", false}),
    case_name);

TEST(path_kind, PathLongerThanWindowsOpensIsRefused) {
    const std::wstring path(40000, L'x');
    system_file file;
    EXPECT_FALSE(file.look(path.c_str()));
}

} // namespace
} // namespace mvmodal::platform::windows
