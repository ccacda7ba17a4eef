// The checked heap under every other test: what it refuses and what it
// reports must hold, or those tests would pass on faults they cannot see.
#include <gtest/gtest.h>

#include <string.h>

#include "platform/heap.h"
#include "testkit/checked_heap.h"

namespace {

TEST(CheckedHeap, RefusesTheChosenBlocksAndFillsTheOthers) {
    CheckedHeap heap;
    heap.fail_at = 1;
    heap.cap = 64;
    checked_heap_install(&heap);
    double *first = (double *)heap_alloc(2 * sizeof(double));
    void *second = heap_alloc(8); // the one refused by its place
    void *large = heap_alloc(65); // refused by the cap
    void *at_cap = heap_alloc(64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(large, nullptr);
    EXPECT_NE(at_cap, nullptr);
    EXPECT_TRUE(checked_heap_unwritten(first[0]));
    EXPECT_TRUE(checked_heap_unwritten(first[1]));
    first[1] = 0.0;
    EXPECT_FALSE(checked_heap_unwritten(first[1]));
    heap_free(first);
    heap_free(at_cap);
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_EQ(heap.requests, 4);
    EXPECT_EQ(heap.granted, 2);
    EXPECT_EQ(heap.refused, 1u);
    EXPECT_EQ(heap.sizes, (std::vector<size_t>{16, 8, 65, 64}));
}

TEST(CheckedHeap, ReportsLeaksAndReleasesOfBlocksItDoesNotHold) {
    CheckedHeap heap;
    checked_heap_install(&heap);
    ASSERT_NE(heap_alloc(8), nullptr); // never released
    void *released = heap_alloc(8);
    heap_free(released);
    // The released block is kept aside, so a new block never takes its
    // address and its second release is always seen.
    void *next = heap_alloc(8);
    EXPECT_NE(next, released);
    heap_free(next);
    heap_free(released);
    int foreign = 0;
    heap_free(&foreign);
    heap_free(heap_alloc(0));
    std::string findings = checked_heap_finish(&heap);
    EXPECT_EQ(findings, "heap: 1 blocks left over\n"
                        "heap: a block was released that is not held (twice, or never given)\n"
                        "heap: a block was released that is not held (twice, or never given)\n"
                        "heap: a block of 0 bytes was asked for\n");
}

} // namespace
