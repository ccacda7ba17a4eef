// Byte source on the Windows file API, for the plug-in modules: read-only,
// and shared for reading so that a file the host or another program has open
// can still be read.
#include "platform/byte_source.h"

#include <windows.h>

int byte_source_open(ByteSource *source, const char *name) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // A motion file is a disk file: a console, a serial port or a pipe may
    // never end or may block the host, so they are refused like a missing
    // file. (A directory does not open without backup semantics.)
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return 0;
    }
    source->handle = (intptr_t)file;
    return 1;
}

int32_t byte_source_read(ByteSource *source, void *buffer, int32_t size) {
    DWORD got = 0;
    if (size <= 0) {
        return 0;
    }
    if (!ReadFile((HANDLE)source->handle, buffer, (DWORD)size, &got, nullptr)) {
        return -1;
    }
    return (int32_t)got;
}

void byte_source_close(ByteSource *source) {
    CloseHandle((HANDLE)source->handle);
    source->handle = (intptr_t)INVALID_HANDLE_VALUE;
}
