// The kernel's own structures, which the C library's headers in the test
// itself would clash with: what its older look and its file-system look
// fill in, filled as the kernel of this architecture would.

#include <asm/stat.h>
#include <asm/statfs.h>
#include <asm/unistd.h>
#include <cstdint>
#include <cstring>

#include "kernel_structures.h"

void fill_older_stat(void* buffer, const older_stat_answer& answer) {
#if defined(__NR_fstat64)
    struct stat64 st;
#else
    struct stat st;
#endif
    std::memset(&st, 0, sizeof st);
    st.st_mode = answer.mode;
    st.st_size = answer.size;
    st.st_dev = answer.encoded_device;
    st.st_ino = answer.inode;
    std::memcpy(buffer, &st, sizeof st);
}

void fill_file_system(void* buffer, std::uint32_t type) {
#if defined(__NR_statfs64)
    struct statfs64 st;
#else
    struct statfs st;
#endif
    std::memset(&st, 0xFF, sizeof st);
    st.f_type = type;
    std::memcpy(buffer, &st, sizeof st);
}

std::size_t file_system_size() {
#if defined(__NR_statfs64)
    return sizeof(struct statfs64);
#else
    return sizeof(struct statfs);
#endif
}
