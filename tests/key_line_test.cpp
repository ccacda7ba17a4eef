// Key lines: "Key", one separating character, the value, a blank, the time.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "motion/key_line.h"
#include "motion/motion_reader.h"
#include "platform/text_stream.h"
#include "testkit/helpers.h"

namespace {

struct KeyLineCase {
    const char *line;
    double value;
    double time;
};

// The missing key's value, written out: a change of the reader's constant
// must show here.
const double M = 0.00001;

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

TEST(KeyLine, ValueAndTimeFollowTheFirstKeyOrAreTheMissingKey) {
    for (const KeyLineCase &c : KEY_LINES) {
        MotionKey key = parse_key_line(c.line);
        // Bits, so that -0.0 and 0.0 do not pass for each other.
        EXPECT_EQ(double_bits(key.value), double_bits(c.value)) << c.line << " value " << key.value;
        EXPECT_EQ(double_bits(key.time), double_bits(c.time)) << c.line << " time " << key.time;
    }
}

TEST(KeyLine, NanTextReadsAsNan) {
    MotionKey key = parse_key_line("Key nan -nan(1)\n");
    EXPECT_TRUE(isnan(key.value));
    EXPECT_TRUE(isnan(key.time));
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

// "Key" that ends the text: whatever the buffer holds after the terminator
// (here a stale " 1 2" of a longer line read before) is not part of the line.
TEST(KeyLine, KeyThatEndsTheTextReadsNothingPastIt) {
    char stale[LINE_BUFFER_SIZE];
    memset(stale, '9', sizeof stale);
    memcpy(stale, "Key\0 1 2 0\n", 12);
    MotionKey key = parse_key_line(stale);
    EXPECT_EQ(key.value, M);
    EXPECT_EQ(key.time, 0.0);
    // The quick parser refuses it, in the line buffer and where a line ends
    // at its newline in the stream's buffer.
    EXPECT_EQ(parse_plain_key_line(stale, LINE_BUFFER_SIZE, &key), 0);
    char view[TEXT_STREAM_VIEW_SPAN];
    memset(view, '9', sizeof view);
    memcpy(view, "  Key\n1 2 0\n", 13);
    EXPECT_EQ(parse_plain_key_line(view, TEXT_STREAM_VIEW_SPAN, &key), 0);
}

// The quick parser of the usual key line takes a plain decimal only where one
// exact division gives its value: fewer than 16 digits on either side of the
// point, at most 19 in all, and those digits read as an integer of at most
// 2^53. Just inside each limit it answers; just past it, it must refuse or
// still give exactly what the full parser gives (each number past a limit is
// one that a computation past that limit gets wrong).
TEST(KeyLine, QuickParserTakesPlainDecimalsUpToItsDigitLimits) {
    struct Number {
        const char *text;
        bool inside;
    };
    const Number numbers[] = {
        {"123456789012345", true},        // 15 digits before the point
        {"1234567890123456", false},      // 16
        {"0.123456789012345", true},      // 15 after it
        {"0.1234567890123456", false},    // 16: past one run of sixteen bytes
        {"0000.000000000000001", true},   // 19 in all
        {"1844674407370.9551617", false}, // 20: 2^64 + 1 wraps to 1
        {"900719925474099.2", true},      // 2^53 itself
        {"900719925474099.5", false},     // 2^53 + 3: one rounding too many
    };
    for (const Number &n : numbers) {
        SCOPED_TRACE(n.text);
        for (int as_time = 0; as_time < 2; as_time++) {
            std::string line = "  Key ";
            line += as_time ? std::string("-1.5 ") + n.text : std::string(n.text) + " 0.25";
            line += " 0 0 0 0 0 0 0\n";
            MotionKey full = parse_key_line(line.c_str());
            // Where the line stands in the stream's buffer, more digits after it.
            std::string bytes = line + std::string(TEXT_STREAM_VIEW_SPAN, '7');
            MotionKey quick = {0.0, 0.0};
            int answered = parse_plain_key_line(bytes.data(), TEXT_STREAM_VIEW_SPAN, &quick);
            if (n.inside) {
                EXPECT_EQ(answered, 1) << (as_time ? "time" : "value");
            }
            if (answered) {
                EXPECT_EQ(double_bits(quick.value), double_bits(full.value));
                EXPECT_EQ(double_bits(quick.time), double_bits(full.time));
            }
        }
    }
}

} // namespace
