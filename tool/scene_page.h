// The whole scene on one page:
//
//   skeilo-path --html OUT.html --scene SCENE [--fps N]
//
// Every item of the scene that moves (by its own keys or its parents'), each
// as its path in the scene (world/world.h) at the bake times of the scene's
// frame rate, with its place in the items' tree and the notes of the
// settings by which the host moves it beyond its channels. Items whose place
// in the tree cannot be had are listed with why, without a path.
#ifndef SKEILO_SCENE_PAGE_H
#define SKEILO_SCENE_PAGE_H

#include "tool/options.h"

// Returns the exit status.
int run_scene_page_command(const ToolOptions *options);

#endif
