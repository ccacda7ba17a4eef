// The motion as the host moves the item, for skeilo-path:
//
//   skeilo-path --bake [--fps N] FILE OUT.mot
//       every channel evaluated on every frame and written as linear keys,
//       which the command turns into a curve that follows the real path
//   skeilo-path --extract ITEM SCENE OUT.mot --bake [--fps N]
//       the same for one item of a scene (N defaults to its FramesPerSecond)
//   skeilo-path --evaluated [--fps N] [--obj OUT.obj] [--svg OUT.svg] FILE
//       the evaluated path, one "x y z" line per bake time; the OBJ holds it,
//       the picture shows it over the command's curve
//
// and what --explain says about how far the command's curve departs from it.
#ifndef SKEILO_BAKE_COMMAND_H
#define SKEILO_BAKE_COMMAND_H

#include <stdint.h>

#include <string>

#include "account/account.h"
#include "scene/scene.h"
#include "tool/options.h"
#include "tool/progress.h"

// A time for people: all its whole digits and one after the point, four
// significant digits at least ("33333.3", "1.5", "0.03333").
std::string time_words(double value);

// A frame rate as given ("30", "29.97").
std::string rate_words(double rate);

// The frame rate of a bake when none is given (and a scene gives none).
const double DEFAULT_BAKE_RATE = 30.0;

// Each returns the exit status: 0, 1 when a file cannot be read, is refused
// or cannot be written whole, 2 for arguments that cannot work.

// --bake FILE OUT.mot at `rate` frames a second (0: DEFAULT_BAKE_RATE).
int bake_motion_file(const char *file, const char *out, double rate);

// Bakes the motion `bytes` of item `index` of the scene `scene_name` into
// OUT at `rate` (0: the scene's FramesPerSecond) and says what was written,
// with `progress` in the bake's phases and stopped before a message.
int bake_scene_item(const Scene *scene, const char *scene_name, int32_t index,
                    const unsigned char *bytes, int64_t size, const char *out, double rate,
                    Progress *progress);

// --evaluated, with its outputs.
int run_evaluated_command(const ToolOptions *options);

// Adds to the account of `file` how far the command's curve departs from
// the evaluated path at `rate` (0: DEFAULT_BAKE_RATE), or why the file's
// motion cannot be evaluated. A scene's account gets the way to bake one item.
void explain_real_path(FileAccount *account, const char *file, double rate);

#endif
