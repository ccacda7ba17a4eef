// The bake the benchmark times: skeilo-path --bake at 30 frames a second,
// short of the write to disk.
#ifndef SKEILO_BENCH_BAKE_WORK_H
#define SKEILO_BENCH_BAKE_WORK_H

#include <stdint.h>

// The file's bytes read whole, its blocks read in full (and by the command's
// reader, which the bake checks them against), every channel evaluated at
// every frame and the baked file's text made. Returns the baked file's size,
// or -1.
int64_t bake_only(const char *name);

#endif
