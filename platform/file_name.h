// What the Windows open decides about a chosen file name before it calls the
// system: whether the name's bytes are UTF-8, what kind of path a name is,
// and the extended-length ("\\?\") form of a path past the classic limit.
// Plain functions over bytes and UTF-16 units, so that the native tests run
// every decision; only the calls into Windows live in byte_source_win.cpp.
#ifndef SKEILO_FILE_NAME_H
#define SKEILO_FILE_NAME_H

#include <stdint.h>

enum {
    // MAX_PATH: a path that fits in it with its terminator needs no prefix.
    FILE_NAME_CLASSIC_SIZE = 260,
    // The longest path the extended-length form can name, with its
    // terminator: any full path that Windows could open fits.
    FILE_NAME_WIDE_SIZE = 32768,
};

enum FileNameEncoding {
    FILE_NAME_ASCII = 0,    // no byte above 0x7F: every reading is the same
    FILE_NAME_UTF8 = 1,     // valid UTF-8 with at least one non-ASCII character
    FILE_NAME_NOT_UTF8 = 2, // some byte sequence is not UTF-8
};

// Classifies the bytes of `name` up to its terminator. Valid UTF-8 is what
// RFC 3629 allows: no overlong forms, no surrogates, nothing above U+10FFFF.
FileNameEncoding file_name_encoding(const char *name);

enum FilePathKind {
    FILE_PATH_OTHER = 0,    // relative, drive-relative or rooted
    FILE_PATH_DRIVE = 1,    // "X:\..." or "X:/..."
    FILE_PATH_UNC = 2,      // "\\server\share..." (either slash)
    FILE_PATH_EXTENDED = 3, // "\\?\X:\..." or "\\?\UNC\...": already the long form
    FILE_PATH_DEVICE = 4,   // "\\.\...", "\\?\" followed by anything else, "\??\..."
};

FilePathKind file_path_kind(const char16_t *path);

// Turns every forward slash of `path` into a backslash, in place.
void file_name_use_backslashes(char16_t *path);

// Rewrites the absolute path `path`, in a buffer of `capacity` units, in
// place as its extended-length form: "\\?\" before a drive path, "\\?\UNC\"
// in place of the two slashes of a UNC path, forward slashes turned into
// backslashes (the prefix turns that translation off). A path already in the
// long form stays as it is. Returns the new length, or -1 when `path` is of
// another kind or the result would not fit; then `path` is unchanged.
int32_t file_name_long_form(char16_t *path, int32_t capacity);

enum FileOpenWay {
    FILE_OPEN_DEVICE = 0,    // a device, not a file: never opened
    FILE_OPEN_NAME = 1,      // open the name as it was given
    FILE_OPEN_LONG_FORM = 2, // open `full`, now in the long form (a long
                             // name already in that form is copied there)
    FILE_OPEN_TOO_LONG = 3,  // past the classic limit and no long form fits
};

// How one reading of the chosen name is opened. `name` is that reading in
// UTF-16; `full` holds what GetFullPathNameW made of it (the empty text when
// that failed) in a buffer of `capacity` units, and is rewritten in place
// when the answer is FILE_OPEN_LONG_FORM. The full path carries Windows' own
// decisions for an ordinary name (the current folder, "." and "..", a
// trailing dot or blank, the device names NUL, CON, COM1, ...), so the long
// form opens the file that the name would open without the limit.
FileOpenWay file_name_open_way(const char16_t *name, char16_t *full, int32_t capacity);

#endif
