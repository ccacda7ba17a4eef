// The work the benchmark times in its own process: the plain line scan, the
// read, the merge and the whole run of the command after the form, into a
// host that discards what it is given.
#ifndef SKEILO_BENCH_MEASURED_WORK_H
#define SKEILO_BENCH_MEASURED_WORK_H

#include <stdint.h>

#include "motion/motion_reader.h"

// Makes the discarding host; before the first whole run.
void init_discard_host();

// The plain scan: every line through the same line reader, nothing parsed.
// Returns the number of lines, or -1 when the file cannot be opened.
int64_t scan_lines(const char *name);

// Reads the file's tracks. Returns 0 when it cannot be opened.
int read_tracks(const char *name, MotionTracks *tracks);

// read_tracks for the modes that take one file from the command line: says
// on stderr when the file cannot be opened.
int read_tracks_or_say(const char *name, MotionTracks *tracks);

// The keys of all three tracks.
int64_t key_count(const MotionTracks *tracks);

// Read and release: the reader and the key line parser. Returns the keys
// read, or -1.
int64_t read_only(const char *name);

// The whole run after the form: open, read, close, merge, emit, release, in
// the command's own order. Returns the points, or -1; `keys_read` (may be
// null) receives the keys read.
int64_t whole_run(const char *name, int64_t *keys_read = nullptr);

// The merge alone, on tracks already read. Returns the points, or -1.
int64_t merge_only(const MotionTracks *tracks);

#endif
