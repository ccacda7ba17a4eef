#include "tool/progress.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Every line is padded to LINE_WIDTH columns, so that a shorter line fully
// covers a longer one before it.
enum { TICK_MS = 150, LINE_WIDTH = 56, LINE_SIZE = 96 };

// By ProgressPhase.
static const char *const PHASE_TEXT[] = {
    "reading",
    "merging channels",
    "accounting for the blocks",
    "writing points",
    "writing OBJ",
    "writing SVG",
    "writing HTML",
    "loading the scene",
    "finding the items",
    "reading the items' keys",
    "writing the motion file",
    "reading the channel blocks",
    "evaluating the motion",
    "baking",
    "",
};
static_assert(sizeof PHASE_TEXT / sizeof PHASE_TEXT[0] == PROGRESS_QUIET + 1,
              "every phase has its words");

// The phases whose share is the watched descriptor's offset in its file.
static int reads_input(int phase) {
    return phase == PROGRESS_READING || phase == PROGRESS_LOADING_SCENE;
}

static int64_t now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void write_all(int fd, const char *text, size_t length) {
    while (length > 0) {
        ssize_t done = write(fd, text, length);
        if (done <= 0) {
            return; // a terminal that cannot take the line is not worth failing for
        }
        text += done;
        length -= (size_t)done;
    }
}

// Overwrites the shown line with blanks. Called with the lock held.
static void erase_line(Progress *progress) {
    if (progress->shown) {
        char blank[LINE_WIDTH + 2];
        blank[0] = '\r';
        memset(blank + 1, ' ', LINE_WIDTH);
        blank[LINE_WIDTH + 1] = '\r';
        write_all(progress->out_fd, blank, sizeof blank);
        progress->shown = 0;
    }
}

// Called with the lock held.
static void draw_line(Progress *progress, int64_t elapsed_ms, int tick) {
    static const char SPINNER[] = "|/-\\";
    char percent[8] = "";
    double share = -1;
    if (reads_input(progress->phase) && progress->watch_fd >= 0 && progress->size > 0) {
        off_t offset = lseek(progress->watch_fd, 0, SEEK_CUR);
        if (offset >= 0) {
            share = (double)offset * 100 / (double)progress->size;
        }
    } else if (!reads_input(progress->phase) && progress->total > 0) {
        share = (double)progress->done * 100 / (double)progress->total;
    }
    if (share >= 0) {
        snprintf(percent, sizeof percent, " %d%%", share > 100 ? 100 : (int)share);
    }
    char line[LINE_SIZE];
    int length = snprintf(line, sizeof line, "\rskeilo-path%s%s: %s%s %c %llds",
                          progress->title[0] != '\0' ? " " : "", progress->title,
                          PHASE_TEXT[progress->phase], percent, SPINNER[tick % 4],
                          (long long)(elapsed_ms / 1000));
    length = length < 0 ? 0 : length > LINE_SIZE - 1 ? LINE_SIZE - 1 : length;
    while (length < LINE_WIDTH + 1) {
        line[length++] = ' ';
    }
    write_all(progress->out_fd, line, (size_t)length);
    progress->shown = 1;
}

// The clock of the timed wait. (The Windows threads library times its waits
// by the wall clock whatever the condition's clock.)
#ifdef _WIN32
static const clockid_t WAIT_CLOCK = CLOCK_REALTIME;
#else
static const clockid_t WAIT_CLOCK = CLOCK_MONOTONIC;
#endif

static void *watch(void *argument) {
    Progress *progress = (Progress *)argument;
    int tick = 1; // a line drawn at the start was the first
    pthread_mutex_lock(&progress->lock);
    while (!progress->stop) {
        int64_t wake_at = now_ms() + TICK_MS;
        struct timespec until;
        clock_gettime(WAIT_CLOCK, &until);
        until.tv_sec += TICK_MS / 1000;
        until.tv_nsec += (TICK_MS % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000L;
        }
        while (!progress->stop && now_ms() < wake_at) {
            pthread_cond_timedwait(&progress->wake, &progress->lock, &until);
        }
        int64_t elapsed = now_ms() - progress->start_ms;
        if (!progress->stop && progress->phase != PROGRESS_QUIET && elapsed >= progress->delay_ms) {
            draw_line(progress, elapsed, tick++);
        }
    }
    pthread_mutex_unlock(&progress->lock);
    return nullptr;
}

// A duplicate of `input_fd` and the size of its file (0 when it is not a
// regular file). Returns 0 when there is nothing to watch.
static int watch_input(Progress *progress, int input_fd) {
    progress->watch_fd = input_fd >= 0 ? dup(input_fd) : -1;
    struct stat status;
    progress->size = progress->watch_fd >= 0 && fstat(progress->watch_fd, &status) == 0 &&
                             S_ISREG(status.st_mode)
                         ? status.st_size
                         : 0;
    return progress->watch_fd >= 0;
}

// Starts the indication titled `title` in `phase`; with no delay, its first
// line is drawn before this returns.
static int start(Progress *progress, const char *title, int phase, int input_fd, int out_fd,
                 int delay_ms) {
    progress->running = 0;
    progress->stop = 0;
    progress->title = title;
    progress->phase = phase;
    progress->shown = 0;
    progress->done = 0;
    progress->total = 0;
    progress->out_fd = out_fd;
    progress->delay_ms = delay_ms;
    progress->start_ms = now_ms();
    if (!watch_input(progress, input_fd) && input_fd >= 0) {
        return 0;
    }
    if (delay_ms <= 0 && phase != PROGRESS_QUIET) {
        draw_line(progress, 0, 0);
    }

    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, WAIT_CLOCK);
    int ok = pthread_mutex_init(&progress->lock, nullptr) == 0;
    if (ok && pthread_cond_init(&progress->wake, &attributes) != 0) {
        pthread_mutex_destroy(&progress->lock);
        ok = 0;
    }
    pthread_condattr_destroy(&attributes);
    if (ok && pthread_create(&progress->thread, nullptr, watch, progress) != 0) {
        pthread_cond_destroy(&progress->wake);
        pthread_mutex_destroy(&progress->lock);
        ok = 0;
    }
    if (!ok) {
        erase_line(progress); // a line drawn at the start
        if (progress->watch_fd >= 0) {
            close(progress->watch_fd);
        }
        return 0;
    }
    progress->running = 1;
    return 1;
}

int progress_start(Progress *progress, int input_fd, int out_fd, int delay_ms) {
    return start(progress, "", PROGRESS_READING, input_fd, out_fd, delay_ms);
}

// Whether stdout and stderr are terminals, as told; -1 when nothing was told.
static int terminal_told[2] = {-1, -1};

void progress_terminals_are(int stdout_terminal, int stderr_terminal) {
    terminal_told[0] = stdout_terminal;
    terminal_told[1] = stderr_terminal;
}

// Whether descriptor 1 or 2 is a terminal.
static int is_terminal(int fd) {
#ifdef _WIN32
    return terminal_told[fd - 1] > 0; // isatty says yes to NUL as well
#else
    return terminal_told[fd - 1] >= 0 ? terminal_told[fd - 1] : isatty(fd);
#endif
}

int progress_printing_phase(int phase) {
    return is_terminal(STDOUT_FILENO) ? PROGRESS_QUIET : phase;
}

int progress_show(Progress *progress, const char *title, int phase) {
    progress->running = 0;
    if (!is_terminal(STDERR_FILENO)) {
        return 0;
    }
    int delay = PROGRESS_DELAY_MS;
    const char *given = getenv(PROGRESS_DELAY_VARIABLE);
    if (given != nullptr && given[0] >= '0' && given[0] <= '9') {
        long value = strtol(given, nullptr, 10);
        delay = value < PROGRESS_DELAY_MS ? (int)value : PROGRESS_DELAY_MS;
    }
    return start(progress, title, phase, -1, STDERR_FILENO, delay);
}

void progress_watch(Progress *progress, int input_fd) {
    if (!progress->running) {
        return;
    }
    pthread_mutex_lock(&progress->lock);
    if (progress->watch_fd >= 0) {
        close(progress->watch_fd);
    }
    watch_input(progress, input_fd);
    pthread_mutex_unlock(&progress->lock);
}

void progress_count(Progress *progress, int64_t done, int64_t total) {
    if (!progress->running) {
        return;
    }
    pthread_mutex_lock(&progress->lock);
    progress->done = done;
    progress->total = total;
    pthread_mutex_unlock(&progress->lock);
}

void progress_phase(Progress *progress, int phase) {
    if (!progress->running) {
        return;
    }
    pthread_mutex_lock(&progress->lock);
    progress->phase = phase;
    progress->done = 0;
    progress->total = 0;
    if (phase == PROGRESS_QUIET) {
        erase_line(progress);
    }
    pthread_mutex_unlock(&progress->lock);
}

void progress_stop(Progress *progress) {
    if (!progress->running) {
        return;
    }
    pthread_mutex_lock(&progress->lock);
    progress->stop = 1;
    pthread_cond_signal(&progress->wake);
    pthread_mutex_unlock(&progress->lock);
    pthread_join(progress->thread, nullptr);
    erase_line(progress);
    pthread_cond_destroy(&progress->wake);
    pthread_mutex_destroy(&progress->lock);
    if (progress->watch_fd >= 0) {
        close(progress->watch_fd);
    }
    progress->running = 0;
}
