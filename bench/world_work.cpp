/*
 * Builds the benchmark's scene text in memory and runs the two bakes it compares, each stopping
 * short of writing a file. make_world_scene writes items 0 to WORLD_BENCH_PARENTS as null objects,
 * each with put_bench_item_motion's nine channels and, except the last, a ParentItem line naming
 * the next item. world_bake_only and item_bake_only then scan that text and bake item 0, one
 * through its whole chain of parents and the other alone. Each frees everything it took, whether
 * or not a step failed.
 */
#include "bench/world_work.h"

#include <stdio.h>
#include <string.h>

#include "envelope/bake.h"
#include "envelope/envelope_reader.h"
#include "platform/heap.h"
#include "scene/scene.h"
#include "world/world.h"

static const double BAKE_RATE = 30.0;

void put_bench_item_motion(char *out, int64_t *at, int item, int keys) {
    *at += sprintf(out + *at, "ObjectMotion\nNumChannels 9\n");
    for (int channel = 0; channel < 9; channel++) {
        *at += sprintf(out + *at, "Channel %d\n{ Envelope\n  %d\n", channel, keys);
        for (int k = 0; k < keys; k++) {
            // wander lies in 0 to 999 and changes with the key, the channel and the item. Channels
            // 6 to 8 turn it into scales near 1, channels 3 to 5 into values within half a unit,
            // and channels 0 to 2 into values within five. Key 2 of channel 6 of item 1 gives
            // wander 2*9 + 7 = 25 and the value 1.0025.
            int wander = (k * (channel + 3) + item * 7) % 1000;
            double value = channel >= 6   ? 1.0 + wander * 1e-4
                           : channel >= 3 ? (wander - 500) * 1e-3
                                          : (wander - 500) * 1e-2;
            *at += sprintf(out + *at, "  Key %.4f %.10g 0 0 0 0 0 0 0\n", value, k / BAKE_RATE);
        }
        *at += sprintf(out + *at, "  Behaviors 1 1\n}\n");
    }
}

int make_world_scene(unsigned char **text, int64_t *size) {
    const int items = WORLD_BENCH_PARENTS + 1;
    // The 64 spare bytes hold the scene header that is written before the items.
    size_t bytes = (size_t)items * BENCH_ITEM_BYTES(WORLD_BENCH_KEYS) + 64;
    char *out = (char *)heap_alloc(bytes);
    if (out == nullptr) {
        return 0;
    }
    int64_t at = sprintf(out, "LWSC\n5\n\nFramesPerSecond 30\n\n");
    // The item first, each parent after its child.
    for (int item = 0; item < items; item++) {
        at += sprintf(out + at, "AddNullObject %08X Level%d\n", 0x10000000u + (unsigned)item, item);
        put_bench_item_motion(out, &at, item, WORLD_BENCH_KEYS);
        // Every item except the last names item + 1 as its parent, so item 0 is the deepest child
        // and the last item has no parent.
        if (item + 1 < items) {
            at += sprintf(out + at, "ParentItem %08X\nPivotPosition 0.1 0.2 0.3\n",
                          0x10000000u + (unsigned)item + 1);
        }
    }
    *text = (unsigned char *)out;
    *size = at;
    return 1;
}

int64_t world_bake_only(const unsigned char *text, int64_t size) {
    Scene scene;
    WorldChain chain = {nullptr, nullptr, 0};
    WorldProblem problem;
    double *times = nullptr;
    int32_t count = 0;
    unsigned char *baked = nullptr;
    int64_t baked_size = -1;
    int uneven = 0;
    // The steps stop at the first failure with baked_size still -1. A failed write sets it back to
    // -1 whatever the call left there. The frees below run on every path and rely on the nulls set
    // above.
    if (scene_scan(&scene, text, size) == SCENE_OK && scene.count > 0 &&
        world_chain_load(&scene, scene.items[0].node, &chain, &problem) == WORLD_OK &&
        world_bake_times(&chain, BAKE_RATE, &times, &count) == BAKE_OK &&
        !world_write_bake(&chain, times, count, &baked, &baked_size, &uneven)) {
        baked_size = -1;
    }
    heap_free(baked);
    heap_free(times);
    world_chain_release(&chain);
    scene_release(&scene);
    return baked_size;
}

int64_t item_bake_only(const unsigned char *text, int64_t size) {
    Scene scene;
    EnvelopeSet set = {nullptr, 0};
    EnvelopeProblem problem;
    unsigned char *motion = nullptr;
    int64_t motion_size = 0;
    double *times = nullptr;
    int32_t count = 0;
    unsigned char *baked = nullptr;
    int64_t baked_size = -1;
    if (scene_scan(&scene, text, size) == SCENE_OK && scene.count > 0 &&
        scene_item_motion(&scene, 0, &motion, &motion_size) &&
        envelope_read(motion, motion_size, &set, &problem) == ENVELOPE_READ_OK &&
        bake_times(&set, BAKE_RATE, &times, &count) == BAKE_OK &&
        !write_baked_motion(&set, times, count, &baked, &baked_size)) {
        baked_size = -1;
    }
    heap_free(baked);
    heap_free(times);
    heap_free(motion);
    envelope_set_release(&set);
    scene_release(&scene);
    return baked_size;
}
