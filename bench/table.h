// The table: every measure of every generated file, the measurements of all
// files interleaved round by round, so that a slow moment of the machine
// touches all of them alike; then the figures, the targets and their
// verdicts.
#ifndef SKEILO_BENCH_TABLE_H
#define SKEILO_BENCH_TABLE_H

#include "bench/bench_options.h"

// Makes the table on options.data_dir's files; `self` is this program's own
// file, started again for the peak memory. Returns the exit status.
int table_main(const char *self, const BenchOptions &options);

// Only the scene rows of the table (the world bake, the scene page), on
// scenes made in memory, over `rounds` rounds. Returns the exit status.
int scenes_main(int rounds);

#endif
