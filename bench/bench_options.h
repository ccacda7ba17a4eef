// The benchmark's command line: which of its modes to run, on what, and for
// the table the programs it times and how many rounds it makes. Parsing
// only; nothing here measures.
#ifndef SKEILO_BENCH_OPTIONS_H
#define SKEILO_BENCH_OPTIONS_H

#include "bench/programs.h"

// The most rounds one table makes (its figures are kept in fixed arrays).
enum { MAX_ROUNDS = 31 };

enum BenchMode {
    BENCH_TABLE,  // the table, on DATA_DIR's files
    BENCH_PEAK,   // one whole run in this process, its peak memory printed
    BENCH_COUNT,  // the fast count against the direct definition
    BENCH_FILE,   // quick times of one file
    BENCH_SCENES, // the table's scene rows alone, on scenes made in memory
};

struct BenchOptions {
    BenchMode mode = BENCH_TABLE;
    const char *file = nullptr; // the one file of --peak, --count and --file
    // The table's (the rounds the scene rows' too):
    int rounds = 5;
    const char *markdown = nullptr; // where the target table goes as Markdown
    const char *data_dir = nullptr;
    Programs programs = {};
};

extern const char BENCH_USAGE[];

// Reads `argv` (argv[0] is the program) into `options`. Returns 0 when the
// arguments are not one of the usages.
int parse_bench_options(int argc, char *const *argv, BenchOptions *options);

#endif
