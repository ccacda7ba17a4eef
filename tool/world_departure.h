// How far an item's path in the scene departs from its own path (the one
// its channels alone draw, in its parent's space): measured at the bake
// times of its chain, as --world prints them, for the listing's marks and
// what --extract and --explain say of an item that moves with its parents.
#ifndef SKEILO_WORLD_DEPARTURE_H
#define SKEILO_WORLD_DEPARTURE_H

#include <stdint.h>

#include <string>

#include "account/account.h"
#include "include/skeilo_types.h"
#include "scene/scene.h"

struct WorldDeparture {
    double distance; // the farthest the two paths are apart at one time
    double time;     // the first time they are that far apart
    double extent;   // the largest size of the path in the scene along X, Y or Z
    int differs;     // the distance is more than rounding: the paths are not the same
};

enum WorldDepartureResult {
    DEPARTURE_MEASURED,
    DEPARTURE_NOT_MEASURED, // the chain is refused, or holds no key: `why` says which
    DEPARTURE_NO_MEMORY,
};

// Measures the departure of `world` from `own`, `count` points each at
// `times`.
void measure_paths_apart(const PathPoint *world, const PathPoint *own, const double *times,
                         int32_t count, WorldDeparture *departure);

// Measures item `index` of the scene at `rate` frames a second (0: the
// scene's FramesPerSecond, else the default rate of a bake). Returns a
// WorldDepartureResult.
int measure_world_departure(const Scene *scene, int32_t index, double rate,
                            WorldDeparture *departure, std::string *why);

// Adds to the account of the scene file `file` what it says of the item
// whose channels the curve takes, under its own heading: how far that
// item's path in the scene departs from its own path and how to bake it,
// and the settings by which the host moves it beyond its channels; the
// verdict points at the path in the scene when it is not the item's own,
// and the picture's notes say both. Measured at `rate` (0: the scene's).
void explain_place_in_scene(FileAccount *account, const Scene *scene, const char *file,
                            double rate);

#endif
