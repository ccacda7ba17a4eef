// The world bake the benchmark times against the plain bake of the same
// item: a scene of an item five parents deep, each of the six items with
// nine channels of WORLD_BENCH_KEYS keys, one a frame at 30 frames a second.
#ifndef SKEILO_BENCH_WORLD_WORK_H
#define SKEILO_BENCH_WORLD_WORK_H

#include <stdint.h>

enum { WORLD_BENCH_KEYS = 10000, WORLD_BENCH_PARENTS = 5 };

// The scene's text in a heap block (heap_free). Returns 0 without memory.
int make_world_scene(unsigned char **text, int64_t *size);

// --extract ITEM SCENE OUT.mot --bake --world short of the write: the scene
// scanned, the chain's blocks read, every item evaluated once a frame, the
// pose taken apart and the file's text made. Returns its size, or -1.
int64_t world_bake_only(const unsigned char *text, int64_t size);

// --extract ITEM SCENE OUT.mot --bake of the same item short of the write:
// the scene scanned, the item's motion cut out and read in full (and by the
// command's reader), its channels evaluated on every frame and the file's
// text made. Returns its size, or -1.
int64_t item_bake_only(const unsigned char *text, int64_t size);

#endif
