#include "harness.h"

#include <cstdio>
#include <stdexcept>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace e2e {

namespace {

constexpr DWORD run_deadline_ms = 30000;
constexpr int max_starts = 4;
// Long enough for the tool to have met the full pipe before it drains.
constexpr DWORD drain_delay_ms = 300;
constexpr char filler = 'f';
// A pipe that takes more than this never fills.
constexpr std::size_t most_filler = 1 << 20;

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

// Writes blocks of filler until the pipe takes no more, then smaller ones,
// so that not one byte more fits; gives how many it took.
std::size_t fill(HANDLE writer) {
    std::size_t filled = 0;
    for (DWORD block : {4096u, 256u, 16u, 1u}) {
        const std::string bytes(block, filler);
        for (;;) {
            DWORD put = 0;
            if (!WriteFile(writer, bytes.data(), block, &put, nullptr)) {
                throw std::runtime_error("cannot fill the pipe");
            }
            if (put == 0) {
                break;
            }
            filled += put;
            if (filled > most_filler) {
                throw std::runtime_error("the pipe never fills");
            }
        }
    }
    return filled;
}

// Standard output as a parent may leave it: the client end of a named pipe
// in PIPE_NOWAIT mode, where a write to a full pipe succeeds having taken
// nothing. Full before the tool starts.
struct full_pipe {
    handle reader;
    handle writer;
    std::size_t filled = 0;
};

void make_full_pipe(full_pipe& pipe) {
    static unsigned pipes = 0;
    const std::wstring name = L"\\\\.\\pipe\\mvmodal-e2e-out-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++pipes);
    pipe.reader.value = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 4096, 0, nullptr);
    if (pipe.reader.value == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot make the pipe");
    }
    pipe.writer.value = inheritable(name, GENERIC_WRITE, OPEN_EXISTING);
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(pipe.writer.value, &mode, nullptr, nullptr)) {
        throw std::runtime_error("cannot make the pipe non-blocking");
    }
    pipe.filled = fill(pipe.writer.value);
}

// Reads the pipe until its writers are gone and it is empty; false if the
// deadline came first.
bool drain(HANDLE reader, std::string& out) {
    const ULONGLONG deadline = GetTickCount64() + run_deadline_ms;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) {
                return true;
            }
            throw std::runtime_error("cannot look into the pipe");
        }
        if (available > 0) {
            std::string bytes(available, '\0');
            DWORD got = 0;
            if (!ReadFile(reader, bytes.data(), available, &got, nullptr)) {
                throw std::runtime_error("cannot read the pipe");
            }
            out.append(bytes, 0, got);
            continue;
        }
        if (GetTickCount64() > deadline) {
            return false;
        }
        Sleep(5);
    }
}

// The filler comes first, unchanged; what the tool wrote follows it.
std::string after_filler(const std::string& out, std::size_t filled) {
    if (out.size() < filled || out.find_first_not_of(filler) < filled) {
        throw std::runtime_error("the filler in the pipe came back changed");
    }
    return out.substr(filled);
}

// Standard output as the sink asks: the file the harness reads, or one
// that fails.
HANDLE output_handle(output_sink sink, const fs::path& out_file) {
    switch (sink) {
    case output_sink::captured:
        break;
    case output_sink::full_device:
        // wine's Z: drive is the root of the machine it runs on.
        return inheritable(L"Z:\\dev\\full", GENERIC_WRITE, OPEN_EXISTING);
    case output_sink::closed:
        return nullptr;
    case output_sink::no_reader: {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE reader = INVALID_HANDLE_VALUE;
        HANDLE writer = INVALID_HANDLE_VALUE;
        if (!CreatePipe(&reader, &writer, &inherit, 0)) {
            throw std::runtime_error("cannot make the pipe");
        }
        CloseHandle(reader);
        return writer;
    }
    }
    return inheritable(out_file, GENERIC_WRITE, CREATE_ALWAYS);
}

std::wstring command_line(const fs::path& tool, const std::vector<std::string>& args,
                          const run_options& options) {
    std::wstring line;
    append_quoted(line, tool.wstring());
    if (options.command_tail) {
        return line + L' ' + wide(*options.command_tail);
    }
    for (const std::string& arg : args) {
        line += L' ';
        append_quoted(line, wide(arg));
    }
    return line;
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

namespace {

// The tools sit at the top of the build folder, above the tests.
fs::path above_the_tests(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (size == 0 || size == MAX_PATH) {
        throw std::runtime_error("cannot find the test program");
    }
    return fs::path(self).parent_path().parent_path() / name;
}

} // namespace

fs::path tool_path() { return above_the_tests(L"MVMODAL.exe"); }

fs::path show_path() { return above_the_tests(L"MVSHOW.exe"); }

bool wasi_built() { return false; }

run_result run_tool(const std::vector<std::string>& args, const run_options& options) {
    const fs::path tool = options.tool.value_or(tool_path());
    std::wstring line = command_line(tool, args, options);

    // Output goes to files, unless a full pipe is asked for: nothing to
    // drain while waiting, nothing to block.
    static unsigned runs = 0;
    const std::wstring stem = L"mvmodal-run-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++runs);
    const fs::path out_file = fs::temp_directory_path() / (stem + L".out");
    const fs::path err_file = fs::temp_directory_path() / (stem + L".err");
    handle in{inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING)};
    full_pipe pipe;
    run_result result;
    {
        handle out;
        if (options.full_nonblocking_out) {
            make_full_pipe(pipe);
        } else {
            out.value = output_handle(options.output, out_file);
        }
        handle err{inheritable(err_file, GENERIC_WRITE, CREATE_ALWAYS)};
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.value;
        startup.hStdOutput = options.full_nonblocking_out ? pipe.writer.value : out.value;
        startup.hStdError = err.value;
        PROCESS_INFORMATION process{};
        for (int attempt = 1;; ++attempt) {
            if (CreateProcessW(tool.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               options.cwd.empty() ? nullptr : options.cwd.c_str(), &startup,
                               &process)) {
                break;
            }
            // wine now and then loses a new process before it runs a line of
            // its own (tests/wine_run.sh tells why), and tells so as an
            // internal error: the tool never ran, so it is started again,
            // and the line says so for tests/wine_run.sh to count.
            const DWORD error = GetLastError();
            if (error != ERROR_INTERNAL_ERROR || attempt == max_starts) {
                throw std::runtime_error("cannot start " + tool.string() + ": error " +
                                         std::to_string(error));
            }
            std::printf("wine did not start %s (error %lu); started it again\n",
                        tool.filename().string().c_str(), error);
            std::fflush(stdout);
        }
        handle thread{process.hThread};
        handle child{process.hProcess};
        if (options.full_nonblocking_out) {
            // Only the tool holds the writing end now: the pipe breaks when
            // it exits.
            CloseHandle(pipe.writer.value);
            pipe.writer.value = INVALID_HANDLE_VALUE;
            Sleep(drain_delay_ms);
            result.timed_out = !drain(pipe.reader.value, result.out);
        }
        if (result.timed_out ||
            WaitForSingleObject(child.value, run_deadline_ms) != WAIT_OBJECT_0) {
            result.timed_out = true;
            TerminateProcess(child.value, 1);
            WaitForSingleObject(child.value, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(child.value, &code);
        result.status = result.timed_out ? -1 : static_cast<int>(code);
    }
    if (options.full_nonblocking_out) {
        result.out = after_filler(result.out, pipe.filled);
    } else if (options.output == output_sink::captured) {
        result.out = read_bytes(out_file);
        fs::remove(out_file);
    }
    result.err = read_bytes(err_file);
    fs::remove(err_file);
    return result;
}

} // namespace e2e
