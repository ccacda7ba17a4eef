// The peak memory of one whole run, measured in a fresh child process per
// file (this program again, with --peak), started before the parent has
// allocated anything large: Linux carries the parent's peak into a child's
// ru_maxrss across exec, so the parent must still be small.
#ifndef SKEILO_BENCH_PEAK_MEMORY_H
#define SKEILO_BENCH_PEAK_MEMORY_H

struct PeakFigures {
    long long keys;   // n0 + n1 + n2
    long long points; // N
    long baseline_kib;
    long maxrss_kib;
    long hwm_kib;
};

// The child side: one whole run of `name`, then its figures on one line of
// standard output. Returns the exit status.
int peak_main(const char *name);

// The parent side: runs `self` --peak `name` and reads its figures. Returns
// 1 when they came.
int measure_peak(const char *self, const char *name, PeakFigures *figures);

// The memory the design needs: the three key arrays, the path and the point
// identifier array.
double design_minimum_bytes(const PeakFigures *figures);

#endif
