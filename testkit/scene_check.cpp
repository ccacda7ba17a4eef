#include "testkit/scene_check.h"

#include <math.h>
#include <string.h>

#include "motion/motion_reader.h"
#include "platform/heap.h"
#include "platform/text_stream.h"
#include "scene/scene.h"
#include "envelope/bake.h"
#include "envelope/envelope_eval.h"
#include "testkit/checked_heap.h"
#include "world/world.h"

// Each check takes the scanned scene and returns what it found wrong (empty
// when nothing); a check of something else built on the same scene is one
// more entry in SCENE_CHECKS.
namespace {

std::string item_failure(int32_t index, const char *what) {
    return "item " + std::to_string(index + 1) + ": " + what + "\n";
}

// Whether a line that starts at `at` adds an item: its first word, at the
// very start of the line, is an item word.
bool adds_an_item(const Scene &scene, int64_t at) {
    static const char *const WORDS[] = {"LoadObjectLayer", "LoadObject", "AddNullObject",
                                        "AddLight",        "AddCamera",  "AddBone"};
    int64_t end = at;
    while (end < scene.size && scene.text[end] != ' ' && scene.text[end] != '\t' &&
           scene.text[end] != '\r' && scene.text[end] != '\n') {
        end++;
    }
    for (const char *word : WORDS) {
        if ((size_t)(end - at) == strlen(word) &&
            memcmp(scene.text + at, word, strlen(word)) == 0) {
            return true;
        }
    }
    return false;
}

// Whether a line starts at `at`: a line ends at an LF, a CR LF or a CR alone.
bool starts_a_line(const Scene &scene, int64_t at) {
    return at == 0 || scene.text[at - 1] == '\n' ||
           (scene.text[at - 1] == '\r' && (at >= scene.size || scene.text[at] != '\n'));
}

// Whether an item's blocks hold a line that adds an item.
bool blocks_hold_an_item(const Scene &scene, const SceneItem &item) {
    for (int64_t at = item.blocks_start; at < item.blocks_end; at++) {
        if ((at == item.blocks_start || starts_a_line(scene, at)) && adds_an_item(scene, at)) {
            return true;
        }
    }
    return false;
}

// Every item's places lie inside the text, in the order of the text: its
// adding line, then its blocks, all before the next item; its name inside
// the text; its damage, when it has one, at a line of its own blocks.
std::string check_item_places(const Scene &scene) {
    std::string failures;
    int32_t damaged = 0;
    for (int32_t i = 0; i < scene.count; i++) {
        const SceneItem &item = scene.items[i];
        int64_t next = i + 1 < scene.count ? scene.items[i + 1].added_at : scene.size;
        if (!(item.added_at >= 0 && item.added_at < item.blocks_start &&
              item.blocks_start <= item.blocks_end && item.blocks_end <= next &&
              next <= scene.size)) {
            failures += item_failure(i, "blocks out of place");
        }
        if (blocks_hold_an_item(scene, item)) {
            failures += item_failure(i, "blocks hold another item's line");
        }
        if (!starts_a_line(scene, item.added_at)) {
            failures += item_failure(i, "adding line does not start a line");
        }
        if (!(item.name_start >= 0 && item.name_length >= 0 &&
              item.name_start + item.name_length <= scene.size)) {
            failures += item_failure(i, "name outside the text");
        }
        if (item.line < 2 || item.channels < 0) {
            failures += item_failure(i, "line number or channel count out of range");
        }
        if (item.damage != SCENE_WHOLE) {
            damaged++;
            if (!(item.damage_at >= item.added_at && item.damage_at <= item.blocks_end &&
                  item.damage_line > item.line && item.cut_at >= item.damage_at &&
                  item.cut_at <= next && item.cut_line >= item.damage_line)) {
                failures += item_failure(i, "damage out of place");
            }
        }
        char damage[200];
        scene_damage_text(&scene, &item, damage, sizeof damage);
        if ((damage[0] != '\0') != (item.damage != SCENE_WHOLE)) {
            failures += item_failure(i, "damage words do not match the damage");
        }
    }
    if (damaged != scene.damaged) {
        failures += "the count of damaged items is not theirs\n";
    }
    return failures;
}

// Every item's motion file is the header and the item's blocks as they
// stand, and the command's reader reads it.
std::string check_item_motions(const Scene &scene) {
    std::string failures;
    // A small heap keeps every reading quick (at most 1024 keys a channel):
    // a count line may ask for two thousand million keys.
    CheckedHeap heap;
    heap.cap = 16384;
    checked_heap_install(&heap);
    for (int32_t i = 0; i < scene.count; i++) {
        const SceneItem &item = scene.items[i];
        unsigned char *bytes = nullptr;
        int64_t size = 0;
        if (!scene_item_motion(&scene, i, &bytes, &size)) {
            continue; // no memory for it: nothing to check
        }
        // The blocks as they stand, each CR alone followed by an LF.
        std::string blocks;
        for (int64_t at = item.blocks_start; at < item.blocks_end; at++) {
            blocks += (char)scene.text[at];
            if (scene.text[at] == '\r' &&
                (at + 1 >= item.blocks_end || scene.text[at + 1] != '\n')) {
                blocks += '\n';
            }
        }
        int64_t length = (int64_t)blocks.size();
        if (size < length + 6 || memcmp(bytes, "LWMO", 4) != 0 ||
            memcmp(bytes + size - length, blocks.data(), blocks.size()) != 0 ||
            (bytes[size - length - 2] == '\r') != (item.crlf != 0) ||
            bytes[size - length - 1] != '\n') {
            failures += item_failure(i, "motion file is not the header and the blocks");
        }
        static TextStream stream;
        text_stream_attach_memory(&stream, bytes, size);
        MotionTracks tracks = read_motion_file(&stream);
        text_stream_close(&stream);
        for (const ChannelTrack &track : tracks.tracks) {
            if (track.count < 0 || (track.count > 0 && track.keys == nullptr)) {
                failures += item_failure(i, "motion file read into a broken track");
            }
        }
        release_motion_tracks(&tracks);
        heap_free(bytes);
    }
    return failures + checked_heap_finish(&heap);
}

// An item is found by its number and by its name, and every index found is
// an item's.
std::string check_finding(const Scene &scene) {
    std::string failures;
    for (int32_t i = 0; i < scene.count && i < 64; i++) {
        int32_t found[4];
        std::string number = std::to_string(i + 1);
        if (scene_find_items(&scene, number.c_str(), found, 4) != 1 || found[0] != i) {
            failures += item_failure(i, "not found by its number");
        }
        const SceneItem &item = scene.items[i];
        std::string name((const char *)scene.text + item.name_start, (size_t)item.name_length);
        if (name.empty() || name.find('\0') != std::string::npos ||
            name.find_first_not_of("0123456789") == std::string::npos) {
            continue; // such a name cannot be given, or is taken as a number
        }
        int32_t count = scene_find_items(&scene, name.c_str(), found, 4);
        int has_it = 0;
        for (int32_t k = 0; k < count && k < 4; k++) {
            has_it |= found[k] == i;
            if (found[k] < 0 || found[k] >= scene.count) {
                failures += item_failure(i, "its name finds no item");
            }
        }
        if (count < 1 || (count <= 4 && !has_it)) {
            failures += item_failure(i, "not found by its name");
        }
    }
    std::string past = std::to_string((int64_t)scene.count + 1);
    int32_t found[1];
    if (scene_find_items(&scene, past.c_str(), found, 1) != 0 ||
        scene_find_items(&scene, "0", found, 1) != 0) {
        failures += "a number outside 1 to the count finds an item\n";
    }
    return failures;
}

std::string node_failure(int32_t index, const char *what) {
    return "node " + std::to_string(index) + ": " + what + "\n";
}

// The tree against its definition, walked plainly from every node: a node
// in place reaches a root in `depth` steps over nodes in place, none of them
// a bone's child; a refused node names where its chain breaks; and a chain
// that comes back on itself is never left in place.
std::string check_tree(const Scene &scene) {
    std::string failures;
    const int32_t count = scene.node_count;
    for (int32_t i = 0; i < scene.count; i++) {
        int32_t node = scene.items[i].node;
        if (node < 0 || node >= count || scene.nodes[node].motion != i ||
            scene.nodes[node].added_at != scene.items[i].added_at) {
            failures += item_failure(i, "not linked to its node");
        }
    }
    for (int32_t i = 0; i < count && i < 2000; i++) {
        const SceneNode &node = scene.nodes[i];
        // Up to count steps: more would have to pass some node twice.
        int32_t at = i, steps = 0;
        bool broken = false;
        while (scene.nodes[at].has_parent && steps <= count) {
            int32_t parent = scene.nodes[at].parent;
            if (parent < 0 || scene.nodes[parent].kind == SCENE_BONE) {
                broken = true;
                break;
            }
            at = parent;
            steps++;
        }
        bool loops = steps > count;
        if (node.fault == SCENE_PARENT_FINE) {
            if (broken || loops) {
                failures +=
                    node_failure(i, loops ? "a loop left in place" : "a broken chain in place");
            } else if (steps != node.depth) {
                failures += node_failure(i, "depth is not the steps to its root");
            }
            continue;
        }
        if (!broken && !loops) {
            failures += node_failure(i, "refused with a whole chain");
        }
        if (node.fault_at < 0 || node.fault_at >= count) {
            failures += node_failure(i, "refused at no node");
            continue;
        }
        const SceneNode &at_fault = scene.nodes[node.fault_at];
        bool named = node.fault == SCENE_PARENT_MISSING ? at_fault.has_parent && at_fault.parent < 0
                     : node.fault == SCENE_PARENT_BONE
                         ? at_fault.parent >= 0 && scene.nodes[at_fault.parent].kind == SCENE_BONE
                         : node.fault == SCENE_PARENT_LOOP;
        if (node.fault == SCENE_PARENT_LOOP) {
            int32_t on = at_fault.parent;
            for (int32_t k = 0; k < count && on >= 0 && on != node.fault_at; k++) {
                on = scene.nodes[on].parent;
            }
            named = on == node.fault_at;
        }
        char text[WORLD_PROBLEM_SIZE];
        scene_fault_text(&scene, i, text, sizeof text);
        if (!named || text[0] == '\0') {
            failures += node_failure(i, "refused for what its chain does not hold");
        }
    }
    return failures;
}

// Whether the line at `at` is "Channel" and a number, blanks before and
// between allowed.
bool is_channel_line(const Scene &scene, int64_t at) {
    auto blank = [&](int64_t i) { return scene.text[i] == ' ' || scene.text[i] == '\t'; };
    while (at < scene.size && blank(at)) {
        at++;
    }
    if (scene.size - at < 8 || memcmp(scene.text + at, "Channel", 7) != 0 || !blank(at + 7)) {
        return false;
    }
    at += 7;
    while (at < scene.size && blank(at)) {
        at++;
    }
    int64_t digits = at;
    while (at < scene.size && scene.text[at] >= '0' && scene.text[at] <= '9') {
        at++;
    }
    return at > digits &&
           (at == scene.size || blank(at) || scene.text[at] == '\r' || scene.text[at] == '\n');
}

// An item said to be whole has no Channel line of its own left behind: none
// stands between its last block and the next line that adds an item.
std::string check_nothing_left_behind(const Scene &scene) {
    std::string failures;
    for (int32_t i = 0; i < scene.count; i++) {
        const SceneItem &item = scene.items[i];
        if (item.damage != SCENE_WHOLE) {
            continue;
        }
        for (int64_t at = item.blocks_end; at < scene.size; at++) {
            if (!starts_a_line(scene, at)) {
                continue;
            }
            if (adds_an_item(scene, at)) {
                break;
            }
            if (is_channel_line(scene, at)) {
                failures += item_failure(i, "a Channel line after its blocks, and no damage said");
                break;
            }
        }
    }
    return failures;
}

// Values this size and below multiply through a chain of a few levels
// without leaving the double range.
const double MODERATE = 1e6;

// Whether every channel of the chain at `time`, and every pivot, is moderate.
bool chain_is_moderate(const Scene &scene, const WorldChain &chain, double time) {
    for (int32_t level = 0; level < chain.depth; level++) {
        const WorldLevel &at = chain.levels[level];
        for (double pivot : scene.nodes[at.node].pivot) {
            if (!(fabs(pivot) <= MODERATE)) {
                return false;
            }
        }
        for (const Envelope *envelope : at.channels) {
            if (envelope != nullptr && !(fabs(envelope_value(envelope, time)) <= MODERATE)) {
                return false;
            }
        }
    }
    return true;
}

// The first items' paths in the scene: under a small checked heap, a chain
// loads or says why; where it loads, every point and pose of a bake at a
// few frames a second is a number wherever the channels are moderate.
std::string check_world_paths(const Scene &scene) {
    std::string failures;
    CheckedHeap heap;
    heap.cap = 1 << 20;
    checked_heap_install(&heap);
    for (int32_t i = 0; i < scene.count && i < 8; i++) {
        int32_t node = scene.items[i].node;
        if (node < 0 || scene.nodes[node].depth > 16) {
            continue;
        }
        WorldChain chain;
        WorldProblem problem;
        int loaded = world_chain_load(&scene, node, &chain, &problem);
        if (loaded == WORLD_REFUSED && problem.text[0] == '\0') {
            failures += item_failure(i, "chain refused without a reason");
        }
        if (loaded == WORLD_OK && scene.nodes[node].fault != SCENE_PARENT_FINE) {
            failures += item_failure(i, "a refused item's chain loaded");
        }
        double *times = nullptr;
        int32_t count = 0;
        if (loaded == WORLD_OK && world_bake_times(&chain, 2.0, &times, &count) == BAKE_OK &&
            count <= 256) {
            WorldPose previous = {}, pose;
            for (int32_t k = 0; k < count; k++) {
                WorldTransform transform;
                double point[3];
                world_transform_at(&chain, times[k], &transform, point);
                world_decompose(&transform, point, k > 0 ? &previous : nullptr, &pose);
                previous = pose;
                if (!chain_is_moderate(scene, chain, times[k])) {
                    continue;
                }
                bool numbers = true;
                for (double value : pose.values) {
                    numbers &= value - value == 0.0;
                }
                if (!numbers) {
                    failures += item_failure(i, "no number in the scene from moderate channels");
                    break;
                }
            }
        }
        heap_free(times);
        world_chain_release(&chain);
    }
    return failures + checked_heap_finish(&heap);
}

// Whether two loads of a chain came to the same: the same result and
// problem, and where loaded, the same point at a few times, bit for bit.
bool same_chains(int loaded, WorldChain &chain, const WorldProblem &problem, int other_loaded,
                 WorldChain &other, const WorldProblem &other_problem) {
    if (loaded != other_loaded || strcmp(problem.text, other_problem.text) != 0) {
        return false;
    }
    for (double time : {-1.0, 0.0, 0.5, 3.0}) {
        if (loaded != WORLD_OK) {
            break;
        }
        WorldTransform transform;
        double point[3], other_point[3];
        world_transform_at(&chain, time, &transform, point);
        world_transform_at(&other, time, &transform, other_point);
        if (memcmp(point, other_point, sizeof point) != 0) {
            return false;
        }
    }
    return true;
}

// A scene without a CR reads the same with every LF made a CR alone, which
// the host also writes: the first items' chains load alike, or are refused
// with the same words (their line numbers included).
std::string check_world_line_ends(const Scene &scene) {
    if (scene.size == 0 || memchr(scene.text, '\r', (size_t)scene.size) != nullptr) {
        return "";
    }
    std::string text((const char *)scene.text, (size_t)scene.size);
    for (char &c : text) {
        c = c == '\n' ? '\r' : c;
    }
    std::string failures;
    CheckedHeap heap;
    heap.cap = 1 << 20;
    checked_heap_install(&heap);
    Scene cr;
    int scanned = scene_scan(&cr, (const unsigned char *)text.data(), (int64_t)text.size());
    if (scanned == SCENE_OK && cr.count != scene.count) {
        failures += "the scene has other items with CR line ends\n";
    }
    for (int32_t i = 0; scanned == SCENE_OK && i < scene.count && i < cr.count && i < 8; i++) {
        int32_t node = scene.items[i].node;
        if (node < 0 || scene.nodes[node].depth > 16 || cr.items[i].node != node) {
            continue;
        }
        WorldChain chain, cr_chain;
        WorldProblem problem, cr_problem;
        int loaded = world_chain_load(&scene, node, &chain, &problem);
        int cr_loaded = world_chain_load(&cr, node, &cr_chain, &cr_problem);
        // Memory is the one thing that may fail on one side alone.
        if (loaded != WORLD_NO_MEMORY && cr_loaded != WORLD_NO_MEMORY &&
            !same_chains(loaded, chain, problem, cr_loaded, cr_chain, cr_problem)) {
            failures += item_failure(i, "its chain is other with CR line ends");
        }
        world_chain_release(&chain);
        world_chain_release(&cr_chain);
    }
    scene_release(&cr);
    return failures + checked_heap_finish(&heap);
}

typedef std::string (*SceneCheck)(const Scene &scene);
const SceneCheck SCENE_CHECKS[] = {
    check_item_places,     check_item_motions,       check_finding, check_tree, check_world_paths,
    check_world_line_ends, check_nothing_left_behind};

} // namespace

std::string check_scene(const uint8_t *data, size_t size) {
    Scene scene;
    int result = scene_scan(&scene, data, (int64_t)size);
    std::string failures;
    if (result != SCENE_OK && (scene.count != 0 || scene.items != nullptr)) {
        failures += "a scene that was not read has items\n";
    }
    for (SceneCheck check : SCENE_CHECKS) {
        failures += check(scene);
    }
    scene_release(&scene);
    return failures;
}
