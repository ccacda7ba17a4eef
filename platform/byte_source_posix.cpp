// Byte source on POSIX file descriptors.
#include "byte_source.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int byte_source_open(ByteSource *source, const char *name) {
    int fd;
    do {
        fd = open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return 0;
    }
    source->handle = fd;
    return 1;
}

int32_t byte_source_read(ByteSource *source, void *buffer, int32_t size) {
    for (;;) {
        ssize_t got = read((int)source->handle, buffer, (size_t)size);
        if (got >= 0) {
            return (int32_t)got;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

void byte_source_close(ByteSource *source) {
    close((int)source->handle);
    source->handle = -1;
}
