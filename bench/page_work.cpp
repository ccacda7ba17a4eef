/*
 * Builds and times the scene page in memory. make_page_scene writes a scene text of rigs, each a
 * chain of null items, and scene_page_only scans it. Each node is then followed through
 * world_chain_load, world_bake_times and world_paths into a PageItems entry, and the page is
 * written to a stream. scene_read_only does only the scan and the chain loads, giving the ratio's
 * baseline. Both functions keep a static Scene that is scanned again and released on every call.
 */
#include "bench/page_work.h"

#include <stdio.h>

#include "bench/world_work.h"
#include "envelope/bake.h"
#include "formats/html_writer.h"
#include "platform/heap.h"
#include "scene/scene.h"
#include "world/world.h"

enum { PAGE_BENCH_ITEMS = PAGE_BENCH_RIGS * PAGE_BENCH_DEPTH };

int make_page_scene(unsigned char **text, int64_t *size) {
    size_t bytes = (size_t)PAGE_BENCH_ITEMS * BENCH_ITEM_BYTES(PAGE_BENCH_KEYS) + 64;
    char *out = (char *)heap_alloc(bytes);
    if (out == nullptr) {
        return 0;
    }
    int64_t at = sprintf(out, "LWSC\n5\n\nFramesPerSecond 30\n\n");
    // Each rig's root first, each child after its parent, as the host saves
    // a hierarchy.
    for (int item = 0; item < PAGE_BENCH_ITEMS; item++) {
        // Item ids start at 0x10000000 and names are rig and level: with a depth of 6, item 7 is
        // Rig1_1, and its parent is item 6.
        at += sprintf(out + at, "AddNullObject %08X Rig%d_%d\n", 0x10000000u + (unsigned)item,
                      item / PAGE_BENCH_DEPTH, item % PAGE_BENCH_DEPTH);
        put_bench_item_motion(out, &at, item, PAGE_BENCH_KEYS);
        // Level 0 of each rig is its root and gets no ParentItem line; every other item names the
        // item just before it.
        if (item % PAGE_BENCH_DEPTH != 0) {
            at += sprintf(out + at, "ParentItem %08X\nPivotPosition 0.1 0.2 0.3\n",
                          0x10000000u + (unsigned)item - 1);
        }
    }
    *text = (unsigned char *)out;
    *size = at;
    return 1;
}

// The page's items: each node's path at its bake times, as the command
// follows them, and its parent among them.
struct PageItems {
    // Each array holds one slot per item; `count` is how many slots follow_node has filled so far.
    HtmlSceneItem entries[PAGE_BENCH_ITEMS];
    char names[PAGE_BENCH_ITEMS][32];
    double *times[PAGE_BENCH_ITEMS];
    PathPoint *points[PAGE_BENCH_ITEMS];
    int32_t count;
};

// Follows node `node` into the next entry. Returns 0 when it cannot.
static int follow_node(const Scene *scene, int32_t node, PageItems *items) {
    // The entry is appended even when the chain, bake times or paths fail, so the caller still
    // frees whatever arrays were allocated.
    WorldChain chain = {nullptr, nullptr, 0};
    WorldProblem problem;
    int32_t at = items->count;
    double **times = &items->times[at];
    PathPoint **points = &items->points[at];
    *times = nullptr;
    *points = nullptr;
    int32_t count = 0;
    // The steps short-circuit: if the bake times fail, world_paths is not called and `count` stays
    // 0, so the entry has an empty path.
    int followed = world_chain_load(scene, node, &chain, &problem) == WORLD_OK &&
                   world_bake_times(&chain, 30.0, times, &count) == BAKE_OK &&
                   world_paths(&chain, *times, count, points, nullptr);
    world_chain_release(&chain);
    const SceneNode *entry = &scene->nodes[node];
    // The name is cut at 31 characters so it fits the 32-byte slot with its terminator.
    snprintf(items->names[at], sizeof items->names[at], "%.*s",
             (int)(entry->name_length < 31 ? entry->name_length : 31),
             (const char *)scene->text + entry->name_start);
    int32_t parent = entry->parent;
    // A parent index not below this entry's index becomes -1; because nodes are followed in order,
    // only parents already emitted are kept.
    items->entries[at] = HtmlSceneItem{items->names[at],
                                       scene_kind_name(entry->kind),
                                       parent < at ? parent : -1,
                                       {*points, *times, count},
                                       nullptr,
                                       0};
    items->count++;
    return followed;
}

int64_t scene_page_only(const unsigned char *text, int64_t size, FILE *sink) {
    // The static Scene and PageItems persist across calls, so `items.count` must be reset here
    // before the entries are refilled.
    static Scene scene;
    static PageItems items;
    items.count = 0;
    int64_t points = -1;
    // The scan must yield exactly PAGE_BENCH_ITEMS nodes, since the entry arrays are sized for
    // that many.
    if (scene_scan(&scene, text, size) == SCENE_OK && scene.node_count == PAGE_BENCH_ITEMS) {
        int followed = 1;
        for (int32_t node = 0; node < scene.node_count && followed; node++) {
            followed = follow_node(&scene, node, &items);
        }
        HtmlScenePage page = {"scene.lws", items.entries, items.count, nullptr, 0, 30.0};
        // Points are summed, and -1 replaced, only when every node was followed and both the page
        // write and the flush succeeded.
        if (followed && write_scene_html(sink, &page) == 0 && fflush(sink) == 0) {
            points = 0;
            for (int32_t k = 0; k < items.count; k++) {
                points += items.entries[k].path.count;
            }
        }
    }
    // All filled entries are freed, including the one whose following failed.
    for (int32_t k = 0; k < items.count; k++) {
        heap_free(items.times[k]);
        heap_free(items.points[k]);
    }
    scene_release(&scene);
    return points;
}

int64_t scene_read_only(const unsigned char *text, int64_t size) {
    static Scene scene;
    int64_t levels = -1;
    if (scene_scan(&scene, text, size) == SCENE_OK) {
        levels = 0;
        // The sum of chain depths stops at the first chain that fails to load, and the result is
        // then -1.
        for (int32_t node = 0; node < scene.node_count && levels >= 0; node++) {
            WorldChain chain = {nullptr, nullptr, 0};
            WorldProblem problem;
            levels = world_chain_load(&scene, node, &chain, &problem) == WORLD_OK
                         ? levels + chain.depth
                         : -1;
            world_chain_release(&chain);
        }
    }
    scene_release(&scene);
    return levels;
}
