// A one-line progress indication for runs that take a while: after a delay,
// a line on a terminal says which phase the tool is in (with the share of the
// input read so far while reading a file, or of the work counted so far in a
// counted phase) and is rewritten a few times a second; it is erased when the
// run ends. progress_show starts it for a run of the tool: on stderr when
// that is a terminal (a console on Windows), after PROGRESS_DELAY_MS, with a
// title that says which run it is ("skeilo-path --bake: evaluating the
// motion | 3s").
#ifndef SKEILO_PROGRESS_H
#define SKEILO_PROGRESS_H

#include <pthread.h>
#include <stdint.h>

// Nothing is shown for runs shorter than this.
enum { PROGRESS_DELAY_MS = 1000 };

// Each pass over the input has its own phase, and so its own words.
enum ProgressPhase {
    PROGRESS_READING,    // the reader reads the file (share: the file's offset)
    PROGRESS_MERGING,    // the channels become the path
    PROGRESS_ACCOUNTING, // the account goes over what the reader met
    PROGRESS_WRITING_POINTS,
    PROGRESS_WRITING_OBJ,
    PROGRESS_WRITING_SVG,
    PROGRESS_WRITING_HTML,
    PROGRESS_LOADING_SCENE,  // a scene is read into memory (share: the file's offset)
    PROGRESS_FINDING_ITEMS,  // its items are found
    PROGRESS_READING_ITEMS,  // each item's keys are read (share: counted)
    PROGRESS_WRITING_MOTION, // an item's motion file is written
    PROGRESS_READING_BLOCKS, // channel blocks are read in full, for evaluation
    PROGRESS_EVALUATING,     // the motion is evaluated at every frame
    PROGRESS_BAKING,         // the baked motion file is made and read back
    PROGRESS_QUIET,          // something else writes to the terminal: show nothing
};

struct Progress {
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t wake;
    int running;  // the thread was started
    int stop;     // under lock
    int phase;    // under lock
    int shown;    // a line is on the terminal; under lock
    int watch_fd; // a duplicate of the input's descriptor: its offset is the reader's; -1: none
    int64_t size; // the input's size in bytes, 0 when not known
    int64_t done; // of a counted phase: how far it is, of `total`; under lock
    int64_t total;
    int out_fd;   // where the line is written
    int delay_ms; // nothing is shown before this much time has passed
    int64_t start_ms;
    const char *title; // the run's option, shown after the tool's name; "" for none
};

// The environment variable that sets the delay in milliseconds in place of
// PROGRESS_DELAY_MS: 0 shows the line at once (the tests use it).
#define PROGRESS_DELAY_VARIABLE "SKEILO_PROGRESS_DELAY_MS"

// Starts the indication of a run titled `title` ("--bake"; "" for a plain
// run) in `phase`, watching nothing yet, on stderr when stderr is a terminal
// (see progress_terminals_are). Returns 1 when it runs, 0 when it is
// not shown (every other call then does nothing).
int progress_show(Progress *progress, const char *title, int phase);

// Says whether stdout and stderr are terminals where the tool cannot see it
// itself: on Windows a console is written through a pipe
// (tool/windows_console.h).
void progress_terminals_are(int stdout_terminal, int stderr_terminal);

// The phase to show while the run prints on stdout: none when stdout is a
// terminal, where the line would mix with what is printed, else `phase`.
int progress_printing_phase(int phase);

// Starts watching in the reading phase. `input_fd` is the descriptor the
// reader reads from (it is duplicated, not taken), or -1 when there is none
// yet. Returns 1 when the indication runs, 0 when it could not be started
// (the run goes on without).
int progress_start(Progress *progress, int input_fd, int out_fd, int delay_ms);

// Watches `input_fd` (duplicated) from now on, in place of the descriptor
// given before. Does nothing when the indication does not run.
void progress_watch(Progress *progress, int input_fd);

// Moves to `phase`. Going quiet erases the line before returning.
void progress_phase(Progress *progress, int phase);

// Tells how far a counted phase is: `done` of `total`.
void progress_count(Progress *progress, int64_t done, int64_t total);

// Stops the indication and erases its line. Does nothing when it never ran.
void progress_stop(Progress *progress);

#endif
