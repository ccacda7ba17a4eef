// One whole run of the command on a motion file, checked on the way: the
// reader, the count and the merge run first on their own, then the command
// runs in the substitute host with the file as the form's answer, and then
// again with each chosen allocation refused. Every allocation goes through
// the checked heap (checked_heap.h), which refuses blocks above a cap, as a
// host's heap would.
#ifndef SKEILO_TESTKIT_RUN_CHECK_H
#define SKEILO_TESTKIT_RUN_CHECK_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "include/skeilo_types.h"
#include "host/substitute_host.h"
#include "platform/text_stream.h"

struct RunCheckOptions {
    // Blocks larger than this are refused.
    size_t block_cap = size_t(1) << 30;
    // The direct (quadratic) count is compared with the fast one only when it
    // makes at most this many time comparisons.
    int64_t direct_count_limit = 50000000;
    // Runs with one allocation refused: at most this many (-1: one for every
    // allocation of the run).
    int fault_runs = -1;
};

// What the run without refused allocations did.
struct RunOutcome {
    bool opened = false;            // the file could be opened
    std::vector<MotionKey> keys[3]; // the tracks the reader gave
    double start_time = 0.0;
    int result = -1;     // activate_command's result
    SubstituteHost host; // everything the host received
    // The sizes of the blocks the run asked the heap for, in order: the
    // reader's key arrays, the merge's (scratch for the count, then the
    // path) and the curve output's (the point ids).
    std::vector<size_t> key_arrays;
    std::vector<size_t> merge_blocks;
    std::vector<size_t> output_blocks;
    size_t refused = 0; // of those, refused by the cap
    int fault_runs = 0; // runs made with one allocation refused
};

// The check of what the host received in one run: the result, no message,
// nothing the host took as a fault, and, when `emitted`, one edit with the
// `count` points of `path` and one curve through them in path order (no
// edit at all otherwise). Returns the findings, one a line, or the empty
// text.
std::string check_host_received(const SubstituteHost &host, int result, bool emitted,
                                const PathPoint *path, int32_t count);

// Checks the run on the file `path`. Returns what went wrong, one finding a
// line, or the empty text; `outcome` (may be null) receives what happened.
std::string check_whole_run(const char *path, const RunCheckOptions &options, RunOutcome *outcome);

// The same on `size` bytes of memory, given to the command as a file.
std::string check_whole_run_bytes(const uint8_t *data, size_t size, const RunCheckOptions &options,
                                  RunOutcome *outcome);

// The reader, the merge and the curve output as the command runs them, on a
// stream that is already open (a source that the command cannot be given by
// name, such as one that fails after some bytes). The stream is closed here;
// `outcome->result` stays -1, as no activation runs.
std::string check_stream_run(TextStream *stream, const RunCheckOptions &options,
                             RunOutcome *outcome);

#endif
