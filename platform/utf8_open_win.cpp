// Opening a UTF-8 name on Windows through the wide file API: the name is the
// one the user typed, so it is opened as exactly that text, with no code-page
// reading first. The decisions about the name (a device, the long form) are
// platform/file_name.h's, as for the modules' open.
#include "platform/utf8_open.h"

#include <windows.h>

#include "platform/file_name.h"
#include "platform/heap.h"

static_assert(sizeof(char16_t) == sizeof(WCHAR), "UTF-16 units are WCHARs");

// The sharing of the C runtime's "r" open, as for the modules' open.
static const DWORD SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;
static const DWORD FLAGS = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;

// Opens `wide`, using `full` (FILE_NAME_WIDE_SIZE units) for its full path.
// Returns the handle of a disk file, or INVALID_HANDLE_VALUE with the last
// error set.
static HANDLE open_wide(const char16_t *wide, char16_t *full) {
    DWORD length = GetFullPathNameW(reinterpret_cast<LPCWSTR>(wide), FILE_NAME_WIDE_SIZE,
                                    reinterpret_cast<LPWSTR>(full), nullptr);
    if (length == 0 || length >= FILE_NAME_WIDE_SIZE) {
        full[0] = 0; // no full path: only a short name can still be opened
    }
    const char16_t *opened_name = wide;
    switch (file_name_open_way(wide, full, FILE_NAME_WIDE_SIZE)) {
    case FILE_OPEN_DEVICE:
        SetLastError(ERROR_BAD_FILE_TYPE);
        return INVALID_HANDLE_VALUE;
    case FILE_OPEN_NAME:
        break;
    case FILE_OPEN_LONG_FORM:
        opened_name = full;
        break;
    case FILE_OPEN_TOO_LONG:
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(opened_name), GENERIC_READ, SHARING,
                              nullptr, OPEN_EXISTING, FLAGS, nullptr);
    // A console, a port or a pipe may never end or may block: only disk
    // files are read.
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

int byte_source_open_utf8(ByteSource *source, const char *name) {
    // The name and its full path, each in the widest buffer Windows takes: a
    // UTF-8 byte gives at most one UTF-16 unit, and a longer name could not
    // be opened anyway.
    size_t bytes = 0;
    if (!heap_array_bytes(2 * (long long)FILE_NAME_WIDE_SIZE, sizeof(char16_t), &bytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    char16_t *wide = (char16_t *)heap_alloc(bytes);
    if (wide == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    char16_t *full = wide + FILE_NAME_WIDE_SIZE;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, reinterpret_cast<LPWSTR>(wide),
                            FILE_NAME_WIDE_SIZE) > 0) {
        file = open_wide(wide, full);
    } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    }
    // The last error survives the release (HeapFree does not set it on
    // success).
    DWORD error = GetLastError();
    heap_free(wide);
    if (file == INVALID_HANDLE_VALUE) {
        SetLastError(error);
        return 0;
    }
    source->handle = (intptr_t)file;
    return 1;
}

int text_stream_open_utf8(TextStream *stream, const char *name) {
    ByteSource source;
    if (!byte_source_open_utf8(&source, name)) {
        return 0;
    }
    text_stream_attach(stream, source);
    return 1;
}
