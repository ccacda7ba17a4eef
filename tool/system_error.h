// The text of the last system error, for the preview tool's messages.
#ifndef SKEILO_SYSTEM_ERROR_H
#define SKEILO_SYSTEM_ERROR_H

#include <stddef.h>

// Writes why the last file operation failed, as the system words it: errno's
// text on POSIX, GetLastError's on Windows (where the file layer uses the
// Windows API and leaves errno alone).
void system_error_text(char *text, size_t size);

#endif
