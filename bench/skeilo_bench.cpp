// skeilo-bench: measures the reader, the merge and the whole run of the
// command on generated motion files, and prints the ratios that matter
// (against a plain line scan, against `wc -l`, against smaller files, against
// the memory the design needs). Every figure of one table comes from one run
// of this program, with the measurements of all files interleaved round by
// round, so that a slow moment of the machine touches all of them alike.
//
//   skeilo-bench [--rounds R] DATA_DIR   the table, on DATA_DIR/{shared,different}-1eK.mot
//   skeilo-bench --scenes [--rounds R]   the table's scene rows alone (world bake, scene page)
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
#include <stdio.h>
#include <unistd.h>

#include "bench/bench_options.h"
#include "bench/bake_work.h"
#include "bench/measured_work.h"
#include "bench/memory_modes.h"
#include "bench/peak_memory.h"
#include "bench/table.h"
#include "bench/timing.h"
#include "path/resample.h"

// Quick figures for one file, for profiling work: medians of five rounds.
static int file_main(const char *name) {
    init_discard_host();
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
    double bake[ROUNDS];
    for (int r = 0; r < ROUNDS; r++) {
        bake[r] = time_per_call([&] { bake_only(name); }, 0.05);
    }
    printf("scan %.2f ms, read %.2f ms, run %.2f ms, merge %.3f ms, count %.3f ms, bake at 30 fps "
           "%.2f ms\n",
           1e3 * median(scan, ROUNDS), 1e3 * median(read, ROUNDS), 1e3 * median(run, ROUNDS),
           1e3 * median(merge, ROUNDS), 1e3 * median(count, ROUNDS), 1e3 * median(bake, ROUNDS));
    use_memory(FRESH_MEMORY);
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

// The table starts this program again for the peak memory: its own file.
static int table_of_self(const BenchOptions &options) {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        fputs("skeilo-bench: cannot find its own program file\n", stderr);
        return 1;
    }
    self[length] = '\0';
    return table_main(self, options);
}

int main(int argc, char **argv) {
    BenchOptions options;
    if (!parse_bench_options(argc, argv, &options)) {
        fputs(BENCH_USAGE, stderr);
        return 2;
    }
    switch (options.mode) {
    case BENCH_COUNT:
        return count_main(options.file);
    case BENCH_PEAK:
        return peak_main(options.file);
    case BENCH_FILE:
        return file_main(options.file);
    case BENCH_SCENES:
        return scenes_main(options.rounds);
    case BENCH_TABLE:
        break;
    }
    return table_of_self(options);
}
