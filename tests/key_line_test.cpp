// Key lines: "Key", one separating character, the value, a blank, the time.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "motion/key_line.h"

namespace {

struct KeyLineCase {
    const char *line;
    double value;
    double time;
};

const double M = MISSING_KEY_VALUE;

const KeyLineCase KEY_LINES[] = {
    {"  Key 0.5 1.25 0 0 0 0 0 0 0\n", 0.5, 1.25},
    {"  3\n", M, 0.0},             // a count line
    {"  Behaviors 1 1\n", M, 0.0}, // the line after a block
    {"key 0.5 1.0\n", M, 0.0},     // case-sensitive
    {"Key 7\n", M, 0.0},           // no blank after the value
    {"Key\n", M, 0.0},             // nothing after "Key"
    {"Key", M, 0.0},               // ... not even a newline
    {"Key \n", M, 0.0},            // only the separator
    {"Key 0.5 \n", 0.5, 0.0},      // nothing after the blank
    {"Key  0.5 2.0\n", 0.0, 0.5},  // empty value part: the time is the next token
    {"Key\t0.5 2.0\n", 0.5, 2.0},  // the tab is the separator passed over
    {"Key 0.5\t2.0 0\n", 0.5, 0.0},
    {"Key 0.5   2.0\n", 0.5, 2.0},
    {"Key 0.5 1.0\r\n", 0.5, 1.0}, // CR ends the time's number
    {"Key 1.5e-3 2\n", 0.0015, 2.0},
    {"Key abc 2\n", 0.0, 2.0},
    {"Key 0.5 12", 0.5, 12.0}, // last line of a file, no newline
    {"Keyframe 3 4\n", 0.0, 3.0},
    {"Key -0 -2.5e1 x\n", -0.0, -25.0},
    {"Key 1e5000 -1e5000\n", HUGE_VAL, -HUGE_VAL},
    {"Key 0x10 0x1p-2\n", 16.0, 0.25},
    {"xx Key 1 2 Key 3 4\n", 1.0, 2.0}, // the first "Key" counts
    {"Key 1 2\n\n", 1.0, 2.0},          // only the one newline at the very end is cut
};

TEST(KeyLine, Table) {
    for (const KeyLineCase &c : KEY_LINES) {
        MotionKey key = parse_key_line(c.line);
        // Compare bit patterns: -0.0 and 0.0 must not pass for each other.
        EXPECT_EQ(0, memcmp(&key.value, &c.value, sizeof(double)))
            << c.line << " value " << key.value;
        EXPECT_EQ(0, memcmp(&key.time, &c.time, sizeof(double))) << c.line << " time " << key.time;
    }
}

TEST(KeyLine, NanValueAndTime) {
    MotionKey key = parse_key_line("Key nan -nan(1)\n");
    EXPECT_TRUE(key.value != key.value);
    EXPECT_TRUE(key.time != key.time);
}

TEST(KeyLine, ConversionStopsAtItsOwnPart) {
    // The value part is "1e" up to the blank: the exponent must not borrow
    // the time's digits.
    MotionKey key = parse_key_line("Key 1e 5\n");
    EXPECT_EQ(1.0, key.value);
    EXPECT_EQ(5.0, key.time);
}

TEST(KeyLine, LongestLineReadsItsFieldsWhole) {
    // 254 characters, as the reader delivers a cut key line: no newline.
    std::string line = "Key 1 " + std::string(248, '7');
    MotionKey key = parse_key_line(line.c_str());
    EXPECT_EQ(1.0, key.value);
    EXPECT_EQ(7.7777777777777777e247, key.time);
}

} // namespace
