// A file opened read-only as a plain sequence of bytes. POSIX builds use
// open/read/close; the Windows builds use CreateFileA or CreateFileW,
// ReadFile and CloseHandle. Only regular (disk) files are opened.
#ifndef SKEILO_BYTE_SOURCE_H
#define SKEILO_BYTE_SOURCE_H

#include <stdint.h>

struct ByteSource {
    intptr_t handle; // a file descriptor or a Windows HANDLE
};

// Opens `name` for reading. Returns 1 on success, 0 when it cannot be opened.
int byte_source_open(ByteSource *source, const char *name);

// Reads up to `size` bytes into `buffer`. Returns the number read (> 0), 0 at
// the end of the file, or -1 on a read error.
int32_t byte_source_read(ByteSource *source, void *buffer, int32_t size);

void byte_source_close(ByteSource *source);

#endif
