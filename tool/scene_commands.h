// The preview tool's scene options:
//
//   skeilo-path --items SCENE                  the items that have a motion
//   skeilo-path --extract ITEM SCENE OUT.mot   one item's motion as a file
//     [--bake [--fps N]]                       baked (tool/bake_command.h)
#ifndef SKEILO_SCENE_COMMANDS_H
#define SKEILO_SCENE_COMMANDS_H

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

#endif
