// Where a scene item really goes: its channels place it in its parent's
// space, its parent's in the grandparent's, and so on up to the scene.
//
// With P its position (channels 0-2), h, p and b its heading, pitch and bank
// (channels 3-5, radians), S its scale (channels 6-8) and V its pivot, the
// item's transform is
//
//   M(item) = M(parent) . T(P) . Ry(h) . Rx(p) . Rz(b) . Scale(S) . T(-V)
//
// (without M(parent) for an item that has none), in the host's left-handed,
// Y-up terms: Ry(h) takes +Z to (sin h, 0, cos h), Rx(p) takes +Z to
// (0, -sin p, cos p), Rz(b) takes +X to (cos b, sin b, 0). A channel the item
// does not have, or one without keys, is 0 for position and rotation and 1
// for scale; the others are evaluated by the envelope rules, in double.
//
// The item's point in the scene is where its pivot is: M(parent) applied to
// P, so that an item without a parent is at P as in its own motion.
//
// The times of a path in the scene are those of a bake (envelope/bake.h) over
// the first and last key time of channels 0-8 of the item and all its
// ancestors. Evaluating them walks down the chain once per time, each
// ancestor evaluated once: the work is the times times the chain's depth.
//
// Everything here works on the scene's bytes; nothing reads or writes a file.
#ifndef SKEILO_WORLD_H
#define SKEILO_WORLD_H

#include <stddef.h>
#include <stdint.h>

#include "envelope/envelope.h"
#include "include/skeilo_types.h"
#include "scene/scene.h"

enum { WORLD_CHANNELS = 9 };

// The linear part (row-major) and the offset of an affine transform: a point
// v goes to linear . v + offset.
struct WorldTransform {
    double linear[3][3];
    double offset[3];
};

// One item of a chain with its channels read in full.
struct WorldLevel {
    int32_t node;                             // in the scene's tree
    EnvelopeSet set;                          // its channel blocks (none without a motion)
    const Envelope *channels[WORLD_CHANNELS]; // channel c's envelope, or null
    int32_t cursors[WORLD_CHANNELS];          // where the last evaluation found its span
};

// An item and its ancestors, the farthest ancestor first and the item last.
struct WorldChain {
    const Scene *scene;
    WorldLevel *levels;
    int32_t depth; // the item and its ancestors: at least 1
};

enum WorldResult {
    WORLD_OK,
    WORLD_REFUSED, // the problem says why
    WORLD_NO_MEMORY,
};

enum { WORLD_PROBLEM_SIZE = 1536 };

// Why a chain cannot be had: the item's place in the tree refused (its
// parents named as scene_fault_text names them), damaged channel blocks, or
// blocks the envelope reader refuses (with the line in the scene). Plain
// text; the names stand as the scene gives them.
struct WorldProblem {
    char text[WORLD_PROBLEM_SIZE];
};

// Reads the chain of node `node` of `scene` (which must outlive it). Returns
// a WorldResult; the chain is to be released whatever the result.
int world_chain_load(const Scene *scene, int32_t node, WorldChain *chain, WorldProblem *problem);

void world_chain_release(WorldChain *chain);

// M(item) at `time`, and the item's point in the scene there (`point`, may
// be null).
void world_transform_at(WorldChain *chain, double time, WorldTransform *item, double point[3]);

// The first and last key time over channels 0-8 of every item of the chain.
// Returns 0 when none has a key.
int world_key_range(const WorldChain *chain, double *first, double *last);

// The bake times of the chain at `rate` (see above). Returns a BakeResult
// with a heap block (heap_free) of *count times.
int world_bake_times(const WorldChain *chain, double rate, double **times, int32_t *count);

// The item's path in the scene and its own path (channels 0-2 alone) at the
// `count` times. Returns 1 with two heap blocks of `count` points (null for
// none, or when `own` is null), or 0 without memory (nothing held).
int world_paths(WorldChain *chain, const double *times, int32_t count, PathPoint **world,
                PathPoint **own);

// The position, rotation and scale a motion file can hold for a transform:
// channels 0-8 as the host reads them.
struct WorldPose {
    double values[WORLD_CHANNELS];
};

// Below this the columns of a transform count as at right angles: their
// unit vectors' dot products, and the rotation read from them is then the
// transform's own.
const double WORLD_RIGHT_ANGLE_TOLERANCE = 1e-9;

// Reads `item` as a pose: channels 0-2 the `point`; the scale the lengths of
// the linear part's columns c0, c1, c2 (the X scale negated when its
// determinant is below 0); with x', y', z' the columns over their scales,
// p = asin(-z'y), h = atan2(z'x, z'z), b = atan2(x'y, y'y), and where
// |z'y| > 1 - 1e-12 (straight up or down) b = 0 and h = atan2(-x'z, x'x).
// A column of length 0 gives 0 in place of its unit vector. With `previous`
// (a pose or null) h and b move by whole turns to lie nearest its own.
// Returns 1 when the columns are at right angles, 0 when the pose is only
// the nearest one the file can hold (an unevenly scaled parent turned).
int world_decompose(const WorldTransform *item, const double point[3], const WorldPose *previous,
                    WorldPose *pose);

// The motion file of the item as it moves in the scene: channels 0-8 the
// decomposed pose at each of the `count` times, as linear keys with
// behaviours constant. *uneven becomes 1 when some pose was only the nearest.
// Returns 1 with a heap block (heap_free) and its size, or 0 without memory.
int world_write_bake(WorldChain *chain, const double *times, int32_t count, unsigned char **bytes,
                     int64_t *size, int *uneven);

#endif
