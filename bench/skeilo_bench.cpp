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

// The median of `count` values (at most MAX_MEDIAN), left in their order:
// the rounds' figures are paired by index afterwards.
enum { MAX_MEDIAN = 64 };

static double median(const double *values, int count) {
    if (count <= 0 || count > MAX_MEDIAN) {
        return NAN;
    }
    double sorted[MAX_MEDIAN];
    std::copy(values, values + count, sorted);
    std::sort(sorted, sorted + count);
    return count % 2 ? sorted[count / 2] : 0.5 * (sorted[count / 2 - 1] + sorted[count / 2]);
}

// Runs the program `argv` as a process of its own with its standard output
// going to `out_path`, and returns its time (spawn to exit), or a negative
// number when it cannot be started or does not exit with 0.
static double time_program(char *const *argv, const char *out_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1.0;
}

// `wc -l FILE`, its output thrown away.
static int run_wc(const char *name) {
    char arg0[] = "wc";
    char arg1[] = "-l";
    char *argv[] = {arg0, arg1, const_cast<char *>(name), nullptr};
    return time_program(argv, "/dev/null") >= 0.0;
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
// The programs are timed on the files from this size up (10^5 and 10^6).
enum { FIRST_PROGRAM_SIZE = 2 };

// The programs the table times as processes of their own.
struct Programs {
    const char *path_tool; // skeilo-path
    const char *host_tool; // the native skeilo-host
    const char *wine;      // wine64, or null: no Wine rows
    const char *host64;    // skeilo-host64.exe
    const char *module64;  // zarnu_skeilo64.p
    const char *out_dir;   // where the runners' outputs go
};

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
    double print[MAX_ROUNDS];  // skeilo-path FILE, every point printed
    double native[MAX_ROUNDS]; // the native runner, output to a file
    double wine[MAX_ROUNDS];   // the 64-bit module under Wine, output to a file
    PeakFigures peak;
    int has_peak;
};

static FileCase cases[VARIANT_COUNT][SIZE_COUNT];

// The figures of one measure over the rounds. Ratios are taken round by round,
// so that the two sides of each come from the same moment; `low` and `high`
// are the second lowest and second highest of five rounds (the quartiles in
// general), `least` and `most` the extremes.
struct Spread {
    double median, low, high, least, most;
};

static Spread spread_of(const double *values, int count) {
    double sorted[MAX_ROUNDS];
    std::copy(values, values + count, sorted);
    std::sort(sorted, sorted + count);
    Spread s;
    s.median = median(sorted, count);
    s.low = sorted[(count - 1) / 4];
    s.high = sorted[count - 1 - (count - 1) / 4];
    s.least = sorted[0];
    s.most = sorted[count - 1];
    return s;
}

// A verdict that a loaded machine does not flip from one run to the next: a
// target is met when three quarters of the rounds meet it, missed when three
// quarters miss it by more than a tenth, and otherwise unsure. (Runs side by
// side with other work on this machine moved single ratios by a fifth and
// more between runs; the margin keeps such a move from turning "yes" into
// "NO".)
enum Verdict { MET, UNSURE, MISSED };

static const double MISS_MARGIN = 1.10;

static Verdict judge_at_most(const Spread &s, double limit) {
    if (s.high <= limit) {
        return MET;
    }
    return s.low > limit * MISS_MARGIN ? MISSED : UNSURE;
}

static const char *verdict_text(Verdict v) {
    return v == MET ? "yes" : v == MISSED ? "NO" : "unsure";
}

// The rows of the target table, printed at the end and written as Markdown.
enum { MAX_ROWS = 64 };

struct TargetRow {
    char measure[64];
    char file[32];
    char measured[96];
    char target[32];
    Verdict verdict;
};

static TargetRow rows[MAX_ROWS];
static int row_count;

static void add_row(const char *measure, const char *file, const char *measured, const char *target,
                    Verdict verdict) {
    if (row_count == MAX_ROWS) {
        return;
    }
    TargetRow *row = &rows[row_count++];
    snprintf(row->measure, sizeof row->measure, "%s", measure);
    snprintf(row->file, sizeof row->file, "%s", file);
    snprintf(row->measured, sizeof row->measured, "%s", measured);
    snprintf(row->target, sizeof row->target, "%s", target);
    row->verdict = verdict;
}

// A ratio row judged against "<= limit": the median and the range.
static void add_ratio_row(const char *measure, const char *file, const double *ratios, int rounds,
                          double limit) {
    Spread s = spread_of(ratios, rounds);
    char measured[96];
    snprintf(measured, sizeof measured, "%.2fx (%.2f-%.2f)", s.median, s.least, s.most);
    char target[32];
    snprintf(target, sizeof target, "<= %.2gx", limit);
    add_row(measure, file, measured, target, judge_at_most(s, limit));
}

struct MachineInfo {
    long cores;
    char model[256];
    double load_start[3];
    double load_end[3];
    char date[64];
};

static void read_load(double *load) {
    load[0] = load[1] = load[2] = 0;
    FILE *loadavg = fopen("/proc/loadavg", "r");
    if (loadavg != nullptr) {
        if (fscanf(loadavg, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
            load[0] = load[1] = load[2] = 0;
        }
        fclose(loadavg);
    }
}

static void read_machine(MachineInfo *info) {
    info->cores = sysconf(_SC_NPROCESSORS_ONLN);
    snprintf(info->model, sizeof info->model, "unknown");
    FILE *cpuinfo = fopen("/proc/cpuinfo", "r");
    if (cpuinfo != nullptr) {
        char line[512];
        while (fgets(line, sizeof line, cpuinfo) != nullptr) {
            if (strncmp(line, "model name", 10) == 0) {
                const char *colon = strchr(line, ':');
                if (colon != nullptr) {
                    snprintf(info->model, sizeof info->model, "%s", colon + 2);
                    info->model[strcspn(info->model, "\n")] = '\0';
                }
                break;
            }
        }
        fclose(cpuinfo);
    }
    read_load(info->load_start);
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    strftime(info->date, sizeof info->date, "%Y-%m-%d %H:%M UTC", &utc);
}

// The time per 4 KiB page to touch 64 MiB of fresh memory for the first
// time: in a plain mapping, or (through_heap) in a block from the native
// heap.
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

// The runners on `file`, output to a file of `name` in the output folder.
static double time_native_runner(const Programs *programs, const char *file, const char *name) {
    char out[1200];
    snprintf(out, sizeof out, "%s/native-%s.txt", programs->out_dir, name);
    char *argv[] = {const_cast<char *>(programs->host_tool), const_cast<char *>(file), nullptr};
    return time_program(argv, out);
}

static double time_wine_runner(const Programs *programs, const char *file, const char *name) {
    char out[1200];
    snprintf(out, sizeof out, "%s/wine-%s.txt", programs->out_dir, name);
    char module_arg[] = "--module";
    char *argv[] = {const_cast<char *>(programs->wine),
                    const_cast<char *>(programs->host64),
                    module_arg,
                    const_cast<char *>(programs->module64),
                    const_cast<char *>(file),
                    nullptr};
    return time_program(argv, out);
}

static double time_path_tool(const Programs *programs, const char *file) {
    char *argv[] = {const_cast<char *>(programs->path_tool), const_cast<char *>(file), nullptr};
    return time_program(argv, "/dev/null");
}

// 1 when the two runners' outputs on `name` are the same bytes.
static int same_outputs(const Programs *programs, const char *name) {
    char a[1200], b[1200];
    snprintf(a, sizeof a, "%s/native-%s.txt", programs->out_dir, name);
    snprintf(b, sizeof b, "%s/wine-%s.txt", programs->out_dir, name);
    FILE *fa = fopen(a, "rb");
    FILE *fb = fopen(b, "rb");
    int same = fa != nullptr && fb != nullptr;
    static char ba[1 << 16], bb[1 << 16];
    while (same) {
        size_t na = fread(ba, 1, sizeof ba, fa);
        size_t nb = fread(bb, 1, sizeof bb, fb);
        same = na == nb && memcmp(ba, bb, na) == 0;
        if (na == 0) {
            break;
        }
    }
    if (fa != nullptr) {
        fclose(fa);
    }
    if (fb != nullptr) {
        fclose(fb);
    }
    return same;
}

// Writes the target table as Markdown, for the README.
static int write_markdown(const char *name, const MachineInfo *machine, int rounds) {
    FILE *out = fopen(name, "w");
    if (out == nullptr) {
        return 0;
    }
    fprintf(out,
            "Last table, written by `bash bench/run.sh` on %s: %d round%s on %ld cores\n"
            "(%s), load average %.1f at the start and %.1f at the end. Each figure is\n"
            "the median of the ratios taken round by round, with their range; a target\n"
            "is met when three quarters of the rounds meet it, missed when three\n"
            "quarters miss it by more than a tenth, and unsure otherwise.\n\n",
            machine->date, rounds, rounds == 1 ? "" : "s", machine->cores, machine->model,
            machine->load_start[0], machine->load_end[0]);
    fprintf(out, "| measure | file | measured | target | met |\n|---|---|---|---|---|\n");
    for (int i = 0; i < row_count; i++) {
        fprintf(out, "| %s | %s | %s | %s | %s |\n", rows[i].measure, rows[i].file,
                rows[i].measured, rows[i].target, verdict_text(rows[i].verdict));
    }
    return fclose(out) == 0;
}

static int table_main(const char *self, const char *data_dir, int rounds, const Programs *programs,
                      const char *markdown) {
    init_discard_host();
    MachineInfo machine;
    read_machine(&machine);
    printf("machine: %ld cores online, CPU %s, load average %.1f %.1f %.1f at start\n",
           machine.cores, machine.model, machine.load_start[0], machine.load_start[1],
           machine.load_start[2]);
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

    // The programs once each, untimed: they must run, and the module under
    // Wine must print what the native runner prints.
    char tiny[1200];
    snprintf(tiny, sizeof tiny, "%s/tiny.mot", programs->out_dir);
    FILE *tiny_file = fopen(tiny, "w");
    if (tiny_file == nullptr) {
        fprintf(stderr, "skeilo-bench: cannot write %s\n", tiny);
        return 1;
    }
    fputs("  Key 1 0 0 0 0 0 0 0 0\n", tiny_file);
    fclose(tiny_file);
    int outputs_same = 1;
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = FIRST_PROGRAM_SIZE; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            if (time_path_tool(programs, c->path) < 0 ||
                time_native_runner(programs, c->path, c->label) < 0) {
                fprintf(stderr, "skeilo-bench: the programs fail on %s\n", c->path);
                return 1;
            }
            if (programs->wine != nullptr) {
                if (time_wine_runner(programs, c->path, c->label) < 0) {
                    fprintf(stderr, "skeilo-bench: the module under Wine fails on %s\n", c->path);
                    return 1;
                }
                if (!same_outputs(programs, c->label)) {
                    fprintf(stderr, "skeilo-bench: Wine and native outputs differ on %s\n",
                            c->label);
                    outputs_same = 0;
                }
            }
        }
    }

    // Rounds: every measurement of every file once per round.
    const double min_seconds = 0.05;
    double touch[MAX_ROUNDS];
    double touch_heap[MAX_ROUNDS];
    double native_launch[MAX_ROUNDS];
    double wine_launch[MAX_ROUNDS];
    for (int r = 0; r < rounds; r++) {
        fprintf(stderr, "round %d of %d\n", r + 1, rounds);
        touch[r] = first_touch_per_page(0);
        touch_heap[r] = first_touch_per_page(1);
        native_launch[r] = time_native_runner(programs, tiny, "tiny");
        wine_launch[r] = programs->wine != nullptr ? time_wine_runner(programs, tiny, "tiny") : 0;
        for (int v = 0; v < VARIANT_COUNT; v++) {
            for (int s = 0; s < SIZE_COUNT; s++) {
                FileCase *c = &cases[v][s];
                const char *path = c->path;
                c->scan[r] = time_per_call([&] { scan_lines(path); }, min_seconds);
                c->wc[r] = time_per_call([&] { run_wc(path); }, min_seconds);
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
                }
                if (s >= FIRST_PROGRAM_SIZE) {
                    c->print[r] = time_path_tool(programs, path);
                    c->native[r] = time_native_runner(programs, path, c->label);
                    c->wine[r] =
                        programs->wine != nullptr ? time_wine_runner(programs, path, c->label) : 0;
                }
            }
        }
    }
    read_load(machine.load_end);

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
           "the ratios taken round by round; load average %.1f at the end\n",
           rounds, machine.load_end[0]);
    printf("first touch of fresh memory on this machine: %.2f us per 4 KiB page; %.2f us in\n"
           "a block from the native heap\n\n",
           1e6 * median(touch, rounds), 1e6 * median(touch_heap, rounds));
    printf("times in ms; read, run and merge with fresh / reused memory\n");
    printf("%-16s %6s %8s %8s %8s %17s %17s %17s\n", "file", "MB", "points", "wc -l", "scan",
           "read", "run", "merge");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            printf("%-16s %6.1f %8lld %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.3f %8.3f\n", c->label,
                   c->megabytes, (long long)c->points, 1e3 * median(c->wc, rounds),
                   1e3 * median(c->scan, rounds), 1e3 * median(c->read[0], rounds),
                   1e3 * median(c->read[1], rounds), 1e3 * median(c->run[0], rounds),
                   1e3 * median(c->run[1], rounds), 1e3 * median(c->merge[0], rounds),
                   1e3 * median(c->merge[1], rounds));
        }
    }
    printf("\nprograms, times in ms: skeilo-path printing every point (to /dev/null); the\n"
           "runner with the linked-in command and the 64-bit module under Wine (output to a\n"
           "file); a launch on a one-key file: native %.1f, Wine %.1f\n",
           1e3 * median(native_launch, rounds), 1e3 * median(wine_launch, rounds));
    printf("%-16s %10s %10s %10s\n", "file", "path tool", "native", "Wine");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = FIRST_PROGRAM_SIZE; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            printf("%-16s %10.1f %10.1f %10.1f\n", c->label, 1e3 * median(c->print, rounds),
                   1e3 * median(c->native, rounds), 1e3 * median(c->wine, rounds));
        }
    }

    // The targets, on the 10^6 files (the Wine rows at 10^5 too).
    const int large = SIZE_COUNT - 1;
    double ratio[MAX_ROUNDS];
    const char *const MODE_NAMES[MODE_COUNT] = {"fresh memory", "reused memory"};
    for (int m = 0; m < MODE_COUNT; m++) {
        for (int v = 0; v < VARIANT_COUNT; v++) {
            FileCase *c = &cases[v][large];
            for (int r = 0; r < rounds; r++) {
                ratio[r] = c->run[m][r] / c->wc[r];
            }
            char measure[64];
            snprintf(measure, sizeof measure, "whole run / `wc -l`, %s", MODE_NAMES[m]);
            add_ratio_row(measure, c->label, ratio, rounds, 3.0);
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        FileCase *c = &cases[v][large];
        for (int r = 0; r < rounds; r++) {
            ratio[r] = c->print[r] / c->run[FRESH_MEMORY][r];
        }
        add_ratio_row("`skeilo-path FILE` / whole run, fresh memory", c->label, ratio, rounds, 1.6);
    }
    if (programs->wine != nullptr) {
        for (int v = 0; v < VARIANT_COUNT; v++) {
            for (int s = FIRST_PROGRAM_SIZE; s < SIZE_COUNT; s++) {
                FileCase *c = &cases[v][s];
                for (int r = 0; r < rounds; r++) {
                    ratio[r] = (c->wine[r] - wine_launch[r]) / (c->native[r] - native_launch[r]);
                }
                add_ratio_row("64-bit module under Wine / native, less launch", c->label, ratio,
                              rounds, 1.3);
            }
        }
        add_row("Wine and native outputs the same bytes", "10^5, 10^6", outputs_same ? "yes" : "no",
                "yes", outputs_same ? MET : MISSED);
    }
    for (int what = 0; what < 3; what++) {
        static const char *const PHASES[3] = {"read", "merge", "whole run"};
        for (int m = 0; m < MODE_COUNT; m++) {
            for (int v = 0; v < VARIANT_COUNT; v++) {
                FileCase *low = &cases[v][1];
                FileCase *high = &cases[v][large];
                double(*const of[3])[MAX_ROUNDS] = {low->read, low->merge, low->run};
                double(*const to[3])[MAX_ROUNDS] = {high->read, high->merge, high->run};
                for (int r = 0; r < rounds; r++) {
                    ratio[r] = sqrt(to[what][m][r] / of[what][m][r]);
                }
                char measure[64];
                snprintf(measure, sizeof measure, "%s time per 10x keys, %s", PHASES[what],
                         MODE_NAMES[m]);
                char label[32];
                snprintf(label, sizeof label, "%s 1e4->1e6", VARIANT_NAMES[v]);
                add_ratio_row(measure, label, ratio, rounds, 11.0);
            }
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        FileCase *c = &cases[v][large];
        if (!c->has_peak) {
            add_row("peak memory", c->label, "failed", "", MISSED);
            continue;
        }
        double minimum = design_minimum_bytes(&c->peak);
        double peak = 1024.0 * (double)c->peak.maxrss_kib;
        double limit = 1.05 * minimum + 4.0 * 1048576.0;
        char measured[96];
        snprintf(measured, sizeof measured, "%.1f MiB, %.3fx the minimum %.1f MiB",
                 peak / 1048576.0, peak / minimum, minimum / 1048576.0);
        add_row("peak memory of one whole run", c->label, measured, "<= 1.05x + 4 MiB",
                peak <= limit ? MET : MISSED);
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        FileCase *c = &cases[v][2];
        double speedup = count_direct[v][1] / count_fast[v][1];
        char measured[96];
        snprintf(measured, sizeof measured, "%.0fx%s", speedup,
                 count_equal[v][1] ? "" : ", counts differ");
        add_row("count: direct / fast time", c->label, measured, ">= 100x",
                count_equal[v][1] && speedup >= 100.0 ? MET : MISSED);
    }

    printf("\ntargets (median of the round-by-round ratios, their range; met when three\n"
           "quarters of the rounds meet the target, missed when three quarters miss it by\n"
           "more than a tenth)\n");
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < row_count; i++) {
        printf("%-48s %-18s %-36s %-18s %s\n", rows[i].measure, rows[i].file, rows[i].measured,
               rows[i].target, verdict_text(rows[i].verdict));
        counts[rows[i].verdict]++;
    }

    printf("\nother figures (information)\n");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            printf("%-44s %-16s %6.2fx %6.2fx\n", "whole run / plain line scan", c->label,
                   median(c->run[0], rounds) / median(c->scan, rounds),
                   median(c->run[1], rounds) / median(c->scan, rounds));
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            if (!c->has_peak) {
                continue;
            }
            double minimum = design_minimum_bytes(&c->peak);
            printf("%-44s %-16s %6.1f MiB, %.3fx the minimum, %.1f MiB at start\n", "peak memory",
                   c->label, (double)c->peak.maxrss_kib / 1024.0,
                   1024.0 * (double)c->peak.maxrss_kib / minimum,
                   (double)c->peak.baseline_kib / 1024.0);
        }
    }
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int k = 0; k < 2; k++) {
            printf("%-44s %-16s fast %.3f ms, direct %.1f ms\n", "count times",
                   cases[v][1 + k].label, 1e3 * count_fast[v][k], 1e3 * count_direct[v][k]);
        }
    }
    printf("\nall targets met: %s (%d met, %d unsure, %d missed)\n",
           counts[MISSED]   ? "no"
           : counts[UNSURE] ? "unsure"
                            : "yes",
           counts[MET], counts[UNSURE], counts[MISSED]);

    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            release_motion_tracks(&cases[v][s].tracks);
        }
    }
    if (markdown != nullptr && !write_markdown(markdown, &machine, rounds)) {
        fprintf(stderr, "skeilo-bench: cannot write %s\n", markdown);
        return 1;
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

static const char USAGE[] =
    "usage: skeilo-bench [--rounds R] [--markdown OUT.md] --path-tool SKEILO_PATH\n"
    "                    --host-tool SKEILO_HOST [--wine WINE64 HOST64_EXE MODULE64]\n"
    "                    --out DIR DATA_DIR\n"
    "       skeilo-bench --peak FILE | --file FILE | --count FILE\n";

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
    const char *markdown = nullptr;
    const char *data_dir = nullptr;
    Programs programs = {};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        int left = argc - 1 - i;
        if (strcmp(arg, "--rounds") == 0 && left >= 1) {
            rounds = atoi(argv[++i]);
        } else if (strcmp(arg, "--markdown") == 0 && left >= 1) {
            markdown = argv[++i];
        } else if (strcmp(arg, "--path-tool") == 0 && left >= 1) {
            programs.path_tool = argv[++i];
        } else if (strcmp(arg, "--host-tool") == 0 && left >= 1) {
            programs.host_tool = argv[++i];
        } else if (strcmp(arg, "--out") == 0 && left >= 1) {
            programs.out_dir = argv[++i];
        } else if (strcmp(arg, "--wine") == 0 && left >= 3) {
            programs.wine = argv[++i];
            programs.host64 = argv[++i];
            programs.module64 = argv[++i];
        } else if (arg[0] != '-' && data_dir == nullptr) {
            data_dir = arg;
        } else {
            data_dir = nullptr;
            break;
        }
    }
    if (data_dir == nullptr || rounds < 1 || rounds > MAX_ROUNDS || programs.path_tool == nullptr ||
        programs.host_tool == nullptr || programs.out_dir == nullptr) {
        fputs(USAGE, stderr);
        return 2;
    }
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        fputs("skeilo-bench: cannot find its own program file\n", stderr);
        return 1;
    }
    self[length] = '\0';
    return table_main(self, data_dir, rounds, &programs, markdown);
}
