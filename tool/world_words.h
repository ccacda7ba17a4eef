// What the tool says about an item's place in the scene's tree: its parent,
// and the settings by which the host moves an item beyond its channels
// (controllers, a target, IK, motion and channel plug-ins, a pivot
// rotation), which the path in the scene does not follow. The scene reader
// finds them (scene/scene.h); the words are written here once, for the
// listing, the messages, the account and the captions of the pictures.
#ifndef SKEILO_WORLD_WORDS_H
#define SKEILO_WORLD_WORDS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "scene/scene.h"

// One setting of one item that the host adds to its motion.
struct HostSetting {
    int32_t node;    // the item that has it
    int setting;     // a SceneHostSetting
    std::string way; // the scene's line as it stands, shortened and safe to print
    int64_t line;
};

// "item 2 (object Objects/horse.lwo)" for an item with a motion (its number
// in --items), else "the null \"Rig\" (10000003)"; safe to print.
std::string node_words(const Scene *scene, int32_t node);

// The settings of `node` and, with `ancestors`, of every item above it (its
// parent first), in that order. Items whose parents go wrong stop the walk.
std::vector<HostSetting> host_settings_of(const Scene *scene, int32_t node, int ancestors);

// Which item has which setting at which line, for a person: "item 2 (object
// Objects/horse.lwo) has \"TargetItem 30000000\" (line 40); its parent item
// 1 (null Carousel) has ...". Empty when there is no setting.
std::string host_settings_list(const Scene *scene, int32_t node,
                               const std::vector<HostSetting> &settings);

// The settings in one short line, for a picture's caption, saying that the
// host may move the item elsewhere. Empty when there is none.
std::string host_settings_note(const Scene *scene, int32_t node,
                               const std::vector<HostSetting> &settings);

// "its parent item 1 (null Carousel)", with "and 2 items above it" for a
// deeper chain: who moves the item of `node`.
std::string parents_words(const Scene *scene, int32_t node);

// A distance or time for people: four significant digits.
std::string departure_number(double value);

// What --extract and --explain say of item `index` whose path in the scene
// departs from its own by `distance` at most (at `time`): who moves it, by
// how much, and the command that bakes its path in the scene from
// `scene_name`.
std::string departure_sentence(const Scene *scene, int32_t index, const char *scene_name,
                               double distance, double time);

// The command that bakes item `index` as it moves in the scene.
std::string world_bake_command(int32_t index, const char *scene_name);

#endif
