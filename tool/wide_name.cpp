#include "tool/wide_name.h"

#ifdef _WIN32
#include <string.h>
#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wchar_t");

int wide_name_of(const char *name, WideName *wide) {
    UINT code_page = file_name_encoding(name) == FILE_NAME_NOT_UTF8 ? CP_ACP : CP_UTF8;
    if (MultiByteToWideChar(code_page, 0, name, -1, wide->text, FILE_NAME_WIDE_SIZE) <= 0) {
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
        }
        return 0;
    }
    // Within the classic limit the name is opened as it is; the full path
    // says whether it is past that limit and gives its long form.
    static char16_t full[FILE_NAME_WIDE_SIZE];
    const char16_t *given = reinterpret_cast<const char16_t *>(wide->text);
    DWORD length =
        GetFullPathNameW(wide->text, FILE_NAME_WIDE_SIZE, reinterpret_cast<LPWSTR>(full), nullptr);
    if (length == 0 || length >= FILE_NAME_WIDE_SIZE) {
        full[0] = 0;
    }
    switch (file_name_open_way(given, full, FILE_NAME_WIDE_SIZE)) {
    case FILE_OPEN_DEVICE:
    case FILE_OPEN_NAME:
        return 1;
    case FILE_OPEN_LONG_FORM:
        memcpy(wide->text, full, sizeof full);
        return 1;
    case FILE_OPEN_TOO_LONG:
        break;
    }
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
}

#endif
