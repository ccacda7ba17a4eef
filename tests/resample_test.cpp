// The merge: one point per key time, each channel blended between its keys and
// held after its last one.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "path/resample.h"
#include "platform/heap.h"
#include "testkit/checked_heap.h"
#include "testkit/motion_fixture.h"

namespace {

typedef std::vector<MotionKey> Keys;

struct Path {
    int made;
    std::vector<PathPoint> points;
};

Path resample(Keys x, Keys y, Keys z, double start) {
    MotionTracks tracks = tracks_over(x, y, z, start);
    PathPoint *points = nullptr;
    int32_t count = -1;
    Path path;
    path.made = resample_path(&tracks, &points, &count);
    if (path.made) {
        path.points.assign(points, points + count);
    }
    heap_free(points);
    return path;
}

void expect_points(const Path &path, const std::vector<PathPoint> &expected, const char *name) {
    ASSERT_EQ(1, path.made) << name;
    ASSERT_EQ(expected.size(), path.points.size()) << name;
    for (size_t i = 0; i < expected.size(); i++) {
        const PathPoint &p = path.points[i];
        const PathPoint &e = expected[i];
        // NaN matches NaN; everything else must be the same double.
        auto same = [](double a, double b) { return (isnan(a) && isnan(b)) || a == b; };
        EXPECT_TRUE(same(e.x, p.x) && same(e.y, p.y) && same(e.z, p.z))
            << name << " point " << i << ": " << p.x << " " << p.y << " " << p.z << ", expected "
            << e.x << " " << e.y << " " << e.z;
    }
}

const double NaN = NAN;

struct MergeCase {
    const char *name;
    Keys x, y, z;
    std::vector<PathPoint> points;
};

// Keys are {value, time}.
const MergeCase MERGES[] = {
    {"shared times", {{1, 0}, {2, 1}}, {{3, 0}, {4, 1}}, {{5, 0}, {6, 1}}, {{1, 3, 5}, {2, 4, 6}}},
    {"a time only channel 2 has adds a point",
     {{0, 0}, {10, 10}},
     {{0, 0}, {20, 10}},
     {{0, 0}, {5, 5}, {30, 10}},
     {{0, 0, 0}, {5, 10, 5}, {10, 20, 30}}},
    {"channels hold after their last key",
     {{0, 0}, {10, 10}},
     {{1, 0}, {2, 4}},
     {{7, 0}, {9, 2}},
     {{0, 1, 7}, {2, 1.5, 9}, {4, 2, 9}, {10, 2, 9}}},
    {"one key in all", {{3, 1}}, {}, {}, {{3, 0, 0}}},
    {"three empty tracks", {}, {}, {}, {}},
    {"an empty track adds no points and gives 0",
     {{1, 0}, {2, 2}},
     {},
     {{5, 1}},
     {{1, 0, 5}, {1.5, 0, 5}, {2, 0, 5}}},
    {"before its first key a channel gives its first key's value",
     {{0, 0}, {8, 8}},
     {{6, 4}, {7, 8}},
     {},
     {{0, 6, 0}, {4, 6, 0}, {8, 7, 0}}},
    {"two keys of channel 0 at one time",
     {{1, 0}, {2, 0}, {4, 2}},
     {{9, 0}},
     {},
     {{1, 9, 0}, {2, 9, 0}, {4, 9, 0}}},
    {"keys out of order are not blended",
     {{0, 0}, {5, 4}, {9, 2}},
     {{0, 1}},
     {},
     // At t=1 channel 0 blends from 0@0 towards 5@4; after taking 5@4 its
     // next key lies behind it, so t falls back to 2 and the key is taken
     // there without a blend.
     {{0, 0, 0}, {1.25, 0, 0}, {5, 0, 0}, {9, 0, 0}}},
    {"a NaN time stops taking but the walk still makes N points",
     {{0, 0}, {1, NaN}, {2, 2}},
     {{0, 0}, {10, 1}},
     {},
     // Channel 0's next time is NaN, so t becomes NaN: channel 0 (NaN gap)
     // keeps its value, channel 1 (ordinary gap) blends to NaN.
     {{0, 0, 0}, {0, NaN, 0}, {0, NaN, 0}, {0, NaN, 0}}},
    {"two keys at one time, met when t has gone back, are not blended",
     {{5, 2}, {6, 2}},
     {{9, 2}, {1, 1}},
     {},
     // At t=2 channel 1 takes 9@2 and its next key sends t back to 1. There
     // channel 0 lies between 5@2 and 6@2, a gap of 0: it keeps 5.
     {{5, 9, 0}, {5, 9, 0}, {5, 1, 0}}},
    {"-0.0 and 0.0 are one time", {{1, -0.0}}, {{2, 0.0}}, {{3, 0.0}}, {{1, 2, 3}}},
    // Between keys a channel is v0 * (1 - u) + v1 * u with u = (t - t0) / (t1 - t0),
    // bit for bit: the other ways to write the blend round differently here
    // (v0 + (v1 - v0) * u gives -7.378979591836735, -3.8769387755102054,
    // -1.3177551020408167 and -0.040000000000000036).
    {"the blend between two keys, to the last bit",
     {{-9.13, 0}, {4.07, 9.8}},
     {{0.09, 0}, {-0.3, 3.9}},
     {{0, 1.3}, {0, 5.8}},
     {{-9.13, 0.09, 0},
      {-7.3789795918367345, -0.04000000000000001, 0},
      {-3.8769387755102063, -0.3, 0},
      {-1.3177551020408163, -0.3, 0},
      {4.07, -0.3, 0}}},
    {"blends between keys at every time of another channel",
     {{0, 0}, {10, 10}},
     {{0, 1}, {0, 2}, {0, 3}},
     {},
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {10, 0, 0}}},
};

TEST(Resample, OnePointPerKeyTimeBlendingTheOtherChannels) {
    for (const MergeCase &c : MERGES) {
        double start = INFINITY;
        bool any = false;
        for (const Keys *keys : {&c.x, &c.y, &c.z}) {
            for (const MotionKey &k : *keys) {
                if (!any || k.time <= start) {
                    start = k.time;
                }
                any = true;
            }
        }
        expect_points(resample(c.x, c.y, c.z, any ? start : 0.0), c.points, c.name);
    }
}

TEST(Resample, EmptyPathIsAPathWithNoArray) {
    Keys none;
    MotionTracks tracks = tracks_over(none, none, none, 0.0);
    PathPoint *points = (PathPoint *)&tracks; // must be overwritten
    int32_t count = -1;
    EXPECT_EQ(1, resample_path(&tracks, &points, &count));
    EXPECT_EQ(nullptr, points);
    EXPECT_EQ(0, count);
}

TEST(Resample, CountWithoutScratchMemoryFallsBackToTheDirectCount) {
    // Out of time order, so the fast count needs its sorted copies.
    Keys x = {{0, 2}, {0, 0}, {0, 1}};
    Keys y = {{0, 5}, {0, 1}};
    Keys z = {{0, 5}, {0, 6}, {0, NaN}};
    MotionTracks tracks = tracks_over(x, y, z, 0.0);
    ASSERT_EQ(count_path_points_direct(&tracks), 6);
    // The first scratch block refused, the second, and every block.
    const struct {
        long long fail_at;
        size_t cap;
    } refusals[] = {{0, SIZE_MAX}, {1, SIZE_MAX}, {-1, 0}};
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.fail_at);
        CheckedHeap heap;
        heap.fail_at = refusal.fail_at;
        heap.cap = refusal.cap;
        checked_heap_install(&heap);
        int64_t count = count_path_points(&tracks);
        EXPECT_EQ(checked_heap_finish(&heap), "");
        EXPECT_EQ(count, 6);
        EXPECT_GT(heap.requests, refusal.fail_at); // the refused block was asked for
    }
}

TEST(Resample, NoPathWhenItsArrayCannotBeAllocated) {
    Keys x = {{0, 0}, {0, 1}};
    Keys none;
    MotionTracks tracks = tracks_over(x, none, none, 0.0);
    CheckedHeap heap;
    heap.cap = 0; // every block refused
    checked_heap_install(&heap);
    PathPoint *points = nullptr;
    int32_t count = -1;
    int made = resample_path(&tracks, &points, &count);
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_EQ(0, made);
    EXPECT_EQ(nullptr, points);
    EXPECT_EQ(0, count);
}

// The count at the edge of the host's 32-bit counts: a path of 2^31 - 1
// points is one the host can take, so its array is asked of the heap (and
// refused here, as a host's heap would refuse 48 GiB). Channel 0's keys are
// neither counted nor read for that: they lie in a page that may not be
// read, so that a look at them would crash the test.
TEST(Resample, LargestPathCountIsAskedFor) {
    if (sizeof(size_t) < 8) {
        GTEST_SKIP() << "the array of 2^31 - 1 points needs a 64-bit size";
    }
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    void *keys = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(keys, MAP_FAILED);
    MotionTracks tracks;
    tracks.tracks[0].keys = (MotionKey *)keys;
    tracks.tracks[0].count = INT32_MAX;
    for (int c = 1; c < 3; c++) {
        tracks.tracks[c].keys = nullptr;
        tracks.tracks[c].count = 0;
    }
    tracks.startTime = 0.0;
    EXPECT_EQ(count_path_points(&tracks), INT32_MAX);

    CheckedHeap heap;
    heap.cap = (size_t)1 << 30;
    checked_heap_install(&heap);
    PathPoint *points = (PathPoint *)&tracks; // must be overwritten
    int32_t count = -1;
    int made = resample_path(&tracks, &points, &count);
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_EQ(made, 0);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(heap.sizes, std::vector<size_t>{(size_t)INT32_MAX * sizeof(PathPoint)});
    munmap(keys, page);
}

TEST(Resample, ArraySizesThatOverflowAreRefused) {
    size_t bytes = 0;
    EXPECT_EQ(0, heap_array_bytes(-1, 16, &bytes));
    EXPECT_EQ(0, heap_array_bytes((long long)(SIZE_MAX / 24) + 1, 24, &bytes));
    // 2^31 - 1 keys of 16 bytes fit a 64-bit size, not a 32-bit one.
    int fits = heap_array_bytes(2147483647, 16, &bytes);
    if (sizeof(size_t) == 8) {
        EXPECT_EQ(fits, 1);
        EXPECT_EQ(bytes, (size_t)34359738352u);
    } else {
        EXPECT_EQ(fits, 0);
    }
    EXPECT_EQ(1, heap_array_bytes(0, 24, &bytes));
    EXPECT_EQ(0u, bytes);
}

} // namespace
