// The tool's file names (UTF-8) as the Windows wide file functions take
// them, in the extended-length form past the classic limit.
#ifndef SKEILO_WIDE_NAME_H
#define SKEILO_WIDE_NAME_H

#ifdef _WIN32
#include <wchar.h>

#include "platform/file_name.h"

struct WideName {
    wchar_t text[FILE_NAME_WIDE_SIZE];
};

// `name` in UTF-16 (UTF-8 when its bytes are UTF-8, else the ANSI code
// page), and in the long form when it is past the classic limit; a device
// name stays as it is. Returns 1, or 0 with the last error set
// (ERROR_FILENAME_EXCED_RANGE for a name too long).
int wide_name_of(const char *name, WideName *wide);

#endif
#endif
