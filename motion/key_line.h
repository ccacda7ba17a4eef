// One key line of a channel block: "Key", one separating character, the
// value, a blank, the time, and further fields that are not read.
#ifndef SKEILO_KEY_LINE_H
#define SKEILO_KEY_LINE_H

#include <stdint.h>

#include "include/skeilo_types.h"

// Returns the key's value and time. A line without a usable key gives
// MISSING_KEY_VALUE and time 0.0. `line` is at most KEY_LINE_LIMIT - 1
// characters; it is read, never changed.
MotionKey parse_key_line(const char *line);

// Whether parse_key_line finds a key in `line` (1) or gives the missing key
// for want of "Key" or of the blank after the value (0). A line that holds a
// key may still give MISSING_KEY_VALUE at time 0.0, as written.
int key_line_holds_key(const char *line);

// The key of the usual key line, blanks, "Key", a blank and two plain
// decimals each followed by a blank (the time may also end the line), read
// many bytes at a time. `text` holds a line ended by a newline or the
// terminator; the whole line and `readable` bytes from `text` may be read,
// all initialised, and the bytes after the line's end never decide anything.
// Returns 1 with what parse_key_line gives for the line, or 0 for any other
// line: parse_key_line then decides.
int parse_plain_key_line(const char *text, int32_t readable, MotionKey *key);

#endif
