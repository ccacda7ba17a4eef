// Writing a file whole or not at all, for the preview tool's outputs that a
// later run reads (a half-written motion file would read as a wrong path).
#ifndef SKEILO_WHOLE_FILE_H
#define SKEILO_WHOLE_FILE_H

#include <stddef.h>
#include <stdint.h>

// Writes `size` bytes as the file `name`: into a new temporary file in the
// same folder first, then renamed over `name`, which an existing file of
// that name gives way to only then. Returns 1, or 0 with the system's words
// for why in `reason`; then `name` is as it was and no temporary file is
// left behind.
int write_whole_file(const char *name, const unsigned char *bytes, int64_t size, char *reason,
                     size_t reason_size);

// 1 when both names lead to one existing file (also through links).
int same_file(const char *a, const char *b);

#endif
