#include "bench/table.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include "bench/bake_work.h"
#include "bench/measured_work.h"
#include "bench/memory_modes.h"
#include "bench/page_work.h"
#include "bench/peak_memory.h"
#include "bench/programs.h"
#include "bench/targets.h"
#include "bench/timing.h"
#include "bench/world_work.h"
#include "path/resample.h"
#include "platform/heap.h"

// The files: DATA_DIR/{shared,different}-1eK.mot, K from 3 to 6.
enum { SIZE_COUNT = 4, VARIANT_COUNT = 2, LARGEST = SIZE_COUNT - 1 };

static const int SIZE_EXPONENTS[SIZE_COUNT] = {3, 4, 5, 6};
static const char *const VARIANT_NAMES[VARIANT_COUNT] = {"shared", "different"};
// The programs are timed on the files from this size up (10^5 and 10^6).
enum { FIRST_PROGRAM_SIZE = 2 };
// The bake is timed on the shared file of this size: 10^5 keys a channel,
// one a frame, so 10^5 frames.
enum { BAKE_SIZE = 2 };
// Every number of every key read (nine a line, where the command's read
// converts two of three channels' lines), the command's own read again as
// the check, a cubic span per channel and frame, and a file of the same size
// made as text: some 14 reads' worth at the read's cost per number (see the
// README's benchmark section).
static const double BAKE_LIMIT = 20.0;
// The world bake of an item five parents deep reads six items' blocks where
// the plain bake of that item reads one, and evaluates six items' nine
// channels a frame, with a sine and cosine of three angles each and the
// pose taken apart once; the reading dominates both. Six reads and the
// transforms leave it at 8 times the plain bake; a world bake that evaluated
// each ancestor once per descendant (21 items' evaluations a frame) misses it.
static const double WORLD_BAKE_LIMIT = 8.0;
// The scene page of 36 items over 3000 frames against the scene read as the
// page reads it (the scan and every item's chain loaded): both read the same
// blocks the same way, so the ratio is what the page adds. For each level of
// a chain and each frame the read takes nine key lines of nine numbers; the
// page evaluates nine cubic spans there (the span found from the last one),
// the sines and cosines of three angles and a product of transforms, each
// span no dearer than reading its key line: one read more at most. Per point
// it prints four numbers in their shortest form, against some 31 key lines
// read for it (3.5 levels a chain here): a few per cent. About two reads;
// 2.5 leaves room for the page's own text and the stdio stream. A page that
// searched each span from the first key, read a chain again per frame or
// printed by trial of precisions misses it.
static const double SCENE_PAGE_LIMIT = 2.5;
// Each measurement in this process is repeated for at least this long.
static const double MIN_SECONDS = 0.05;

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
    double bake[MAX_ROUNDS];   // bake_only with fresh memory, on the bake file only
    double print[MAX_ROUNDS];  // skeilo-path FILE, every point printed
    double native[MAX_ROUNDS]; // the native runner, output to a file
    double wine[MAX_ROUNDS];   // the 64-bit module under Wine, output to a file
    PeakFigures peak;
    int has_peak;
};

static FileCase cases[VARIANT_COUNT][SIZE_COUNT];

// The figures of a round that belong to no one file: the first touch of
// fresh memory, and the runners' launch on a one-key file.
struct RoundFigures {
    double touch[MAX_ROUNDS];
    double touch_heap[MAX_ROUNDS];
    double native_launch[MAX_ROUNDS];
    double wine_launch[MAX_ROUNDS];
};

static RoundFigures round_figures;

// The world bake against the plain bake of the same item, in fresh memory,
// on the scene make_world_scene makes (kept for the whole table).
struct WorldFigures {
    unsigned char *scene;
    int64_t size;
    double world[MAX_ROUNDS];
    double item[MAX_ROUNDS];
};

static WorldFigures world_figures;

// The scene page against reading its scene, in fresh memory, on the scene
// make_page_scene makes (kept for the whole table); the page goes to a null
// device through stdio.
struct PageFigures {
    unsigned char *scene;
    int64_t size;
    FILE *sink;
    double page[MAX_ROUNDS];
    double read[MAX_ROUNDS];
};

static PageFigures page_figures;

// The count, fast and by its direct definition, on the 10^4 and 10^5 files.
enum { COUNT_SIZES = 2, FIRST_COUNT_SIZE = 1 };

struct CountFigures {
    double fast[VARIANT_COUNT][COUNT_SIZES];
    double direct[VARIANT_COUNT][COUNT_SIZES];
    int equal[VARIANT_COUNT][COUNT_SIZES];
};

static CountFigures count_figures;

// --- The measurements --------------------------------------------------------

// Names every file and finds its size. Returns 0 when one is missing.
static int find_files(const char *data_dir) {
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
                return 0;
            }
            c->megabytes = (double)info.st_size / 1e6;
        }
    }
    return 1;
}

// The peak memory children, while this process is still small.
static void measure_peaks(const char *self) {
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 1; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            c->has_peak = measure_peak(self, c->path, &c->peak);
            if (!c->has_peak) {
                fprintf(stderr, "skeilo-bench: peak memory run failed on %s\n", c->path);
            }
        }
    }
}

// Checks every file once and keeps its tracks for the merge. Returns 0 when
// one cannot be read.
static int read_every_file() {
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            c->lines = scan_lines(c->path);
            c->points = whole_run(c->path);
            if (c->lines < 0 || c->points < 0 || !read_tracks(c->path, &c->tracks)) {
                fprintf(stderr, "skeilo-bench: cannot read %s\n", c->path);
                return 0;
            }
            c->keys = key_count(&c->tracks);
        }
    }
    return 1;
}

// The one-key file `path` that the launches are timed on. Returns 0 when it
// cannot be written.
static int write_tiny_file(const char *path) {
    FILE *tiny_file = fopen(path, "w");
    if (tiny_file == nullptr) {
        fprintf(stderr, "skeilo-bench: cannot write %s\n", path);
        return 0;
    }
    fputs("  Key 1 0 0 0 0 0 0 0 0\n", tiny_file);
    fclose(tiny_file);
    return 1;
}

// The programs once each, untimed: they must run, and the module under Wine
// must print what the native runner prints (`outputs_same`). Returns 0 when
// a program fails.
static int check_programs(const Programs *programs, int *outputs_same) {
    *outputs_same = 1;
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = FIRST_PROGRAM_SIZE; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            if (time_path_tool(programs, c->path) < 0 ||
                time_native_runner(programs, c->path, c->label) < 0) {
                fprintf(stderr, "skeilo-bench: the programs fail on %s\n", c->path);
                return 0;
            }
            if (programs->wine == nullptr) {
                continue;
            }
            if (time_wine_runner(programs, c->path, c->label) < 0) {
                fprintf(stderr, "skeilo-bench: the module under Wine fails on %s\n", c->path);
                return 0;
            }
            if (!same_outputs(programs, c->label)) {
                fprintf(stderr, "skeilo-bench: Wine and native outputs differ on %s\n", c->label);
                *outputs_same = 0;
            }
        }
    }
    return 1;
}

// Round `r` of the work in this process on one file: the line scan, `wc -l`,
// and the read, the whole run and the merge with each kind of memory.
static void time_work_in_process(FileCase *c, int r) {
    const char *path = c->path;
    c->scan[r] = time_per_call([&] { scan_lines(path); }, MIN_SECONDS);
    c->wc[r] = time_per_call([&] { run_wc(path); }, MIN_SECONDS);
    for (int m = 0; m < MODE_COUNT; m++) {
        use_memory((MemoryMode)m);
        if (m == REUSED_MEMORY) {
            // Untimed: lets the pool hold every block these need.
            read_only(path);
            whole_run(path);
            merge_only(&c->tracks);
        }
        c->read[m][r] = time_per_call([&] { read_only(path); }, MIN_SECONDS);
        c->run[m][r] = time_per_call([&] { whole_run(path); }, MIN_SECONDS);
        c->merge[m][r] = time_per_call([&] { merge_only(&c->tracks); }, MIN_SECONDS);
        if (m == FRESH_MEMORY && c == &cases[0][BAKE_SIZE]) {
            c->bake[r] = time_per_call([&] { bake_only(path); }, MIN_SECONDS);
        }
        use_memory(FRESH_MEMORY);
    }
}

// Round `r` of the programs on one file.
static void time_programs(FileCase *c, int r, const Programs *programs) {
    c->print[r] = time_path_tool(programs, c->path);
    c->native[r] = time_native_runner(programs, c->path, c->label);
    c->wine[r] = programs->wine != nullptr ? time_wine_runner(programs, c->path, c->label) : 0;
}

// Makes the scenes of the world bake and the scene page and runs each once,
// untimed. Returns 0 (having said why) when one fails.
static int make_scene_figures() {
    WorldFigures *w = &world_figures;
    if (!make_world_scene(&w->scene, &w->size) || world_bake_only(w->scene, w->size) < 0 ||
        item_bake_only(w->scene, w->size) < 0) {
        fprintf(stderr, "skeilo-bench: the world bake fails on its scene\n");
        return 0;
    }
    PageFigures *p = &page_figures;
    p->sink = fopen("/dev/null", "w");
    if (p->sink == nullptr || !make_page_scene(&p->scene, &p->size) ||
        scene_page_only(p->scene, p->size, p->sink) < 0 || scene_read_only(p->scene, p->size) < 0) {
        fprintf(stderr, "skeilo-bench: the scene page fails on its scene\n");
        return 0;
    }
    return 1;
}

static void release_scene_figures() {
    heap_free(world_figures.scene);
    heap_free(page_figures.scene);
    if (page_figures.sink != nullptr) {
        fclose(page_figures.sink);
    }
}

// Round `r` of the scene work: the world bake and the plain bake, the scene
// page and the scene's read.
static void measure_scene_round(int r) {
    WorldFigures *w = &world_figures;
    w->world[r] = time_per_call([&] { world_bake_only(w->scene, w->size); }, MIN_SECONDS);
    w->item[r] = time_per_call([&] { item_bake_only(w->scene, w->size); }, MIN_SECONDS);
    PageFigures *p = &page_figures;
    p->page[r] = time_per_call([&] { scene_page_only(p->scene, p->size, p->sink); }, MIN_SECONDS);
    p->read[r] = time_per_call([&] { scene_read_only(p->scene, p->size); }, MIN_SECONDS);
}

// Round `r`: every measurement of every file once.
static void measure_round(int r, const Programs *programs, const char *tiny) {
    RoundFigures *f = &round_figures;
    f->touch[r] = first_touch_per_page(PLAIN_MAPPING);
    f->touch_heap[r] = first_touch_per_page(NATIVE_HEAP_BLOCK);
    f->native_launch[r] = time_native_runner(programs, tiny, "tiny");
    f->wine_launch[r] = programs->wine != nullptr ? time_wine_runner(programs, tiny, "tiny") : 0;
    measure_scene_round(r);
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            time_work_in_process(&cases[v][s], r);
            if (s >= FIRST_PROGRAM_SIZE) {
                time_programs(&cases[v][s], r, programs);
            }
        }
    }
}

// The count, fast and direct, on the same tracks, alternately: the direct
// one three times on the 10^4 files, once on the 10^5 files (it is
// quadratic).
static void measure_counts() {
    CountFigures *f = &count_figures;
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int k = 0; k < COUNT_SIZES; k++) {
            const FileCase *c = &cases[v][FIRST_COUNT_SIZE + k];
            fprintf(stderr, "count, %s\n", c->label);
            const MotionTracks *tracks = &c->tracks;
            double fast[3];
            double direct[3];
            int direct_rounds = k == 0 ? 3 : 1;
            for (int r = 0; r < 3; r++) {
                fast[r] = time_per_call([&] { count_path_points(tracks); }, MIN_SECONDS);
                if (r < direct_rounds) {
                    direct[r] = time_per_call([&] { count_path_points_direct(tracks); }, 0.0);
                }
            }
            f->fast[v][k] = median(fast, 3);
            f->direct[v][k] = median(direct, direct_rounds);
            f->equal[v][k] = count_path_points(tracks) == count_path_points_direct(tracks);
        }
    }
}

// --- The report --------------------------------------------------------------

// The times: of the work in this process, and of the programs.
static void print_times(const MachineInfo *machine, int rounds) {
    const RoundFigures *f = &round_figures;
    printf("rounds: %d; every figure is a median over the rounds, every ratio the median of\n"
           "the ratios taken round by round; load average %.1f at the end\n",
           rounds, machine->load_end[0]);
    printf("first touch of fresh memory on this machine: %.2f us per 4 KiB page; %.2f us in\n"
           "a block from the native heap\n\n",
           1e6 * median(f->touch, rounds), 1e6 * median(f->touch_heap, rounds));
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
           1e3 * median(f->native_launch, rounds), 1e3 * median(f->wine_launch, rounds));
    printf("%-16s %10s %10s %10s\n", "file", "path tool", "native", "Wine");
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = FIRST_PROGRAM_SIZE; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            printf("%-16s %10.1f %10.1f %10.1f\n", c->label, 1e3 * median(c->print, rounds),
                   1e3 * median(c->native, rounds), 1e3 * median(c->wine, rounds));
        }
    }
}

static const char *const MODE_NAMES[MODE_COUNT] = {"fresh memory", "reused memory"};

// The scene targets: the world bake against the plain bake, the scene page
// against reading its scene.
static void add_scene_rows(int rounds) {
    double ratio[MAX_ROUNDS] = {};
    for (int r = 0; r < rounds; r++) {
        ratio[r] = world_figures.world[r] / world_figures.item[r];
    }
    add_ratio_row("world bake, 5 parents deep / plain bake of the item, 30 fps",
                  "scene, 6 x 9 x 1e4 keys", ratio, rounds, WORLD_BAKE_LIMIT);
    for (int r = 0; r < rounds; r++) {
        ratio[r] = page_figures.page[r] / page_figures.read[r];
    }
    add_ratio_row("scene page / the scene read as the page reads it", "scene, 36 x 9 x 3000 keys",
                  ratio, rounds, SCENE_PAGE_LIMIT);
}

// The speed targets, on the 10^6 files (the Wine rows at 10^5 too): the
// whole run against `wc -l`, the preview tool against the whole run, the
// module under Wine against the native runner.
static void add_speed_rows(int rounds, const Programs *programs, int outputs_same) {
    double ratio[MAX_ROUNDS];
    for (int m = 0; m < MODE_COUNT; m++) {
        for (int v = 0; v < VARIANT_COUNT; v++) {
            FileCase *c = &cases[v][LARGEST];
            for (int r = 0; r < rounds; r++) {
                ratio[r] = c->run[m][r] / c->wc[r];
            }
            char measure[64];
            snprintf(measure, sizeof measure, "whole run / `wc -l`, %s", MODE_NAMES[m]);
            add_ratio_row(measure, c->label, ratio, rounds, 3.0);
        }
    }
    FileCase *baked = &cases[0][BAKE_SIZE];
    for (int r = 0; r < rounds; r++) {
        ratio[r] = baked->bake[r] / baked->read[FRESH_MEMORY][r];
    }
    add_ratio_row("bake at 30 fps / read, fresh memory", baked->label, ratio, rounds, BAKE_LIMIT);
    add_scene_rows(rounds);
    for (int v = 0; v < VARIANT_COUNT; v++) {
        FileCase *c = &cases[v][LARGEST];
        for (int r = 0; r < rounds; r++) {
            ratio[r] = c->print[r] / c->run[FRESH_MEMORY][r];
        }
        add_ratio_row("`skeilo-path FILE` / whole run, fresh memory", c->label, ratio, rounds, 1.6);
    }
    {
        // The preview tool printing every point, against reading the file at all.
        FileCase *c = &cases[0][LARGEST]; // shared key times
        for (int r = 0; r < rounds; r++) {
            ratio[r] = c->print[r] / c->wc[r];
        }
        add_ratio_row("`skeilo-path FILE` / `wc -l`", c->label, ratio, rounds, 2.5);
    }
    if (programs->wine == nullptr) {
        return;
    }
    const RoundFigures *f = &round_figures;
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = FIRST_PROGRAM_SIZE; s < SIZE_COUNT; s++) {
            FileCase *c = &cases[v][s];
            for (int r = 0; r < rounds; r++) {
                ratio[r] = (c->wine[r] - f->wine_launch[r]) / (c->native[r] - f->native_launch[r]);
            }
            add_ratio_row("64-bit module under Wine / native, less launch", c->label, ratio, rounds,
                          1.3);
        }
    }
    add_row("Wine and native outputs the same bytes", "10^5, 10^6", outputs_same ? "yes" : "no",
            "yes", outputs_same ? MET : MISSED);
}

// What the scaling targets time: each as the 10^4 and 10^6 files give it.
enum ScaledWork { SCALED_READ, SCALED_MERGE, SCALED_WHOLE_RUN, SCALED_WORK_COUNT };

typedef double RoundTimes[MAX_ROUNDS];

static const RoundTimes *scaled_times(const FileCase *c, ScaledWork work) {
    return work == SCALED_READ ? c->read : work == SCALED_MERGE ? c->merge : c->run;
}

// The scaling targets: time per tenfold keys, from 10^4 to 10^6 keys.
static void add_scaling_rows(int rounds) {
    static const char *const WORK_NAMES[SCALED_WORK_COUNT] = {"read", "merge", "whole run"};
    double ratio[MAX_ROUNDS];
    for (int w = 0; w < SCALED_WORK_COUNT; w++) {
        for (int m = 0; m < MODE_COUNT; m++) {
            for (int v = 0; v < VARIANT_COUNT; v++) {
                const double *low = scaled_times(&cases[v][1], (ScaledWork)w)[m];
                const double *high = scaled_times(&cases[v][LARGEST], (ScaledWork)w)[m];
                for (int r = 0; r < rounds; r++) {
                    ratio[r] = sqrt(high[r] / low[r]);
                }
                char measure[64];
                snprintf(measure, sizeof measure, "%s time per 10x keys, %s", WORK_NAMES[w],
                         MODE_NAMES[m]);
                char label[32];
                snprintf(label, sizeof label, "%s 1e4->1e6", VARIANT_NAMES[v]);
                add_ratio_row(measure, label, ratio, rounds, 11.0);
            }
        }
    }
}

// The peak memory target, on the 10^6 files.
static void add_memory_rows() {
    for (int v = 0; v < VARIANT_COUNT; v++) {
        FileCase *c = &cases[v][LARGEST];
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
}

// The count target, on the 10^5 files.
static void add_count_rows() {
    const CountFigures *f = &count_figures;
    for (int v = 0; v < VARIANT_COUNT; v++) {
        FileCase *c = &cases[v][2];
        double speedup = f->direct[v][1] / f->fast[v][1];
        char measured[96];
        snprintf(measured, sizeof measured, "%.0fx%s", speedup,
                 f->equal[v][1] ? "" : ", counts differ");
        add_row("count: direct / fast time", c->label, measured, ">= 100x",
                f->equal[v][1] && speedup >= 100.0 ? MET : MISSED);
    }
}

// The figures that have no target: the whole run against the plain scan,
// the peak memory of every file, the count's times.
static void print_other_figures(int rounds) {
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
        for (int k = 0; k < COUNT_SIZES; k++) {
            printf("%-44s %-16s fast %.3f ms, direct %.1f ms\n", "count times",
                   cases[v][FIRST_COUNT_SIZE + k].label, 1e3 * count_figures.fast[v][k],
                   1e3 * count_figures.direct[v][k]);
        }
    }
}

// Judges every target, then prints the targets, the other figures and the
// overall verdict.
static void report(const MachineInfo *machine, int rounds, const Programs *programs,
                   int outputs_same) {
    print_times(machine, rounds);
    add_speed_rows(rounds, programs, outputs_same);
    add_scaling_rows(rounds);
    add_memory_rows();
    add_count_rows();

    printf("\ntargets (median of the round-by-round ratios, their range; met when three\n"
           "quarters of the rounds meet the target, missed when three quarters miss it by\n"
           "more than a tenth)\n");
    int counts[VERDICT_COUNT];
    print_target_rows(counts);
    print_other_figures(rounds);
    printf("\nall targets met: %s (%d met, %d unsure, %d missed)\n",
           counts[MISSED]   ? "no"
           : counts[UNSURE] ? "unsure"
                            : "yes",
           counts[MET], counts[UNSURE], counts[MISSED]);
}

int table_main(const char *self, const BenchOptions &options) {
    const Programs *programs = &options.programs;
    int rounds = options.rounds;
    init_discard_host();
    MachineInfo machine;
    read_machine(&machine);
    printf("machine: %ld cores online, CPU %s, load average %.1f %.1f %.1f at start\n",
           machine.cores, machine.model, machine.load_start[0], machine.load_start[1],
           machine.load_start[2]);
    hold_mapping_threshold();

    // Files first, and the peak memory children while this process is small.
    if (!find_files(options.data_dir)) {
        return 1;
    }
    measure_peaks(self);
    char tiny[1200];
    snprintf(tiny, sizeof tiny, "%s/tiny.mot", programs->out_dir);
    int outputs_same = 1;
    if (!read_every_file() || !write_tiny_file(tiny) || !check_programs(programs, &outputs_same)) {
        return 1;
    }
    if (!make_scene_figures()) {
        return 1;
    }
    for (int r = 0; r < rounds; r++) {
        fprintf(stderr, "round %d of %d\n", r + 1, rounds);
        measure_round(r, programs, tiny);
    }
    read_load(machine.load_end);
    measure_counts();

    report(&machine, rounds, programs, outputs_same);
    for (int v = 0; v < VARIANT_COUNT; v++) {
        for (int s = 0; s < SIZE_COUNT; s++) {
            release_motion_tracks(&cases[v][s].tracks);
        }
    }
    release_scene_figures();
    if (options.markdown != nullptr && !write_markdown(options.markdown, &machine, rounds)) {
        fprintf(stderr, "skeilo-bench: cannot write %s\n", options.markdown);
        return 1;
    }
    return 0;
}

int scenes_main(int rounds) {
    MachineInfo machine;
    read_machine(&machine);
    printf("machine: %ld cores online, CPU %s, load average %.1f %.1f %.1f at start\n",
           machine.cores, machine.model, machine.load_start[0], machine.load_start[1],
           machine.load_start[2]);
    int made = make_scene_figures();
    for (int r = 0; made && r < rounds; r++) {
        fprintf(stderr, "round %d of %d\n", r + 1, rounds);
        measure_scene_round(r);
    }
    if (made) {
        read_load(machine.load_end);
        const WorldFigures *w = &world_figures;
        const PageFigures *p = &page_figures;
        printf("rounds: %d, load average %.1f at the end; times in ms, medians: world bake %.2f, "
               "plain bake %.2f, scene page %.2f, scene read %.2f\n\n",
               rounds, machine.load_end[0], 1e3 * median(w->world, rounds),
               1e3 * median(w->item, rounds), 1e3 * median(p->page, rounds),
               1e3 * median(p->read, rounds));
        add_scene_rows(rounds);
        int counts[VERDICT_COUNT];
        print_target_rows(counts);
    }
    release_scene_figures();
    return made ? 0 : 1;
}
