#include "tool/whole_file.h"

#include <errno.h>
#include <string.h>

#include "formats/terminal_text.h"
#include "tool/system_error.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tool/wide_name.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The longest name of one folder entry (NAME_MAX; 255 UTF-16 units on
// Windows), which the temporary file's name must fit in.
enum { ENTRY_NAME_MAX = 255 };
static const size_t TEMPORARY_EXTRA = 1 + sizeof WHOLE_FILE_TEMPORARY_SUFFIX - 1;

// --- Bytes in memory, and the message ------------------------------------------

struct HeldBytes {
    const unsigned char *bytes;
    int64_t size;
};

static int write_held_bytes(FILE *out, void *context) {
    const HeldBytes *held = (const HeldBytes *)context;
    const int64_t LARGEST_WRITE = (int64_t)1 << 30;
    for (int64_t done = 0; done < held->size;) {
        size_t part =
            (size_t)(held->size - done < LARGEST_WRITE ? held->size - done : LARGEST_WRITE);
        if (fwrite(held->bytes + done, 1, part, out) != part) {
            return 0;
        }
        done += (int64_t)part;
    }
    return 1;
}

int write_whole_file(const char *name, const unsigned char *bytes, int64_t size, char *reason,
                     size_t reason_size) {
    HeldBytes held = {bytes, size};
    return write_file_whole(name, write_held_bytes, &held, reason, reason_size);
}

int write_file_whole(const char *name, FileContentWriter write, void *context, char *reason,
                     size_t reason_size) {
    return write_file_whole_by(name, write, context, WHOLE_FILE_UNNAMED_FIRST, reason, reason_size);
}

int write_tool_file(const char *name, FileContentWriter write, void *context) {
    char reason[256] = "";
    if (write_file_whole(name, write, context, reason, sizeof reason)) {
        return 1;
    }
    fputs("could not write file: ", stderr);
    write_terminal_text(stderr, name, strlen(name));
    fprintf(stderr, ": %s\n", reason);
    return 0;
}

// Fills the stream `out` with the content. Returns 1, or 0 when a write or
// the flush failed.
static int fill(FILE *out, FileContentWriter write, void *context) {
    errno = 0;
    int ok = write(out, context) && fflush(out) == 0 && !ferror(out);
    if (!ok && errno == 0) {
        errno = EIO;
    }
    return ok;
}

#ifndef _WIN32

// --- POSIX ---------------------------------------------------------------------

enum { TARGET_NAME_SIZE = 4096, LINK_HOPS = 40 };

// The file a name leads to, links followed, and what it was before the run.
struct Target {
    char name[TARGET_NAME_SIZE];
    struct stat status;
    int exists;
};

static int fail(FileProblem problem, char *reason, size_t reason_size) {
    file_problem_text(problem, reason, reason_size);
    return 0;
}

static int fail_with_errno(const char *name, int error, char *reason, size_t reason_size) {
    errno = error != 0 ? error : EIO;
    file_error_text(name, reason, reason_size);
    return 0;
}

// Follows the links of `name`, each relative one from its own folder.
// Returns 1 (also when nothing has the name yet), or 0 with errno set.
static int find_target(const char *name, Target *target) {
    size_t length = strlen(name);
    if (length >= TARGET_NAME_SIZE) {
        errno = ENAMETOOLONG;
        return 0;
    }
    memcpy(target->name, name, length + 1);
    for (int hops = 0;; hops++) {
        if (lstat(target->name, &target->status) != 0) {
            target->exists = 0;
            return errno == ENOENT;
        }
        if (!S_ISLNK(target->status.st_mode)) {
            target->exists = 1;
            return 1;
        }
        char link[TARGET_NAME_SIZE];
        ssize_t got = hops < LINK_HOPS ? readlink(target->name, link, sizeof link) : -1;
        if (hops >= LINK_HOPS) {
            errno = ELOOP;
        }
        if (got < 0) {
            return 0;
        }
        size_t folder = 0;
        if (link[0] != '/') {
            for (size_t i = 0; target->name[i] != '\0'; i++) {
                folder = target->name[i] == '/' ? i + 1 : folder;
            }
        }
        if ((size_t)got >= sizeof link || folder + (size_t)got >= TARGET_NAME_SIZE) {
            errno = ENAMETOOLONG;
            return 0;
        }
        memcpy(target->name + folder, link, (size_t)got);
        target->name[folder + (size_t)got] = '\0';
    }
}

// Writes through the device, FIFO or socket `name`, as a shell's
// redirection does (which waits for a FIFO's reader).
static int write_through(const char *name, FileContentWriter write, void *context, char *reason,
                         size_t reason_size) {
    int fd;
    do {
        fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return fail_with_errno(name, errno, reason, reason_size);
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        // Opened without truncating: a file that took its place is left alone.
        close(fd);
        return fail(FILE_PROBLEM_CHANGED, reason, reason_size);
    }
    FILE *out = fdopen(fd, "wb");
    if (out == nullptr) {
        int error = errno;
        close(fd);
        return fail_with_errno(name, error, reason, reason_size);
    }
    int ok = fill(out, write, context);
    int error = ok ? 0 : errno;
    if (fclose(out) != 0 && ok) {
        ok = 0;
        error = errno;
    }
    return ok ? 1 : fail_with_errno(name, error, reason, reason_size);
}

// The folder and the entry name of the file to replace, and the name of the
// temporary file beside it.
struct Place {
    char folder[TARGET_NAME_SIZE];
    const char *entry;
    char temporary[ENTRY_NAME_MAX + 1];
};

static int find_place(const char *target, Place *place) {
    size_t cut = 0;
    for (size_t i = 0; target[i] != '\0'; i++) {
        cut = target[i] == '/' ? i + 1 : cut;
    }
    place->entry = target + cut;
    size_t entry_length = strlen(place->entry);
    if (entry_length == 0) {
        errno = EISDIR; // a name that ends in a slash names a folder
        return 0;
    }
    if (cut == 0) {
        snprintf(place->folder, sizeof place->folder, ".");
    } else {
        // The root keeps its slash; every other folder drops it.
        snprintf(place->folder, sizeof place->folder, "%.*s", (int)(cut > 1 ? cut - 1 : cut),
                 target);
    }
    // A long entry name is cut so that the temporary name still fits.
    size_t kept = entry_length + TEMPORARY_EXTRA <= ENTRY_NAME_MAX
                      ? entry_length
                      : ENTRY_NAME_MAX - TEMPORARY_EXTRA;
    snprintf(place->temporary, sizeof place->temporary, ".%.*s%s", (int)kept, place->entry,
             WHOLE_FILE_TEMPORARY_SUFFIX);
    return 1;
}

// Removes the temporary file that an earlier run killed at the wrong
// moment left, when it is a plain file.
static void remove_leftover(int folder, const char *temporary) {
    struct stat status;
    if (fstatat(folder, temporary, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
        unlinkat(folder, temporary, 0);
    }
}

// 1 when `entry` in `folder` is the open file `fd`.
static int is_own_file(int folder, const char *entry, int fd) {
    struct stat mine, named;
    return fstat(fd, &mine) == 0 && fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// Gives the unnamed file `fd` the name `entry` in `folder`.
static int link_unnamed(int fd, int folder, const char *entry) {
    char own[64];
    snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, own, folder, entry, AT_SYMLINK_FOLLOW) == 0) {
        return 1;
    }
    // Without /proc, the empty path (which older kernels allow only to a
    // privileged process).
    return errno == ENOENT && linkat(fd, "", folder, entry, AT_EMPTY_PATH) == 0;
}

// Opens the new file: unnamed where the folder's file system has them,
// else the named temporary file. Returns the descriptor, or -1 with errno set.
static int open_new_file(int folder, const Place *place, WholeFileWay way, int *named) {
    *named = 0;
    if (way == WHOLE_FILE_UNNAMED_FIRST) {
        int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
            return fd;
        }
    }
    *named = 1;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; attempt++) {
        remove_leftover(folder, place->temporary);
        fd = openat(folder, place->temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    }
    return fd;
}

// Puts the finished new file in the place of the old one (or of none).
static int commit(int fd, int folder, const Place *place, int named, int exists) {
    if (!named && !exists) {
        // Nothing to replace: the complete file takes the name at once.
        return link_unnamed(fd, folder, place->entry);
    }
    if (!named) {
        int linked = link_unnamed(fd, folder, place->temporary);
        if (!linked && errno == EEXIST) {
            remove_leftover(folder, place->temporary);
            linked = link_unnamed(fd, folder, place->temporary);
        }
        if (!linked) {
            return 0;
        }
    } else {
        // Still ours: another run may have taken the name meanwhile.
        if (!is_own_file(folder, place->temporary, fd)) {
            errno = ESTALE;
            return 0;
        }
    }
    if (renameat(folder, place->temporary, folder, place->entry) != 0) {
        int error = errno;
        unlinkat(folder, place->temporary, 0);
        errno = error;
        return 0;
    }
    return 1;
}

// Says why the new file could not be made or put in place.
static int fail_in_place(const Place *place, int error, char *reason, size_t reason_size) {
    if (error == EEXIST) {
        // Only what is not a plain file keeps the temporary name taken.
        snprintf(reason, reason_size, "%s is in the way of its temporary file", place->temporary);
        return 0;
    }
    return fail_with_errno(place->entry, error, reason, reason_size);
}

// Writes the new file in the folder of `target` and puts it in its place.
static int replace_file(const Target *target, FileContentWriter write, void *context,
                        WholeFileWay way, char *reason, size_t reason_size) {
    static Place place;
    if (!find_place(target->name, &place)) {
        return fail_with_errno(target->name, errno, reason, reason_size);
    }
    int folder = open(place.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return fail_with_errno(place.folder, errno, reason, reason_size);
    }
    remove_leftover(folder, place.temporary);
    int named = 0;
    int fd = open_new_file(folder, &place, way, &named);
    if (fd < 0) {
        int error = errno;
        close(folder);
        return error == EACCES ? fail(FILE_PROBLEM_FOLDER_READ_ONLY, reason, reason_size)
                               : fail_in_place(&place, error, reason, reason_size);
    }
    int ok = 1;
    if (target->exists) {
        // The owner first: a change of owner clears the set-id bits.
        if (fchown(fd, target->status.st_uid, target->status.st_gid) != 0 &&
            fchown(fd, (uid_t)-1, target->status.st_gid) != 0) {
            // Another owner is the system's to refuse; the mode is kept.
        }
        ok = fchmod(fd, target->status.st_mode & 07777) == 0;
    }
    FILE *out = ok ? fdopen(fd, "wb") : nullptr;
    ok = out != nullptr && fill(out, write, context) && fsync(fd) == 0;
    ok = ok && commit(fd, folder, &place, named, target->exists);
    int error = ok ? 0 : errno;
    if (!ok && named && is_own_file(folder, place.temporary, fd)) {
        unlinkat(folder, place.temporary, 0);
    }
    if (out != nullptr) {
        fclose(out); // synced already: nothing is left to fail
    } else {
        close(fd);
    }
    // The new name on the disk too. (Some file systems cannot sync a folder;
    // the file is in place all the same.)
    if (ok) {
        fsync(folder);
    }
    close(folder);
    return ok ? 1 : fail_in_place(&place, error, reason, reason_size);
}

int write_file_whole_by(const char *name, FileContentWriter write, void *context, WholeFileWay way,
                        char *reason, size_t reason_size) {
    // What the name leads to, links followed.
    struct stat given;
    int given_exists = stat(name, &given) == 0;
    if (given_exists && S_ISDIR(given.st_mode)) {
        return fail(FILE_PROBLEM_FOLDER, reason, reason_size);
    }
    if (given_exists && !S_ISREG(given.st_mode)) {
        return write_through(name, write, context, reason, reason_size);
    }
    static Target target;
    if (!find_target(name, &target)) {
        return fail_with_errno(name, errno, reason, reason_size);
    }
    if (given_exists && (!target.exists || target.status.st_dev != given.st_dev ||
                         target.status.st_ino != given.st_ino)) {
        // A link of /proc to a file removed or renamed since.
        return fail(FILE_PROBLEM_LINK_UNFOLLOWED, reason, reason_size);
    }
    if (target.exists && !S_ISREG(target.status.st_mode)) {
        return S_ISDIR(target.status.st_mode)
                   ? fail(FILE_PROBLEM_FOLDER, reason, reason_size)
                   : write_through(target.name, write, context, reason, reason_size);
    }
    if (target.exists) {
        // The owner's write bit marks the file read-only for everyone, root
        // too; the system answers for the user.
        if ((target.status.st_mode & S_IWUSR) == 0) {
            return fail(FILE_PROBLEM_READ_ONLY, reason, reason_size);
        }
        if (faccessat(AT_FDCWD, target.name, W_OK, AT_EACCESS) != 0) {
            return errno == EACCES ? fail(FILE_PROBLEM_NOT_WRITABLE, reason, reason_size)
                                   : fail_with_errno(target.name, errno, reason, reason_size);
        }
    }
    return replace_file(&target, write, context, way, reason, reason_size);
}

int same_file(const char *a, const char *b) {
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

#endif
