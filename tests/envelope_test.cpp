// Envelopes: the structural reading and its refusals, evaluation against
// values worked out by hand, the bake and its round trip through the
// command's own reader and merge.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "envelope/bake.h"
#include "envelope/envelope_eval.h"
#include "envelope/envelope_reader.h"
#include "motion/motion_reader.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "platform/number.h"
#include "platform/text_stream.h"
#include "testkit/checked_heap.h"
#include "testkit/helpers.h"

namespace {

// A key with its shape and parameters P1..P6.
EnvelopeKey key(double value, double time, int shape, std::vector<double> params = {}) {
    // Parameters past the sixth are dropped and missing ones stay 0, so key(v, t, s) is a key with
    // every parameter 0.
    EnvelopeKey k = {value, time, shape, {0, 0, 0, 0, 0, 0}};
    for (size_t i = 0; i < params.size() && i < ENVELOPE_KEY_PARAMS; i++) {
        k.params[i] = params[i];
    }
    return k;
}

// An envelope over the given keys (which must outlive it).
Envelope envelope(std::vector<EnvelopeKey> &keys, int pre = BEHAVIOUR_CONSTANT,
                  int post = BEHAVIOUR_CONSTANT) {
    // The envelope borrows the vector's buffer. A change to a key shows through it, and growing
    // the vector would leave it pointing at a freed buffer. An empty vector gives a null key
    // pointer with count 0.
    return {0, 1, keys.empty() ? nullptr : keys.data(), (int32_t)keys.size(), pre, post};
}

std::string read_file_or_fail(const char *path) {
    // An empty text counts as a failed read and is reported with its path.
    std::string text = read_file(std::string(SKEILO_SOURCE_DIR) + "/" + path);
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

const unsigned char *bytes_of(const std::string &text) {
    // A view of the string's bytes, not a copy, so the string must outlive it.
    return (const unsigned char *)text.data();
}

// --- Spans --------------------------------------------------------------------

struct SpanCase {
    const char *name;
    std::vector<EnvelopeKey> keys;
    double time;
    double value;
};

TEST(EnvelopeSpans, EachShapeGivesTheValueWorkedOutByHand) {
    // The span between two keys takes the later key's shape: a stepped second key holds the first
    // key's value until its own time, and a 2-D Bezier second key makes a 2-D span after a linear
    // first key. Linear worked: 0 to 10 over times 0 to 2 gives 10 x 0.5 / 2 = 2.5 at time 0.5.
    // TCB sums 0 x 0.5 + 10 x 0.5 + 10 x 0.125 + 0 x (-0.125) = 6.25.
    const SpanCase cases[] = {
        {"linear", {key(0, 0, SHAPE_LINEAR), key(10, 2, SHAPE_LINEAR)}, 0.5, 2.5},
        {"stepped holds v0 inside", {key(1, 0, SHAPE_TCB), key(10, 2, SHAPE_STEPPED)}, 1.9, 1},
        {"stepped reaches v1 at t1", {key(1, 0, SHAPE_TCB), key(10, 2, SHAPE_STEPPED)}, 2, 10},
        // out(k0) = b d = 10 (first key); in(k1) = r (b (vn - v1) + a d) = 0.5 (-10 + 10) = 0;
        // h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125.
        {"TCB", {key(0, 0, SHAPE_TCB), key(10, 1, SHAPE_TCB), key(0, 2, SHAPE_TCB)}, 0.5, 6.25},
        // Bias 0.5 on k1: a = 1.5, b = 0.5; in = 0.5 (0.5 (-10) + 1.5 10) = 5.
        {"TCB with bias",
         {key(0, 0, SHAPE_TCB), key(10, 1, SHAPE_TCB, {0, 0, 0.5}), key(0, 2, SHAPE_TCB)},
         0.5,
         5.625},
        // out(k1) with a previous key: r = 0.5, out = 0.5 (10 - 10) = 0; in(k2) = a d = -10.
        {"TCB after a previous key",
         {key(0, 0, SHAPE_TCB), key(10, 1, SHAPE_TCB), key(0, 2, SHAPE_TCB)},
         1.5,
         6.25},
        // out = P5 = 4, in = P4 = -2: 1 + 0.125 * 4 + 0.125 * 2.
        {"Hermite",
         {key(0, 0, SHAPE_HERMITE, {0, 0, 0, 0, 4}), key(2, 2, SHAPE_HERMITE, {0, 0, 0, -2})},
         1,
         1.75},
        {"Bezier",
         {key(0, 0, SHAPE_BEZIER, {0, 0, 0, 0, 4}), key(2, 2, SHAPE_BEZIER, {0, 0, 0, -2})},
         1,
         1.75},
        // A previous key scales out by r = 2 / 4: 1 + 0.125 * 2 + 0.125 * 2.
        {"Hermite after a previous key",
         {key(-1, -2, SHAPE_HERMITE), key(0, 0, SHAPE_HERMITE, {0, 0, 0, 0, 4}),
          key(2, 2, SHAPE_HERMITE, {0, 0, 0, -2})},
         1,
         1.5},
        // Control points (0,0) (1,0) (2,3) (3,3): time is 3s, s = 0.5.
        {"2-D Bezier",
         {key(0, 0, SHAPE_BEZIER_2D, {0, 0, 1, 0}), key(3, 3, SHAPE_BEZIER_2D, {-1, 0})},
         1.5,
         1.5},
        // s = 1/3: 3 (2/3)(1/9) 3 + (1/27) 3 = 7/9.
        {"2-D Bezier off the middle",
         {key(0, 0, SHAPE_BEZIER_2D, {0, 0, 1, 0}), key(3, 3, SHAPE_BEZIER_2D, {-1, 0})},
         1,
         7.0 / 9},
        // k0 not 2-D: its handle is (t0 + 1, v0 + P5 / 3) = (1, 1).
        {"2-D Bezier after another shape",
         {key(0, 0, SHAPE_LINEAR, {0, 0, 0, 0, 3}), key(3, 3, SHAPE_BEZIER_2D, {-1, 0})},
         1.5,
         1.875},
    };
    for (const SpanCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and envelope() takes its keys by non-const reference, so each case's
        // keys are copied first.
        std::vector<EnvelopeKey> keys = c.keys;
        Envelope e = envelope(keys);
        // The 1e-12 allows for rounding in the polynomials. At a key's own time, the value must
        // equal the key's value exactly.
        EXPECT_NEAR(envelope_value(&e, c.time), c.value, 1e-12);
        for (const EnvelopeKey &k : keys) {
            EXPECT_TRUE(same_double(envelope_value(&e, k.time), k.value)) << k.time;
        }
    }
}

TEST(EnvelopeSpans, TangentsOfTheTwoDimensionalBezierGuardShortHandles) {
    // Key 0's out handle has time P3 = 0, inside the 1e-5 guard, and value P4 = 2. Key 1's in
    // handle has time P1 = 0.5 and value P2 = 3. The span runs from time 0 to 2.
    std::vector<EnvelopeKey> keys = {key(0, 0, SHAPE_BEZIER_2D, {0, 0, 0, 2}),
                                     key(1, 2, SHAPE_BEZIER_2D, {0.5, 3})};
    Envelope e = envelope(keys);
    EXPECT_EQ(envelope_out_tangent(&e, 0), 2 * 2 * 1e5); // |P3| <= 1e-5: times 1e5
    EXPECT_EQ(envelope_in_tangent(&e, 0), 3 * 2 / 0.5);
}

// --- Behaviours ---------------------------------------------------------------

// Keys 2 at time 1 and 8 at time 4, linear: 2 + 2 (t - 1) between them. The
// first key lies away from 0 and the period (3) is no divisor of its time, so
// folding from time 0 would give other values.
struct BehaviourCase {
    int behaviour;
    double before;      // at time -1
    double after;       // at time 6.5 (one period on)
    double after_twice; // at time 8.5 (two periods on)
};

// Worked at time -1, two before the first key: repeat moves it on one period to time 2, giving 2 +
// 2 x 1 = 4. Oscillate mirrors it to time 3, giving 6. Offset repeat takes the repeat's 4 less one
// period's rise of 8 - 2 = 6, giving -2. Linear extends the slope 2 back, giving 2 - 4 = -2.
TEST(EnvelopeBehaviours, BeforeAndAfterTheKeysFoldFromTheFirstKey) {
    // At 6.5, repeat folds back to 3.5, giving 7, and oscillate, in an odd period, mirrors to 1.5,
    // giving 3. At 8.5 both fold to 2.5, giving 5. Offset repeat adds 6 per period: 7 + 6 = 13 and
    // 5 + 12 = 17.
    const BehaviourCase cases[] = {
        {BEHAVIOUR_RESET, 0, 0, 0},
        {BEHAVIOUR_CONSTANT, 2, 8, 8},
        {BEHAVIOUR_REPEAT, 4, 7, 5},
        {BEHAVIOUR_OSCILLATE, 6, 3, 5},
        {BEHAVIOUR_OFFSET_REPEAT, -2, 13, 17},
        {BEHAVIOUR_LINEAR, -2, 13, 17},
    };
    for (const BehaviourCase &c : cases) {
        SCOPED_TRACE(envelope_behaviour_name(c.behaviour));
        std::vector<EnvelopeKey> keys = {key(2, 1, SHAPE_LINEAR), key(8, 4, SHAPE_LINEAR)};
        Envelope e = envelope(keys, c.behaviour, c.behaviour);
        EXPECT_DOUBLE_EQ(envelope_value(&e, -1), c.before);
        EXPECT_DOUBLE_EQ(envelope_value(&e, 6.5), c.after);
        EXPECT_DOUBLE_EQ(envelope_value(&e, 8.5), c.after_twice);
        // The keys' own times lie inside the keyed range, so every behaviour gives their values
        // exactly.
        EXPECT_EQ(envelope_value(&e, 1), 2);
        EXPECT_EQ(envelope_value(&e, 4), 8);
    }
}

TEST(EnvelopeBehaviours, LinearTakesTheEndSpansTangent) {
    // TCB ends: out(first) = b d = 6 and in(last) = a d = 6 over a span of 3.
    std::vector<EnvelopeKey> keys = {key(2, 1, SHAPE_TCB), key(8, 4, SHAPE_TCB)};
    // The end slope is 6 / 3 = 2. That gives 2 - 2 x 1 = 0 at time 0 and 8 + 2 x 1 = 10 at time 5.
    Envelope e = envelope(keys, BEHAVIOUR_LINEAR, BEHAVIOUR_LINEAR);
    EXPECT_DOUBLE_EQ(envelope_value(&e, 0), 0);
    EXPECT_DOUBLE_EQ(envelope_value(&e, 5), 10);
    // Stepped first key: no slope before it.
    keys[0].shape = SHAPE_STEPPED;
    EXPECT_DOUBLE_EQ(envelope_value(&e, 0), 2);
}

// --- Degenerate input -----------------------------------------------------------

struct DegenerateCase {
    const char *name;
    std::vector<EnvelopeKey> keys;
    int pre, post;
    std::vector<std::pair<double, double>> values; // time, value
};

TEST(EnvelopeDegenerate, FollowTheStatedRules) {
    // This is close to DBL_MAX, so the sum or difference of two such values overflows.
    const double big = 1.7e308;
    // Worked cases: keys at times 0, 1, 1, 2 with values 0, 5, 10, 0 give 5 at time 1, 2.5 at 0.5,
    // and 5 at 1.5, halfway from 10 to 0. Keys at times 0, 1, 1 with values 0, 1, 3 rise with
    // slope 1, so they give -1 at time -1, and they hold 3 after. Over times -DBL_MAX to DBL_MAX,
    // DBL_MAX / 2 lies three quarters along, giving 1 + 4 x 0.75 = 4.
    const DegenerateCase cases[] = {
        {"no key", {}, BEHAVIOUR_REPEAT, BEHAVIOUR_LINEAR, {{-5, 0}, {0, 0}, {9, 0}}},
        {"one key, whatever the behaviours",
         {key(3, 5, SHAPE_TCB)},
         BEHAVIOUR_RESET,
         BEHAVIOUR_LINEAR,
         {{0, 3}, {5, 3}, {10, 3}}},
        {"all keys at one time: the first there, ends held",
         {key(1, 2, SHAPE_TCB), key(4, 2, SHAPE_TCB)},
         BEHAVIOUR_REPEAT,
         BEHAVIOUR_OFFSET_REPEAT,
         {{2, 1}, {1, 1}, {3, 4}}},
        {"all keys at one time, linear behaviours hold",
         {key(1, 2, SHAPE_TCB), key(4, 2, SHAPE_TCB)},
         BEHAVIOUR_LINEAR,
         BEHAVIOUR_LINEAR,
         {{1, 1}, {3, 4}}},
        {"two keys at one time inside: the first of them there",
         {key(0, 0, SHAPE_LINEAR), key(5, 1, SHAPE_LINEAR), key(10, 1, SHAPE_LINEAR),
          key(0, 2, SHAPE_LINEAR)},
         BEHAVIOUR_CONSTANT,
         BEHAVIOUR_CONSTANT,
         {{1, 5}, {0.5, 2.5}, {1.5, 5}}},
        {"zero-length last span: linear after it holds",
         {key(0, 0, SHAPE_LINEAR), key(1, 1, SHAPE_LINEAR), key(3, 1, SHAPE_LINEAR)},
         BEHAVIOUR_LINEAR,
         BEHAVIOUR_LINEAR,
         {{2, 3}, {-1, -1}}},
        // Handles past the span's ends are moved onto them (control times
        // 0, 10, -9, 1 become 0, 1, 0, 1), so the span stays a function.
        {"2-D Bezier handles outside the span",
         {key(0, 0, SHAPE_BEZIER_2D, {0, 0, 10, 0}), key(1, 1, SHAPE_BEZIER_2D, {-10, 0})},
         BEHAVIOUR_CONSTANT,
         BEHAVIOUR_CONSTANT,
         {{0, 0}, {1, 1}}},
        // Both differences from the first key's time overflow: the span is
        // measured in halves. A NaN time is the first key's.
        {"a span wider than the doubles' range",
         {key(1, -DBL_MAX, SHAPE_LINEAR), key(5, DBL_MAX, SHAPE_LINEAR)},
         BEHAVIOUR_CONSTANT,
         BEHAVIOUR_CONSTANT,
         {{DBL_MAX / 2, 4}, {NAN, 1}}},
        {"overflowing values stay finite",
         {key(big, 0, SHAPE_TCB), key(-big, 1, SHAPE_TCB), key(big, 2, SHAPE_TCB)},
         BEHAVIOUR_OFFSET_REPEAT,
         BEHAVIOUR_LINEAR,
         {{0, big}, {1, -big}}},
    };
    for (const DegenerateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The keys are copied for the same reason as in the span test: envelope() needs a
        // non-const vector.
        std::vector<EnvelopeKey> keys = c.keys;
        Envelope e = envelope(keys, c.pre, c.post);
        for (const auto &tv : c.values) {
            EXPECT_EQ(envelope_value(&e, tv.first), tv.second) << tv.first;
        }
        // Nothing anywhere is NaN or infinite.
        for (double t = -7.25; t < 9.5; t += 0.0625) {
            double v = envelope_value(&e, t);
            EXPECT_TRUE(v - v == 0.0) << t << " gives " << v;
        }
        // These are the range's ends and the times just either side of 0.
        for (double t : {-big, big, -1e-300, 1e-300}) {
            double v = envelope_value(&e, t);
            EXPECT_TRUE(v - v == 0.0) << t << " gives " << v;
        }
    }
}

// --- Reading and refusing --------------------------------------------------------

std::string block(int channel, const std::string &count, const std::string &lines,
                  const std::string &behaviours = "  Behaviors 1 1\n") {
    return "Channel " + std::to_string(channel) + "\n{ Envelope\n  " + count + "\n" + lines +
           behaviours + "}\n";
}

// KEY_A lies at time 0 and KEY_B at time 1 with shape 3, so KEY_A followed by KEY_B keeps the
// times rising.
const std::string KEY_A = "  Key 1 0 0 0 0 0 0 0 0\n";
const std::string KEY_B = "  Key 2 1 3 0 0 0 0 0 0\n";

TEST(EnvelopeReader, ReadsEveryFieldOfAHostFile) {
    std::string text =
        "LWMO\r\n3\r\n\r\nNumChannels 2\r\n" +
        block(0, "2", "  Key 1.5 -0.5 5 0.1 0.2 0.3 0.4 0.5 0.6\n" + KEY_B, "  Behaviors 4 5\n") +
        block(7, "0", "") + "ChannelsShown 2\n"; // "Channel" only as a word of its own
    // Lines ending in CR LF throughout, as a file saved on Windows.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        if (at == 0 || text[at - 1] != '\r') {
            text.insert(at, "\r");
        }
    }
    EnvelopeSet set;
    EnvelopeProblem problem;
    ASSERT_EQ(envelope_read(bytes_of(text), (int64_t)text.size(), &set, &problem), ENVELOPE_READ_OK)
        << problem.line << ": " << problem.text;
    ASSERT_EQ(set.count, 2);
    const Envelope &x = set.envelopes[0];
    EXPECT_EQ(x.channel, 0);
    EXPECT_EQ(x.line, 5);
    ASSERT_EQ(x.count, 2);
    EXPECT_EQ(x.keys[0].value, 1.5);
    EXPECT_EQ(x.keys[0].time, -0.5);
    // Shape 5 is the 2-D Bezier, and params[5] holds P6.
    EXPECT_EQ(x.keys[0].shape, SHAPE_BEZIER_2D);
    EXPECT_EQ(x.keys[0].params[5], 0.6);
    EXPECT_EQ(x.keys[1].shape, SHAPE_LINEAR);
    // Behaviors 4 5 give offset repeat before the keys and linear after them.
    EXPECT_EQ(x.pre, BEHAVIOUR_OFFSET_REPEAT);
    EXPECT_EQ(x.post, BEHAVIOUR_LINEAR);
    // Channel 7's block with no keys is still kept, while channel 1, never given, is absent.
    EXPECT_EQ(envelope_of_channel(&set, 7)->count, 0);
    EXPECT_EQ(envelope_of_channel(&set, 1), nullptr);
    envelope_set_release(&set);
}

TEST(EnvelopeReader, NumbersReadAsTheCommandsConversionReadsThem) {
    const char *const words[] = {"0",
                                 "-0",
                                 "+1.5",
                                 ".5",
                                 "5.",
                                 "0.001",
                                 "-.0",
                                 "0.1",
                                 "1e-3",
                                 "0x1p3",
                                 "2.5E+10",
                                 "0.30000000000000004",
                                 "123456789012345678",
                                 "1234567890123456789012",
                                 "9007199254740993",
                                 "0000000000000000000000000001.5",
                                 "-2.2250738585072014e-308"};
    for (const char *word : words) {
        SCOPED_TRACE(word);
        // Channel 5: the command does not read it, so only this reading counts.
        std::string text = block(5, "1", "  Key " + std::string(word) + " 0 0 0 0 0 0 0 0\n");
        EnvelopeSet set;
        EnvelopeProblem problem;
        ASSERT_EQ(envelope_read(bytes_of(text), (int64_t)text.size(), &set, &problem),
                  ENVELOPE_READ_OK)
            << problem.text;
        // The reader's number must equal what text_to_double makes of the same word, for each
        // spelling listed.
        EXPECT_TRUE(same_double(set.envelopes[0].keys[0].value, text_to_double(word, nullptr)));
        envelope_set_release(&set);
    }
}

// A refused text, the line the refusal names, and words its message must contain.
struct RefusedCase {
    const char *name;
    std::string text;
    int64_t line;
    const char *words;
};

TEST(EnvelopeReader, RefusesMalformedBlocksWithTheLineAndWhatWasExpected) {
    const RefusedCase cases[] = {
        {"count above the key lines", block(0, "2", KEY_A), 3,
         "the count says 2 keys, but 1 key lines follow"},
        {"count below the key lines", block(0, "1", KEY_A + KEY_B), 3,
         "the count says 1 keys, but more than 1 key lines follow"},
        {"count not a whole number", block(0, "2.0", KEY_A + KEY_B), 3,
         "expected the number of keys"},
        {"shape outside 0-5", block(0, "1", "  Key 1 0 6 0 0 0 0 0 0\n"), 4,
         "shape is not one of 0 to 5"},
        {"missing Behaviors line", "Channel 0\n{ Envelope\n  1\n" + KEY_A + "}\n", 5,
         "expected 'Behaviors PRE POST'"},
        {"behaviour outside 0-5", block(0, "1", KEY_A, "  Behaviors 1 6\n"), 5,
         "a behaviour is not one of 0 to 5"},
        {"time not finite", block(0, "1", "  Key 1 inf 0 0 0 0 0 0 0\n"), 4,
         "the key's time is not a finite number"},
        {"value out of range", block(0, "1", "  Key 1e999 0 0 0 0 0 0 0 0\n"), 4,
         "the key's value is not a finite number"},
        {"parameter not a number", block(0, "1", "  Key 1 0 0 0 x 0 0 0 0\n"), 4,
         "parameter P2 is not a finite number"},
        {"key line short of parameters", block(0, "1", "  Key 1 0 0 0 0 0 0 0\n"), 4,
         "expected a key line 'Key VALUE TIME SHAPE P1 P2 P3 P4 P5 P6'"},
        {"no '{ Envelope'", "Channel 0\n{\n  0\n  Behaviors 1 1\n}\n", 2, "expected '{ Envelope'"},
        {"no closing brace", "Channel 0\n{ Envelope\n  0\n  Behaviors 1 1\nChannel 1\n", 5,
         "expected '}'"},
        {"file ends inside a block", "Channel 2\n{ Envelope\n  1\n" + KEY_A, 5,
         "the file ends inside the block of Channel 2"},
        {"channel without a number", "Channel X\n", 1, "expected 'Channel N'"},
        {"a key line and a Keyframe line", block(0, "2", KEY_A + "  Keyframe 1 0 0 0 0 0 0 0 0\n"),
         3, "the count says 2 keys, but 1 key lines follow"},
        {"key times fall", block(0, "2", KEY_B + KEY_A), 5, "earlier than the key before it"},
        {"a channel twice", block(1, "1", KEY_A) + block(1, "1", KEY_B), 7,
         "a second block for Channel 1 (the first is at line 1)"},
        // The command's marker test finds "Channel 1" in "Channel 12".
        {"a channel the command reads as channel 1", block(1, "1", KEY_A) + block(12, "1", KEY_B),
         7, "the command reads this block of Channel 12 as channel 1"},
        // Two blanks after "Key": the command reads an empty value and the
        // value as the time.
        {"a key line the command reads otherwise", block(0, "1", "  Key  1 0 0 0 0 0 0 0 0\n"), 1,
         "the command reads other keys for channel 0"},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeSet set;
        EnvelopeProblem problem;
        EXPECT_EQ(envelope_read(bytes_of(c.text), (int64_t)c.text.size(), &set, &problem),
                  ENVELOPE_READ_REFUSED);
        EXPECT_EQ(problem.line, c.line);
        EXPECT_NE(strstr(problem.text, c.words), nullptr) << problem.text;
        envelope_set_release(&set);
    }
}

TEST(EnvelopeReader, EveryRefusedAllocationIsReportedAndNothingLeaks) {
    std::string text = read_file_or_fail("examples/bouncing_ball.mot");
    // Each pass refuses the request numbered fail_at, counting from 0. The read must then report
    // lack of memory and leave nothing held after release. Once a pass makes no more than fail_at
    // requests, no refusal happened, so the read succeeds and the loop stops.
    for (long long fail_at = 0;; fail_at++) {
        SCOPED_TRACE(fail_at);
        CheckedHeap heap;
        heap.fail_at = fail_at;
        checked_heap_install(&heap);
        EnvelopeSet set;
        EnvelopeProblem problem;
        int result = envelope_read(bytes_of(text), (int64_t)text.size(), &set, &problem);
        // The set is released after a refused read too, and the heap must still find no leak and
        // no stray release.
        envelope_set_release(&set);
        EXPECT_EQ(checked_heap_finish(&heap), "");
        if (heap.requests <= fail_at) {
            EXPECT_EQ(result, ENVELOPE_READ_OK);
            break;
        }
        EXPECT_EQ(result, ENVELOPE_READ_NO_MEMORY);
    }
}

// --- Bake -------------------------------------------------------------------------

TEST(EnvelopeBake, TimesAreFramesWithTheEndsBetweenThem) {
    // The key ranges 0.01 to 0.1 and 0.05 to 0.2 join into 0.01 to 0.2. At 30 frames a second, the
    // frames inside are 1/30 to 6/30. 0.01 is no frame, so it is added as the start. 0.2 is frame
    // 6, so it appears only once.
    std::vector<EnvelopeKey> x = {key(0, 0.01, SHAPE_TCB), key(1, 0.1, SHAPE_TCB)};
    std::vector<EnvelopeKey> z = {key(0, 0.05, SHAPE_TCB), key(1, 0.2, SHAPE_TCB)};
    Envelope envelopes[2] = {envelope(x), envelope(z)};
    envelopes[1].channel = 2;
    EnvelopeSet set = {envelopes, 2};
    double *times = nullptr;
    int32_t count = 0;
    ASSERT_EQ(bake_times(&set, 30, &times, &count), BAKE_OK);
    // 0.01, then frames 1 to 6 (6 / 30 == 0.2 exactly as the bake divides).
    std::vector<double> expected = {0.01};
    for (int k = 1; k <= 6; k++) {
        expected.push_back(k / 30.0);
    }
    EXPECT_EQ(std::vector<double>(times, times + count), expected);
    heap_free(times);

    // A rate of 0 or NaN is refused, and 1e9 frames a second over this range counts as too many
    // frames.
    EXPECT_EQ(bake_times(&set, 0, &times, &count), BAKE_BAD_RATE);
    EXPECT_EQ(bake_times(&set, NAN, &times, &count), BAKE_BAD_RATE);
    EXPECT_EQ(bake_times(&set, 1e9, &times, &count), BAKE_TOO_MANY_FRAMES);
    // A set of no envelopes has no keys to take a range from.
    EnvelopeSet none = {envelopes, 0};
    EXPECT_EQ(bake_times(&none, 30, &times, &count), BAKE_NO_KEYS);
}

// The command's reader and merge over `bytes`.
std::vector<PathPoint> command_points(const unsigned char *bytes, int64_t size) {
    // The bytes are read from memory by the command's own motion reader and then merged into
    // points with one resample.
    TextStream stream;
    text_stream_attach_memory(&stream, bytes, size);
    MotionTracks tracks = read_motion_file(&stream);
    PathPoint *points = nullptr;
    int32_t count = 0;
    EXPECT_EQ(resample_path(&tracks, &points, &count), 1);
    std::vector<PathPoint> result(points, points + count);
    heap_free(points);
    release_motion_tracks(&tracks);
    return result;
}

// A motion of every shape and behaviour, keys off the frames, a -0.
const std::string MIXED =
    "LWMO\n3\n\nNumChannels 4\n" +
    block(0, "4",
          "  Key 0 0.013 0 0.5 0 -0.5 0 0 0\n"
          "  Key 1 0.5 1 0 0 0 0.5 -2 0\n"
          "  Key -0 1.1 2 0 0 0 3 1 0\n"
          "  Key 2 1.7 5 -0.2 0.4 0.1 1 0 0\n",
          "  Behaviors 2 3\n") +
    block(1, "3",
          "  Key 1 0.2 4 0 0 0 0 0 0\n"
          "  Key 3 0.9 4 0 0 0 0 0 0\n"
          "  Key 2 1.3 3 0 0 0 0 0 0\n",
          "  Behaviors 5 4\n") +
    block(2, "2", "  Key 0 -0.3 0 0 0 0 0 0 0\n  Key 1 0.4 0 0 0 0 0 0 0\n", "  Behaviors 0 5\n") +
    block(3, "1", "  Key 90 0 0 0 0 0 0 0 0\n");

TEST(EnvelopeBake, TheCommandReadsTheBakedFileAsTheEvaluatedPath) {
    const struct {
        const char *name;
        std::string text;
        double rate;
    } cases[] = {
        {"bouncing ball", read_file_or_fail("examples/bouncing_ball.mot"), 30},
        {"mixed shapes at 24", MIXED, 24},
        {"mixed shapes at 29.97", MIXED, 29.97},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeSet set;
        EnvelopeProblem problem;
        ASSERT_EQ(envelope_read(bytes_of(c.text), (int64_t)c.text.size(), &set, &problem),
                  ENVELOPE_READ_OK)
            << problem.line << ": " << problem.text;
        double *times = nullptr;
        int32_t count = 0;
        PathPoint *path = nullptr;
        unsigned char *baked = nullptr;
        int64_t size = 0;
        // The calls run in order: first the frame times, then the path evaluated at them, then the
        // file written from the same times.
        ASSERT_EQ(bake_times(&set, c.rate, &times, &count), BAKE_OK);
        ASSERT_EQ(evaluate_path(&set, times, count, &path), 1);
        ASSERT_EQ(write_baked_motion(&set, times, count, &baked, &size), 1);

        // Given the baked file, the command's reader and merge must yield one point per baked
        // time, each equal to the evaluated one.
        std::vector<PathPoint> points = command_points(baked, size);
        ASSERT_EQ((int32_t)points.size(), count);
        for (int32_t i = 0; i < count; i++) {
            EXPECT_TRUE(same_double(points[i].x, path[i].x) &&
                        same_double(points[i].y, path[i].y) && same_double(points[i].z, path[i].z))
                << "at " << times[i];
        }
        // The baked file is itself a file of whole blocks, every channel kept
        // with its behaviours.
        EnvelopeSet again;
        ASSERT_EQ(envelope_read(baked, size, &again, &problem), ENVELOPE_READ_OK)
            << problem.line << ": " << problem.text;
        ASSERT_EQ(again.count, set.count);
        // Every channel of the baked file holds one key per baked time.
        for (int32_t i = 0; i < set.count; i++) {
            EXPECT_EQ(again.envelopes[i].channel, set.envelopes[i].channel);
            EXPECT_EQ(again.envelopes[i].pre, set.envelopes[i].pre);
            EXPECT_EQ(again.envelopes[i].post, set.envelopes[i].post);
            EXPECT_EQ(again.envelopes[i].count, count);
        }
        envelope_set_release(&again);
        heap_free(baked);
        heap_free(path);
        heap_free(times);
        envelope_set_release(&set);
    }
}

TEST(EnvelopeBake, RefusedAllocationsLeaveNothingBehind) {
    EnvelopeSet set;
    EnvelopeProblem problem;
    ASSERT_EQ(envelope_read(bytes_of(MIXED), (int64_t)MIXED.size(), &set, &problem),
              ENVELOPE_READ_OK);
    CheckedHeap heap;
    // A cap of 0 refuses every request of one byte or more. Each of the three calls below must
    // fail, and a request count of 3 shows that each made exactly one request.
    heap.cap = 0;
    checked_heap_install(&heap);
    double *times = nullptr;
    int32_t count = 0;
    PathPoint *path = nullptr;
    unsigned char *baked = nullptr;
    int64_t size = 0;
    // One time, 0.5, goes straight to evaluate_path and write_baked_motion without bake_times.
    const double one = 0.5;
    EXPECT_EQ(bake_times(&set, 30, &times, &count), BAKE_NO_MEMORY);
    EXPECT_EQ(evaluate_path(&set, &one, 1, &path), 0);
    EXPECT_EQ(write_baked_motion(&set, &one, 1, &baked, &size), 0);
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_EQ(heap.requests, 3);
    envelope_set_release(&set);
}

// --- Departure --------------------------------------------------------------------

TEST(EnvelopeDeparture, PolylineIsTheCommandsMergeAndDepartureNamesItsCauses) {
    EnvelopeSet set;
    EnvelopeProblem problem;
    ASSERT_EQ(envelope_read(bytes_of(MIXED), (int64_t)MIXED.size(), &set, &problem),
              ENVELOPE_READ_OK);
    // At every key time of channels 0-2 the polyline is the merge's point.
    std::vector<double> key_times;
    // Channels 0 to 2 give x, y and z, in the order own[] reads them. Channel 3 is left out.
    for (int32_t c = 0; c < 3; c++) {
        const Envelope *e = envelope_of_channel(&set, c);
        for (int32_t i = 0; i < e->count; i++) {
            key_times.push_back(e->keys[i].time);
        }
    }
    std::sort(key_times.begin(), key_times.end());
    std::vector<PathPoint> points = command_points(bytes_of(MIXED), (int64_t)MIXED.size());
    // The nine key times of MIXED's channels 0 to 2 are all different, so the merge gives one
    // point for each.
    ASSERT_EQ(points.size(), key_times.size());
    for (size_t i = 0; i < points.size(); i++) {
        int32_t cursor = 0;
        const double own[3] = {points[i].x, points[i].y, points[i].z};
        for (int32_t c = 0; c < 3; c++) {
            EXPECT_TRUE(same_double(
                polyline_value(envelope_of_channel(&set, c), key_times[i], &cursor), own[c]))
                << "channel " << c << " at " << key_times[i];
        }
    }

    double *times = nullptr;
    int32_t count = 0;
    PathPoint *path = nullptr;
    ASSERT_EQ(bake_times(&set, 30, &times, &count), BAKE_OK);
    ASSERT_EQ(evaluate_path(&set, times, count, &path), 1);
    PathDeparture departure;
    measure_departure(&set, times, path, count, &departure);
    // Beyond is expected to be 1 together with a greatest distance over DEPARTURE_SHARE of the
    // extent.
    EXPECT_EQ(departure.beyond, 1);
    EXPECT_GT(departure.distance, DEPARTURE_SHARE * departure.extent);
    // Channel 1's stepped spans, channel 2's linear behaviour after its last key.
    EXPECT_TRUE(departure.shapes & (1u << SHAPE_STEPPED));
    EXPECT_TRUE(departure.post & (1u << BEHAVIOUR_LINEAR));
    heap_free(path);
    heap_free(times);

    // Linear keys only: the command's curve is the path.
    for (int32_t i = 0; i < set.count; i++) {
        for (int32_t k = 0; k < set.envelopes[i].count; k++) {
            set.envelopes[i].keys[k].shape = SHAPE_LINEAR;
        }
        set.envelopes[i].pre = set.envelopes[i].post = BEHAVIOUR_CONSTANT;
    }
    ASSERT_EQ(bake_times(&set, 30, &times, &count), BAKE_OK);
    ASSERT_EQ(evaluate_path(&set, times, count, &path), 1);
    measure_departure(&set, times, path, count, &departure);
    EXPECT_EQ(departure.distance, 0.0);
    EXPECT_EQ(departure.beyond, 0);
    heap_free(path);
    heap_free(times);
    envelope_set_release(&set);
}

} // namespace
