// End to end on Windows: a path that names a device, a volume, a disk or a
// pipe gets the open error line from MVMODAL and MVSHOW alike, and whatever
// it names is not opened.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "harness.h"
#include "pipe_server_win32.h"

namespace e2e {
namespace {

std::string open_error(const std::string& path) {
    return "Error open image file " + path + "\n";
}

// A function that only wine exports, called by the name it is found under.
template <typename Function> Function wine_export(const char* name) {
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// Wine's dosdevices folder, in a form opened as typed (a device name there
// would otherwise be taken for the device); nothing outside wine.
std::optional<std::wstring> dosdevices_folder() {
    const auto to_unix =
        wine_export<char* (*)(const wchar_t*)>("wine_get_unix_file_name");
    const auto to_dos = wine_export<wchar_t* (*)(const char*)>("wine_get_dos_file_name");
    if (to_unix == nullptr || to_dos == nullptr) {
        return std::nullopt;
    }
    char* const drive = to_unix(L"C:\\");
    std::string folder = drive == nullptr ? "" : drive;
    HeapFree(GetProcessHeap(), 0, drive);
    const std::string drive_entry = "/c:/";
    if (!folder.ends_with(drive_entry)) {
        throw std::runtime_error("drive C: is not in a dosdevices folder");
    }
    folder.resize(folder.size() - drive_entry.size() + 1);
    wchar_t* const dos = to_dos(folder.c_str());
    if (dos == nullptr) {
        throw std::runtime_error("the dosdevices folder has no Windows path");
    }
    const std::wstring path = L"\\\\?\\" + std::wstring(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return path;
}

// Wine takes a file in its dosdevices folder for the device of that name
// when it has no device by that name. A regular file put there stands in
// for the port, volume or disk: a tool that opened the device stamps it.
class stand_in {
public:
    stand_in(const std::optional<std::wstring>& folder, const char* entry)
        : path_(*folder +
                std::wstring(entry, entry + std::char_traits<char>::length(entry))),
          bytes_(pattern(64)) {
        write_bytes(path_, bytes_);
    }
    ~stand_in() { DeleteFileW(path_.c_str()); }
    stand_in(const stand_in&) = delete;
    stand_in& operator=(const stand_in&) = delete;

    bool untouched() const { return read_bytes(path_) == bytes_; }

private:
    std::wstring path_;
    std::string bytes_;
};

struct device_case {
    const char* name;
    const char* path;
    // The dosdevices entry a stand-in goes to; none where wine has the
    // device itself.
    const char* stand_in;
    // A folder of the scratch folder the path goes through.
    const char* folder;
    // Outside wine the path names the machine's own port, volume or disk,
    // which a tool gone wrong would write to.
    bool only_under_wine;
};

void PrintTo(const device_case& c, std::ostream* os) { *os << c.path; }

using devices_e2e = tool_test;

class device_e2e : public tool_test, public ::testing::WithParamInterface<device_case> {};

TEST_P(device_e2e, GetsTheOpenErrorAndIsNotOpened) {
    const device_case& c = GetParam();
    const auto folder = dosdevices_folder();
    if (c.only_under_wine && !folder) {
        GTEST_SKIP() << "names this machine's own device outside wine";
    }
    if (c.folder != nullptr) {
        fs::create_directory(dir / c.folder);
    }
    std::optional<stand_in> device;
    if (c.stand_in != nullptr && folder) {
        device.emplace(folder, c.stand_in);
    }

    expect_run(run({c.path, "KR8"}), open_error(c.path), exit_not_stamped);
    // A stand-in opened would be read, and its code shown.
    expect_run(run_show({c.path}), open_error(c.path), exit_some_unreadable);
    if (device) {
        EXPECT_TRUE(device->untouched());
    }
}

// Never COM1, LPT1, AUX or PRN, nor \\.\ with a drive wine maps other than
// C:, whose device takes no writes: wine may hand those to this machine's
// serial port, printer port or disk.
INSTANTIATE_TEST_SUITE_P(
    DevicesVolumesDisks, device_e2e,
    ::testing::Values(
        device_case{"port", "COM7", "com7", nullptr, true},
        device_case{"port_with_extension", "COM6.bin", "com6", nullptr, true},
        device_case{"port_in_a_folder", "sub\\com5.txt", "com5", "sub", true},
        device_case{"port_with_trailing_dots_and_spaces", "Lpt8.txt. .", "lpt8", nullptr,
                    true},
        device_case{"null_device_with_extension", "nul.txt", nullptr, nullptr, false},
        device_case{"console_output", "CONOUT$", nullptr, nullptr, false},
        device_case{"volume", "\\\\.\\Q:", "q::", nullptr, true},
        device_case{"volume_named_as_typed", "\\\\?\\P:", "p::", nullptr, true},
        device_case{"disk", "\\\\.\\PhysicalDrive7", "physicaldrive7", nullptr, true},
        device_case{"disk_in_the_object_namespace", "\\??\\PhysicalDrive6",
                    "physicaldrive6", nullptr, true},
        // Wine's own: devices that take no writes.
        device_case{"system_volume", "\\\\.\\C:", nullptr, nullptr, true},
        device_case{"first_disk", "\\\\.\\PhysicalDrive0", nullptr, nullptr, true},
        device_case{"device_by_its_object_name", "\\\\?\\GLOBALROOT\\Device\\Null",
                    nullptr, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// MVSHOW's line would begin with the path's backslash: it is escaped.
std::string escaped_line(const std::string& path) {
    std::string line = "\\";
    for (char c : path) {
        line += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return line;
}

// The \\?\ and \\.\ forms still reach a file on a drive.
TEST_F(devices_e2e, FileNamedInTheDeviceNamespacesIsStampedAndRead) {
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);
    const std::string path = (dir / "image.bin").string();

    expect_run(run({"\\\\?\\" + path, "MR4"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xD4));
    expect_run(run_show({"\\\\?\\" + path}), escaped_line("\\\\?\\" + path) + ": MR4\n",
               exit_all_known);
    expect_run(run({"\\\\.\\" + path, "NR8"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xE8));
    expect_run(run_show({"\\\\.\\" + path}), escaped_line("\\\\.\\" + path) + ": NR8\n",
               exit_all_known);
}

// What the test writes when it connects to the pipe itself.
constexpr const char* client_marker = "mvmodal-e2e-test-client";
constexpr DWORD server_patience_ms = 20000;

fs::path helper_path(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (size == 0 || size == MAX_PATH) {
        throw std::runtime_error("cannot find the test program");
    }
    return fs::path(self).parent_path() / name;
}

// pipe_server, running until a client has connected and said something, or
// its patience ends.
class pipe_server_process {
public:
    explicit pipe_server_process(const std::string& name) {
        const fs::path server = helper_path(L"pipe_server.exe");
        std::wstring line = L"\"" + server.wstring() + L"\" " +
                            utf8_path(name).wstring() + L" " +
                            std::to_wstring(server_patience_ms) + L" " +
                            utf8_path(client_marker).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(server.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                            nullptr, nullptr, &startup, &started)) {
            throw std::runtime_error("cannot start pipe_server");
        }
        CloseHandle(started.hThread);
        process_ = started.hProcess;
    }
    ~pipe_server_process() {
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_, pipe_server::cannot_serve);
        }
        CloseHandle(process_);
    }
    pipe_server_process(const pipe_server_process&) = delete;
    pipe_server_process& operator=(const pipe_server_process&) = delete;

    // The server's exit status; -1 if it is still running.
    int exit_status() const {
        if (WaitForSingleObject(process_, server_patience_ms + 5000) != WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }

private:
    HANDLE process_ = nullptr;
};

std::wstring local_pipe(const std::string& name) {
    return L"\\\\.\\pipe\\" + utf8_path(name).wstring();
}

// WaitNamedPipe waits for an instance to connect to without connecting.
void wait_until_listening(const std::string& name) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (WaitNamedPipeW(local_pipe(name).c_str(), 20)) {
            return;
        }
        Sleep(20);
    }
    throw std::runtime_error("pipe_server never listened");
}

// Connects as a client and writes the marker: what a real client does.
bool say_marker(const std::string& name) {
    const HANDLE pipe = CreateFileW(local_pipe(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD size = static_cast<DWORD>(std::char_traits<char>::length(client_marker));
    DWORD written = 0;
    const bool said =
        WriteFile(pipe, client_marker, size, &written, nullptr) && written == size;
    CloseHandle(pipe);
    return said;
}

// A server waiting in ConnectNamedPipe is released by a client's open. The
// tool must never be that client; the test then connects itself, so a
// server that could not see a client fails the test too.
TEST_F(devices_e2e, PipeServerSeesNoClientBeforeTheTestConnects) {
    const std::string name = "mvmodal-e2e-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(GetTickCount64());
    pipe_server_process server(name);
    wait_until_listening(name);

    for (const std::string& path :
         {"\\\\.\\pipe\\" + name, "\\\\?\\pipe\\" + name, "//./pipe/" + name}) {
        SCOPED_TRACE(path);
        expect_run(run({path, "KR8"}), open_error(path), exit_not_stamped);
        expect_run(run_show({path}), open_error(path), exit_some_unreadable);
    }
    const bool said = say_marker(name);

    EXPECT_EQ(server.exit_status(), pipe_server::test_came_first);
    EXPECT_TRUE(said);
}

} // namespace
} // namespace e2e
