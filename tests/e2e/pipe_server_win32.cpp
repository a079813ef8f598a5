// A named-pipe server for the end-to-end tests:
//
//   pipe_server NAME TIMEOUT_MS MARKER
//
// makes \\.\pipe\NAME, waits in ConnectNamedPipe for one client and tells by
// its exit status who came first. The test runs the tool on the pipe, then
// connects itself and writes MARKER: a server that sees the marker first saw
// no client before the test's.

#include <algorithm>
#include <cstdlib>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "pipe_server_win32.h"

namespace {

using namespace e2e::pipe_server;

struct handle {
    HANDLE value = nullptr;
    ~handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) {
            CloseHandle(value);
        }
    }
};

// Waits for an overlapped call to end, up to the timeout; false if it did
// not, or failed.
bool finished(HANDLE pipe, OVERLAPPED& call, DWORD timeout_ms, DWORD& bytes) {
    if (WaitForSingleObject(call.hEvent, timeout_ms) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        return false;
    }
    return GetOverlappedResult(pipe, &call, &bytes, FALSE) != 0;
}

// Whether a client connected within the timeout. One that connected and
// left before the wait began counts too.
bool client_connected(HANDLE pipe, HANDLE event, DWORD timeout_ms) {
    OVERLAPPED call{};
    call.hEvent = event;
    if (ConnectNamedPipe(pipe, &call)) {
        return true;
    }
    switch (GetLastError()) {
    case ERROR_PIPE_CONNECTED:
    case ERROR_NO_DATA:
        return true;
    case ERROR_IO_PENDING: {
        DWORD ignored = 0;
        return finished(pipe, call, timeout_ms, ignored);
    }
    default:
        return false;
    }
}

// What the first client wrote before it closed, up to the marker's length.
std::string first_words(HANDLE pipe, HANDLE event, DWORD timeout_ms, std::size_t size) {
    std::string got;
    while (got.size() < size) {
        char bytes[256];
        OVERLAPPED call{};
        call.hEvent = event;
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(std::min(sizeof bytes, size - got.size()));
        if (!ReadFile(pipe, bytes, want, &read, &call)) {
            if (GetLastError() != ERROR_IO_PENDING ||
                !finished(pipe, call, timeout_ms, read)) {
                break;
            }
        }
        if (read == 0) {
            break;
        }
        got.append(bytes, read);
    }
    return got;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return cannot_serve;
    }
    const std::string name = std::string("\\\\.\\pipe\\") + argv[1];
    const DWORD timeout_ms = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    const std::string marker = argv[3];

    // Duplex: a client that asks to read and write, as the tool opens an
    // image, gets in.
    handle pipe{CreateNamedPipeA(
        name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 4096, 0, nullptr)};
    handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (pipe.value == INVALID_HANDLE_VALUE || event.value == nullptr) {
        return cannot_serve;
    }
    if (!client_connected(pipe.value, event.value, timeout_ms)) {
        return no_client;
    }
    return first_words(pipe.value, event.value, timeout_ms, marker.size()) == marker
               ? test_came_first
               : another_came_first;
}
