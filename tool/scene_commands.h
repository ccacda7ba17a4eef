// The preview tool's scene options:
//
//   skeilo-path --items SCENE                  the items that have a motion
//   skeilo-path --extract ITEM SCENE OUT.mot   one item's motion as a file
//     [--bake [--fps N]]                       baked (tool/bake_command.h)
#ifndef SKEILO_SCENE_COMMANDS_H
#define SKEILO_SCENE_COMMANDS_H

#include <stdint.h>
#include <stdio.h>

#include "scene/scene.h"
#include "tool/progress.h"

// Each returns the exit status: 0, 1 when a file cannot be read or written
// or is no scene of a usable format, 2 when the arguments name no item (or
// more than one).

// Lists the items of the scene file `scene_name` that have a motion.
int list_items(const char *scene_name);

// Writes the motion of the item that `item` names (its number or its name)
// as the motion file `out_name`; with `bake`, baked at `rate` frames a
// second (0: the scene's own rate).
int extract_item(const char *item, const char *scene_name, const char *out_name, int bake,
                 double rate);

// Starts the progress line of the scene option `title` when stderr is a
// terminal.
void start_scene_progress(Progress *progress, const char *title);

// Loads the scene file `name` with `progress` (started or not). Returns 0,
// or the exit status after saying why not. The scene is to be released
// whatever the result.
int load_scene(Scene *scene, const char *name, Progress *progress);

// Loads the scene file `scene_name` and finds the one item that `item`
// names (its number or its name), with `progress` (started or not) in the
// phases of both. Returns 0 with its index, or the exit status after saying
// why not (the progress line gone first). The scene is to be released
// whatever the result.
int load_scene_item(Scene *scene, const char *scene_name, const char *item, int32_t *index,
                    Progress *progress);

// Says which item `index` is, for a message: "item 2 (null Null)", safe to
// print.
void print_item_words(FILE *out, const Scene *scene, int32_t index);

#endif
