/*
 * Times calls on the monotonic clock, takes medians from a sorted copy so the caller's array keeps
 * its order, and times child processes whose standard output goes to a file. run_wc reduces
 * time_program's result to whether the program ran.
 */
#include "bench/timing.h"

#include <fcntl.h>
#include <math.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>

extern char **environ;

double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double median(const double *values, int count) {
    if (count <= 0 || count > MAX_MEDIAN) {
        return NAN;
    }
    double sorted[MAX_MEDIAN];
    std::copy(values, values + count, sorted);
    std::sort(sorted, sorted + count);
    // An odd count takes the middle value and an even count the mean of the two middle ones:
    // sorted 1 2 3 5 gives 0.5 * (2 + 3) = 2.5.
    return count % 2 ? sorted[count / 2] : 0.5 * (sorted[count / 2 - 1] + sorted[count / 2]);
}

double time_program(char *const *argv, const char *out_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The clock starts before the spawn, so the time includes starting the process.
    double start = now_seconds();
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        return -1.0;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1.0;
    }
    double elapsed = now_seconds() - start;
    // A failed wait, a signal or a nonzero exit status all give -1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1.0;
}

// `wc -l FILE`, its output thrown away.
int run_wc(const char *name) {
    char arg0[] = "wc";
    char arg1[] = "-l";
    char *argv[] = {arg0, arg1, const_cast<char *>(name), nullptr};
    return time_program(argv, "/dev/null") >= 0.0;
}
