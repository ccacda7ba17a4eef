#include "tool/scene_commands.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "formats/terminal_text.h"
#include "motion/motion_reader.h"
#include "platform/heap.h"
#include "platform/text_stream.h"
#include "tool/bake_command.h"
#include "tool/progress.h"
#include "tool/scene_file.h"
#include "tool/whole_file.h"
#include "tool/world_departure.h"
#include "tool/world_words.h"

// Names longer than this are not padded to line up the columns after them.
enum { WIDEST_NAME_COLUMN = 40 };

// How many keys the command reads for channels 0, 1 and 2 of one item, and
// whether its path in the scene is not its own path.
struct ItemKeyCounts {
    int32_t counts[3];
    int elsewhere;
};

// Column widths of an item listing.
struct Columns {
    int number;
    int name;
    int counts[3];
};

// Starts the progress line of the scene option `title` when stderr is a
// terminal.
void start_scene_progress(Progress *progress, const char *title) {
    progress_show(progress, title, PROGRESS_LOADING_SCENE);
}

int load_scene(Scene *scene, const char *name, Progress *progress) {
    char reason[256] = "";
    int result = scene_load_shown(scene, name, reason, sizeof reason, progress);
    if (result != SCENE_OK) {
        progress_stop(progress); // before anything is said
    }
    switch (result) {
    case SCENE_OK:
        return 0;
    case SCENE_CANNOT_OPEN:
        print_terminal(stderr, "could not open file: %s: %s\n", name, reason);
        return 1;
    case SCENE_CANNOT_READ:
        print_terminal(stderr, "could not read file: %s: %s\n", name, reason);
        return 1;
    case SCENE_NO_MEMORY:
        print_terminal(stderr, "skeilo-path: not enough memory to read %s\n", name);
        return 1;
    case SCENE_OLD_FORMAT:
        print_terminal(stderr,
                       "skeilo-path: %s is a scene of format %d, which keeps motions without "
                       "channel blocks: no item's motion can be taken out of it. Load the scene "
                       "in a current Layout and save it again.\n",
                       name, scene->version);
        return 1;
    default:
        print_terminal(stderr,
                       "skeilo-path: %s is not a scene file: it does not start with the lines "
                       "\"" SCENE_HEADER_WORD "\" and a version number\n",
                       name);
        return 1;
    }
}

// Reads a motion file's bytes with the command's reader, for its key counts.
static void read_motion_keys(const unsigned char *motion, int64_t size, ItemKeyCounts *keys) {
    static TextStream stream;
    text_stream_attach_memory(&stream, motion, size);
    MotionTracks tracks = read_motion_file(&stream);
    text_stream_close(&stream);
    for (int channel = 0; channel < 3; channel++) {
        keys->counts[channel] = tracks.tracks[channel].count;
    }
    keys->elsewhere = 0;
    release_motion_tracks(&tracks);
}

// Reads item `index`'s motion file, as it would be written, with the
// command's reader, and measures its path in the scene against its own.
// Returns 0 when memory runs out.
static int read_item_keys(const Scene *scene, int32_t index, ItemKeyCounts *keys) {
    unsigned char *motion = nullptr;
    int64_t size = 0;
    if (!scene_item_motion(scene, index, &motion, &size)) {
        return 0;
    }
    read_motion_keys(motion, size, keys);
    heap_free(motion);
    // An item in its place below a parent goes where its parents take it.
    const SceneNode *node = &scene->nodes[scene->items[index].node];
    if (node->has_parent && node->fault == SCENE_PARENT_FINE) {
        WorldDeparture departure;
        std::string why;
        int measured = measure_world_departure(scene, index, 0, &departure, &why);
        if (measured == DEPARTURE_NO_MEMORY) {
            return 0;
        }
        keys->elsewhere = measured == DEPARTURE_MEASURED && departure.differs;
    }
    return 1;
}

static int digits(int64_t value) {
    int count = 1;
    for (; value >= 10 || value <= -10; value /= 10) {
        count++;
    }
    return count + (value < 0);
}

static const char *name_of(const Scene *scene, const SceneItem *item) {
    return (const char *)scene->text + item->name_start;
}

// The columns that an item's name takes on the terminal.
static int64_t name_columns(const Scene *scene, const SceneItem *item) {
    return (int64_t)terminal_text_columns(name_of(scene, item), (size_t)item->name_length);
}

// Widens `columns` to hold item `index` of the listing.
static void fit_columns(Columns *columns, const Scene *scene, int32_t index,
                        const ItemKeyCounts *keys) {
    int64_t name = name_columns(scene, &scene->items[index]);
    if (name > WIDEST_NAME_COLUMN) {
        name = WIDEST_NAME_COLUMN;
    }
    if (name > columns->name) {
        columns->name = (int)name;
    }
    if (digits(index + 1) > columns->number) {
        columns->number = digits(index + 1);
    }
    for (int channel = 0; channel < 3; channel++) {
        if (digits(keys->counts[channel]) > columns->counts[channel]) {
            columns->counts[channel] = digits(keys->counts[channel]);
        }
    }
}

// What the listing says of an item's parent: nothing when it has none,
// "  parent 1 Carousel" (its number in the listing and its name), the
// parent's id and name when the parent has no motion, and "  parent
// refused" when its chain of parents goes wrong (warn_of_faults says why).
static std::string parent_words(const Scene *scene, int32_t index) {
    const SceneNode *node = &scene->nodes[scene->items[index].node];
    if (!node->has_parent) {
        return "";
    }
    if (node->fault != SCENE_PARENT_FINE) {
        return "  parent refused";
    }
    const SceneNode *parent = &scene->nodes[node->parent];
    char name[1024];
    format_terminal_text(name, sizeof name, (const char *)scene->text + parent->name_start,
                         (size_t)parent->name_length);
    if (parent->motion < 0) {
        char id[16];
        snprintf(id, sizeof id, "%08X", (unsigned)parent->id);
        return std::string("  parent ") + id + " " + name;
    }
    return "  parent " + std::to_string(parent->motion + 1) + " " + name;
}

// "  2  null    Null   X 3  Y 3  Z 3": the item's number, its kind, its name
// and the keys of X, Y and Z (for an item whose blocks are damaged, the line
// of the damage in place of the keys), its parent, and a mark when its path
// in the scene is not its own path.
static void print_item(FILE *out, const Scene *scene, int32_t index, const ItemKeyCounts *keys,
                       const Columns *columns) {
    const SceneItem *item = &scene->items[index];
    fprintf(out, "%*d  %-6s  ", columns->number, (int)index + 1, scene_kind_name(item->kind));
    write_terminal_text(out, name_of(scene, item), (size_t)item->name_length);
    for (int64_t pad = name_columns(scene, item); pad < columns->name; pad++) {
        fputc(' ', out);
    }
    if (item->damage != SCENE_WHOLE) {
        // Its counts would be those of the lines before the damage only.
        fprintf(out, "  damaged at line %lld", (long long)item->damage_line);
    } else {
        fprintf(out, "  X %*d  Y %*d  Z %*d", columns->counts[0], (int)keys->counts[0],
                columns->counts[1], (int)keys->counts[1], columns->counts[2], (int)keys->counts[2]);
    }
    fprintf(out, "%s%s\n", parent_words(scene, index).c_str(), keys->elsewhere ? "  *" : "");
}

void print_item_words(FILE *out, const Scene *scene, int32_t index) {
    const SceneItem *item = &scene->items[index];
    fprintf(out, "item %d (%s ", (int)index + 1, scene_kind_name(item->kind));
    write_terminal_text(out, name_of(scene, item), (size_t)item->name_length);
    fputc(')', out);
}

// Prints the items whose indexes are in `which` (all of them when null),
// with `progress` counting the items read until the listing starts, and
// counts into *marked those whose path in the scene is not their own.
// Returns 0, or 1 after saying that memory ran out.
static int print_items(FILE *out, const Scene *scene, const int32_t *which, int32_t count,
                       Progress *progress, int32_t *marked) {
    *marked = 0;
    size_t bytes = 0;
    ItemKeyCounts *keys = heap_array_bytes(count, sizeof(ItemKeyCounts), &bytes) && count > 0
                              ? (ItemKeyCounts *)heap_alloc(bytes)
                              : nullptr;
    if (keys == nullptr && count > 0) {
        progress_stop(progress);
        fprintf(stderr, "skeilo-path: not enough memory to list the items\n");
        return 1;
    }
    progress_phase(progress, PROGRESS_READING_ITEMS);
    Columns columns = {1, 0, {1, 1, 1}};
    for (int32_t i = 0; i < count; i++) {
        int32_t index = which != nullptr ? which[i] : i;
        progress_count(progress, i, count);
        if (!read_item_keys(scene, index, &keys[i])) {
            progress_stop(progress);
            fprintf(stderr, "skeilo-path: not enough memory to read the motion of item %d\n",
                    (int)index + 1);
            heap_free(keys);
            return 1;
        }
        fit_columns(&columns, scene, index, &keys[i]);
    }
    progress_stop(progress);
    for (int32_t i = 0; i < count; i++) {
        print_item(out, scene, which != nullptr ? which[i] : i, &keys[i], &columns);
        *marked += keys[i].elsewhere;
    }
    heap_free(keys);
    return 0;
}

// Warns of every item whose blocks are damaged.
static void warn_of_damage(const Scene *scene, const char *scene_name) {
    for (int32_t i = 0; i < scene->count && scene->damaged > 0; i++) {
        if (scene->items[i].damage != SCENE_WHOLE) {
            char damage[160];
            scene_damage_text(scene, &scene->items[i], damage, sizeof damage);
            print_terminal(stderr, "skeilo-path: warning: %s: ", scene_name);
            print_item_words(stderr, scene, i);
            fprintf(stderr,
                    " is damaged: %s. Its keys are not counted, and --extract refuses it.\n",
                    damage);
        }
    }
}

// Says under the listing which items have settings by which the host moves
// them (and the items below them) beyond their channels.
static void print_host_settings(FILE *out, const Scene *scene) {
    for (int32_t i = 0; i < scene->count; i++) {
        int32_t node = scene->items[i].node;
        std::string list = host_settings_list(scene, node, host_settings_of(scene, node, 0));
        if (!list.empty()) {
            fprintf(out,
                    "note: %s: the host may move it and the items below it elsewhere than their "
                    "channels say\n",
                    list.c_str());
        }
    }
}

// Warns of every item that has no place in the scene's tree.
static void warn_of_faults(const Scene *scene, const char *scene_name) {
    for (int32_t i = 0; i < scene->count; i++) {
        int32_t node = scene->items[i].node;
        if (scene->nodes[node].fault != SCENE_PARENT_FINE) {
            char fault[1024];
            scene_fault_text(scene, node, fault, sizeof fault);
            print_terminal(stderr, "skeilo-path: warning: %s: ", scene_name);
            print_item_words(stderr, scene, i);
            print_terminal(stderr, " has no path in the scene: %s\n", fault);
        }
    }
}

int list_items(const char *scene_name) {
    Progress progress = {};
    start_scene_progress(&progress, "--items");
    Scene scene;
    int status = load_scene(&scene, scene_name, &progress);
    if (status == 0) {
        int32_t marked = 0;
        status = print_items(stdout, &scene, nullptr, scene.count, &progress, &marked);
        if (status == 0 && marked > 0) {
            print_terminal(stdout,
                           "* its path in the scene is not its own path: its parents move it "
                           "(skeilo-path --world ITEM %s prints where it goes)\n",
                           scene_name);
        }
        if (status == 0) {
            print_host_settings(stdout, &scene);
        }
        if (scene.count == 0) {
            print_terminal(stderr, "skeilo-path: %s has no item with a motion\n", scene_name);
        }
        // The listing before what is wrong with it; a listing that could not
        // be written whole is a failed run.
        if (fflush(stdout) != 0 && status == 0) {
            status = 1;
        }
        warn_of_damage(&scene, scene_name);
        warn_of_faults(&scene, scene_name);
    }
    progress_stop(&progress);
    scene_release(&scene);
    return status;
}

// Finds the one item that `item` names; returns 0 with its index, or the
// exit status after saying why there is not exactly one (the progress line
// gone first).
static int find_item(const Scene *scene, const char *scene_name, const char *item, int32_t *index,
                     Progress *progress) {
    int32_t count = scene_find_items(scene, item, index, 1);
    if (count == 1) {
        return 0;
    }
    progress_stop(progress);
    if (scene->count == 0) {
        print_terminal(stderr, "skeilo-path: %s has no item with a motion\n", scene_name);
        return 2;
    }
    if (count == 0) {
        if (strspn(item, "0123456789") == strlen(item)) {
            print_terminal(stderr,
                           "skeilo-path: %s has no item %s: its items with a motion are "
                           "numbered 1 to %d (skeilo-path --items %s lists them)\n",
                           scene_name, item, (int)scene->count, scene_name);
        } else {
            print_terminal(stderr,
                           "skeilo-path: %s has no item named \"%s\" (skeilo-path --items %s "
                           "lists them)\n",
                           scene_name, item, scene_name);
        }
        return 2;
    }
    size_t bytes = 0;
    int32_t *found =
        heap_array_bytes(count, sizeof(int32_t), &bytes) ? (int32_t *)heap_alloc(bytes) : nullptr;
    if (found == nullptr) {
        fprintf(stderr, "skeilo-path: not enough memory to list the items\n");
        return 1;
    }
    scene_find_items(scene, item, found, count);
    print_terminal(stderr, "skeilo-path: \"%s\" names %d items of %s; give the number of one:\n",
                   item, (int)count, scene_name);
    int32_t marked = 0;
    int status = print_items(stderr, scene, found, count, progress, &marked);
    heap_free(found);
    return status != 0 ? status : 2;
}

// Refuses an item whose blocks are damaged: its motion would not be the one
// the scene meant. Returns 0, or the exit status after saying why.
static int refuse_damaged(const Scene *scene, const char *scene_name, int32_t index,
                          Progress *progress) {
    const SceneItem *item = &scene->items[index];
    if (item->damage == SCENE_WHOLE) {
        return 0;
    }
    progress_stop(progress);
    char damage[160];
    scene_damage_text(scene, item, damage, sizeof damage);
    print_terminal(stderr, "skeilo-path: %s: ", scene_name);
    print_item_words(stderr, scene, index);
    fprintf(stderr,
            " cannot be taken out whole: %s. Mend the scene there, or save it again in "
            "Layout.\n",
            damage);
    return 1;
}

int load_scene_item(Scene *scene, const char *scene_name, const char *item, int32_t *index,
                    Progress *progress) {
    int status = load_scene(scene, scene_name, progress);
    if (status == 0) {
        progress_phase(progress, PROGRESS_READING_ITEMS);
        status = find_item(scene, scene_name, item, index, progress);
    }
    return status;
}

// What --extract says after what it wrote of an item that moves with its
// parents (how far its path in the scene departs from its own, and how to
// bake that path) or that has settings by which the host moves it: measured
// before anything is written, so that a run short of memory writes nothing.
// Returns 0 with the lines (empty when there is nothing to say), or 1 after
// saying that memory ran out.
static int place_words(const Scene *scene, const char *scene_name, int32_t index, double rate,
                       std::string *words) {
    int32_t node = scene->items[index].node;
    if (scene->nodes[node].has_parent && scene->nodes[node].fault == SCENE_PARENT_FINE) {
        WorldDeparture departure;
        std::string why;
        int measured = measure_world_departure(scene, index, rate, &departure, &why);
        if (measured == DEPARTURE_NO_MEMORY) {
            fprintf(stderr, "skeilo-path: not enough memory to follow item %d in the scene\n",
                    (int)index + 1);
            return 1;
        }
        if (measured == DEPARTURE_MEASURED && departure.differs) {
            *words +=
                "note: " +
                departure_sentence(scene, index, scene_name, departure.distance, departure.time) +
                "\n";
        }
    }
    std::string list = host_settings_list(scene, node, host_settings_of(scene, node, 1));
    if (!list.empty()) {
        *words += "note: " + list + ": the host may move " + node_words(scene, node) +
                  " elsewhere than its channels say\n";
    }
    return 0;
}

int extract_item(const char *item, const char *scene_name, const char *out_name, int bake,
                 double rate) {
    Progress progress = {};
    start_scene_progress(&progress, bake ? "--extract --bake" : "--extract");
    Scene scene;
    int32_t index = 0;
    int status = load_scene_item(&scene, scene_name, item, &index, &progress);
    if (status == 0) {
        status = refuse_damaged(&scene, scene_name, index, &progress);
    }
    // The keys are read before anything is written, so that a run that
    // fails leaves no file behind.
    ItemKeyCounts keys = {};
    unsigned char *motion = nullptr;
    int64_t size = 0;
    if (status == 0) {
        if (scene_item_motion(&scene, index, &motion, &size)) {
            read_motion_keys(motion, size, &keys);
        } else {
            progress_stop(&progress);
            fprintf(stderr, "skeilo-path: not enough memory for the motion of item %d\n",
                    (int)index + 1);
            status = 1;
        }
    }
    std::string place;
    if (status == 0) {
        status = place_words(&scene, scene_name, index, rate, &place);
    }
    if (status == 0 && bake) {
        status =
            bake_scene_item(&scene, scene_name, index, motion, size, out_name, rate, &progress);
        if (status == 0) {
            fputs(place.c_str(), stdout);
        }
        heap_free(motion);
        scene_release(&scene);
        return status;
    }
    char reason[256] = "";
    progress_phase(&progress, PROGRESS_WRITING_MOTION);
    int written = status == 0 && write_whole_file(out_name, motion, size, reason, sizeof reason);
    progress_stop(&progress);
    if (status == 0 && !written) {
        print_terminal(stderr, "could not write file: %s: %s\n", out_name, reason);
        status = 1;
    }
    heap_free(motion);
    if (status == 0) {
        // What was written, as --items shows the item.
        Columns columns = {1, 0, {1, 1, 1}};
        fit_columns(&columns, &scene, index, &keys);
        print_terminal(stdout, "wrote %s: ", out_name);
        print_item(stdout, &scene, index, &keys, &columns);
        fputs(place.c_str(), stdout);
    }
    scene_release(&scene);
    return status;
}
