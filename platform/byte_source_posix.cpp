// Byte source on POSIX file descriptors.
#include "platform/byte_source.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int byte_source_open(ByteSource *source, const char *name) {
    // O_NONBLOCK keeps the open of a FIFO with no writer from waiting; only
    // regular files are read at all, so it never affects a read.
    int fd;
    do {
        fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return 0;
    }
    // A motion file is a regular file. A directory would open and then fail
    // every read, and a device or a FIFO may never end or may block the
    // host: all are refused here, as Windows refuses a directory at open.
    struct stat info;
    int error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        error = ENODEV;
    }
    if (error != 0) {
        close(fd);
        errno = error;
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
