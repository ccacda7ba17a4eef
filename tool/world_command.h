// A scene item's path in the scene, for skeilo-path:
//
//   skeilo-path --world ITEM SCENE [--fps N] [--obj OUT.obj] [--svg OUT.svg]
//               [--html OUT.html]
//       the item's point in the scene (world/world.h) at every bake time,
//       one "x y z" line each; the outputs hold that path
//   skeilo-path --extract ITEM SCENE OUT.mot --bake --world [--fps N]
//       the item as it moves in the scene, baked into a motion file whose
//       command curve is that path, point for point
//
// N defaults to the scene's FramesPerSecond, else 30.
#ifndef SKEILO_WORLD_COMMAND_H
#define SKEILO_WORLD_COMMAND_H

#include <stdint.h>
#include <stdio.h>

#include "scene/scene.h"
#include "tool/options.h"
#include "world/world.h"

// An item's chain read from its scene, and its paths at the bake times.
struct WorldRun {
    Scene scene;
    int32_t index; // the item among the scene's items with a motion (--items numbers it + 1)
    WorldChain chain;
    double rate; // the frame rate used
    double *times;
    int32_t count;
    PathPoint *world; // its path in the scene
    PathPoint *own;   // its own path: channels 0-2 alone (null unless asked for)
};

// Loads the scene file `scene_name`, finds the item `item` names, reads its
// chain and evaluates its path in the scene (and, with `with_own`, its own
// path) at the bake times of `rate` (0: the scene's FramesPerSecond, else
// 30; the fallback is said on `notes`). Returns 0, or the exit status after
// saying on stderr why not, naming the item and the scene. The run is to be
// released whatever the result.
int world_run_load(WorldRun *run, const char *item, const char *scene_name, double rate,
                   int with_own, FILE *notes);

void world_run_release(WorldRun *run);

// The frame rate of a run on the scene: `rate` when above 0, else the
// scene's FramesPerSecond, else the default (said on `notes`).
double scene_run_rate(const Scene *scene, const char *scene_name, double rate, FILE *notes);

// --world, with its outputs. Returns the exit status.
int run_world_command(const ToolOptions *options);

// --extract ITEM SCENE OUT.mot --bake --world. Returns the exit status.
int extract_world_item(const char *item, const char *scene_name, const char *out_name, double rate);

#endif
