#pragma once

// DOS cuts every part of a path to 8.3 before it looks it up, and drops
// blanks, a trailing dot and a trailing separator: a longer or odder name
// opens another file than the one typed, perhaps one beside it. A path is
// short when, after a drive letter and colon if any, each part between the
// separators \ and / is ".", "..", or a name of at most 8 characters, then a
// dot and 1 to 3 more if any, with no blank; and its last part is a name.
// DOS opens nothing for an empty part inside a path that the path does not
// name, so that is left to it.

namespace mvmodal::platform::dos {

bool is_short_path(const char* path) noexcept;

// DOS opens the first file a ? or * matches, on a FAT disk at least: the
// path names no one file then. Anywhere in the path, since which parts of
// it a DOS matches is its own affair.
bool has_wildcard(const char* path) noexcept;

} // namespace mvmodal::platform::dos
