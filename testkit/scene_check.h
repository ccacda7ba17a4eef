// The checks of the scene fuzz target, shared with the test of its kept
// inputs: the scene reader on any bytes.
#ifndef SKEILO_TESTKIT_SCENE_CHECK_H
#define SKEILO_TESTKIT_SCENE_CHECK_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// Scans `data` as a scene and checks what comes of it: every item's lines
// in order inside the text, no item's blocks holding another item's line,
// its damage within its own lines and worded; each item's motion file the
// header and its blocks, read by the command's reader under a small checked
// heap; each item found by its number and its name; the tree of parents
// against its definition (no loop left in place); the first items' paths in
// the scene loaded under a checked heap, numbers wherever the channels are
// moderate. Returns what was wrong,
// one line each, or the empty text.
std::string check_scene(const uint8_t *data, size_t size);

#endif
