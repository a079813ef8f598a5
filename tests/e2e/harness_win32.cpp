#include "harness.h"

#include <stdexcept>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace e2e {

namespace {

constexpr DWORD run_deadline_ms = 30000;

std::wstring wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0) {
        throw std::runtime_error("argument is not UTF-8");
    }
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                        static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// One argument as the C runtime's command-line parser reads it back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

struct handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    ~handle() {
        if (value != INVALID_HANDLE_VALUE && value != nullptr) {
            CloseHandle(value);
        }
    }
};

HANDLE inheritable(const fs::path& file, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE h = CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + file.string());
    }
    return h;
}

} // namespace

std::optional<std::uint64_t> allocated_bytes(const fs::path& file) {
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeW(file.c_str(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return std::nullopt;
    }
    return (std::uint64_t{high} << 32) | low;
}

int date_in_2040(const fs::path& file) {
    // 2040-06-01, UTC, in 100-nanosecond ticks since 1601.
    constexpr std::uint64_t in_2040 = (2222208000ull + 11644473600ull) * 10000000ull;
    handle h{CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)};
    const FILETIME time{static_cast<DWORD>(in_2040), static_cast<DWORD>(in_2040 >> 32)};
    FILETIME written{};
    SYSTEMTIME utc{};
    if (h.value == INVALID_HANDLE_VALUE || !SetFileTime(h.value, nullptr, &time, &time) ||
        !GetFileTime(h.value, nullptr, nullptr, &written) ||
        !FileTimeToSystemTime(&written, &utc)) {
        throw std::runtime_error("cannot date " + file.string());
    }
    return utc.wYear;
}

// The tool sits at the top of the build folder, above the tests.
fs::path tool_path() {
    wchar_t self[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (size == 0 || size == MAX_PATH) {
        throw std::runtime_error("cannot find the test program");
    }
    return fs::path(self).parent_path().parent_path() / L"MVMODAL.exe";
}

run_result run_tool(const std::vector<std::string>& args, const run_options& options) {
    const fs::path tool = options.tool.value_or(tool_path());
    std::wstring line;
    append_quoted(line, tool.wstring());
    for (const std::string& arg : args) {
        line += L' ';
        append_quoted(line, wide(arg));
    }

    // Output goes to files: nothing to drain while waiting, nothing to block.
    static unsigned runs = 0;
    const std::wstring stem = L"mvmodal-run-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++runs);
    const fs::path out_file = fs::temp_directory_path() / (stem + L".out");
    const fs::path err_file = fs::temp_directory_path() / (stem + L".err");
    handle in{inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING)};
    run_result result;
    {
        handle out{inheritable(out_file, GENERIC_WRITE, CREATE_ALWAYS)};
        handle err{inheritable(err_file, GENERIC_WRITE, CREATE_ALWAYS)};
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.value;
        startup.hStdOutput = out.value;
        startup.hStdError = err.value;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(tool.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            options.cwd.empty() ? nullptr : options.cwd.c_str(), &startup,
                            &process)) {
            throw std::runtime_error("cannot start " + tool.string());
        }
        handle thread{process.hThread};
        handle child{process.hProcess};
        if (WaitForSingleObject(child.value, run_deadline_ms) != WAIT_OBJECT_0) {
            result.timed_out = true;
            TerminateProcess(child.value, 1);
            WaitForSingleObject(child.value, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(child.value, &code);
        result.status = result.timed_out ? -1 : static_cast<int>(code);
    }
    result.out = read_bytes(out_file);
    result.err = read_bytes(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return result;
}

} // namespace e2e
