#pragma once

// The build's own system_file: the forms there are, and the one the build
// names (src/platform/CMakeLists.txt).
#if defined(MVMODAL_FORM_LINUX)
#include "platform/linux/system_file.h"
#elif defined(MVMODAL_FORM_WINDOWS)
#include "platform/windows/system_file.h"
#elif defined(MVMODAL_FORM_DOS)
#include "platform/dos/system_file.h"
#elif defined(MVMODAL_FORM_WASI)
#include "platform/wasi/system_file.h"
#else
#error "the build names no platform form (src/platform/CMakeLists.txt)"
#endif
