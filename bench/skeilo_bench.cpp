// skeilo-bench: measures the reader, the merge and the whole run of the
// command on generated motion files, and prints the ratios that matter
// (against a plain line scan, against `wc -l`, against smaller files, against
// the memory the design needs). Every figure of one table comes from one run
// of this program, with the measurements of all files interleaved round by
// round, so that a slow moment of the machine touches all of them alike.
//
//   skeilo-bench [--rounds R] DATA_DIR   the table, on DATA_DIR/{shared,different}-1eK.mot
//   skeilo-bench --peak FILE             one whole run in this process; prints its peak memory
//   skeilo-bench --file FILE             quick times of one file (scan, read, run, merge, count)
//
// Peak memory is measured in a fresh child process per file, started before
// this process has allocated anything large: Linux carries the parent's peak
// into a child's ru_maxrss across exec, so the parent must still be small.
#include <fcntl.h>
#include <math.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "curve_output.h"
#include "heap.h"
#include "host_interface.h"
#include "motion_reader.h"
#include "resample.h"
#include "text_stream.h"

extern char **environ;

// --- A host that discards what it is given ---------------------------------

static intptr_t discarded_points;

static LWPntID discard_add_point(void *state, double *xyz) {
    (void)state;
    (void)xyz;
    discarded_points++;
    return reinterpret_cast<LWPntID>(discarded_points);
}

static void *discard_add_curve(void *state, const char *surface, int count, const LWPntID *points,
                               int flags) {
    (void)state;
    (void)surface;
    (void)count;
    (void)points;
    (void)flags;
    return nullptr;
}

static void discard_done(void *state, int error, int selm) {
    (void)state;
    (void)error;
    (void)selm;
}

static MeshEditOp discard_edit;

static MeshEditOp *discard_edit_begin(int pntBuf, int polBuf, int select) {
    (void)pntBuf;
    (void)polBuf;
    (void)select;
    return &discard_edit;
}

static LWModCommand discard_command;

static void init_discard_host() {
    memset(&discard_edit, 0, sizeof discard_edit);
    discard_edit.addPoint = discard_add_point;
    discard_edit.addCurve = discard_add_curve;
    discard_edit.done = discard_done;
    memset(&discard_command, 0, sizeof discard_command);
    discard_command.editBegin = discard_edit_begin;
}

// --- The measured work -------------------------------------------------------

// The stream is large (its buffer is inline); one is enough.
static TextStream stream;

// The plain scan: every line through the same line reader, nothing parsed.
static int64_t scan_lines(const char *name) {
    if (!text_stream_open(&stream, name)) {
        return -1;
    }
    char line[LINE_BUFFER_SIZE];
    int64_t lines = 0;
    while (text_stream_read_line(&stream, line, KEY_LINE_LIMIT)) {
        lines++;
    }
    text_stream_close(&stream);
    return lines;
}

static int read_tracks(const char *name, MotionTracks *tracks) {
    if (!text_stream_open(&stream, name)) {
        return 0;
    }
    *tracks = read_motion_file(&stream);
    text_stream_close(&stream);
    return 1;
}

// Read and release: the reader and the key line parser.
static int64_t read_only(const char *name) {
    MotionTracks tracks;
    if (!read_tracks(name, &tracks)) {
        return -1;
    }
    int64_t keys =
        (int64_t)tracks.tracks[0].count + tracks.tracks[1].count + tracks.tracks[2].count;
    release_motion_tracks(&tracks);
    return keys;
}

// The whole run after the form: open, read, close, merge, emit, release, in
// the command's own order.
static int64_t whole_run(const char *name) {
    MotionTracks tracks;
    if (!read_tracks(name, &tracks)) {
        return -1;
    }
    PathPoint *points = nullptr;
    int32_t count = 0;
    if (resample_path(&tracks, &points, &count)) {
        emit_path_curve(&discard_command, points, count);
    }
    heap_free(points);
    release_motion_tracks(&tracks);
    return count;
}

static int64_t merge_only(const MotionTracks *tracks) {
    PathPoint *points = nullptr;
    int32_t count = 0;
    if (!resample_path(tracks, &points, &count)) {
        return -1;
    }
    heap_free(points);
    return count;
}

// --- Timing ------------------------------------------------------------------

static double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Runs `work` until at least `min_seconds` have passed (at least once) and
// returns the time of one call.
template <typename Work> static double time_per_call(Work work, double min_seconds) {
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

static double median(double *values, int count) {
    if (count == 0) {
        return NAN;
    }
    std::sort(values, values + count);
    return count % 2 ? values[count / 2] : 0.5 * (values[count / 2 - 1] + values[count / 2]);
}

// `wc -l FILE` as a process of its own, its output thrown away.
static int run_wc(const char *name) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char arg0[] = "wc";
    char arg1[] = "-l";
    char *argv[] = {arg0, arg1, const_cast<char *>(name), nullptr};
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        return 0;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return 0;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// --- Peak memory ---------------------------------------------------------------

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

// The child side: one whole run, then its figures on one line.
static int peak_main(const char *name) {
    long baseline = maxrss_kib();
    MotionTracks tracks;
    if (!read_tracks(name, &tracks)) {
        fprintf(stderr, "skeilo-bench: cannot open %s\n", name);
        return 1;
    }
    int64_t keys =
        (int64_t)tracks.tracks[0].count + tracks.tracks[1].count + tracks.tracks[2].count;
    PathPoint *points = nullptr;
    int32_t count = 0;
    if (resample_path(&tracks, &points, &count)) {
        emit_path_curve(&discard_command, points, count);
    }
    heap_free(points);
    release_motion_tracks(&tracks);
    printf("%lld %lld %ld %ld %ld\n", (long long)keys, (long long)count, baseline, maxrss_kib(),
           status_kib("VmHWM"));
    return 0;
}

struct PeakFigures {
    long long keys;   // n0 + n1 + n2
    long long points; // N
    long baseline_kib;
    long maxrss_kib;
    long hwm_kib;
};

static int measure_peak(const char *self, const char *name, PeakFigures *figures) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    char arg1[] = "--peak";
    char *argv[] = {const_cast<char *>(self), arg1, const_cast<char *>(name), nullptr};
    pid_t pid = 0;
    int failed = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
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
    return fields == 5 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The memory the design needs: the three key arrays, the path and the point
// identifier array.
static double design_minimum_bytes(const PeakFigures *figures) {
    return 16.0 * (double)figures->keys + 24.0 * (double)figures->points +
           (double)sizeof(void *) * (double)figures->points;
}

// --- The table -------------------------------------------------------------------

enum { SIZE_COUNT = 4, VARIANT_COUNT = 2, MAX_ROUNDS = 31 };

static const int SIZE_EXPONENTS[SIZE_COUNT] = {3, 4, 5, 6};
static const char *const VARIANT_NAMES[VARIANT_COUNT] = {"shared", "different"};

struct FileCase {
    char path[1024];
    int exponent;
    int variant;
    double megabytes;
    int64_t lines;
    int64_t keys;
    int64_t points;
    MotionTracks tracks; // kept for the merge measurements
    double scan[MAX_ROUNDS];
    double wc[MAX_ROUNDS];
    double read[MAX_ROUNDS];
    double run[MAX_ROUNDS];
    double merge[MAX_ROUNDS];
    double scan_per_wc[MAX_ROUNDS];
    double run_per_scan[MAX_ROUNDS];
    double read_per_scan[MAX_ROUNDS];
    double run_per_read[MAX_ROUNDS];
    PeakFigures peak;
    int has_peak;
};

static FileCase cases[VARIANT_COUNT][SIZE_COUNT];

static const char *verdict(int ok) {
    return ok ? "yes" : "NO";
}

static void print_machine() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    char model[256] = "unknown";
    FILE *cpuinfo = fopen("/proc/cpuinfo", "r");
    if (cpuinfo != nullptr) {
        char line[512];
        while (fgets(line, sizeof line, cpuinfo) != nullptr) {
            if (strncmp(line, "model name", 10) == 0) {
                const char *colon = strchr(line, ':');
                if (colon != nullptr) {
                    snprintf(model, sizeof model, "%s", colon + 2);
                    model[strcspn(model, "\n")] = '\0';
                }
                break;
            }
        }
        fclose(cpuinfo);
    }
    printf("machine: %ld cores online, CPU %s\n", cores, model);
}

static int table_main(const char *self, const char *data_dir, int rounds) {
    init_discard_host();
    print_machine();

    // Files first, and the peak memory children while this process is small.
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            c->exponent = SIZE_EXPONENTS[s];
            c->variant = v;
            snprintf(c->path, sizeof c->path, "%s/%s-1e%d.mot", data_dir, VARIANT_NAMES[v],
                     c->exponent);
            struct stat info;
            if (stat(c->path, &info) != 0) {
                fprintf(stderr, "skeilo-bench: missing %s (run bench/run.sh)\n", c->path);
                return 1;
            }
            c->megabytes = (double)info.st_size / 1e6;
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            c->has_peak = measure_peak(self, c->path, &c->peak);
            if (!c->has_peak) {
                fprintf(stderr, "skeilo-bench: peak memory run failed on %s\n", c->path);
            }
        }
    }

    // Check every file once and keep its tracks for the merge.
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            c->lines = scan_lines(c->path);
            c->points = whole_run(c->path);
            if (c->lines < 0 || c->points < 0 || !read_tracks(c->path, &c->tracks)) {
                fprintf(stderr, "skeilo-bench: cannot read %s\n", c->path);
                return 1;
            }
            c->keys = (int64_t)c->tracks.tracks[0].count + c->tracks.tracks[1].count +
                      c->tracks.tracks[2].count;
        }
    }

    // Rounds: every measurement of every file once per round.
    const double min_seconds = 0.05;
    for (int r = 0; r < rounds; r++) {
        fprintf(stderr, "round %d of %d\n", r + 1, rounds);
        for (int v = 0; v < VARIANT_COUNT; v++) {
            for (int s = 0; s < SIZE_COUNT; s++) {
                FileCase *c = &cases[v][s];
                const char *path = c->path;
                c->scan[r] = time_per_call([&] { scan_lines(path); }, min_seconds);
                c->wc[r] = time_per_call([&] { run_wc(path); }, min_seconds);
                c->read[r] = time_per_call([&] { read_only(path); }, min_seconds);
                c->run[r] = time_per_call([&] { whole_run(path); }, min_seconds);
                c->merge[r] = time_per_call([&] { merge_only(&c->tracks); }, min_seconds);
                c->scan_per_wc[r] = c->scan[r] / c->wc[r];
                c->run_per_scan[r] = c->run[r] / c->scan[r];
                c->read_per_scan[r] = c->read[r] / c->scan[r];
                c->run_per_read[r] = c->run[r] / c->read[r];
            }
        }
    }

    // The count, fast and direct, on the same tracks, alternately.
    double count_fast[VARIANT_COUNT][2];
    double count_direct[VARIANT_COUNT][2];
    int count_equal[VARIANT_COUNT][2];
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int k = 0; k < 2; k++) {
            const MotionTracks *tracks = &cases[v][1 + k].tracks;
            double fast[3];
            double direct[3];
            int direct_rounds = k == 0 ? 3 : 1;
            for (int r = 0; r < 3; r++) {
                fast[r] = time_per_call([&] { count_path_points(tracks); }, min_seconds);
                if (r < direct_rounds) {
                    direct[r] = time_per_call([&] { count_path_points_direct(tracks); }, 0.0);
                }
            }
            count_fast[v][k] = median(fast, 3);
            count_direct[v][k] = median(direct, direct_rounds);
            count_equal[v][k] = count_path_points(tracks) == count_path_points_direct(tracks);
        }
    }

    // --- Report ---
    printf("rounds: %d (figures are medians over the rounds)\n\n", rounds);
    printf("%-16s %10s %10s %10s %10s %10s %10s %10s %10s %9s\n", "file", "MB", "lines",
           "keys(XYZ)", "points", "wc -l ms", "scan ms", "read ms", "run ms", "merge ms");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], c->exponent);
            printf("%-16s %10.1f %10lld %10lld %10lld %10.2f %10.2f %10.2f %10.2f %9.3f\n", label,
                   c->megabytes, (long long)c->lines, (long long)c->keys, (long long)c->points,
                   1e3 * median(c->wc, rounds), 1e3 * median(c->scan, rounds),
                   1e3 * median(c->read, rounds), 1e3 * median(c->run, rounds),
                   1e3 * median(c->merge, rounds));
        }
    }

    printf("\nthroughput (MB/s of file):\n");
    printf("%-16s %10s %10s %10s %10s\n", "file", "wc -l", "scan", "read", "run");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], c->exponent);
            printf("%-16s %10.0f %10.0f %10.0f %10.0f\n", label,
                   c->megabytes / median(c->wc, rounds), c->megabytes / median(c->scan, rounds),
                   c->megabytes / median(c->read, rounds), c->megabytes / median(c->run, rounds));
        }
    }

    printf("\nratios against the targets (per-round ratios, median):\n");
    printf("%-44s %-16s %10s %10s %4s\n", "measure", "file", "measured", "target", "ok");
    int all_ok = 1;
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], c->exponent);
            double ratio = median(c->run_per_scan, rounds);
            all_ok &= ratio <= 2.0;
            printf("%-44s %-16s %9.2fx %10s %4s\n", "1. whole run / plain line scan", label, ratio,
                   "<= 2.0x", verdict(ratio <= 2.0));
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], c->exponent);
            double ratio = median(c->scan_per_wc, rounds);
            all_ok &= ratio <= 3.0;
            printf("%-44s %-16s %9.2fx %10s %4s\n", "2. plain line scan / wc -l", label, ratio,
                   "<= 3.0x", verdict(ratio <= 3.0));
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int k = 0; k < 2; k++) {
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], 4 + k);
            double speedup = count_direct[v][k] / count_fast[v][k];
            int ok = count_equal[v][k] && (k == 0 || speedup >= 100.0);
            all_ok &= ok;
            char measured[32];
            snprintf(measured, sizeof measured, "%.0fx%s", speedup, count_equal[v][k] ? "" : "!=");
            printf("%-44s %-16s %10s %10s %4s\n", "3. count: direct time / fast time", label,
                   measured, k == 0 ? "(info)" : ">= 100x", verdict(ok));
        }
    }
    for (int what = 0; what < 2; what++) {
        for (int v = 0; v < VARIANT_COUNT; v++) {
            for (int s = 2; s < SIZE_COUNT; s++) {
                FileCase *small = &cases[v][s - 1];
                FileCase *large = &cases[v][s];
                double ratio = what == 0
                                   ? median(large->merge, rounds) / median(small->merge, rounds)
                                   : median(large->run, rounds) / median(small->run, rounds);
                char label[32];
                snprintf(label, sizeof label, "%s 1e%d->1e%d", VARIANT_NAMES[v], small->exponent,
                         large->exponent);
                all_ok &= ratio <= 12.0;
                printf("%-44s %-16s %9.2fx %10s %4s\n",
                       what == 0 ? "4. merge time per 10x keys" : "4. whole run time per 10x keys",
                       label, ratio, "<= 12x", verdict(ratio <= 12.0));
            }
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], c->exponent);
            if (!c->has_peak) {
                all_ok = 0;
                printf("%-44s %-16s %10s %10s %4s\n", "5. peak memory", label, "failed", "", "NO");
                continue;
            }
            double minimum = design_minimum_bytes(&c->peak);
            double peak = 1024.0 * (double)c->peak.maxrss_kib;
            double limit = 1.25 * minimum + 16.0 * 1048576.0;
            all_ok &= peak <= limit;
            char measured[48];
            char target[48];
            snprintf(measured, sizeof measured, "%.1f MiB", peak / 1048576.0);
            snprintf(target, sizeof target, "<= %.1f MiB", limit / 1048576.0);
            printf("%-44s %-16s %10s %10s %4s\n", "5. peak memory (ru_maxrss of a fresh child)",
                   label, measured, target, verdict(peak <= limit));
        }
    }

    printf("\npeak memory detail (MiB): design minimum = 16*(n0+n1+n2) + 24*N + %d*N bytes\n",
           (int)sizeof(void *));
    printf("%-16s %10s %10s %10s %10s %12s %14s\n", "file", "minimum", "ru_maxrss", "VmHWM",
           "at start", "peak/minimum", "(peak-start)/min");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            if (!c->has_peak) {
                continue;
            }
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], c->exponent);
            double minimum = design_minimum_bytes(&c->peak);
            double peak = 1024.0 * (double)c->peak.maxrss_kib;
            double start = 1024.0 * (double)c->peak.baseline_kib;
            printf("%-16s %10.1f %10.1f %10.1f %10.1f %11.2fx %13.2fx\n", label,
                   minimum / 1048576.0, peak / 1048576.0, (double)c->peak.hwm_kib / 1024.0,
                   start / 1048576.0, peak / minimum, (peak - start) / minimum);
        }
    }

    printf("\nother ratios (information):\n");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], c->exponent);
            printf("%-44s %-16s %9.2fx\n", "read (reader + parser) / plain line scan", label,
                   median(c->read_per_scan, rounds));
            printf("%-44s %-16s %9.2fx\n", "whole run / read alone", label,
                   median(c->run_per_read, rounds));
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int k = 0; k < 2; k++) {
            char label[32];
            snprintf(label, sizeof label, "%s-1e%d", VARIANT_NAMES[v], 4 + k);
            printf("%-44s %-16s fast %.3f ms, direct %.1f ms\n", "count times", label,
                   1e3 * count_fast[v][k], 1e3 * count_direct[v][k]);
        }
    }
    printf("\nall targets met: %s\n", all_ok ? "yes" : "no");

    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            release_motion_tracks(&cases[v][s].tracks);
        }
    }
    return 0;
}

// Quick figures for one file, for profiling work: medians of five rounds.
static int file_main(const char *name) {
    MotionTracks tracks;
    if (!read_tracks(name, &tracks)) {
        fprintf(stderr, "skeilo-bench: cannot open %s\n", name);
        return 1;
    }
    enum { ROUNDS = 5 };
    double scan[ROUNDS], read[ROUNDS], run[ROUNDS], merge[ROUNDS], count[ROUNDS];
    for (int r = 0; r < ROUNDS; r++) {
        scan[r] = time_per_call([&] { scan_lines(name); }, 0.05);
        read[r] = time_per_call([&] { read_only(name); }, 0.05);
        run[r] = time_per_call([&] { whole_run(name); }, 0.05);
        merge[r] = time_per_call([&] { merge_only(&tracks); }, 0.05);
        count[r] = time_per_call([&] { count_path_points(&tracks); }, 0.05);
    }
    printf("scan %.2f ms, read %.2f ms, run %.2f ms, merge %.3f ms, count %.3f ms\n",
           1e3 * median(scan, ROUNDS), 1e3 * median(read, ROUNDS), 1e3 * median(run, ROUNDS),
           1e3 * median(merge, ROUNDS), 1e3 * median(count, ROUNDS));
    release_motion_tracks(&tracks);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "--peak") == 0) {
        init_discard_host();
        return peak_main(argv[2]);
    }
    if (argc == 3 && strcmp(argv[1], "--file") == 0) {
        init_discard_host();
        return file_main(argv[2]);
    }
    int rounds = 5;
    int arg = 1;
    if (argc >= 3 && strcmp(argv[1], "--rounds") == 0) {
        rounds = atoi(argv[2]);
        arg = 3;
    }
    if (argc - arg != 1 || rounds < 1 || rounds > MAX_ROUNDS) {
        fputs("usage: skeilo-bench [--rounds R] DATA_DIR | --peak FILE | --file FILE\n", stderr);
        return 2;
    }
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        fputs("skeilo-bench: cannot find its own program file\n", stderr);
        return 1;
    }
    self[length] = '\0';
    return table_main(self, argv[arg], rounds);
}
