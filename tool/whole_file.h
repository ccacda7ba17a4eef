// Writing the preview tool's output files whole or not at all, without ever
// turning what the name leads to into something else.
//
// - A name that leads to a device, a FIFO or a socket is written through,
//   as a shell's redirection writes it: it stays what it is.
// - A symbolic link is followed; the file it leads to is replaced.
// - A file that may not be written is refused: the system says no for the
//   user (as the user: access with the effective ids), or the file's owner
//   may not write it (no owner write bit), which holds for every user,
//   root included, so that a file marked read-only is never replaced.
// - Otherwise the content goes into a new file in the folder of the file it
//   replaces, is synced, and only then takes the name; the folder is synced
//   after that. A file replaced keeps its mode and, where the system lets
//   the tool, its owner and group. If anything fails, the earlier file is as
//   it was and nothing new is left.
// - On Linux the new file has no name while it is written (O_TMPFILE). It
//   gets one only for the instant between being linked into the folder and
//   replacing the file, as ".NAME.skeilo-tmp" beside it; where the file
//   system has no unnamed files, and on Windows, that name is the temporary
//   file's from the start. A run killed at the wrong moment can leave that
//   one file per output name, and the next run writing that name removes it.
#ifndef SKEILO_WHOLE_FILE_H
#define SKEILO_WHOLE_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Puts a file's content into `out`. Returns 1, or 0 when a write failed;
// then errno (on POSIX) says why where the writer's stream set it.
typedef int (*FileContentWriter)(FILE *out, void *context);

// How the new content is held while it is written.
enum WholeFileWay {
    WHOLE_FILE_UNNAMED_FIRST = 0,   // an unnamed file where the system has them
    WHOLE_FILE_NAMED_TEMPORARY = 1, // the named temporary file, as every other
                                    // system and file system gets it
};

// The suffix of the temporary file's name: ".NAME" then this.
#define WHOLE_FILE_TEMPORARY_SUFFIX ".skeilo-tmp"

// Writes the file `name` (UTF-8 on Windows) with what `write` puts into the
// stream it is handed. Returns 1, or 0 with why in `reason` (the system's
// words, or the tool's own for a folder, a device, a name too long and a
// file that may not be written).
int write_file_whole(const char *name, FileContentWriter write, void *context, char *reason,
                     size_t reason_size);

// write_file_whole with the way chosen (the tests force the named one).
int write_file_whole_by(const char *name, FileContentWriter write, void *context, WholeFileWay way,
                        char *reason, size_t reason_size);

// write_file_whole of `size` bytes held in memory.
int write_whole_file(const char *name, const unsigned char *bytes, int64_t size, char *reason,
                     size_t reason_size);

// write_file_whole that says on stderr "could not write file: NAME: REASON"
// when it fails. Returns 1, or 0 after saying so.
int write_tool_file(const char *name, FileContentWriter write, void *context);

// 1 when both names lead to one existing file: the same name, a link, a
// hard link or another path to it (on Windows, the same volume and file
// index: a short name too).
int same_file(const char *a, const char *b);

// The file the run reads, which no output may replace: from now on
// write_file_whole refuses to write over it by any name. The name is kept,
// not copied: it must stay while the run writes. Null forgets it.
void whole_file_keep_apart(const char *input);

// Checks, before the run, that the output `out`, named by `option` ("--svg",
// "OUT.mot"), is not the file `input` that it reads, named `role` ("FILE",
// "SCENE"). Returns 0, or 1 after saying on stderr that it is, naming both.
int refuse_output_over_input(const char *option, const char *out, const char *role,
                             const char *input);

#endif
