#include "tool/system_error.h"

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>

void system_error_text(char *text, size_t size) {
    DWORD error = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, (DWORD)size, nullptr);
    // The system's text ends in CR LF.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
        text[--length] = '\0';
    }
    if (length == 0) {
        snprintf(text, size, "error %lu", (unsigned long)error);
    }
}
#else
#include <errno.h>
#include <string.h>

void system_error_text(char *text, size_t size) {
    snprintf(text, size, "%s", strerror(errno));
}
#endif
