// The Windows modules' memory routines against the C library's: every size
// from 0 to 300 at every alignment of source and target within 16 bytes, and
// moves between overlapping blocks at every distance up to 24 bytes either
// way. Sources are heap blocks of exactly the bytes read, so the sanitizer
// and valgrind runs see any read past them; targets carry guard bytes that
// must come out as the C library leaves them.
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "module/memory_routines.h"

namespace {

const size_t MAX_SIZE = 300;
const size_t ALIGNMENTS = 16;
const size_t GUARD = 16;

std::vector<unsigned char> random_bytes(std::mt19937 *random, size_t size) {
    std::vector<unsigned char> bytes(size);
    for (unsigned char &byte : bytes) {
        byte = (unsigned char)(*random)();
    }
    return bytes;
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

TEST(MemoryRoutines, CopyAndMoveBetweenBlocksMatchMemcpy) {
    std::mt19937 random(1);
    for (size_t size = 0; size <= MAX_SIZE; size++) {
        for (size_t source_at = 0; source_at < ALIGNMENTS; source_at++) {
            std::vector<unsigned char> source = random_bytes(&random, source_at + size);
            for (size_t target_at = 0; target_at < ALIGNMENTS; target_at++) {
                std::vector<unsigned char> before = random_bytes(&random, target_at + size + GUARD);
                std::vector<unsigned char> want = before;
                if (size > 0) { // an empty source may have no address at all
                    memcpy(want.data() + target_at, source.data() + source_at, size);
                }

                std::vector<unsigned char> copied = before;
                void *result =
                    memory_copy(copied.data() + target_at, source.data() + source_at, size);
                ASSERT_EQ(result, copied.data() + target_at);
                ASSERT_EQ(copied, want) << "copy of " << size << " bytes from offset " << source_at
                                        << " to offset " << target_at;

                std::vector<unsigned char> moved = before;
                result = memory_move(moved.data() + target_at, source.data() + source_at, size);
                ASSERT_EQ(result, moved.data() + target_at);
                ASSERT_EQ(moved, want) << "move of " << size << " bytes from offset " << source_at
                                       << " to offset " << target_at;
            }
        }
    }
}

TEST(MemoryRoutines, MoveWithinOneBlockMatchesMemmoveAtEveryOverlap) {
    // The source starts at `lead` + its alignment; the target up to 24
    // bytes before or after it, so every overlap of the two is met, from
    // one byte to all but one, in both directions.
    const int max_distance = 24;
    const size_t lead = (size_t)max_distance;
    std::mt19937 random(2);
    for (size_t size = 0; size <= MAX_SIZE; size++) {
        for (size_t source_at = lead; source_at < lead + ALIGNMENTS; source_at++) {
            std::vector<unsigned char> before =
                random_bytes(&random, lead + ALIGNMENTS + size + (size_t)max_distance + GUARD);
            for (int distance = -max_distance; distance <= max_distance; distance++) {
                size_t target_at = (size_t)((ptrdiff_t)source_at + distance);
                std::vector<unsigned char> want = before;
                memmove(want.data() + target_at, want.data() + source_at, size);
                std::vector<unsigned char> moved = before;
                void *result =
                    memory_move(moved.data() + target_at, moved.data() + source_at, size);
                ASSERT_EQ(result, moved.data() + target_at);
                ASSERT_EQ(moved, want) << "move of " << size << " bytes from offset " << source_at
                                       << " by " << distance;
            }
        }
    }
}

TEST(MemoryRoutines, FillMatchesMemsetForEveryValue) {
    // The value is converted to unsigned char, whatever int it is.
    const int values[] = {0, 1, 0x7F, 0x80, 0xFF, -1, -128, 0x1A5, INT32_MIN};
    std::mt19937 random(3);
    for (size_t size = 0; size <= MAX_SIZE; size++) {
        for (size_t target_at = 0; target_at < ALIGNMENTS; target_at++) {
            std::vector<unsigned char> before = random_bytes(&random, target_at + size + GUARD);
            for (int value : values) {
                std::vector<unsigned char> want = before;
                memset(want.data() + target_at, value, size);
                std::vector<unsigned char> filled = before;
                void *result = memory_fill(filled.data() + target_at, value, size);
                ASSERT_EQ(result, filled.data() + target_at);
                ASSERT_EQ(filled, want)
                    << "fill of " << size << " bytes at offset " << target_at << " with " << value;
            }
        }
    }
}

TEST(MemoryRoutines, CompareOrdersUnsignedBytesAsMemcmp) {
    // Equal blocks, then blocks whose first difference is at the start, in
    // the middle or at the end, with byte pairs that a signed comparison
    // would order the other way; a later difference the other way round
    // must not change the result.
    const unsigned char pairs[][2] = {{0x01, 0x02}, {0x7F, 0x80}, {0x00, 0xFF}};
    std::mt19937 random(4);
    for (size_t size = 0; size <= MAX_SIZE; size++) {
        std::vector<unsigned char> content = random_bytes(&random, size);
        for (size_t a_at = 0; a_at < ALIGNMENTS; a_at++) {
            for (size_t b_at = 0; b_at < ALIGNMENTS; b_at++) {
                std::vector<unsigned char> a(a_at + size);
                std::vector<unsigned char> b(b_at + size);
                if (size > 0) {
                    memcpy(a.data() + a_at, content.data(), size);
                    memcpy(b.data() + b_at, content.data(), size);
                }
                ASSERT_EQ(memory_compare(a.data() + a_at, b.data() + b_at, size), 0)
                    << size << " equal bytes at offsets " << a_at << ", " << b_at;
                if (size == 0) {
                    continue;
                }
                for (size_t at : {(size_t)0, size / 2, size - 1}) {
                    unsigned char *x = a.data() + a_at;
                    unsigned char *y = b.data() + b_at;
                    for (const auto &pair : pairs) {
                        for (int order = 0; order < 2; order++) {
                            x[at] = pair[order];
                            y[at] = pair[1 - order];
                            if (at + 1 < size) {
                                x[size - 1] = pair[1 - order];
                                y[size - 1] = pair[order];
                            }
                            int want = sign(memcmp(x, y, size));
                            ASSERT_NE(want, 0);
                            ASSERT_EQ(sign(memory_compare(x, y, size)), want)
                                << size << " bytes at offsets " << a_at << ", " << b_at
                                << ", first difference at " << at;
                        }
                    }
                    // Equal again for the next position.
                    x[at] = y[at] = content[at];
                    x[size - 1] = y[size - 1] = content[size - 1];
                }
            }
        }
    }
}

TEST(MemoryRoutines, TextLengthMatchesStrlen) {
    // Texts of every byte but NUL, bytes above 0x7F included, in blocks that
    // end at the terminator.
    std::mt19937 random(5);
    for (size_t length = 0; length <= MAX_SIZE; length++) {
        for (size_t at = 0; at < ALIGNMENTS; at++) {
            std::vector<char> text(at + length + 1);
            for (size_t i = 0; i < length; i++) {
                text[at + i] = (char)(1 + random() % 255);
            }
            text[at + length] = '\0';
            ASSERT_EQ(memory_text_length(text.data() + at), strlen(text.data() + at))
                << "length " << length << " at offset " << at;
        }
    }
}
