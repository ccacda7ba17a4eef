// Scene files (.lws) for the preview tool. A scene keeps the motion of every
// item, each as a motion line ("ObjectMotion", "LightMotion", ...) followed
// by its channel blocks, one item after another. The command given a scene
// would read all those blocks as one motion, each item's replacing the one
// before; this code finds the items and cuts one item's blocks out into a
// motion file of its own, which the command reads as that item's path.
//
// Only the layout of a scene around its items is read here: the item lines,
// the name lines and where each item's channel blocks begin and end. What
// the blocks hold is left to the motion reader.
#ifndef SKEILO_SCENE_H
#define SKEILO_SCENE_H

#include <stddef.h>
#include <stdint.h>

enum SceneItemKind { SCENE_OBJECT, SCENE_NULL, SCENE_LIGHT, SCENE_CAMERA, SCENE_BONE };

// One item that has a motion. Offsets count bytes from the start of the
// scene's text.
struct SceneItem {
    int kind;            // a SceneItemKind
    int64_t added_at;    // the line that adds it ("AddCamera ...")
    int64_t line;        // that line's number, counting from 1
    int64_t name_start;  // the name as the scene gives it (an object's is its file)
    int64_t name_length; // 0 when the scene gives none
    int64_t blocks_start;
    int64_t blocks_end; // its channel blocks, whole lines with their line ends
    int32_t channels;   // how many blocks that is
    int crlf;           // its motion line ends in CR LF
};

struct Scene {
    const unsigned char *text; // the whole file
    int64_t size;
    int version;      // the number on the line after "LWSC"
    SceneItem *items; // the items with a motion, in scene order
    int32_t count;
    unsigned char *loaded; // the text, when the scene owns it (released with the scene)
};

enum SceneResult {
    SCENE_OK,
    SCENE_NO_MEMORY,
    SCENE_NOT_A_SCENE, // no "LWSC" line first, or no version number after it
    SCENE_OLD_FORMAT,  // versions 1 and 2, whose motions have no channel blocks
};

// Finds the items of the scene in `text` (`size` bytes, which must outlive
// the scene). Returns a SceneResult; the scene is to be released whatever
// the result.
int scene_scan(Scene *scene, const unsigned char *text, int64_t size);

void scene_release(Scene *scene);

// The kind's word: "object", "null", "light", "camera" or "bone".
const char *scene_kind_name(int kind);

// The items that `item` names: a number from 1 to the count (a text of
// digits only is always taken as a number), or a name. A name matches an
// item whose name it equals; an object's name is its file, so for objects
// it also matches the file's name without its folder, with or without its
// extension ("ball" and "ball.lwo" name "Objects/ball.lwo"). Returns how
// many items match and writes the indexes of the first `capacity` of them.
int32_t scene_find_items(const Scene *scene, const char *item, int32_t *found, int32_t capacity);

// The motion file of item `index`, as the host writes one: "LWMO", "3", an
// empty line and "NumChannels N", then the item's channel blocks copied byte
// for byte. The header's lines end as the item's motion line does (CR LF or
// LF). Returns 1 with a heap block in *bytes (heap_free) and its size, or 0
// when the block cannot be had.
int scene_item_motion(const Scene *scene, int32_t index, unsigned char **bytes, int64_t *size);

#endif
