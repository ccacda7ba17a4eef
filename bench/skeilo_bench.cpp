// skeilo-bench: measures the reader, the merge and the whole run of the
// command on generated motion files, and prints the ratios that matter
// (against a plain line scan, against `wc -l`, against smaller files, against
// the memory the design needs). Every figure of one table comes from one run
// of this program, with the measurements of all files interleaved round by
// round, so that a slow moment of the machine touches all of them alike.
//
//   skeilo-bench [--rounds R] DATA_DIR   the table, on DATA_DIR/{shared,different}-1eK.mot
//   skeilo-bench --peak FILE             one whole run in this process; prints its peak memory
//   skeilo-bench --count FILE            the fast count against the direct definition
//   skeilo-bench --file FILE             quick times of one file (scan, read, run, merge, count),
//                                        with reused memory
//
// The read, the merge and the whole run allocate their arrays through the
// project's heap seam, and are timed twice: with fresh memory (the native heap
// as a new process has it: every large block a new mapping, first touched by
// the run, as in the first run of the command in a new host process) and with
// reused memory (blocks kept between runs, so the figure is the code's own
// work). On virtual machines where a first touch of a page is slow, the two
// differ a lot; the table shows that cost too.
//
// Peak memory is measured in a fresh child process per file, started before
// this process has allocated anything large: Linux carries the parent's peak
// into a child's ru_maxrss across exec, so the parent must still be small.
#include <fcntl.h>
#include <malloc.h>
#include <math.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "path/curve_output.h"
#include "platform/heap.h"
#include "platform/heap_hooks.h"
#include "include/host_interface.h"
#include "motion/motion_reader.h"
#include "path/resample.h"
#include "platform/text_stream.h"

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

// read_tracks for the modes that take one file from the command line.
static int read_tracks_or_say(const char *name, MotionTracks *tracks) {
    if (!read_tracks(name, tracks)) {
        fprintf(stderr, "skeilo-bench: cannot open %s\n", name);
        return 0;
    }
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
static int64_t whole_run(const char *name, int64_t *keys_read = nullptr) {
    MotionTracks tracks;
    if (!read_tracks(name, &tracks)) {
        return -1;
    }
    if (keys_read != nullptr) {
        *keys_read =
            (int64_t)tracks.tracks[0].count + tracks.tracks[1].count + tracks.tracks[2].count;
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

// --- Where the run's memory comes from ----------------------------------------

enum MemoryMode { FRESH_MEMORY, REUSED_MEMORY, MODE_COUNT };

// Fresh: the native heap as shipped, with glibc's mapping threshold held at
// its starting value (128 KiB), as in a new process: every block from there
// up is a new mapping, unmapped again on release, so each run first-touches
// all of its large memory, with the huge page advice the heap gives the
// largest blocks. Held, because glibc would raise it after the first release
// and then keep such blocks for reuse.
//
// fresh_alloc maps a block with no advice at all, for the first touch figure:
// the mapping's size is kept in a header in front of the block (64 bytes keep
// the block's alignment).
enum { FRESH_HEADER = 64 };

static void *fresh_alloc(size_t size, void *context) {
    (void)context;
    size_t total = size + FRESH_HEADER;
    void *map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        return nullptr;
    }
    *(size_t *)map = total;
    return (char *)map + FRESH_HEADER;
}

static void fresh_release(void *block, void *context) {
    (void)context;
    char *map = (char *)block - FRESH_HEADER;
    munmap(map, *(size_t *)map);
}

// Reused: released blocks are kept and handed out again (the smallest kept
// block that is large enough), so after a first run nothing is touched for
// the first time.
struct PoolBlock {
    void *block;
    size_t capacity;
    int in_use;
};

enum { POOL_SIZE = 64 };
static PoolBlock pool[POOL_SIZE];
static int pool_count;

static void *pool_alloc(size_t size, void *context) {
    (void)context;
    int best = -1;
    for (int i = 0; i < pool_count; i++) {
        if (!pool[i].in_use && pool[i].capacity >= size &&
            (best < 0 || pool[i].capacity < pool[best].capacity)) {
            best = i;
        }
    }
    if (best >= 0) {
        pool[best].in_use = 1;
        return pool[best].block;
    }
    void *block = malloc(size);
    if (block != nullptr && pool_count < POOL_SIZE) {
        pool[pool_count].block = block;
        pool[pool_count].capacity = size;
        pool[pool_count].in_use = 1;
        pool_count++;
    }
    return block;
}

static void pool_release(void *block, void *context) {
    (void)context;
    for (int i = 0; i < pool_count; i++) {
        if (pool[i].block == block) {
            pool[i].in_use = 0;
            return;
        }
    }
    free(block);
}

static void hold_mapping_threshold() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

static void use_memory(MemoryMode mode) {
    static const HeapHooks reuse = {pool_alloc, pool_release, nullptr};
    heap_set_hooks(mode == REUSED_MEMORY ? &reuse : nullptr);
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
    char label[32];
    int exponent;
    double megabytes;
    int64_t lines;
    int64_t keys;
    int64_t points;
    MotionTracks tracks; // kept for the merge measurements
    double scan[MAX_ROUNDS];
    double wc[MAX_ROUNDS];
    double read[MODE_COUNT][MAX_ROUNDS];
    double run[MODE_COUNT][MAX_ROUNDS];
    double merge[MODE_COUNT][MAX_ROUNDS];
    // Ratios taken round by round, so that the two sides of each come from
    // the same moment.
    double scan_per_wc[MAX_ROUNDS];
    double run_per_scan[MODE_COUNT][MAX_ROUNDS];
    double read_per_scan[MODE_COUNT][MAX_ROUNDS];
    double run_per_read[MODE_COUNT][MAX_ROUNDS];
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
    double load[3] = {0, 0, 0};
    FILE *loadavg = fopen("/proc/loadavg", "r");
    if (loadavg != nullptr) {
        if (fscanf(loadavg, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
            load[0] = load[1] = load[2] = 0;
        }
        fclose(loadavg);
    }
    printf("machine: %ld cores online, CPU %s, load average %.1f %.1f %.1f at start\n", cores,
           model, load[0], load[1], load[2]);
}

// The time per 4 KiB page to touch 64 MiB of fresh memory for the first
// time: in a plain mapping, or (through_heap) in a block from the native
// heap, which advises huge pages for it.
static double first_touch_per_page(int through_heap) {
    const size_t bytes = (size_t)64 << 20;
    double start = now_seconds();
    char *block = (char *)(through_heap ? heap_alloc(bytes) : fresh_alloc(bytes, nullptr));
    if (block == nullptr) {
        return NAN;
    }
    for (size_t i = 0; i < bytes; i += 4096) {
        block[i] = 1;
    }
    if (through_heap) {
        heap_free(block);
    } else {
        fresh_release(block, nullptr);
    }
    return (now_seconds() - start) / (double)(bytes / 4096);
}

// One row of the target table; all_ok[mode] is cleared when the row misses.
static void print_ratio_row(const char *measure, const char *label, const double *by_mode,
                            double limit, int at_most, int *all_ok) {
    int ok[MODE_COUNT];
    for (int m = 0; m < MODE_COUNT; m++) {
        ok[m] = at_most ? by_mode[m] <= limit : by_mode[m] >= limit;
        all_ok[m] &= ok[m];
    }
    char target[32];
    snprintf(target, sizeof target, "%s %.1fx", at_most ? "<=" : ">=", limit);
    printf("%-34s %-20s %9.2fx %9.2fx %9s   %s / %s\n", measure, label, by_mode[FRESH_MEMORY],
           by_mode[REUSED_MEMORY], target, verdict(ok[FRESH_MEMORY]), verdict(ok[REUSED_MEMORY]));
}

static int table_main(const char *self, const char *data_dir, int rounds) {
    init_discard_host();
    print_machine();
    hold_mapping_threshold();

    // Files first, and the peak memory children while this process is small.
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            c->exponent = SIZE_EXPONENTS[s];
            snprintf(c->path, sizeof c->path, "%s/%s-1e%d.mot", data_dir, VARIANT_NAMES[v],
                     c->exponent);
            snprintf(c->label, sizeof c->label, "%s-1e%d", VARIANT_NAMES[v], c->exponent);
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
    double touch[MAX_ROUNDS];
    double touch_heap[MAX_ROUNDS];
    for (int r = 0; r < rounds; r++) {
        fprintf(stderr, "round %d of %d\n", r + 1, rounds);
        touch[r] = first_touch_per_page(0);
        touch_heap[r] = first_touch_per_page(1);
        for (int v = 0; v < VARIANT_COUNT; v++) {
            for (int s = 0; s < SIZE_COUNT; s++) {
                FileCase *c = &cases[v][s];
                const char *path = c->path;
                c->scan[r] = time_per_call([&] { scan_lines(path); }, min_seconds);
                c->wc[r] = time_per_call([&] { run_wc(path); }, min_seconds);
                c->scan_per_wc[r] = c->scan[r] / c->wc[r];
                for (int m = 0; m < MODE_COUNT; m++) {
                    use_memory((MemoryMode)m);
                    if (m == REUSED_MEMORY) {
                        // Untimed: lets the pool hold every block these need.
                        read_only(path);
                        whole_run(path);
                        merge_only(&c->tracks);
                    }
                    c->read[m][r] = time_per_call([&] { read_only(path); }, min_seconds);
                    c->run[m][r] = time_per_call([&] { whole_run(path); }, min_seconds);
                    c->merge[m][r] = time_per_call([&] { merge_only(&c->tracks); }, min_seconds);
                    heap_set_hooks(nullptr);
                    c->run_per_scan[m][r] = c->run[m][r] / c->scan[r];
                    c->read_per_scan[m][r] = c->read[m][r] / c->scan[r];
                    c->run_per_read[m][r] = c->run[m][r] / c->read[m][r];
                }
            }
        }
    }

    // The count, fast and direct, on the same tracks, alternately.
    double count_fast[VARIANT_COUNT][2];
    double count_direct[VARIANT_COUNT][2];
    int count_equal[VARIANT_COUNT][2];
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int k = 0; k < 2; k++) {
            fprintf(stderr, "count, %s\n", cases[v][1 + k].label);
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
    printf("rounds: %d; every figure is a median over the rounds, every ratio the median of\n"
           "the ratios taken round by round\n",
           rounds);
    printf("first touch of fresh memory on this machine: %.2f us per 4 KiB page; %.2f us in\n"
           "a block from the native heap (huge pages advised)\n\n",
           1e6 * median(touch, rounds), 1e6 * median(touch_heap, rounds));
    printf("times in ms; read, run and merge with fresh / reused memory\n");
    printf("%-16s %6s %8s %8s %8s %8s %17s %17s %17s\n", "file", "MB", "points", "wc -l", "scan",
           "", "read", "run", "merge");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            printf("%-16s %6.1f %8lld %8.2f %8.2f %8s %8.2f %8.2f %8.2f %8.2f %8.3f %8.3f\n",
                   c->label, c->megabytes, (long long)c->points, 1e3 * median(c->wc, rounds),
                   1e3 * median(c->scan, rounds), "", 1e3 * median(c->read[0], rounds),
                   1e3 * median(c->read[1], rounds), 1e3 * median(c->run[0], rounds),
                   1e3 * median(c->run[1], rounds), 1e3 * median(c->merge[0], rounds),
                   1e3 * median(c->merge[1], rounds));
        }
    }

    printf("\nthroughput in MB of file per second (read and run with reused memory)\n");
    printf("%-16s %10s %10s %10s %10s\n", "file", "wc -l", "scan", "read", "run");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            printf("%-16s %10.0f %10.0f %10.0f %10.0f\n", c->label,
                   c->megabytes / median(c->wc, rounds), c->megabytes / median(c->scan, rounds),
                   c->megabytes / median(c->read[REUSED_MEMORY], rounds),
                   c->megabytes / median(c->run[REUSED_MEMORY], rounds));
        }
    }

    printf("\nratios against the targets; fresh: the run first-touches all its memory (as the\n"
           "first run in a new host process does), reused: its arrays come from memory kept\n"
           "between runs (the code's own work only)\n");
    printf("%-34s %-20s %10s %10s %9s   %s\n", "measure", "file", "fresh", "reused", "target",
           "ok fresh / reused");
    int all_ok[MODE_COUNT] = {1, 1};
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            double by_mode[MODE_COUNT];
            for (int m = 0; m < MODE_COUNT; m++) {
                by_mode[m] = median(c->run_per_scan[m], rounds);
            }
            print_ratio_row("1. whole run / plain line scan", c->label, by_mode, 2.0, 1, all_ok);
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            double ratio = median(c->scan_per_wc, rounds);
            double by_mode[MODE_COUNT] = {ratio, ratio};
            print_ratio_row("2. plain line scan / wc -l", c->label, by_mode, 3.0, 1, all_ok);
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int k = 0; k < 2; k++) {
            FileCase *c = &cases[v][1 + k];
            double speedup = count_direct[v][k] / count_fast[v][k];
            if (!count_equal[v][k]) {
                all_ok[FRESH_MEMORY] = all_ok[REUSED_MEMORY] = 0;
                printf("the fast and the direct count differ on %s\n", c->label);
            }
            // The count allocates nothing for these files (their keys are in
            // time order), so both columns hold the one figure.
            int ok = k == 0 || speedup >= 100.0;
            if (!ok) {
                all_ok[FRESH_MEMORY] = all_ok[REUSED_MEMORY] = 0;
            }
            printf("%-34s %-20s %9.0fx %9.0fx %9s   %s\n", "3. count: direct / fast time", c->label,
                   speedup, speedup, k == 0 ? "(info)" : ">= 100x",
                   k == 0 ? ""
                   : ok   ? "yes / yes"
                          : "NO / NO");
        }
    }
    for (int what = 0; what < 2; what++) {
        for (int v = 0; v < VARIANT_COUNT; v++) {
            for (int s = 2; s < SIZE_COUNT; s++) {
                FileCase *small = &cases[v][s - 1];
                FileCase *large = &cases[v][s];
                double by_mode[MODE_COUNT];
                for (int m = 0; m < MODE_COUNT; m++) {
                    double *a = what == 0 ? large->merge[m] : large->run[m];
                    double *b = what == 0 ? small->merge[m] : small->run[m];
                    by_mode[m] = median(a, rounds) / median(b, rounds);
                }
                char label[48];
                snprintf(label, sizeof label, "%s 1e%d->1e%d", VARIANT_NAMES[v], small->exponent,
                         large->exponent);
                print_ratio_row(what == 0 ? "4. merge time per 10x keys"
                                          : "4. whole run time per 10x keys",
                                label, by_mode, 12.0, 1, all_ok);
            }
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            if (!c->has_peak) {
                all_ok[FRESH_MEMORY] = all_ok[REUSED_MEMORY] = 0;
                printf("%-34s %-20s %10s\n", "5. peak memory", c->label, "failed");
                continue;
            }
            double minimum = design_minimum_bytes(&c->peak);
            double peak = 1024.0 * (double)c->peak.maxrss_kib;
            double limit = 1.25 * minimum + 16.0 * 1048576.0;
            all_ok[FRESH_MEMORY] &= peak <= limit;
            all_ok[REUSED_MEMORY] &= peak <= limit;
            printf("%-34s %-20s %8.1f MiB (one run) <= %.1f MiB   %s\n", "5. peak memory", c->label,
                   peak / 1048576.0, limit / 1048576.0, verdict(peak <= limit));
        }
    }

    printf("\npeak memory of one whole run (malloc as shipped), in MiB; design minimum =\n"
           "16*(n0+n1+n2) + 24*N + %d*N bytes; 'at start' is the process before the run\n",
           (int)sizeof(void *));
    printf("%-16s %10s %10s %10s %10s %13s %17s\n", "file", "minimum", "ru_maxrss", "VmHWM",
           "at start", "peak/minimum", "(peak-start)/min");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            if (!c->has_peak) {
                continue;
            }
            double minimum = design_minimum_bytes(&c->peak);
            double peak = 1024.0 * (double)c->peak.maxrss_kib;
            double start = 1024.0 * (double)c->peak.baseline_kib;
            printf("%-16s %10.1f %10.1f %10.1f %10.1f %12.2fx %16.2fx\n", c->label,
                   minimum / 1048576.0, peak / 1048576.0, (double)c->peak.hwm_kib / 1024.0,
                   start / 1048576.0, peak / minimum, (peak - start) / minimum);
        }
    }

    printf("\nother ratios (information), fresh / reused memory\n");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            printf("%-44s %-16s %6.2fx %6.2fx\n", "read (reader + parser) / plain line scan",
                   c->label, median(c->read_per_scan[0], rounds),
                   median(c->read_per_scan[1], rounds));
            printf("%-44s %-16s %6.2fx %6.2fx\n", "whole run / read alone", c->label,
                   median(c->run_per_read[0], rounds), median(c->run_per_read[1], rounds));
        }
    }
    // Growth per 10x keys: of the plain scan, whose work per line is fixed,
    // so that its growth shows what the memory hierarchy adds (a file of
    // 10^4 keys and its arrays stay in the processor's caches, larger ones do
    // not); and of the merge and the whole run over the whole range, 10^4 to
    // 10^6 (the square root of the ratio of their times).
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 2; s < SIZE_COUNT; s++) {
            char label[48];
            snprintf(label, sizeof label, "%s 1e%d->1e%d", VARIANT_NAMES[v],
                     cases[v][s - 1].exponent, cases[v][s].exponent);
            double growth = median(cases[v][s].scan, rounds) / median(cases[v][s - 1].scan, rounds);
            printf("%-44s %-22s %6.2fx\n", "plain line scan time per 10x keys", label, growth);
        }
        FileCase *low = &cases[v][1];
        FileCase *high = &cases[v][SIZE_COUNT - 1];
        double per_step[2][MODE_COUNT];
        for (int m = 0; m < MODE_COUNT; m++) {
            per_step[0][m] = sqrt(median(high->merge[m], rounds) / median(low->merge[m], rounds));
            per_step[1][m] = sqrt(median(high->run[m], rounds) / median(low->run[m], rounds));
        }
        char label[48];
        snprintf(label, sizeof label, "%s 1e%d->1e%d", VARIANT_NAMES[v], low->exponent,
                 high->exponent);
        printf("%-44s %-16s %6.2fx %6.2fx\n", "merge time per 10x keys, whole range", label,
               per_step[0][0], per_step[0][1]);
        printf("%-44s %-16s %6.2fx %6.2fx\n", "whole run time per 10x keys, whole range", label,
               per_step[1][0], per_step[1][1]);
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int k = 0; k < 2; k++) {
            printf("%-44s %-16s fast %.3f ms, direct %.1f ms\n", "count times",
                   cases[v][1 + k].label, 1e3 * count_fast[v][k], 1e3 * count_direct[v][k]);
        }
    }
    printf("\nall targets met: with fresh memory %s, with reused memory %s\n",
           all_ok[FRESH_MEMORY] ? "yes" : "no", all_ok[REUSED_MEMORY] ? "yes" : "no");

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
    if (!read_tracks_or_say(name, &tracks)) {
        return 1;
    }
    // Reused memory, so that a profile shows the code's own work.
    use_memory(REUSED_MEMORY);
    whole_run(name);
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
    heap_set_hooks(nullptr);
    release_motion_tracks(&tracks);
    return 0;
}

// The count on one file's tracks: the fast count (median of five) and the
// direct definition (once: it is quadratic), in the same run.
static int count_main(const char *name) {
    MotionTracks tracks;
    if (!read_tracks_or_say(name, &tracks)) {
        return 1;
    }
    enum { ROUNDS = 5 };
    double fast[ROUNDS];
    int64_t fast_count = 0;
    for (int r = 0; r < ROUNDS; r++) {
        fast[r] = time_per_call([&] { fast_count = count_path_points(&tracks); }, 0.05);
    }
    int64_t direct_count = 0;
    double direct = time_per_call([&] { direct_count = count_path_points_direct(&tracks); }, 0.0);
    printf("keys %d/%d/%d: fast count %lld in %.3f ms, direct count %lld in %.1f ms, %.0fx\n",
           (int)tracks.tracks[0].count, (int)tracks.tracks[1].count, (int)tracks.tracks[2].count,
           (long long)fast_count, 1e3 * median(fast, ROUNDS), (long long)direct_count, 1e3 * direct,
           direct / median(fast, ROUNDS));
    release_motion_tracks(&tracks);
    return fast_count == direct_count ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "--count") == 0) {
        return count_main(argv[2]);
    }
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
        fputs("usage: skeilo-bench [--rounds R] DATA_DIR | --peak FILE | --file FILE | --count "
              "FILE\n",
              stderr);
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
