// The clock of the benchmark: times of calls in this process, medians over
// rounds, and times of programs run as processes of their own.
#ifndef SKEILO_BENCH_TIMING_H
#define SKEILO_BENCH_TIMING_H

#include <stdint.h>

// Seconds on the monotonic clock.
double now_seconds();

// Runs `work` until at least `min_seconds` have passed (at least once) and
// returns the time of one call.
template <typename Work> double time_per_call(Work work, double min_seconds) {
    int64_t calls = 0;
    double start = now_seconds();
    double elapsed = 0.0;
    do {
        work();
        calls++;
        elapsed = now_seconds() - start;
    } while (elapsed < min_seconds);
    return elapsed / (double)calls;
}

// The median of `count` values (at most MAX_MEDIAN, else NaN), left in their
// order: the rounds' figures are paired by index afterwards.
enum { MAX_MEDIAN = 64 };
double median(const double *values, int count);

// Runs the program `argv` as a process of its own with its standard output
// going to `out_path`, and returns its time (spawn to exit), or a negative
// number when it cannot be started or does not exit with 0.
double time_program(char *const *argv, const char *out_path);

// `wc -l FILE`, its output thrown away: 1 when it ran.
int run_wc(const char *name);

#endif
