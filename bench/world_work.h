// The world bake the benchmark times against the plain bake of the same
// item: a scene of an item five parents deep, each of the six items with
// nine channels of WORLD_BENCH_KEYS keys, one a frame at 30 frames a second.
#ifndef SKEILO_BENCH_WORLD_WORK_H
#define SKEILO_BENCH_WORLD_WORK_H

#include <stddef.h>
#include <stdint.h>

enum { WORLD_BENCH_KEYS = 10000, WORLD_BENCH_PARENTS = 5 };

// One item's channels: a key a frame for `keys` frames, values that wander
// with the frame and the channel in short decimals, as a baked motion holds
// them; scales near 1 and turns of a fraction of a radian. Appends to `out`
// at *at, at most BENCH_ITEM_BYTES(keys) bytes with the item's own line (a
// key line is under 64 bytes, the rest of an item under 512).
#define BENCH_ITEM_BYTES(keys) (9 * (size_t)(keys)*64 + 9 * 64 + 512)
void put_bench_item_motion(char *out, int64_t *at, int item, int keys);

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
