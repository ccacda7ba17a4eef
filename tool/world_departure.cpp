/*
 * Compares, for one item of a scene, the path its pivot takes in the scene through all its parents
 * with the path its own position channels draw, and turns the result into notes for a file's
 * account. measure_world_departure loads the item's chain, takes the bake times of the chain's
 * keys, gets both paths from world_paths and hands them to measure_paths_apart.
 * measure_paths_apart keeps the largest gap, the first time it occurs, and whether it is more than
 * rounding. explain_place_in_scene measures only items that have a parent, and then, parent or
 * not, lists the host settings of the item and of each item above it.
 */
#include "tool/world_departure.h"

#include <math.h>

#include "envelope/bake.h"
#include "platform/heap.h"
#include "tool/bake_command.h"
#include "tool/world_words.h"
#include "world/world.h"

// Paths closer than this, against the size of their coordinates, are one
// path: a turn by a whole circle leaves rounding of that order.
static const double SAME_PATH_TOLERANCE = 1e-9;

// The largest size along X, Y or Z of `count` points, and the largest of
// their coordinates' magnitudes.
static void measure_points(const PathPoint *points, int32_t count, double *extent,
                           double *magnitude) {
    // Both bounds are taken from the first point (the i == 0 tests), so a path far from the origin
    // is not stretched to reach 0. With no points, extent and magnitude stay 0.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    *magnitude = 0;
    for (int32_t i = 0; i < count; i++) {
        double values[3] = {points[i].x, points[i].y, points[i].z};
        for (int axis = 0; axis < 3; axis++) {
            lo[axis] = i == 0 || values[axis] < lo[axis] ? values[axis] : lo[axis];
            hi[axis] = i == 0 || values[axis] > hi[axis] ? values[axis] : hi[axis];
            *magnitude = fabs(values[axis]) > *magnitude ? fabs(values[axis]) : *magnitude;
        }
    }
    *extent = 0;
    // Example: points (0,0,0) and (3,-4,1) give sizes 3, 4 and 1 along X, Y and Z, so the extent
    // is 4 and the magnitude is 4.
    for (int axis = 0; axis < 3; axis++) {
        *extent = hi[axis] - lo[axis] > *extent ? hi[axis] - lo[axis] : *extent;
    }
}

void measure_paths_apart(const PathPoint *world, const PathPoint *own, const double *times,
                         int32_t count, WorldDeparture *departure) {
    *departure = {0, 0, 0, 0};
    double magnitude = 0, own_magnitude = 0, own_extent = 0;
    // Only the scene path's extent is kept. The own path is measured only for its magnitude, which
    // joins the tolerance below.
    measure_points(world, count, &departure->extent, &magnitude);
    measure_points(own, count, &own_extent, &own_magnitude);
    for (int32_t i = 0; i < count; i++) {
        // Nested hypot gives the 3-D distance without squaring coordinates into overflow. The
        // strict > keeps the earliest time of the largest gap, and leaves time at 0 when the paths
        // never differ at all.
        double d =
            hypot(hypot(world[i].x - own[i].x, world[i].y - own[i].y), world[i].z - own[i].z);
        if (d > departure->distance) {
            departure->distance = d;
            departure->time = times[i];
        }
    }
    // The tolerance grows with the coordinates, as rounding does. With coordinates up to 1000,
    // scale is 1001, and the paths differ only when they are more than about 1.001e-6 apart. The
    // added 1 keeps the threshold at 1e-9 or more near the origin.
    double scale = 1 + (magnitude > own_magnitude ? magnitude : own_magnitude);
    departure->differs = departure->distance > SAME_PATH_TOLERANCE * scale;
}

int measure_world_departure(const Scene *scene, int32_t index, double rate,
                            WorldDeparture *departure, std::string *why) {
    *departure = {0, 0, 0, 0};
    // Only 0 or below is replaced here. Any other rate reaches world_bake_times, which judges it.
    if (rate <= 0) {
        rate = scene_frame_rate(scene) > 0 ? scene_frame_rate(scene) : DEFAULT_BAKE_RATE;
    }
    WorldChain chain;
    WorldProblem problem;
    int loaded = world_chain_load(scene, scene->items[index].node, &chain, &problem);
    // The chain is released even on failure, because world_chain_load leaves it releasable at
    // every return, with any levels it has already read. Only a refusal brings a reason in
    // `problem`; running out of memory leaves `why` empty.
    if (loaded != WORLD_OK) {
        world_chain_release(&chain);
        *why = loaded == WORLD_REFUSED ? problem.text : "";
        return loaded == WORLD_REFUSED ? DEPARTURE_NOT_MEASURED : DEPARTURE_NO_MEMORY;
    }
    double *times = nullptr;
    int32_t count = 0;
    int timed = world_bake_times(&chain, rate, &times, &count);
    PathPoint *world = nullptr;
    PathPoint *own = nullptr;
    int result = DEPARTURE_MEASURED;
    if (timed == BAKE_NO_MEMORY) {
        result = DEPARTURE_NO_MEMORY;
    } else if (timed != BAKE_OK) {
        *why = timed == BAKE_NO_KEYS ? "no item of its chain has a key"
                                     : "too many frames at this rate";
        result = DEPARTURE_NOT_MEASURED;
    } else if (!world_paths(&chain, times, count, &world, &own)) {
        result = DEPARTURE_NO_MEMORY;
    } else {
        measure_paths_apart(world, own, times, count, departure);
    }
    // The three buffers and the chain are released on every outcome. A buffer that no step filled
    // is still nullptr from its initialisation above.
    heap_free(world);
    heap_free(own);
    heap_free(times);
    world_chain_release(&chain);
    return result;
}

void explain_place_in_scene(FileAccount *account, const Scene *scene, const char *file,
                            double rate) {
    // Only the item the account shows is described. An index outside the scene's items adds
    // nothing.
    int32_t index = account_shown_item(account);
    if (index < 0 || index >= scene->count) {
        return;
    }
    int32_t node = scene->items[index].node;
    std::string heading = "Path in the scene: ";
    // Only an item with a parent can have a scene path other than its own, so only then is it
    // measured.
    if (scene->nodes[node].has_parent) {
        WorldDeparture departure;
        std::string why;
        int measured = measure_world_departure(scene, index, rate, &departure, &why);
        if (measured == DEPARTURE_NO_MEMORY) {
            account_add_note(account, heading + "not enough memory to follow it.", "", "");
        } else if (measured == DEPARTURE_NOT_MEASURED) {
            account_add_note(account, heading + "it cannot be followed: " + why + ".", "", "");
        } else if (!departure.differs) {
            account_add_note(account,
                             heading + node_words(scene, node) +
                                 " has parents, but they do not move it: its path in the "
                                 "scene is its own path.",
                             "", "");
        } else {
            // The second text gives the same distance in a short form, and the shown item also
            // gets advice that ends with the bake command.
            account_add_note(account,
                             heading + departure_sentence(scene, index, file, departure.distance,
                                                          departure.time),
                             "its path in the scene departs from its own by up to " +
                                 departure_number(departure.distance),
                             "");
            account_add_shown_item_advice(
                account, "; it moves with its parents, and its path in the scene departs from "
                         "its own by up to " +
                             departure_number(departure.distance) + ": bake that with " +
                             world_bake_command(index, file));
        }
    }
    // Host settings are listed whether or not the item has a parent. The 1 asks for the settings
    // of every item above it too.
    std::vector<HostSetting> settings = host_settings_of(scene, node, 1);
    if (!settings.empty()) {
        account_add_note(account,
                         heading + "settings the host adds to the motion: " +
                             host_settings_list(scene, node, settings) +
                             ". Its path here and in the scene follows the channels and parents "
                             "alone: the host may move " +
                             node_words(scene, node) + " elsewhere.",
                         host_settings_note(scene, node, settings), "");
    }
}
