#include "tool/scene_commands.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "formats/terminal_text.h"
#include "motion/motion_reader.h"
#include "platform/heap.h"
#include "platform/text_stream.h"
#include "tool/bake_command.h"
#include "tool/progress.h"
#include "tool/scene_file.h"
#include "tool/whole_file.h"

// Names longer than this are not padded to line up the columns after them.
enum { WIDEST_NAME_COLUMN = 40 };

// How many keys the command reads for channels 0, 1 and 2 of one item.
struct ItemKeyCounts {
    int32_t counts[3];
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

// Loads the scene; returns 0, or the exit status after saying why not.
static int load_scene(Scene *scene, const char *name, Progress *progress) {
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
    release_motion_tracks(&tracks);
}

// Reads item `index`'s motion file, as it would be written, with the
// command's reader. Returns 0 when that file cannot be made.
static int read_item_keys(const Scene *scene, int32_t index, ItemKeyCounts *keys) {
    unsigned char *motion = nullptr;
    int64_t size = 0;
    if (!scene_item_motion(scene, index, &motion, &size)) {
        return 0;
    }
    read_motion_keys(motion, size, keys);
    heap_free(motion);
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

// "  2  null    Null   X 3  Y 3  Z 3": the item's number, its kind, its name
// and the keys of X, Y and Z; for an item whose blocks are damaged, the line
// of the damage in place of the keys.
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
        fprintf(out, "  damaged at line %lld\n", (long long)item->damage_line);
        return;
    }
    fprintf(out, "  X %*d  Y %*d  Z %*d\n", columns->counts[0], (int)keys->counts[0],
            columns->counts[1], (int)keys->counts[1], columns->counts[2], (int)keys->counts[2]);
}

void print_item_words(FILE *out, const Scene *scene, int32_t index) {
    const SceneItem *item = &scene->items[index];
    fprintf(out, "item %d (%s ", (int)index + 1, scene_kind_name(item->kind));
    write_terminal_text(out, name_of(scene, item), (size_t)item->name_length);
    fputc(')', out);
}

// Prints the items whose indexes are in `which` (all of them when null),
// with `progress` counting the items read until the listing starts.
// Returns 0, or 1 after saying that memory ran out.
static int print_items(FILE *out, const Scene *scene, const int32_t *which, int32_t count,
                       Progress *progress) {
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

int list_items(const char *scene_name) {
    Progress progress = {};
    start_scene_progress(&progress, "--items");
    Scene scene;
    int status = load_scene(&scene, scene_name, &progress);
    if (status == 0) {
        status = print_items(stdout, &scene, nullptr, scene.count, &progress);
        if (scene.count == 0) {
            print_terminal(stderr, "skeilo-path: %s has no item with a motion\n", scene_name);
        }
        // The listing before what is wrong with it; a listing that could not
        // be written whole is a failed run.
        if (fflush(stdout) != 0 && status == 0) {
            status = 1;
        }
        warn_of_damage(&scene, scene_name);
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
    int status = print_items(stderr, scene, found, count, progress);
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
    ItemKeyCounts keys;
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
    if (status == 0 && bake) {
        status =
            bake_scene_item(&scene, scene_name, index, motion, size, out_name, rate, &progress);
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
    }
    scene_release(&scene);
    return status;
}
