#pragma once

#include <cstddef>
#include <cstdint>

struct older_stat_answer {
    unsigned mode;
    std::int64_t size;
    // As the kernel encodes it: 12 bits of major, 20 of minor, interleaved.
    std::uint64_t encoded_device;
    std::uint64_t inode;
};

void fill_older_stat(void* buffer, const older_stat_answer& answer);
void fill_file_system(void* buffer, std::uint32_t type);
// What the architecture's file-system look is given as its structure's size.
std::size_t file_system_size();
