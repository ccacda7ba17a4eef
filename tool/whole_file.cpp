#include "tool/whole_file.h"

#include <stdio.h>

#include "tool/system_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Room for the temporary file's name: the folder of the output and a short
// name of our own.
enum { TEMPORARY_NAME_SIZE = 4096, NAME_ATTEMPTS = 100 };
static const int64_t LARGEST_WRITE = (int64_t)1 << 30;

static int is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// The name of a temporary file in the folder of `name`, unique to this
// process and `attempt`. Returns 0 when it does not fit.
static int temporary_name(char *temporary, const char *name, unsigned long process,
                          unsigned attempt) {
    size_t folder = 0;
    for (size_t i = 0; name[i] != '\0'; i++) {
        if (is_separator(name[i])) {
            folder = i + 1;
        }
    }
    if (folder >= TEMPORARY_NAME_SIZE) {
        return 0;
    }
    int length = snprintf(temporary, TEMPORARY_NAME_SIZE, "%.*sskeilo-path-%lu-%u.tmp", (int)folder,
                          name, process, attempt);
    return length > 0 && length < TEMPORARY_NAME_SIZE;
}

#ifdef _WIN32

int write_whole_file(const char *name, const unsigned char *bytes, int64_t size, char *reason,
                     size_t reason_size) {
    char temporary[TEMPORARY_NAME_SIZE];
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < NAME_ATTEMPTS && file == INVALID_HANDLE_VALUE; attempt++) {
        if (!temporary_name(temporary, name, GetCurrentProcessId(), attempt)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            break;
        }
        file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        system_error_text(reason, reason_size);
        return 0;
    }
    int ok = 1;
    for (int64_t done = 0; ok && done < size;) {
        DWORD part = (DWORD)(size - done < LARGEST_WRITE ? size - done : LARGEST_WRITE);
        DWORD written = 0;
        ok = WriteFile(file, bytes + done, part, &written, nullptr) && written > 0;
        done += written;
    }
    ok = ok && FlushFileBuffers(file);
    DWORD error = ok ? 0 : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = 0;
        error = GetLastError();
    }
    // MoveFileEx replaces an existing file where rename would refuse to.
    if (ok && !MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = 0;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temporary);
        SetLastError(error);
        system_error_text(reason, reason_size);
    }
    return ok;
}

// The volume and the file index of `name`, which one file has whatever the
// name it is reached by.
static int file_identity(const char *name, BY_HANDLE_FILE_INFORMATION *identity) {
    HANDLE file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int ok = GetFileInformationByHandle(file, identity) != 0;
    CloseHandle(file);
    return ok;
}

int same_file(const char *a, const char *b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return file_identity(a, &first) && file_identity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

#else

int write_whole_file(const char *name, const unsigned char *bytes, int64_t size, char *reason,
                     size_t reason_size) {
    char temporary[TEMPORARY_NAME_SIZE];
    int fd = -1;
    for (unsigned attempt = 0; attempt < NAME_ATTEMPTS && fd < 0; attempt++) {
        if (!temporary_name(temporary, name, (unsigned long)getpid(), attempt)) {
            errno = ENAMETOOLONG;
            break;
        }
        // The mode an fopen would give, less the umask.
        fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        system_error_text(reason, reason_size);
        return 0;
    }
    int ok = 1;
    for (int64_t done = 0; ok && done < size;) {
        size_t part = (size_t)(size - done < LARGEST_WRITE ? size - done : LARGEST_WRITE);
        ssize_t written = write(fd, bytes + done, part);
        if (written > 0) {
            done += written;
        } else if (written == 0 || errno != EINTR) {
            ok = 0;
        }
    }
    // On the disk before the rename, so that a crash cannot leave the new
    // name on an empty file.
    ok = ok && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = 0;
        error = errno;
    }
    if (ok && rename(temporary, name) != 0) {
        ok = 0;
        error = errno;
    }
    if (!ok) {
        unlink(temporary);
        errno = error != 0 ? error : EIO;
        system_error_text(reason, reason_size);
    }
    return ok;
}

int same_file(const char *a, const char *b) {
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

#endif
