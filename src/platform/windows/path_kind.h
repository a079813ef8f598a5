#pragma once

#include <string_view>

// What a path names, told from the path alone, before anything opens it.
// Opening is not harmless on Windows: a serial port raises DTR and RTS, a
// pipe's waiting server gets its client, a disk or volume takes writes
// anywhere. Windows makes a device of a reserved name in any folder and with
// any extension, and the \\.\ and \\?\ namespaces reach devices, volumes,
// disks and pipes directly. Only a file on a drive, a share or a volume can
// be an image.

namespace mvmodal::platform::windows {

namespace path_rules {

constexpr wchar_t separator = L'\\';

// Followed by a name in the object manager's namespace; \??\ is that
// namespace itself.
constexpr std::wstring_view namespace_prefixes[] = {L"\\\\.\\", L"\\\\?\\", L"\\??\\"};
constexpr std::wstring_view share_prefix = L"\\\\";
constexpr std::wstring_view share_in_namespace = L"UNC\\";
constexpr std::wstring_view volume_in_namespace = L"Volume{";

// Shares with a process on the other end, not a file system.
constexpr std::wstring_view ipc_shares[] = {L"pipe", L"mailslot"};

constexpr std::wstring_view device_names[] = {L"CON", L"PRN",    L"AUX",
                                              L"NUL", L"CONIN$", L"CONOUT$"};
constexpr std::wstring_view port_names[] = {L"COM", L"LPT"};
// Windows takes the Latin-1 superscripts for port digits too.
constexpr std::wstring_view port_digits = L"123456789\u00B9\u00B2\u00B3";

constexpr wchar_t ascii_upper(wchar_t c) noexcept {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Device, share and namespace names match in any ASCII case.
constexpr bool equal_folded(std::wstring_view a, std::wstring_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) {
            return false;
        }
    }
    return true;
}

constexpr bool starts_folded(std::wstring_view text, std::wstring_view head) noexcept {
    return text.size() >= head.size() && equal_folded(text.substr(0, head.size()), head);
}

constexpr std::wstring_view last_component(std::wstring_view path) noexcept {
    const std::size_t last = path.rfind(separator);
    return last == std::wstring_view::npos ? path : path.substr(last + 1);
}

// A name Windows opens as a device wherever it sits: the name before any
// extension or stream, less the spaces Windows drops.
constexpr bool names_reserved_device(std::wstring_view component) noexcept {
    std::wstring_view base = component.substr(0, component.find_first_of(L".:"));
    while (!base.empty() && base.back() == L' ') {
        base.remove_suffix(1);
    }
    for (std::wstring_view device : device_names) {
        if (equal_folded(base, device)) {
            return true;
        }
    }
    for (std::wstring_view port : port_names) {
        if (base.size() == port.size() + 1 && starts_folded(base, port) &&
            port_digits.find(base.back()) != std::wstring_view::npos) {
            return true;
        }
    }
    return false;
}

// "X:\" and something after it: the root folder is no image either.
constexpr bool names_on_drive(std::wstring_view path) noexcept {
    return path.size() > 3 && ascii_upper(path[0]) >= L'A' &&
           ascii_upper(path[0]) <= L'Z' && path[1] == L':' && path[2] == separator;
}

// "server\share\" and something after it, on a share that is a file system.
constexpr bool names_on_share(std::wstring_view path) noexcept {
    const std::size_t server_end = path.find(separator);
    if (server_end == 0 || server_end == std::wstring_view::npos) {
        return false;
    }
    const std::wstring_view after_server = path.substr(server_end + 1);
    const std::size_t share_end = after_server.find(separator);
    if (share_end == 0 || share_end == std::wstring_view::npos ||
        share_end + 1 == after_server.size()) {
        return false;
    }
    const std::wstring_view share = after_server.substr(0, share_end);
    for (std::wstring_view ipc : ipc_shares) {
        if (equal_folded(share, ipc)) {
            return false;
        }
    }
    return true;
}

// "Volume{GUID}\" and something after it: a file on a volume that may have
// no drive letter.
constexpr bool names_on_volume(std::wstring_view path) noexcept {
    if (!starts_folded(path, volume_in_namespace)) {
        return false;
    }
    const std::size_t close = path.find(L"}\\");
    return close != std::wstring_view::npos && close + 2 < path.size() &&
           path.substr(0, close).find(separator) == std::wstring_view::npos;
}

// After \\.\, \\?\ or \??\: only the forms that lead to a file system.
constexpr bool names_file_in_namespace(std::wstring_view rest) noexcept {
    if (starts_folded(rest, share_in_namespace)) {
        return names_on_share(rest.substr(share_in_namespace.size()));
    }
    return names_on_drive(rest) || names_on_volume(rest);
}

constexpr bool names_file_location(std::wstring_view path) noexcept {
    for (std::wstring_view prefix : namespace_prefixes) {
        if (path.starts_with(prefix)) {
            return names_file_in_namespace(path.substr(prefix.size()));
        }
    }
    if (path.starts_with(share_prefix)) {
        return names_on_share(path.substr(share_prefix.size()));
    }
    return names_on_drive(path);
}

} // namespace path_rules

// Whether CreateFileW gives the path to the object manager as it stands,
// with no folding of "." and "..", no trailing dots dropped and no device
// names mapped: then it must be judged as typed, not as GetFullPathNameW
// rewrites it.
constexpr bool opens_as_typed(std::wstring_view path) noexcept {
    return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\??\\");
}

// Whether a full path (from GetFullPathNameW, or one opened as typed) may
// name a file on a file system: on a drive, a share or a volume, and not by
// a reserved device name.
constexpr bool names_file_on_file_system(std::wstring_view full_path) noexcept {
    return path_rules::names_file_location(full_path) &&
           !path_rules::names_reserved_device(path_rules::last_component(full_path));
}

} // namespace mvmodal::platform::windows
