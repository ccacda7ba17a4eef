// An item's transform through its parents, worked out by hand; the pose a
// motion file holds for a transform, near straight up and down and turn by
// turn; chains that cannot be had; and the trigonometry every build shares.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "envelope/bake.h"
#include "envelope/envelope_reader.h"
#include "platform/heap.h"
#include "scene/scene.h"
#include "testkit/helpers.h"
#include "world/world.h"
#include "world/world_math.h"

namespace {

// Channel angles are radians: HALF_TURN is pi written out, so QUARTER is pi/2, the right angle the
// hand-worked cases turn by.
const double HALF_TURN = 3.141592653589793;
const double QUARTER = HALF_TURN / 2;

// A channel block of keys "value time" with the given shape (3: linear).
std::string block(int channel, const std::vector<std::pair<double, double>> &keys) {
    // Each line holds two numbers of at most about 24 characters under %.17g plus the fixed
    // fields, well inside 160.
    char line[160];
    std::string text = "Channel " + std::to_string(channel) + "\n{ Envelope\n  " +
                       std::to_string(keys.size()) + "\n";
    for (const auto &key : keys) {
        // %.17g prints enough digits for a double to read back exactly, so the key holds the very
        // value the test wrote.
        snprintf(line, sizeof line, "  Key %.17g %.17g 3 0 0 0 0 0 0\n", key.first, key.second);
        text += line;
    }
    return text + "  Behaviors 1 1\n}\n";
}

// A null's lines: its id (format 4 and on), its constant channels (position,
// heading/pitch/bank, scale), its parent and its pivot.
struct Null {
    const char *name;
    const char *id;
    // In channel order: position X Y Z, heading, pitch, bank, scale X Y Z; a shorter vector writes
    // fewer channels, so the rest are left to the scene's defaults.
    std::vector<double> channels; // up to nine, one key each at time 0
    // The id written after ParentItem, which need not be an item of the scene.
    const char *parent;           // or null
    const char *pivot;            // "X Y Z" or null
};

// Every channel gets a single key at time 0, so the null holds those values at every time;
// write_id puts the id before the name, which the formats from 4 on carry.
std::string null_lines(const Null &null, bool write_id) {
    std::string text = std::string("AddNullObject ") +
                       (write_id ? std::string(null.id) + " " : "") + null.name +
                       "\nObjectMotion\nNumChannels " + std::to_string(null.channels.size()) + "\n";
    for (size_t c = 0; c < null.channels.size(); c++) {
        text += block((int)c, {{null.channels[c], 0.0}});
    }
    if (null.parent != nullptr) {
        text += std::string("ParentItem ") + null.parent + "\n";
    }
    if (null.pivot != nullptr) {
        text += std::string("PivotPosition ") + null.pivot + "\n";
    }
    return text;
}

// Items are written in the vector's order, so a child may come before its parent, as in the
// three-deep chain.
std::string scene_of(const std::vector<Null> &nulls, int version) {
    std::string text = "LWSC\n" + std::to_string(version) + "\n\n";
    for (const Null &null : nulls) {
        text += null_lines(null, version >= 4);
    }
    return text;
}

// Holds everything one load produces, so release can free the chain and the scene together;
// problem carries the refusal text when result is WORLD_REFUSED.
struct Loaded {
    Scene scene;
    WorldChain chain;
    int result;
    WorldProblem problem;
};

// Loads the scene and the chain of the null named `name`.
void load(Loaded *loaded, const std::string &text, const char *name) {
    // The name must match exactly one item; the chain is then loaded from that item's node.
    ASSERT_EQ(SCENE_OK,
              scene_scan(&loaded->scene, (const unsigned char *)text.data(), (int64_t)text.size()));
    int32_t found[2];
    ASSERT_EQ(1, scene_find_items(&loaded->scene, name, found, 2));
    loaded->result = world_chain_load(&loaded->scene, loaded->scene.items[found[0]].node,
                                      &loaded->chain, &loaded->problem);
}

void release(Loaded *loaded) {
    world_chain_release(&loaded->chain);
    scene_release(&loaded->scene);
}

// A case is checked twice: point is the item's own position carried through its parents, and image
// applies the whole transform, offset plus linear part, to the vertex (1, 2, 3).
struct TransformCase {
    const char *what;
    std::vector<Null> nulls; // the item is the one named "Item"
    double point[3];         // its point in the scene
    double image[3];         // where M(item) takes (1, 2, 3)
};

// Worked example for the pivot case: the item's point (2,0,0) less the parent's pivot (1,0,0) is
// (1,0,0), heading 90 turns it to (0,0,-1), and the parent's position adds (5,0,0), giving
// (5,0,-1). The vertex (1,2,3) first loses the item's own pivot (0,7,0) and gains its position,
// giving (3,-5,3), then takes the same parent steps to (8,-5,-2).
TEST(WorldTransform, HandWorkedChains) {
    const double q = QUARTER;
    const TransformCase cases[] = {
        {"heading 90: +Z turns to +X",
         {{"Parent", "10000000", {0, 0, 0, q}, nullptr, nullptr},
          {"Item", "10000001", {0, 0, 1}, "10000000", nullptr}},
         {1, 0, 0},
         {4, 2, -1}},
        {"pitch 90: +Z turns to -Y (the nose goes down)",
         {{"Parent", "10000000", {0, 0, 0, 0, q}, nullptr, nullptr},
          {"Item", "10000001", {0, 0, 1}, "10000000", nullptr}},
         {0, -1, 0},
         {1, -4, 2}},
        {"bank 90: +X turns to +Y",
         {{"Parent", "10000000", {0, 0, 0, 0, 0, q}, nullptr, nullptr},
          {"Item", "10000001", {1, 0, 0}, "10000000", nullptr}},
         {0, 1, 0},
         {-2, 2, 3}},
        {"a pivot: the parent turns about it, and the item's own pivot does not move its "
         "point",
         {{"Parent", "10000000", {5, 0, 0, q}, nullptr, "1 0 0"},
          {"Item", "10000001", {2, 0, 0}, "10000000", "0 7 0"}},
         {5, 0, -1},
         {8, -5, -2}},
        {"an uneven scale",
         {{"Parent", "10000000", {0, 0, 0, 0, 0, 0, 2, 3, 4}, nullptr, nullptr},
          {"Item", "10000001", {1, 1, 1}, "10000000", nullptr}},
         {2, 3, 4},
         {4, 9, 16}},
        {"a negative scale",
         {{"Parent", "10000000", {0, 0, 0, 0, 0, 0, -1, 1, 1}, nullptr, nullptr},
          {"Item", "10000001", {1, 2, 3}, "10000000", nullptr}},
         {-1, 2, 3},
         {-2, 4, 6}},
        {"a chain three deep, each parent named after its child",
         {{"Item", "10000000", {0, 0, 1, 0, 0, 0, 2, 2, 2}, "10000001", nullptr},
          {"Middle", "10000001", {0, 5, 0, q}, "10000002", nullptr},
          {"Top", "10000002", {10, 0, 0}, nullptr, nullptr}},
         {11, 5, 0},
         {17, 9, -2}},
        {"no parent: the point is the item's own position",
         {{"Item", "10000000", {4, 5, 6, q}, nullptr, nullptr}},
         {4, 5, 6},
         {7, 7, 5}},
    };
    // Every case runs in format 3 (no ids written) and format 5 and with each line-end style, so
    // the numbers must not depend on either.
    for (const TransformCase &c : cases) {
        for (int version : {3, 5}) {
            for (LineEnds ends : SCENE_LINE_ENDS) {
                SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(version) + ", " +
                             line_ends_name(ends));
                std::string text = with_line_ends(scene_of(c.nulls, version), ends);
                Loaded loaded;
                load(&loaded, text, "Item");
                ASSERT_EQ(WORLD_OK, loaded.result) << loaded.problem.text;
                WorldTransform transform;
                double point[3];
                // The transform and the point are taken at time 0, where every channel has its
                // only key.
                world_transform_at(&loaded.chain, 0.0, &transform, point);
                const double v[3] = {1, 2, 3};
                for (int r = 0; r < 3; r++) {
                    EXPECT_NEAR(c.point[r], point[r], 1e-12) << r;
                    // The image is offset + linear · v, row by row, with v = (1, 2, 3).
                    double image = transform.offset[r];
                    for (int k = 0; k < 3; k++) {
                        image += transform.linear[r][k] * v[k];
                    }
                    EXPECT_NEAR(c.image[r], image, 1e-12) << r;
                }
                release(&loaded);
            }
        }
    }
}

// The linear part of T . Ry(h) . Rx(p) . Rz(b) . Scale(s), from a one-item chain.
WorldTransform transform_of(const std::vector<double> &channels) {
    std::string text = scene_of({{"Item", "10000000", channels, nullptr, nullptr}}, 5);
    Loaded loaded;
    WorldTransform transform = {};
    load(&loaded, text, "Item");
    EXPECT_EQ(WORLD_OK, loaded.result);
    double point[3];
    world_transform_at(&loaded.chain, 0.0, &transform, point);
    release(&loaded);
    return transform;
}

// A pitch d short of a right angle has a sine short of 1 by about d²/2: 5e-11 for d = 1e-5 and
// 5e-15 for d = 1e-7, which puts the two near-vertical cases on either side of 1e-12.
TEST(WorldPose, ReadsBackTheRotationAndScaleNearStraightUpAndDown) {
    struct PoseCase {
        const char *what;
        double h, p, b;
        double sx, sy, sz;
        bool angles_kept; // h, p and b come back as given (else only the transform)
    };
    const PoseCase cases[] = {
        {"a turn of every angle", 0.3, -0.4, 1.2, 1, 1, 1, true},
        {"angles past a right angle", 2.5, 1.0, -2.9, 2, 0.5, 3, true},
        {"a mirrored item: the X scale below 0", 0.7, 0.2, 0.1, -2, 1, 1, true},
        {"near straight up, the general branch", 0.5, QUARTER - 1e-5, 0.25, 1, 1, 1, true},
        {"within 1e-12 of straight up, taken as straight up", 0.5, QUARTER - 1e-7, 0.25, 1, 1, 1,
         false},
        {"straight up: bank 0, the heading takes the turn", 0.5, QUARTER, 0.25, 1, 1, 1, false},
        {"straight down", -1.0, -QUARTER, 0.75, 1, 2, 1, false},
    };
    for (const PoseCase &c : cases) {
        SCOPED_TRACE(c.what);
        WorldTransform transform = transform_of({0, 0, 0, c.h, c.p, c.b, c.sx, c.sy, c.sz});
        const double point[3] = {1, 2, 3};
        WorldPose pose;
        // The point passes into the pose unchanged: values 0 to 2 are the position, compared
        // exactly, 3 to 5 heading, pitch and bank, 6 to 8 the scales.
        EXPECT_EQ(1, world_decompose(&transform, point, nullptr, &pose));
        EXPECT_EQ(1, pose.values[0]);
        EXPECT_EQ(3, pose.values[2]);
        EXPECT_NEAR(c.sx, pose.values[6], 1e-12);
        EXPECT_NEAR(c.sy, pose.values[7], 1e-12);
        EXPECT_NEAR(c.sz, pose.values[8], 1e-12);
        if (c.angles_kept) {
            EXPECT_NEAR(c.h, pose.values[3], 1e-9);
            EXPECT_NEAR(c.p, pose.values[4], 1e-9);
            EXPECT_NEAR(c.b, pose.values[5], 1e-9);
        } else {
            // At straight up or down only the sum or difference of heading and bank is fixed, so
            // bank is set to 0 and only the rebuilt transform is checked below.
            EXPECT_EQ(0.0, pose.values[5]);
        }
        // Whatever the angles, they make the same transform again.
        WorldTransform again =
            transform_of({0, 0, 0, pose.values[3], pose.values[4], pose.values[5], pose.values[6],
                          pose.values[7], pose.values[8]});
        for (int r = 0; r < 3; r++) {
            for (int k = 0; k < 3; k++) {
                // The tolerance is looser than the angles' because near straight up a tiny change
                // of the matrix moves heading and bank a long way.
                EXPECT_NEAR(transform.linear[r][k], again.linear[r][k], 1e-6) << r << k;
            }
        }
    }
}

// Under a parent scaled (1,2,1) the banked child's linear part is the stretch times a turn, whose
// columns are no longer at right angles, so no heading, pitch, bank and scale give it back and
// world_decompose must return something other than 1; under an even scale of 2 the scale commutes
// with the turn and it must return 1.
TEST(WorldPose, UnevenScaleUnderATurnIsOnlyTheNearest) {
    // A child banked under a parent stretched along Y: the columns lean.
    std::string leaning =
        scene_of({{"Parent", "10000000", {0, 0, 0, 0, 0, 0, 1, 2, 1}, nullptr, nullptr},
                  {"Item", "10000001", {0, 0, 0, 0, 0, 0.5}, "10000000", nullptr}},
                 5);
    std::string even =
        scene_of({{"Parent", "10000000", {0, 0, 0, 0, 0, 0, 2, 2, 2}, nullptr, nullptr},
                  {"Item", "10000001", {0, 0, 0, 0, 0, 0.5}, "10000000", nullptr}},
                 5);
    for (const std::string *text : {&leaning, &even}) {
        Loaded loaded;
        load(&loaded, *text, "Item");
        ASSERT_EQ(WORLD_OK, loaded.result);
        WorldTransform transform;
        double point[3];
        world_transform_at(&loaded.chain, 0.0, &transform, point);
        WorldPose pose;
        EXPECT_EQ(text == &even, world_decompose(&transform, point, nullptr, &pose) == 1);
        release(&loaded);
    }
}

// The channel `channel` of a baked motion file, as its values in time order.
std::vector<double> baked_channel(const unsigned char *bytes, int64_t size, int channel) {
    EnvelopeSet set;
    EnvelopeProblem problem;
    std::vector<double> values;
    EXPECT_EQ(ENVELOPE_READ_OK, envelope_read(bytes, size, &set, &problem)) << problem.text;
    const Envelope *envelope = envelope_of_channel(&set, channel);
    for (int32_t i = 0; envelope != nullptr && i < envelope->count; i++) {
        values.push_back(envelope->keys[i].value);
        EXPECT_EQ(SHAPE_LINEAR, envelope->keys[i].shape);
    }
    EXPECT_TRUE(envelope != nullptr && envelope->pre == BEHAVIOUR_CONSTANT &&
                envelope->post == BEHAVIOUR_CONSTANT);
    envelope_set_release(&set);
    return values;
}

// At 10 fps over two seconds the bake times are 0, 0.1, ..., 2, which is 21; at time t the
// expected heading is 2π·t and the expected bank −2π·t, beyond the range a single atan2 can
// return.
TEST(WorldPose, HeadingAndBankUnwrapTurnByTurn) {
    // The parent spins two whole turns of heading, the item two turns of
    // bank the other way, over two seconds; the bake at 10 fps must keep
    // counting turns instead of jumping back by 2 pi.
    std::string text = "LWSC\n5\n\nAddNullObject 10000000 Spinner\nObjectMotion\nNumChannels 4\n" +
                       block(0, {{0, 0}}) + block(1, {{0, 0}}) + block(2, {{0, 0}}) +
                       block(3, {{0, 0}, {4 * HALF_TURN, 2}}) +
                       "AddNullObject 10000001 Item\nObjectMotion\nNumChannels 6\n" +
                       block(0, {{0, 0}}) + block(1, {{0, 0}}) + block(2, {{0, 0}}) +
                       block(3, {{0, 0}}) + block(4, {{0, 0}}) +
                       block(5, {{0, 0}, {-4 * HALF_TURN, 2}}) + "ParentItem 10000000\n";
    Loaded loaded;
    load(&loaded, text, "Item");
    ASSERT_EQ(WORLD_OK, loaded.result) << loaded.problem.text;
    double *times = nullptr;
    int32_t count = 0;
    ASSERT_EQ(BAKE_OK, world_bake_times(&loaded.chain, 10, &times, &count));
    ASSERT_EQ(21, count);
    unsigned char *bytes = nullptr;
    int64_t size = 0;
    int uneven = -1;
    ASSERT_EQ(1, world_write_bake(&loaded.chain, times, count, &bytes, &size, &uneven));
    // With no scale anywhere in the chain, no baked frame should be reported as uneven.
    EXPECT_EQ(0, uneven);
    std::vector<double> heading = baked_channel(bytes, size, 3);
    std::vector<double> bank = baked_channel(bytes, size, 5);
    ASSERT_EQ(21u, heading.size());
    ASSERT_EQ(21u, bank.size());
    for (int32_t i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(2 * HALF_TURN * times[i], heading[i], 1e-9);
        EXPECT_NEAR(-2 * HALF_TURN * times[i], bank[i], 1e-9);
    }
    // Both buffers come from the world functions and are freed with heap_free, then the chain and
    // scene.
    heap_free(bytes);
    heap_free(times);
    release(&loaded);
}

TEST(WorldChain, RefusedChainsSayWhy) {
    const std::string m = block(0, {{1, 0}});
    struct RefusedCase {
        const char *what;
        std::string text;
        const char *problem;
    };
    const RefusedCase cases[] = {
        {"a parent not in the scene",
         "LWSC\n5\n\nAddNullObject 10000000 Item\nObjectMotion\nNumChannels 1\n" + m +
             "ParentItem 10000005\n",
         "the parent 10000005 of the null \"Item\" (10000000) (ParentItem at line 13) is not an "
         "item of "
         "the scene"},
        {"a loop",
         "LWSC\n5\n\nAddNullObject 10000000 Item\nObjectMotion\nNumChannels 1\n" + m +
             "ParentItem 10000000\n",
         "the parents of the null \"Item\" (10000000) (ParentItem at line 13) come back to it: "
         "the null \"Item\" (10000000) -> the null \"Item\" (10000000)"},
        {"a bone above",
         "LWSC\n5\n\nAddBone 40000000\nBoneName Arm\nBoneMotion\nNumChannels 1\n" + m +
             "AddNullObject 10000000 Item\nObjectMotion\nNumChannels 1\n" + m +
             "ParentItem 40000000\n",
         "the parent of the null \"Item\" (10000000) (ParentItem at line 23) is the bone "
         "\"Arm\" (40000000), and a bone cannot be a parent"},
        {"a parent whose blocks the envelope reader refuses, with the scene's line",
         "LWSC\n5\n\nAddNullObject 10000001 Parent\nObjectMotion\nNumChannels 1\n"
         "Channel 0\n{ Envelope\n  2\n  Key 1 0 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
         "AddNullObject 10000000 Item\nObjectMotion\nNumChannels 1\n" +
             m + "ParentItem 10000001\n",
         "the channel blocks of the null \"Parent\" (10000001) cannot be read: line 9: the count "
         "says 2 keys"},
        {"a parent with damaged blocks",
         "LWSC\n5\n\nAddNullObject 10000001 Parent\nObjectMotion\nNumChannels 1\n"
         "Channel 0\n{ Envelope\n  1\n  Key 1 0 3 0 0 0 0 0 0\n  Behaviors 1 1\n"
         "AddNullObject 10000000 Item\nObjectMotion\nNumChannels 1\n" +
             m + "ParentItem 10000001\n",
         "the motion of the null \"Parent\" (10000001) is damaged: the channel block at line 7 "
         "is not closed before the next item, at line 12"},
    };
    for (const RefusedCase &c : cases) {
        for (LineEnds ends : SCENE_LINE_ENDS) {
            SCOPED_TRACE(std::string(c.what) + ", " + line_ends_name(ends));
            Loaded loaded;
            load(&loaded, with_line_ends(c.text, ends), "Item");
            EXPECT_EQ(WORLD_REFUSED, loaded.result);
            // The problem text must begin with the expected words; anything after them is allowed.
            EXPECT_EQ(0, std::string(loaded.problem.text).find(c.problem)) << loaded.problem.text;
            release(&loaded);
        }
    }
}

TEST(WorldMath, WithinAFewUnitsOfTheLibraryEverywhere) {
    // A fixed seed makes the 200000 draws the same on every run, so a failure can be repeated.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> small(-8.0, 8.0), wide(-1e5, 1e5), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    // Counts the distance in units of the last place at the size of the wanted value, the gap to
    // the next double above it.
    auto ulps = [](double got, double want) {
        return fabs(got - want) / (nextafter(fabs(want), INFINITY) - fabs(want));
    };
    for (int i = 0; i < 200000; i++) {
        // Odd draws stay within a few turns, even ones go out to 1e5, where the argument reduction
        // has more to do.
        double x = i % 2 ? small(random) : wide(random);
        double sine = sin(x), cosine = cos(x);
        // Near 0 the value's own units are tiny: count those of 0.1 there.
        EXPECT_LE(fabs(world_sin(x) - sine),
                  4 * (nextafter(fmax(fabs(sine), 0.1), INFINITY) - fmax(fabs(sine), 0.1)))
            << x;
        EXPECT_LE(fabs(world_cos(x) - cosine),
                  4 * (nextafter(fmax(fabs(cosine), 0.1), INFINITY) - fmax(fabs(cosine), 0.1)))
            << x;
        // Scaling by 2^-30 to 2^30 tries atan2 over very unequal sizes of its two arguments.
        double y = ldexp(unit(random), exponent(random)), z = ldexp(unit(random), exponent(random));
        EXPECT_LE(ulps(world_atan2(y, z), atan2(y, z)), 4.0) << y << " " << z;
        double s = unit(random);
        EXPECT_LE(ulps(world_asin(s), asin(s)), 4.0) << s;
    }
    // Signs and ends as the C library gives them.
    for (double y : {0.0, -0.0, 1.0, -1.0}) {
        for (double x : {0.0, -0.0, 1.0, -1.0}) {
            // EXPECT_EQ counts 0 and -0 equal, so the sign of each zero result is checked on its
            // own with signbit.
            EXPECT_EQ(atan2(y, x), world_atan2(y, x)) << y << " " << x;
            EXPECT_EQ(signbit(atan2(y, x)), signbit(world_atan2(y, x))) << y << " " << x;
        }
    }
    // The C library gives NaN for asin(2); world_asin must instead give the value at 1 for an
    // argument above 1.
    EXPECT_EQ(asin(1.0), world_asin(2.0));
    EXPECT_TRUE(isnan(world_sin(INFINITY)) && isnan(world_cos(NAN)) && isnan(world_asin(NAN)));
    // Far out, the results must still be finite numbers, the cosine within [-1, 1].
    EXPECT_TRUE(isfinite(world_sin(1e300)) && fabs(world_cos(-1e300)) <= 1.0);
}

} // namespace
