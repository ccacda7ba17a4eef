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

// The writer of each system, below.
static int write_file_whole_here(const char *name, FileContentWriter write, void *context,
                                 WholeFileWay way, char *reason, size_t reason_size);
static int fail(FileProblem problem, char *reason, size_t reason_size);

static const char *kept_input = nullptr;

void whole_file_keep_apart(const char *input) {
    kept_input = input;
}

int refuse_output_over_input(const char *option, const char *out, const char *role,
                             const char *input) {
    if (!same_file(out, input)) {
        return 0;
    }
    fprintf(stderr, "skeilo-path: %s ", option);
    write_terminal_text(stderr, out, strlen(out));
    fprintf(stderr, " is %s ", role);
    write_terminal_text(stderr, input, strlen(input));
    fputs(" itself (the same file); give the output another name\n", stderr);
    return 1;
}

int write_file_whole_by(const char *name, FileContentWriter write, void *context, WholeFileWay way,
                        char *reason, size_t reason_size) {
    if (name[0] == '\0') {
        return fail(FILE_PROBLEM_EMPTY_NAME, reason, reason_size);
    }
    if (kept_input != nullptr && same_file(name, kept_input)) {
        return fail(FILE_PROBLEM_IS_INPUT, reason, reason_size);
    }
    return write_file_whole_here(name, write, context, way, reason, reason_size);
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

static int fail(FileProblem problem, char *reason, size_t reason_size) {
    file_problem_text(problem, reason, reason_size);
    return 0;
}

// Says that what is not a plain file (a folder, a link) has the name
// `temporary` (UTF-8) of the temporary file, and so is not removed.
static int fail_in_the_way(const char *temporary, char *reason, size_t reason_size) {
    snprintf(reason, reason_size, "%s is in the way of its temporary file", temporary);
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
        return fail_in_the_way(place->temporary, reason, reason_size);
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

static int write_file_whole_here(const char *name, FileContentWriter write, void *context,
                                 WholeFileWay way, char *reason, size_t reason_size) {
    // What the name leads to, links followed.
    struct stat given;
    int given_exists = stat(name, &given) == 0;
    if (!given_exists && errno == ENOENT && name[strlen(name) - 1] == '/') {
        return fail(FILE_PROBLEM_NO_SUCH_FOLDER, reason, reason_size);
    }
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

#else

// --- Windows -------------------------------------------------------------------

// Says why, from the last error (or errno, which the C runtime's stream sets
// when the failure was not the system's).
static int fail_with_error(const char *name, DWORD error, char *reason, size_t reason_size) {
    if (error == 0) {
        snprintf(reason, reason_size, "%s", strerror(errno != 0 ? errno : EIO));
        return 0;
    }
    SetLastError(error);
    file_error_text(name, reason, reason_size);
    return 0;
}

// A C stream on `handle`, which it then owns (also when it fails).
static FILE *stream_on(HANDLE handle) {
    int fd = _open_osfhandle((intptr_t)handle, _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE *out = _fdopen(fd, "wb");
    if (out == nullptr) {
        _close(fd);
    }
    return out;
}

// Writes through the device (NUL, CON, a port or a pipe) open as `device`.
static int write_through(HANDLE device, const char *name, FileContentWriter write, void *context,
                         char *reason, size_t reason_size) {
    SetLastError(0);
    FILE *out = stream_on(device);
    int ok = out != nullptr && fill(out, write, context);
    DWORD error = ok ? 0 : GetLastError();
    if (out != nullptr && fclose(out) != 0 && ok) {
        ok = 0;
        error = GetLastError();
    }
    return ok ? 1 : fail_with_error(name, error, reason, reason_size);
}

// The file the link `name` leads to, as the system resolves it.
static int follow_link(WideName *name) {
    HANDLE file = CreateFileW(name->text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    static WideName followed;
    DWORD length = GetFinalPathNameByHandleW(file, followed.text, FILE_NAME_WIDE_SIZE,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (length == 0 || length >= FILE_NAME_WIDE_SIZE) {
        SetLastError(length == 0 ? error : ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    memcpy(name->text, followed.text, sizeof followed.text);
    return 1;
}

// `name` as a full path (a long form stays as it is).
static int full_path_of(WideName *name) {
    if (file_path_kind(reinterpret_cast<const char16_t *>(name->text)) == FILE_PATH_EXTENDED) {
        return 1;
    }
    static WideName full;
    DWORD length = GetFullPathNameW(name->text, FILE_NAME_WIDE_SIZE, full.text, nullptr);
    if (length == 0 || length >= FILE_NAME_WIDE_SIZE) {
        SetLastError(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    memcpy(name->text, full.text, sizeof full.text);
    return 1;
}

// ".NAME.skeilo-tmp" beside `target`, the entry name cut to fit.
static int temporary_name_of(const wchar_t *target, WideName *temporary) {
    size_t cut = 0, length = wcslen(target);
    for (size_t i = 0; i < length; i++) {
        if (target[i] == L'\\' || target[i] == L'/' || (i == 1 && target[i] == L':')) {
            cut = i + 1;
        }
    }
    const wchar_t suffix[] = L"" WHOLE_FILE_TEMPORARY_SUFFIX;
    size_t entry = length - cut;
    size_t kept =
        entry + TEMPORARY_EXTRA <= ENTRY_NAME_MAX ? entry : ENTRY_NAME_MAX - TEMPORARY_EXTRA;
    if (entry == 0 || cut + 1 + kept + TEMPORARY_EXTRA >= FILE_NAME_WIDE_SIZE) {
        return 0;
    }
    wchar_t *end = temporary->text;
    memcpy(end, target, cut * sizeof(wchar_t));
    end += cut;
    *end++ = L'.';
    memcpy(end, target + cut, kept * sizeof(wchar_t));
    end += kept;
    memcpy(end, suffix, sizeof suffix);
    return 1;
}

// Removes what a killed run left under the temporary name: a plain file.
static void remove_leftover(const wchar_t *temporary) {
    DWORD attributes = GetFileAttributesW(temporary);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
        DeleteFileW(temporary);
    }
}

// Puts the finished temporary file in the place of `target`. ReplaceFileW
// keeps the replaced file's attributes, security and owner.
static int put_in_place(const wchar_t *temporary, const wchar_t *target, int exists) {
    if (exists && ReplaceFileW(target, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                               nullptr)) {
        return 1;
    }
    // Without a backup name, this error leaves the old file gone and the new
    // one under its temporary name: the move below finishes the work.
    if (exists && GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        return 0;
    }
    return MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

static int replace_file(const char *name, const WideName *target, int exists,
                        FileContentWriter write, void *context, char *reason, size_t reason_size) {
    static WideName temporary;
    if (!temporary_name_of(target->text, &temporary)) {
        return fail(FILE_PROBLEM_NAME_TOO_LONG, reason, reason_size);
    }
    remove_leftover(temporary.text);
    HANDLE file = CreateFileW(temporary.text, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS) {
            const wchar_t *entry = wcsrchr(temporary.text, L'\\');
            char in_the_way[4 * ENTRY_NAME_MAX + 1];
            if (WideCharToMultiByte(CP_UTF8, 0, entry != nullptr ? entry + 1 : temporary.text, -1,
                                    in_the_way, (int)sizeof in_the_way, nullptr, nullptr) <= 0) {
                snprintf(in_the_way, sizeof in_the_way, "%s", name);
            }
            return fail_in_the_way(in_the_way, reason, reason_size);
        }
        return error == ERROR_ACCESS_DENIED
                   ? fail(FILE_PROBLEM_FOLDER_READ_ONLY, reason, reason_size)
                   : fail_with_error(name, error, reason, reason_size);
    }
    SetLastError(0);
    errno = 0;
    FILE *out = stream_on(file);
    int ok = out != nullptr && fill(out, write, context) && FlushFileBuffers(file);
    DWORD error = ok ? 0 : GetLastError();
    if (out != nullptr && fclose(out) != 0 && ok) {
        ok = 0;
        error = GetLastError();
    }
    if (ok && !put_in_place(temporary.text, target->text, exists)) {
        ok = 0;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temporary.text);
    }
    return ok ? 1 : fail_with_error(name, error, reason, reason_size);
}

static int write_file_whole_here(const char *name, FileContentWriter write, void *context,
                                 WholeFileWay way, char *reason, size_t reason_size) {
    (void)way; // no unnamed files: always the named temporary file
    static WideName target;
    if (!wide_name_of(name, &target)) {
        return fail_with_error(name, GetLastError(), reason, reason_size);
    }
    // What is not a disk file (NUL, CON, a port, a pipe) is written through.
    HANDLE opened = CreateFileW(target.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
        if (GetFileType(opened) != FILE_TYPE_DISK) {
            return write_through(opened, name, write, context, reason, reason_size);
        }
        CloseHandle(opened);
    }
    // ReplaceFileW wants the folder: a full path gives it (Wine's needs one).
    if (!full_path_of(&target)) {
        return fail_with_error(name, GetLastError(), reason, reason_size);
    }
    // An existing file is named as the system finally resolves it: a link,
    // or a folder link on the way, leads to the file that is replaced.
    DWORD attributes = GetFileAttributesW(target.text);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (!follow_link(&target)) {
            return fail_with_error(name, GetLastError(), reason, reason_size);
        }
        attributes = GetFileAttributesW(target.text);
    }
    int exists = attributes != INVALID_FILE_ATTRIBUTES;
    size_t length = wcslen(target.text);
    if (!exists && length > 0 &&
        (target.text[length - 1] == L'\\' || target.text[length - 1] == L'/')) {
        return fail(FILE_PROBLEM_NO_SUCH_FOLDER, reason, reason_size);
    }
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return fail_with_error(name, GetLastError(), reason, reason_size);
    }
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(FILE_PROBLEM_FOLDER, reason, reason_size);
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return fail(FILE_PROBLEM_READ_ONLY, reason, reason_size);
    }
    return replace_file(name, &target, exists, write, context, reason, reason_size);
}

// The volume and the file index of `name`, which one file has whatever the
// name it is reached by.
static int file_identity(const char *name, BY_HANDLE_FILE_INFORMATION *identity) {
    static WideName wide;
    if (!wide_name_of(name, &wide)) {
        return 0;
    }
    HANDLE file = CreateFileW(wide.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

#endif
