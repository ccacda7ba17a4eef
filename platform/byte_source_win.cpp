// Byte source on the Windows file API, for the plug-in modules and the
// Windows preview tool: read-only, with the sharing of the C runtime's "r"
// open, for every name a Windows user can choose.
//
// The chosen name is bytes. It is first what the code-page file functions
// make of it, so that every name that opened with CreateFileA opens the same
// file; only when that open fails and the bytes are UTF-8 with some non-ASCII
// character (as a host may hand its form's text over) is their UTF-8 reading
// opened too. Each reading past the classic path limit is opened in its
// extended-length form (platform/file_name.h makes every such decision; this
// file only makes the calls).
#include "platform/byte_source.h"

#include <windows.h>

#include "platform/file_name.h"

static_assert(FILE_NAME_CLASSIC_SIZE == MAX_PATH, "the classic limit is MAX_PATH");
static_assert(sizeof(char16_t) == sizeof(WCHAR), "UTF-16 units are WCHARs");

// Reading and writing are shared, as the C runtime's "r" open shares them:
// another program may hold the file open for writing (an editor, a tool still
// writing it), and the command reads the file as it stands. Deletion is not
// shared, as that open does not share it either: nothing renames or removes
// the file while the command reads it.
static const DWORD SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;
static const DWORD FLAGS = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;

enum OpenResult {
    OPEN_FAILED = 0, // this reading does not open; another may
    OPEN_DONE = 1,   // `*file` is an open disk file
    OPEN_REFUSED = 2 // a device, or an open handle that is not a disk file
};

// A motion file is a disk file: a console, a serial port or a pipe may never
// end or may block the host, so they are refused like a missing file. (A
// folder does not open without backup semantics.)
static OpenResult keep_disk_file(HANDLE opened, HANDLE *file) {
    if (opened == INVALID_HANDLE_VALUE) {
        return OPEN_FAILED;
    }
    if (GetFileType(opened) != FILE_TYPE_DISK) {
        CloseHandle(opened);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return OPEN_REFUSED;
    }
    *file = opened;
    return OPEN_DONE;
}

// Opens one reading of the chosen name: `wide` in UTF-16 and, for the
// code-page reading, `bytes`, the name as it was given, which then goes to
// CreateFileA whenever the name needs no long form.
static OpenResult open_reading(const char *bytes, const char16_t *wide, HANDLE *file) {
    // The full path is the name's own business within the classic limit; it
    // is made here for the device test and for the long form. 64 KiB of
    // stack, given back before the file is read.
    char16_t full[FILE_NAME_WIDE_SIZE];
    DWORD length = GetFullPathNameW(reinterpret_cast<LPCWSTR>(wide), FILE_NAME_WIDE_SIZE,
                                    reinterpret_cast<LPWSTR>(full), nullptr);
    if (length == 0 || length >= FILE_NAME_WIDE_SIZE) {
        full[0] = 0; // no full path: only a short name can still be opened
    }
    HANDLE opened = INVALID_HANDLE_VALUE;
    switch (file_name_open_way(wide, full, FILE_NAME_WIDE_SIZE)) {
    case FILE_OPEN_DEVICE:
        SetLastError(ERROR_BAD_FILE_TYPE);
        return OPEN_REFUSED;
    case FILE_OPEN_NAME:
        if (bytes != nullptr) {
            opened =
                CreateFileA(bytes, GENERIC_READ, SHARING, nullptr, OPEN_EXISTING, FLAGS, nullptr);
        } else {
            opened = CreateFileW(reinterpret_cast<LPCWSTR>(wide), GENERIC_READ, SHARING, nullptr,
                                 OPEN_EXISTING, FLAGS, nullptr);
        }
        break;
    case FILE_OPEN_LONG_FORM:
        opened = CreateFileW(reinterpret_cast<LPCWSTR>(full), GENERIC_READ, SHARING, nullptr,
                             OPEN_EXISTING, FLAGS, nullptr);
        break;
    case FILE_OPEN_TOO_LONG:
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return OPEN_FAILED;
    }
    return keep_disk_file(opened, file);
}

// The name in UTF-16 as code page `code_page` reads it, into `wide` of
// `size` units. Returns 0 when it does not convert.
static int to_wide(UINT code_page, DWORD flags, const char *name, char16_t *wide, int size) {
    return MultiByteToWideChar(code_page, flags, name, -1, reinterpret_cast<LPWSTR>(wide), size) >
           0;
}

int byte_source_open(ByteSource *source, const char *name) {
    // Every byte takes at most one UTF-16 unit, in any code page and in
    // UTF-8; the chosen name has at most 1023 bytes (shell.h), and a longer
    // one (the preview tool's own argument) does not convert and fails.
    enum { WIDE_NAME_SIZE = 1024 };
    char16_t wide[WIDE_NAME_SIZE];
    HANDLE file = INVALID_HANDLE_VALUE;

    // The code page the code-page file functions use: the ANSI one unless
    // the process switched them to the OEM one.
    UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    OpenResult result = OPEN_FAILED;
    if (to_wide(code_page, 0, name, wide, WIDE_NAME_SIZE)) {
        result = open_reading(name, wide, &file);
    }
    if (result == OPEN_FAILED && file_name_encoding(name) == FILE_NAME_UTF8 &&
        to_wide(CP_UTF8, MB_ERR_INVALID_CHARS, name, wide, WIDE_NAME_SIZE)) {
        result = open_reading(nullptr, wide, &file);
    }
    if (result != OPEN_DONE) {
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
