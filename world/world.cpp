/*
 * Follows an item through its chain of parents to find where it stands in the scene, and turns
 * that into points or into baked channel values. world_chain_load builds one level per item, from
 * the root down to the item, and reads each level's channel envelopes. world_transform_at composes
 * the levels' local transforms root first, which gives the item's full transform and the point its
 * pivot reaches. world_paths samples that point, together with the item's own position channels,
 * at given times. world_write_bake decomposes each full transform back into position, heading,
 * pitch, bank and scale and writes them as a linear motion. Levels hold state between calls,
 * namely a cursor per channel that each evaluation updates, and world_chain_release must follow
 * every load, whether it succeeded or not.
 */
#include "world/world.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "envelope/bake.h"
#include "envelope/envelope_eval.h"
#include "envelope/envelope_reader.h"
#include "platform/heap.h"
#include "world/world_math.h"

// --- The chain ----------------------------------------------------------------

// Reads the channel blocks of one item into its level.
static int load_level(const Scene *scene, WorldLevel *level, WorldProblem *problem) {
    // The level arrives with its set empty and its channels null, as world_chain_load leaves it.
    // An item with no motion returns it that way, and level_values then reads position 0, rotation
    // 0 and scale 1.
    const SceneNode *node = &scene->nodes[level->node];
    if (node->motion < 0) {
        return WORLD_OK; // no motion: every channel at rest
    }
    const SceneItem *item = &scene->items[node->motion];
    char words[320];
    scene_node_words(scene, level->node, words, sizeof words);
    // A damaged motion is refused, and `problem` names the item and gives the damage.
    if (item->damage != SCENE_WHOLE) {
        char damage[256];
        scene_damage_text(scene, item, damage, sizeof damage);
        snprintf(problem->text, sizeof problem->text, "the motion of %s is damaged: %s", words,
                 damage);
        return WORLD_REFUSED;
    }
    // The envelope reader takes no CR alone for a line end, which the host
    // writes in scenes: it reads a copy with CR LF there.
    unsigned char *blocks = nullptr;
    int64_t size = 0;
    if (!scene_item_blocks(scene, node->motion, &blocks, &size)) {
        return WORLD_NO_MEMORY;
    }
    EnvelopeProblem read_problem;
    int read = envelope_read_blocks(blocks, size, &level->set, &read_problem);
    // The copy is freed once read, before the result is checked.
    heap_free(blocks);
    if (read == ENVELOPE_READ_NO_MEMORY) {
        return WORLD_NO_MEMORY;
    }
    if (read != ENVELOPE_READ_OK) {
        if (read_problem.line > 0) {
            snprintf(
                problem->text, sizeof problem->text,
                "the channel blocks of %s cannot be read: line %lld: %s", words,
                (long long)(scene_line_number(scene, item->blocks_start) + read_problem.line - 1),
                read_problem.text);
        } else {
            snprintf(problem->text, sizeof problem->text,
                     "the channel blocks of %s cannot be read: %s", words, read_problem.text);
        }
        return WORLD_REFUSED;
    }
    // Channels are looked up by index in the order level_values and local_transform read them:
    // position X, Y and Z; then heading, pitch and bank; then three scales.
    for (int32_t c = 0; c < WORLD_CHANNELS; c++) {
        level->channels[c] = envelope_of_channel(&level->set, c);
    }
    return WORLD_OK;
}

int world_chain_load(const Scene *scene, int32_t node, WorldChain *chain, WorldProblem *problem) {
    // The chain is emptied first, so world_chain_release can follow any return, including the
    // refusal that comes before any level exists.
    chain->scene = scene;
    chain->levels = nullptr;
    chain->depth = 0;
    problem->text[0] = '\0';
    const SceneNode *item = &scene->nodes[node];
    if (item->fault != SCENE_PARENT_FINE) {
        scene_fault_text(scene, node, problem->text, sizeof problem->text);
        return WORLD_REFUSED;
    }
    // depth counts ancestors below INT32_MAX nodes.
    int32_t depth = item->depth + 1;
    size_t bytes = 0;
    if (!heap_array_bytes(depth, sizeof(WorldLevel), &bytes) ||
        (chain->levels = (WorldLevel *)heap_alloc(bytes)) == nullptr) {
        return WORLD_NO_MEMORY;
    }
    // Filled from the item upward by parent links, so the root lands at index 0 and the item at
    // depth-1. Each level starts empty, so a load that fails later leaves every level releasable.
    int32_t at = node;
    for (int32_t i = depth - 1; i >= 0; i--) {
        WorldLevel *level = &chain->levels[i];
        level->node = at;
        level->set = {nullptr, 0};
        for (int32_t c = 0; c < WORLD_CHANNELS; c++) {
            level->channels[c] = nullptr;
            level->cursors[c] = 0;
        }
        at = scene->nodes[at].parent;
    }
    // depth is set before loading, so after a failure part way world_chain_release still frees the
    // sets already read.
    chain->depth = depth;
    // Levels are read from the item upward, and the first failure stops the load with its problem
    // as the one reported.
    for (int32_t i = depth - 1; i >= 0; i--) {
        int result = load_level(scene, &chain->levels[i], problem);
        if (result != WORLD_OK) {
            return result;
        }
    }
    return WORLD_OK;
}

void world_chain_release(WorldChain *chain) {
    for (int32_t i = 0; i < chain->depth; i++) {
        envelope_set_release(&chain->levels[i].set);
    }
    heap_free(chain->levels);
    chain->levels = nullptr;
    chain->depth = 0;
}

// --- Transforms ---------------------------------------------------------------

static void multiply_linear(const double a[3][3], const double b[3][3], double out[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
}

static void apply_linear(const double m[3][3], const double v[3], double out[3]) {
    for (int r = 0; r < 3; r++) {
        out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    }
}

// parent . local, into `out` (which may be neither).
static void compose(const WorldTransform *parent, const WorldTransform *local,
                    WorldTransform *out) {
    // The linear parts multiply. The local offset is carried through the parent's linear part and
    // then the parent's offset is added, so a point goes through local first, then parent.
    multiply_linear(parent->linear, local->linear, out->linear);
    apply_linear(parent->linear, local->offset, out->offset);
    for (int r = 0; r < 3; r++) {
        out->offset[r] += parent->offset[r];
    }
}

// The channel values of a level at `time`: 0 for a missing position or
// rotation, 1 for a missing scale.
static void level_values(WorldLevel *level, double time, double values[WORLD_CHANNELS]) {
    for (int32_t c = 0; c < WORLD_CHANNELS; c++) {
        const Envelope *envelope = level->channels[c];
        // Indices 6 to 8 are the scale channels, whose rest value is 1. An envelope with no keys
        // counts as missing.
        values[c] = envelope != nullptr && envelope->count > 0
                        ? envelope_value_near(envelope, time, &level->cursors[c])
                        : (c >= 6 ? 1.0 : 0.0);
    }
}

// T(P) . Ry(h) . Rx(p) . Rz(b) . Scale(S) . T(-V).
static void local_transform(const double values[WORLD_CHANNELS], const double pivot[3],
                            WorldTransform *local) {
    double ch = world_cos(values[3]), sh = world_sin(values[3]);
    double cp = world_cos(values[4]), sp = world_sin(values[4]);
    double cb = world_cos(values[5]), sb = world_sin(values[5]);
    const double heading[3][3] = {{ch, 0, sh}, {0, 1, 0}, {-sh, 0, ch}};
    const double pitch[3][3] = {{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}};
    const double bank[3][3] = {{cb, -sb, 0}, {sb, cb, 0}, {0, 0, 1}};
    double turned[3][3];
    multiply_linear(heading, pitch, turned);
    multiply_linear(turned, bank, local->linear);
    // Multiplying column c by values[6+c] is R times diag(S), so the scale acts before the turn.
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            local->linear[r][c] *= values[6 + c];
        }
    }
    double moved[3];
    apply_linear(local->linear, pivot, moved);
    // The offset P - (R·S)V puts the pivot V on the position P. For example, with no turn, scale
    // 2, pivot (1,0,0) and position (0,0,0), the offset is (-2,0,0), and the pivot maps to the
    // origin.
    for (int r = 0; r < 3; r++) {
        local->offset[r] = values[r] - moved[r];
    }
}

static const WorldTransform IDENTITY = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};

void world_transform_at(WorldChain *chain, double time, WorldTransform *item, double point[3]) {
    WorldTransform above = IDENTITY; // M of the level's parent
    // Each level's channels are evaluated once per call, root first, and each level is composed
    // under the transform of the levels above it.
    for (int32_t i = 0; i < chain->depth; i++) {
        WorldLevel *level = &chain->levels[i];
        double values[WORLD_CHANNELS];
        level_values(level, time, values);
        // For the item's own level, the point is its position channels carried by the parents'
        // transform alone, which is where its pivot lands in the scene.
        if (i == chain->depth - 1 && point != nullptr) {
            apply_linear(above.linear, values, point);
            for (int r = 0; r < 3; r++) {
                point[r] += above.offset[r];
            }
        }
        WorldTransform local;
        local_transform(values, chain->scene->nodes[level->node].pivot, &local);
        WorldTransform composed;
        compose(&above, &local, &composed);
        above = composed;
    }
    *item = above;
}

// found is passed back in, so each level's keys join the range already gathered from the levels
// before it.
int world_key_range(const WorldChain *chain, double *first, double *last) {
    int found = 0;
    for (int32_t i = 0; i < chain->depth; i++) {
        found |= key_time_range(&chain->levels[i].set, 0, WORLD_CHANNELS - 1, found, first, last);
    }
    return found;
}

int world_bake_times(const WorldChain *chain, double rate, double **times, int32_t *count) {
    *times = nullptr;
    *count = 0;
    double first = 0, last = 0;
    // rate - rate is 0 only for a finite rate, so an infinite rate is refused too.
    if (!(rate > 0 && rate - rate == 0.0)) {
        return BAKE_BAD_RATE;
    }
    if (!world_key_range(chain, &first, &last)) {
        return BAKE_NO_KEYS;
    }
    return bake_times_between(first, last, rate, times, count);
}

static PathPoint *point_array(int32_t count) {
    size_t bytes = 0;
    // Gives nullptr when there are no points, and when the byte size of the array overflows.
    if (count == 0 || !heap_array_bytes(count, sizeof(PathPoint), &bytes)) {
        return nullptr;
    }
    return (PathPoint *)heap_alloc(bytes);
}

int world_paths(WorldChain *chain, const double *times, int32_t count, PathPoint **world,
                PathPoint **own) {
    *world = point_array(count);
    if (own != nullptr) {
        *own = point_array(count);
    }
    // With count 0, both arrays stay nullptr and the call succeeds. Otherwise, a failed allocation
    // frees the other array too, so the caller gets both arrays or neither.
    if (count > 0 && (*world == nullptr || (own != nullptr && *own == nullptr))) {
        heap_free(*world);
        *world = nullptr;
        if (own != nullptr) {
            heap_free(*own);
            *own = nullptr;
        }
        return 0;
    }
    // The item is the last level, and its own points are its position channels in its parent's
    // space.
    WorldLevel *item = &chain->levels[chain->depth - 1];
    for (int32_t i = 0; i < count; i++) {
        WorldTransform transform;
        double point[3];
        world_transform_at(chain, times[i], &transform, point);
        (*world)[i] = {point[0], point[1], point[2]};
        if (own != nullptr) {
            // The item's own channels were just evaluated at this time: the
            // cursors stand at their spans.
            double values[WORLD_CHANNELS];
            level_values(item, times[i], values);
            (*own)[i] = {values[0], values[1], values[2]};
        }
    }
    return 1;
}

// --- The pose a motion file holds -----------------------------------------------

static const double STRAIGHT_UP_LIMIT = 1 - 1e-12;

// `angle` moved by whole turns to lie nearest `near`.
static double nearest_turn(double angle, double near) {
    // Example: angle -3.1 near 3.1 gives 6.2/(2π) ≈ 0.99, which rounds to 1 turn, so -3.1 + 2π ≈
    // 3.18 is returned. A turn count that is not finite leaves the angle as it is.
    double turns = nearbyint((near - angle) / (2 * WORLD_PI));
    return turns - turns == 0.0 ? angle + turns * (2 * WORLD_PI) : angle;
}

int world_decompose(const WorldTransform *item, const double point[3], const WorldPose *previous,
                    WorldPose *pose) {
    // The column lengths are the scales, and a column of zero length gives a zero unit column.
    double units[3][3]; // units[c] is column c over its length
    double scale[3];
    for (int c = 0; c < 3; c++) {
        double x = item->linear[0][c], y = item->linear[1][c], z = item->linear[2][c];
        scale[c] = sqrt(x * x + y * y + z * z);
        for (int r = 0; r < 3; r++) {
            units[c][r] = scale[c] > 0 ? item->linear[r][c] / scale[c] : 0.0;
        }
    }
    const double(*m)[3] = item->linear;
    double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A negative determinant is a mirror, which no rotation holds. It goes into the X scale, made
    // negative, and the X column is flipped so the rest stays a proper rotation.
    if (determinant < 0) {
        scale[0] = -scale[0];
        for (int r = 0; r < 3; r++) {
            units[0][r] = -units[0][r];
        }
    }
    const double *x = units[0], *y = units[1], *z = units[2];
    // With R = Ry(h)·Rx(p)·Rz(b), the Z column is (sin h cos p, -sin p, cos h cos p), so pitch
    // comes from its Y entry and heading from its X and Z entries. Bank comes from the Y entries
    // of the X and Y columns, which are cos p sin b and cos p cos b.
    double pitch = world_asin(-z[1]);
    double heading, bank;
    // Near straight up or down, cos p is about 0 and heading and bank turn about the same axis.
    // Bank is set to 0, and the whole turn is read as heading from the X column, (cos h, 0, -sin
    // h).
    if (fabs(z[1]) > STRAIGHT_UP_LIMIT) {
        bank = 0.0;
        heading = world_atan2(-x[2], x[0]);
    } else {
        heading = world_atan2(z[0], z[2]);
        bank = world_atan2(x[1], y[1]);
    }
    // Heading and bank are moved by whole turns toward the previous pose, so the baked curves do
    // not jump by 2π between frames. Pitch is left as world_asin gives it.
    if (previous != nullptr) {
        heading = nearest_turn(heading, previous->values[3]);
        bank = nearest_turn(bank, previous->values[5]);
    }
    const double values[WORLD_CHANNELS] = {point[0], point[1], point[2], heading, pitch,
                                           bank,     scale[0], scale[1], scale[2]};
    memcpy(pose->values, values, sizeof values);
    // Unit columns at right angles within WORLD_RIGHT_ANGLE_TOLERANCE can be held by rotation and
    // scale. If they are not at right angles, 0 is returned, though the pose is still written.
    double xy = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    double xz = x[0] * z[0] + x[1] * z[1] + x[2] * z[2];
    double yz = y[0] * z[0] + y[1] * z[1] + y[2] * z[2];
    return fabs(xy) <= WORLD_RIGHT_ANGLE_TOLERANCE && fabs(xz) <= WORLD_RIGHT_ANGLE_TOLERANCE &&
           fabs(yz) <= WORLD_RIGHT_ANGLE_TOLERANCE;
}

int world_write_bake(WorldChain *chain, const double *times, int32_t count, unsigned char **bytes,
                     int64_t *size, int *uneven) {
    *bytes = nullptr;
    *size = 0;
    *uneven = 0;
    // Overflow is checked twice: first for count doubles in one channel's column, then for
    // WORLD_CHANNELS such columns.
    size_t column = 0, all = 0;
    if (!heap_array_bytes(count, sizeof(double), &column) ||
        !heap_array_bytes(WORLD_CHANNELS, column, &all)) {
        return 0;
    }
    // At least one byte is asked for, so a count of 0 still gets a buffer rather than a failure.
    double *values = (double *)heap_alloc(all > 0 ? all : 1);
    if (values == nullptr) {
        return 0;
    }
    const double *channels[WORLD_CHANNELS];
    for (int32_t c = 0; c < WORLD_CHANNELS; c++) {
        // Each channel's values lie side by side: value i of channel c sits at c·count + i.
        channels[c] = values + (size_t)c * (size_t)count;
    }
    WorldPose pose, previous;
    for (int32_t i = 0; i < count; i++) {
        WorldTransform transform;
        double point[3];
        // Each pose is unwrapped against the one before. uneven stays set once any time gives axes
        // that are not at right angles.
        world_transform_at(chain, times[i], &transform, point);
        *uneven |= !world_decompose(&transform, point, i > 0 ? &previous : nullptr, &pose);
        for (int32_t c = 0; c < WORLD_CHANNELS; c++) {
            values[(size_t)c * (size_t)count + (size_t)i] = pose.values[c];
        }
        previous = pose;
    }
    // Both ends behave as constant. The result of write_linear_motion is returned, and the values
    // buffer is freed either way.
    int written = write_linear_motion(times, count, channels, WORLD_CHANNELS, BEHAVIOUR_CONSTANT,
                                      BEHAVIOUR_CONSTANT, bytes, size);
    heap_free(values);
    return written;
}
