/*
 * Builds the HTML page of a whole scene. It loads the scene with a progress line, follows each
 * node's path in the world at the run rate, and keeps the nodes that move or whose path cannot be
 * followed. It then links each kept item to its nearest kept ancestor and writes the page through
 * write_tool_file. ScenePageItem owns the heap blocks and note strings that each page entry points
 * into, so items must outlive the write, and its blocks are freed only after it.
 */
#include "tool/scene_page.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "envelope/bake.h"
#include "formats/html_writer.h"
#include "platform/heap.h"
#include "tool/progress.h"
#include "tool/scene_commands.h"
#include "tool/whole_file.h"
#include "tool/world_command.h"
#include "tool/world_words.h"
#include "world/world.h"

// One item as the page shows it, with what its entry points to.
struct ScenePageItem {
    // Index into scene->nodes, used later for the kind and the ancestor search.
    int32_t node;
    std::string name;
    double *times; // heap blocks, null when the item has no path
    PathPoint *points;
    int32_t count;
    std::vector<std::string> notes;
    // Filled only once items no longer grows, so its pointers into notes stay valid through the
    // write.
    std::vector<const char *> note_texts;
};

// ITEM_STILL drops a node with no keys; ITEM_SHOWN also covers items shown with a note but no
// path.
enum ItemResult { ITEM_SHOWN, ITEM_STILL, ITEM_NO_MEMORY };

// Reads the path in the scene of `node` into `item`. An item whose place
// cannot be had is shown with why (no path); one that nothing moves is not
// shown at all.
static int follow_node(const Scene *scene, int32_t node, double rate, ScenePageItem *item) {
    const SceneNode *entry = &scene->nodes[node];
    item->node = node;
    item->name.assign((const char *)scene->text + entry->name_start, (size_t)entry->name_length);
    item->times = nullptr;
    item->points = nullptr;
    item->count = 0;
    // The chain starts empty and is released on every path after the load, failed or not.
    WorldChain chain = {nullptr, nullptr, 0};
    WorldProblem problem;
    int loaded = world_chain_load(scene, node, &chain, &problem);
    int result = ITEM_SHOWN;
    if (loaded == WORLD_NO_MEMORY) {
        result = ITEM_NO_MEMORY;
    } else if (loaded != WORLD_OK) {
        item->notes.push_back(std::string(problem.text) +
                              "; its path in the scene cannot be followed");
    } else {
        int timed = world_bake_times(&chain, rate, &item->times, &item->count);
        if (timed == BAKE_NO_KEYS) {
            result = ITEM_STILL;
        } else if (timed == BAKE_TOO_MANY_FRAMES || timed == BAKE_BAD_RATE) {
            item->notes.push_back("its keys run over more frames than a bake can hold at this "
                                  "rate; give a lower --fps");
        } else if (timed != BAKE_OK ||
                   !world_paths(&chain, item->times, item->count, &item->points, nullptr)) {
            result = ITEM_NO_MEMORY;
        }
        // Any bake result other than BAKE_OK leaves the item with no times and a count of 0, so it
        // gets no path.
        if (timed != BAKE_OK) {
            heap_free(item->times);
            item->times = nullptr;
            item->count = 0;
        }
    }
    world_chain_release(&chain);
    // The host-settings note is added for every node, including still ones that are then
    // discarded.
    std::string settings = host_settings_note(scene, node, host_settings_of(scene, node, 0));
    if (!settings.empty()) {
        item->notes.push_back(settings);
    }
    return result;
}

// What the page's writer is handed.
struct ScenePageContent {
    const HtmlScenePage *page;
    int64_t skipped;
};

static int write_scene_page_content(FILE *out, void *context) {
    ScenePageContent *content = (ScenePageContent *)context;
    // A negative count means the write failed, which write_tool_file receives as 0.
    content->skipped = write_scene_html(out, content->page);
    return content->skipped >= 0;
}

int run_scene_page_command(const ToolOptions *options) {
    static Scene scene;
    Progress progress = {};
    start_scene_progress(&progress, "--html --scene");
    int status = load_scene(&scene, options->file, &progress);
    progress_stop(&progress);
    std::vector<ScenePageItem> items;
    std::vector<std::string> scene_notes;
    if (status == 0) {
        double rate = scene_run_rate(&scene, options->file, options->fps, stderr);
        // The walk stops at the first memory failure; that item is not ITEM_SHOWN, so its blocks
        // are freed just below.
        for (int32_t node = 0; node < scene.node_count && status == 0; node++) {
            ScenePageItem item;
            int result = follow_node(&scene, node, rate, &item);
            if (result == ITEM_NO_MEMORY) {
                fprintf(stderr, "skeilo-path: not enough memory for the paths of the scene\n");
                status = 1;
            }
            if (result == ITEM_SHOWN) {
                // The copy in items now owns the times and points blocks, which are freed only
                // after the page is written.
                items.push_back(item);
            } else {
                heap_free(item.times);
                heap_free(item.points);
            }
        }
        if (status == 0 && items.empty()) {
            scene_notes.push_back(
                "nothing in the scene moves: no item has a key in channels 0 to 8");
        }
        std::vector<HtmlSceneItem> entries;
        for (ScenePageItem &item : items) {
            // The parent is the nearest ancestor the page shows.
            int32_t parent = -1;
            // The climb starts at the direct parent only when the node's parent link is
            // SCENE_PARENT_FINE, and it stops at the first ancestor that is also kept. For
            // example, if items hold nodes 0 and 5 and node 5's chain runs 3 then 0, node 3 is
            // passed over and parent becomes node 0's index, which is also its index in entries.
            for (int32_t up = scene.nodes[item.node].fault == SCENE_PARENT_FINE
                                  ? scene.nodes[item.node].parent
                                  : -1;
                 up >= 0 && parent < 0; up = scene.nodes[up].parent) {
                for (size_t k = 0; k < items.size(); k++) {
                    parent = items[k].node == up ? (int32_t)k : parent;
                }
            }
            for (const std::string &note : item.notes) {
                item.note_texts.push_back(note.c_str());
            }
            entries.push_back(HtmlSceneItem{item.name.c_str(),
                                            scene_kind_name(scene.nodes[item.node].kind),
                                            parent,
                                            {item.points, item.times, item.count},
                                            item.note_texts.data(),
                                            (int)item.note_texts.size()});
        }
        std::vector<const char *> note_texts;
        for (const std::string &note : scene_notes) {
            note_texts.push_back(note.c_str());
        }
        HtmlScenePage page = {options->file,     entries.data(),         (int32_t)entries.size(),
                              note_texts.data(), (int)note_texts.size(), rate};
        ScenePageContent content = {&page, 0};
        // The page is written even with no entries, carrying only the scene note, but never after
        // a memory failure.
        if (status == 0 &&
            !write_tool_file(options->html_name, write_scene_page_content, &content)) {
            status = 1;
        }
        if (status == 0 && content.skipped > 0) {
            fprintf(stderr, "skeilo-path: %lld points with NaN or infinite coordinates not drawn\n",
                    (long long)content.skipped);
        }
    }
    // Blocks of kept items are freed whether or not the write succeeded, and the scene is released
    // even when loading failed, as load_scene requires.
    for (ScenePageItem &item : items) {
        heap_free(item.times);
        heap_free(item.points);
    }
    scene_release(&scene);
    return status;
}
