#include "bench/memory_modes.h"

#include <malloc.h>
#include <math.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "bench/timing.h"
#include "platform/heap.h"
#include "platform/heap_hooks.h"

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

void hold_mapping_threshold() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void use_memory(MemoryMode mode) {
    static const HeapHooks reuse = {pool_alloc, pool_release, nullptr};
    heap_set_hooks(mode == REUSED_MEMORY ? &reuse : nullptr);
}

double first_touch_per_page(TouchedMemory where) {
    const bool through_heap = where == NATIVE_HEAP_BLOCK;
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
