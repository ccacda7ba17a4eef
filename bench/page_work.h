// The scene page the benchmark times against reading the scene as the page
// reads it: a scene of PAGE_BENCH_RIGS chains of PAGE_BENCH_DEPTH items
// (each item the parent of the next), every item with nine channels of
// PAGE_BENCH_KEYS keys, one a frame at 30 frames a second.
#ifndef SKEILO_BENCH_PAGE_WORK_H
#define SKEILO_BENCH_PAGE_WORK_H

#include <stdint.h>
#include <stdio.h>

enum { PAGE_BENCH_RIGS = 6, PAGE_BENCH_DEPTH = 6, PAGE_BENCH_KEYS = 3000 };

// The scene's text in a heap block (heap_free). Returns 0 without memory.
int make_page_scene(unsigned char **text, int64_t *size);

// --html OUT.html --scene SCENE short of the write to disk: the scene
// scanned, every item's chain read, evaluated at every bake time and the
// page written through stdio to `sink` (a null device). Returns the points
// written, or -1.
int64_t scene_page_only(const unsigned char *text, int64_t size, FILE *sink);

// The scene read as the page reads it: scanned, and every item's chain (its
// own channel blocks and its parents') read by the envelope reader. Returns
// the levels read, or -1.
int64_t scene_read_only(const unsigned char *text, int64_t size);

#endif
