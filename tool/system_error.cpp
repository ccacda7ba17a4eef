/*
 * Turns a failed file operation into words for the tool's messages. file_error_text reads the last
 * error (GetLastError on Windows, errno elsewhere) and asks problem_of whether it is one the tool
 * words itself. If so, file_problem_text writes the tool's words; if not, the system's own text is
 * used. system_error_text is the same call with no name.
 */
#include "tool/system_error.h"

#include <stdio.h>

// A value outside the switch leaves the words empty, so the result is an empty string.
void file_problem_text(FileProblem problem, char *text, size_t size) {
    const char *words = "";
    switch (problem) {
    case FILE_PROBLEM_FOLDER:
        words = "it is a folder";
        break;
    case FILE_PROBLEM_DEVICE:
        words = "it is a device or a pipe, not a file";
        break;
    case FILE_PROBLEM_NAME_TOO_LONG:
        words = "the name is longer than the system allows";
        break;
    case FILE_PROBLEM_PATH_NOT_FOLDER:
        words = "a part of the name that should be a folder is a file";
        break;
    case FILE_PROBLEM_READ_ONLY:
        words = "it is read-only";
        break;
    case FILE_PROBLEM_NOT_WRITABLE:
        words = "you may not write it";
        break;
    case FILE_PROBLEM_FOLDER_READ_ONLY:
        words = "you may not make files in its folder";
        break;
    case FILE_PROBLEM_LINK_LOOP:
        words = "its links go round in a loop or too deep";
        break;
    case FILE_PROBLEM_LINK_UNFOLLOWED:
        words = "the file its link leads to has no name it can be replaced by";
        break;
    case FILE_PROBLEM_CHANGED:
        words = "it was changed while the tool opened it";
        break;
    case FILE_PROBLEM_IS_INPUT:
        words = "it is the file being read";
        break;
    case FILE_PROBLEM_EMPTY_NAME:
        words = "the name is empty";
        break;
    case FILE_PROBLEM_NO_SUCH_FOLDER:
        words = "it ends in a separator, so it names a folder, and there is no such folder";
        break;
    }
    // snprintf cuts the words to size - 1 bytes and ends them with a NUL. A size of 0 writes
    // nothing.
    snprintf(text, size, "%s", words);
}

#ifdef _WIN32
#include <windows.h>

#include "tool/wide_name.h"

// The problem that the error `error` on `name` is, or 0 for none of them.
static int problem_of(DWORD error, const char *name, FileProblem *problem) {
    // Returns 1 after setting *problem, or 0 and leaves *problem untouched, so the caller uses the
    // system's text.
    switch (error) {
    case ERROR_BAD_FILE_TYPE:
        *problem = FILE_PROBLEM_DEVICE;
        return 1;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INSUFFICIENT_BUFFER:
    case ERROR_BUFFER_OVERFLOW:
        *problem = FILE_PROBLEM_NAME_TOO_LONG;
        return 1;
    case ERROR_DIRECTORY:
        *problem = FILE_PROBLEM_PATH_NOT_FOLDER;
        return 1;
    case ERROR_CANT_RESOLVE_FILENAME:
        *problem = FILE_PROBLEM_LINK_LOOP;
        return 1;
    // A real permission refusal gives the same error. Only a given name whose attributes mark a
    // folder becomes FILE_PROBLEM_FOLDER. A null name, a failed conversion or a plain file falls
    // back to the system's words.
    case ERROR_ACCESS_DENIED: {
        // Also what opening a folder as a file gives.
        static WideName wide;
        if (name == nullptr || !wide_name_of(name, &wide)) {
            return 0;
        }
        DWORD attributes = GetFileAttributesW(wide.text);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return 0;
        }
        *problem = FILE_PROBLEM_FOLDER;
        return 1;
    }
    default:
        return 0;
    }
}

void file_error_text(const char *name, char *text, size_t size) {
    // The error is read before problem_of runs, because GetFileAttributesW there can overwrite the
    // last error.
    DWORD error = GetLastError();
    FileProblem problem;
    if (problem_of(error, name, &problem)) {
        file_problem_text(problem, text, size);
        return;
    }
    // The system's words in UTF-16, then in UTF-8 like everything the tool
    // prints (a code-page text would show wrongly on a console).
    WCHAR wide[256];
    // Writes at most 256 UTF-16 units and returns 0 when the system has no text for the error. The
    // number fallback below then applies.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, wide, 256, nullptr);
    // The system's text ends in CR LF.
    while (length > 0 && (wide[length - 1] == L'\n' || wide[length - 1] == L'\r')) {
        length--;
    }
    int bytes = 0;
    if (length > 0 && size > 0) {
        // size - 1 leaves room for the NUL written at text[bytes]. Text that does not fit makes
        // the call return 0, so the number is printed instead.
        bytes = WideCharToMultiByte(CP_UTF8, 0, wide, (int)length, text, (int)size - 1, nullptr,
                                    nullptr);
    }
    if (bytes > 0) {
        text[bytes] = '\0';
    } else {
        snprintf(text, size, "error %lu", (unsigned long)error);
    }
}
#else
#include <errno.h>
#include <string.h>

static int problem_of(int error, FileProblem *problem) {
    switch (error) {
    case EISDIR:
        *problem = FILE_PROBLEM_FOLDER;
        return 1;
    case ENODEV:
    case ENXIO:
        *problem = FILE_PROBLEM_DEVICE;
        return 1;
    case ENAMETOOLONG:
        *problem = FILE_PROBLEM_NAME_TOO_LONG;
        return 1;
    case ENOTDIR:
        *problem = FILE_PROBLEM_PATH_NOT_FOLDER;
        return 1;
    case ELOOP:
        *problem = FILE_PROBLEM_LINK_LOOP;
        return 1;
    default:
        return 0;
    }
}

void file_error_text(const char *name, char *text, size_t size) {
    (void)name;
    // errno is copied first so that nothing called below can change it.
    int error = errno;
    FileProblem problem;
    if (problem_of(error, &problem)) {
        file_problem_text(problem, text, size);
    } else {
        snprintf(text, size, "%s", strerror(error));
    }
}
#endif

// With a null name, ERROR_ACCESS_DENIED on Windows is never reworded as a folder.
void system_error_text(char *text, size_t size) {
    file_error_text(nullptr, text, size);
}
