/*
 * Measures one whole run's memory in a child started through posix_spawn. The child runs peak_main
 * and prints its figures on stdout, and the parent reads them back through a pipe.
 */
#include "bench/peak_memory.h"

#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/measured_work.h"

extern char **environ;

// Returns the number after "field:" in /proc/self/status, for example 12345 from "VmHWM:   12345
// kB", since strtol skips the spaces and stops at " kB"; returns -1 when the field or file is
// missing.
static long status_kib(const char *field) {
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long value = -1;
    size_t length = strlen(field);
    while (fgets(line, sizeof line, status) != nullptr) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            value = strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    fclose(status);
    return value;
}

static long maxrss_kib() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int peak_main(const char *name) {
    init_discard_host();
    // The resident peak is taken before the run so that the printed line holds both the starting
    // figure and the figure after the run.
    long baseline = maxrss_kib();
    int64_t keys = 0;
    int64_t count = whole_run(name, &keys);
    if (count < 0) {
        fprintf(stderr, "skeilo-bench: cannot open %s\n", name);
        return 1;
    }
    printf("%lld %lld %ld %ld %ld\n", (long long)keys, (long long)count, baseline, maxrss_kib(),
           status_kib("VmHWM"));
    return 0;
}

int measure_peak(const char *self, const char *name, PeakFigures *figures) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and its copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    char arg1[] = "--peak";
    char *argv[] = {const_cast<char *>(self), arg1, const_cast<char *>(name), nullptr};
    pid_t pid = 0;
    int failed = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that the read below reaches end of file once the child
    // exits.
    close(pipe_ends[1]);
    if (failed) {
        close(pipe_ends[0]);
        return 0;
    }
    FILE *from_child = fdopen(pipe_ends[0], "r");
    int fields = fscanf(from_child, "%lld %lld %ld %ld %ld", &figures->keys, &figures->points,
                        &figures->baseline_kib, &figures->maxrss_kib, &figures->hwm_kib);
    fclose(from_child);
    int status = 0;
    waitpid(pid, &status, 0);
    // Success needs all five figures and a child that exited normally with status 0.
    return fields == 5 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// For example, 3,000,000 keys and 1,000,000 points with 8-byte pointers give 48 MB + 24 MB + 8 MB
// = 80 MB.
double design_minimum_bytes(const PeakFigures *figures) {
    return 16.0 * (double)figures->keys + 24.0 * (double)figures->points +
           (double)sizeof(void *) * (double)figures->points;
}
