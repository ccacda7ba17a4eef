// One key line of a channel block: "Key", one separating character, the
// value, a blank, the time, and further fields that are not read.
#ifndef SKEILO_KEY_LINE_H
#define SKEILO_KEY_LINE_H

#include "skeilo_types.h"

// Returns the key's value and time. A line without a usable key gives
// MISSING_KEY_VALUE and time 0.0. `line` is at most KEY_LINE_LIMIT - 1
// characters; it is read, never changed.
MotionKey parse_key_line(const char *line);

#endif
