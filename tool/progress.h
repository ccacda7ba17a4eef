// A one-line progress indication for runs that take a while: after a delay,
// a line on a terminal says which phase the tool is in (with the share of the
// input read so far while reading) and is rewritten a few times a second; it
// is erased when the run ends. The caller decides whether to show it at all
// (only when stderr is a terminal).
#ifndef SKEILO_PROGRESS_H
#define SKEILO_PROGRESS_H

#include <pthread.h>
#include <stdint.h>

enum ProgressPhase {
    PROGRESS_READING,
    PROGRESS_MERGING,
    PROGRESS_WRITING_POINTS,
    PROGRESS_WRITING_OBJ,
    PROGRESS_WRITING_SVG,
    PROGRESS_QUIET, // something else writes to the terminal: show nothing
};

struct Progress {
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t wake;
    int running;  // the thread was started
    int stop;     // under lock
    int phase;    // under lock
    int shown;    // a line is on the terminal; under lock
    int watch_fd; // a duplicate of the input's descriptor: its offset is the reader's
    int64_t size; // the input's size in bytes, 0 when not known
    int out_fd;   // where the line is written
    int delay_ms; // nothing is shown before this much time has passed
    int64_t start_ms;
};

// Starts watching in the reading phase. `input_fd` is the descriptor the
// reader reads from (it is duplicated, not taken). Returns 1 when the
// indication runs, 0 when it could not be started (the run goes on without).
int progress_start(Progress *progress, int input_fd, int out_fd, int delay_ms);

// Moves to `phase`. Going quiet erases the line before returning.
void progress_phase(Progress *progress, int phase);

// Stops the indication and erases its line. Does nothing when it never ran.
void progress_stop(Progress *progress);

#endif
