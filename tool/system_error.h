// Why a file operation failed, for the preview tool's messages: the system's
// words, except where they mislead (Windows says "Access denied" for a
// folder and gives a bare number for a device), which get the tool's own.
#ifndef SKEILO_SYSTEM_ERROR_H
#define SKEILO_SYSTEM_ERROR_H

#include <stddef.h>

// What the tool words itself.
enum FileProblem {
    FILE_PROBLEM_FOLDER,           // the name is a folder
    FILE_PROBLEM_DEVICE,           // a device, pipe or socket where a file is read
    FILE_PROBLEM_NAME_TOO_LONG,    // past the system's limit for a name or a path
    FILE_PROBLEM_PATH_NOT_FOLDER,  // a part before the last is a file
    FILE_PROBLEM_READ_ONLY,        // the file is marked read-only
    FILE_PROBLEM_NOT_WRITABLE,     // the user may not write the file
    FILE_PROBLEM_FOLDER_READ_ONLY, // the user may not make a file in its folder
    FILE_PROBLEM_LINK_LOOP,        // links that lead round or too far
    FILE_PROBLEM_LINK_UNFOLLOWED,  // a link whose file has no name to replace
    FILE_PROBLEM_CHANGED,          // what the name is changed while it was opened
    FILE_PROBLEM_IS_INPUT,         // the file being read, by this or another name
    FILE_PROBLEM_EMPTY_NAME,       // the name is empty
    FILE_PROBLEM_NO_SUCH_FOLDER,   // the name ends in a separator: a folder, and there is none
};

// Writes the words for `problem`.
void file_problem_text(FileProblem problem, char *text, size_t size);

// Writes why the last file operation on `name` failed: the words above for
// the errors they name, the system's otherwise (errno's on POSIX,
// GetLastError's on Windows, where the file layer leaves errno alone).
void file_error_text(const char *name, char *text, size_t size);

// file_error_text without a name to look at (the words above where the
// error alone says which).
void system_error_text(char *text, size_t size);

#endif
