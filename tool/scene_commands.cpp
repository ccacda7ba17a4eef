#include "tool/scene_commands.h"

#include <stdio.h>
#include <string.h>

#include "motion/motion_reader.h"
#include "platform/heap.h"
#include "platform/text_stream.h"
#include "tool/bake_command.h"
#include "tool/scene_file.h"
#include "tool/whole_file.h"

// Names longer than this are not padded to line up the columns after them.
enum { WIDEST_NAME_COLUMN = 40 };

// The keys the command reads for channels 0, 1 and 2 of one item.
struct ItemKeys {
    int32_t counts[3];
};

// Column widths of an item listing.
struct Columns {
    int number;
    int name;
    int counts[3];
};

// Loads the scene; returns 0, or the exit status after saying why not.
static int load_scene(Scene *scene, const char *name) {
    char reason[256] = "";
    switch (scene_load(scene, name, reason, sizeof reason)) {
    case SCENE_OK:
        return 0;
    case SCENE_CANNOT_OPEN:
        fprintf(stderr, "could not open file: %s: %s\n", name, reason);
        return 1;
    case SCENE_CANNOT_READ:
        fprintf(stderr, "could not read file: %s: %s\n", name, reason);
        return 1;
    case SCENE_NO_MEMORY:
        fprintf(stderr, "skeilo-path: not enough memory to read %s\n", name);
        return 1;
    case SCENE_OLD_FORMAT:
        fprintf(stderr,
                "skeilo-path: %s is a scene of format %d, which keeps motions without "
                "channel blocks: no item's motion can be taken out of it. Load the scene "
                "in a current Layout and save it again.\n",
                name, scene->version);
        return 1;
    default:
        fprintf(stderr,
                "skeilo-path: %s is not a scene file: it does not start with the lines "
                "\"LWSC\" and a version number\n",
                name);
        return 1;
    }
}

// Reads a motion file's bytes with the command's reader, for its key counts.
static void read_motion_keys(const unsigned char *motion, int64_t size, ItemKeys *keys) {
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
static int read_item_keys(const Scene *scene, int32_t index, ItemKeys *keys) {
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

// Widens `columns` to hold item `index` of the listing.
static void fit_columns(Columns *columns, const Scene *scene, int32_t index, const ItemKeys *keys) {
    int64_t name = scene->items[index].name_length;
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
// and the keys of X, Y and Z.
static void print_item(FILE *out, const Scene *scene, int32_t index, const ItemKeys *keys,
                       const Columns *columns) {
    const SceneItem *item = &scene->items[index];
    fprintf(out, "%*d  %-6s  ", columns->number, (int)index + 1, scene_kind_name(item->kind));
    fwrite(scene->text + item->name_start, 1, (size_t)item->name_length, out);
    for (int64_t pad = item->name_length; pad < columns->name; pad++) {
        fputc(' ', out);
    }
    fprintf(out, "  X %*d  Y %*d  Z %*d\n", columns->counts[0], (int)keys->counts[0],
            columns->counts[1], (int)keys->counts[1], columns->counts[2], (int)keys->counts[2]);
}

// Prints the items whose indexes are in `which` (all of them when null).
// Returns 0, or 1 after saying that memory ran out.
static int print_items(FILE *out, const Scene *scene, const int32_t *which, int32_t count) {
    size_t bytes = 0;
    ItemKeys *keys = heap_array_bytes(count, sizeof(ItemKeys), &bytes) && count > 0
                         ? (ItemKeys *)heap_alloc(bytes)
                         : nullptr;
    if (keys == nullptr && count > 0) {
        fprintf(stderr, "skeilo-path: not enough memory to list the items\n");
        return 1;
    }
    Columns columns = {1, 0, {1, 1, 1}};
    for (int32_t i = 0; i < count; i++) {
        int32_t index = which != nullptr ? which[i] : i;
        if (!read_item_keys(scene, index, &keys[i])) {
            fprintf(stderr, "skeilo-path: not enough memory to read the motion of item %d\n",
                    (int)index + 1);
            heap_free(keys);
            return 1;
        }
        fit_columns(&columns, scene, index, &keys[i]);
    }
    for (int32_t i = 0; i < count; i++) {
        print_item(out, scene, which != nullptr ? which[i] : i, &keys[i], &columns);
    }
    heap_free(keys);
    return 0;
}

int list_items(const char *scene_name) {
    Scene scene;
    int status = load_scene(&scene, scene_name);
    if (status == 0) {
        if (scene.count == 0) {
            fprintf(stderr, "skeilo-path: %s has no item with a motion\n", scene_name);
        }
        status = print_items(stdout, &scene, nullptr, scene.count);
    }
    scene_release(&scene);
    return status;
}

// Finds the one item that `item` names; returns 0 with its index, or the
// exit status after saying why there is not exactly one.
static int find_item(const Scene *scene, const char *scene_name, const char *item, int32_t *index) {
    int32_t count = scene_find_items(scene, item, index, 1);
    if (count == 1) {
        return 0;
    }
    if (count == 0) {
        if (strspn(item, "0123456789") == strlen(item)) {
            fprintf(stderr,
                    "skeilo-path: %s has no item %s: its items with a motion are numbered 1 "
                    "to %d (skeilo-path --items %s lists them)\n",
                    scene_name, item, (int)scene->count, scene_name);
        } else {
            fprintf(stderr,
                    "skeilo-path: %s has no item named \"%s\" (skeilo-path --items %s lists "
                    "them)\n",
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
    fprintf(stderr, "skeilo-path: \"%s\" names %d items of %s; give the number of one:\n", item,
            (int)count, scene_name);
    int status = print_items(stderr, scene, found, count);
    heap_free(found);
    return status != 0 ? status : 2;
}

int extract_item(const char *item, const char *scene_name, const char *out_name, int bake,
                 double rate) {
    if (same_file(scene_name, out_name)) {
        fprintf(stderr, "skeilo-path: %s is the scene itself; give the motion file another name\n",
                out_name);
        return 2;
    }
    Scene scene;
    int32_t index = 0;
    int status = load_scene(&scene, scene_name);
    if (status == 0) {
        status = find_item(&scene, scene_name, item, &index);
    }
    // The keys are read before anything is written, so that a run that
    // fails leaves no file behind.
    ItemKeys keys;
    unsigned char *motion = nullptr;
    int64_t size = 0;
    if (status == 0) {
        if (scene_item_motion(&scene, index, &motion, &size)) {
            read_motion_keys(motion, size, &keys);
        } else {
            fprintf(stderr, "skeilo-path: not enough memory for the motion of item %d\n",
                    (int)index + 1);
            status = 1;
        }
    }
    if (status == 0 && bake) {
        status = bake_scene_item(&scene, scene_name, index, motion, size, out_name, rate);
        heap_free(motion);
        scene_release(&scene);
        return status;
    }
    char reason[256] = "";
    if (status == 0 && !write_whole_file(out_name, motion, size, reason, sizeof reason)) {
        fprintf(stderr, "could not write file: %s: %s\n", out_name, reason);
        status = 1;
    }
    heap_free(motion);
    if (status == 0) {
        // What was written, as --items shows the item.
        Columns columns = {1, 0, {1, 1, 1}};
        fit_columns(&columns, &scene, index, &keys);
        printf("wrote %s: ", out_name);
        print_item(stdout, &scene, index, &keys, &columns);
    }
    scene_release(&scene);
    return status;
}
