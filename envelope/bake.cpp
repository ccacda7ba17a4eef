// Bake times, the evaluated path, the baked file and the departure of the
// command's curve from the path.
#include "envelope/bake.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "envelope/envelope_eval.h"
#include "formats/point_format.h"
#include "motion/motion_reader.h"
#include "platform/heap.h"

// Frame numbers are whole doubles below this, so k / rate and the steps
// between frame numbers are exact.
static const double FRAME_NUMBER_LIMIT = 9007199254740992.0; // 2^53

enum {
    // Room for one number: format_number writes at most this, its NUL
    // included (which the next text overwrites).
    NUMBER_TEXT_LIMIT = NUMBER_TEXT_SIZE,
    // Worst case for a key line: "  Key " (2 + 4 bytes), the value, a space, the time, and 16
    // bytes for the 15 of " 3 0 0 0 0 0 0\n".
    KEY_LINE_LIMIT_BYTES = 2 + 4 + NUMBER_TEXT_LIMIT + 1 + NUMBER_TEXT_LIMIT + 16,
    BLOCK_LINES_LIMIT_BYTES = 128, // marker, "{ Envelope", count, behaviours, "}"
};

int key_time_range(const EnvelopeSet *set, int32_t low, int32_t high, int found, double *first,
                   double *last) {
    // With `found` 0, the first envelope that has keys sets both ends outright; after that `found`
    // is 1 and later envelopes only widen them. Keys are in time order, so each envelope's first
    // and last keys bound it.
    int any = 0;
    for (int32_t channel = low; channel <= high; channel++) {
        const Envelope *envelope = envelope_of_channel(set, channel);
        if (envelope == nullptr || envelope->count == 0) {
            continue;
        }
        double start = envelope->keys[0].time, end = envelope->keys[envelope->count - 1].time;
        *first = found && *first < start ? *first : start;
        *last = found && *last > end ? *last : end;
        found = 1;
        any = 1;
    }
    return any;
}

// The first frame number k with k / rate >= time (`upward`), or the last
// with k / rate <= time. 0 when it lies beyond FRAME_NUMBER_LIMIT.
static int frame_number(double time, double rate, int upward, double *frame) {
    double k = upward ? ceil(time * rate) : floor(time * rate);
    // The margin of 2 keeps the adjusting loops below among exact whole doubles. NaN and infinite
    // products fail this test too, so such times are refused.
    if (!(fabs(k) < FRAME_NUMBER_LIMIT - 2)) {
        return 0;
    }
    // time * rate rounds; k / rate is what the bake writes, so it decides.
    if (upward) {
        // First step down while the frame before still qualifies, then step up until this one
        // does. k ends as the least frame whose division reaches `time`.
        while ((k - 1) / rate >= time) {
            k -= 1;
        }
        while (k / rate < time) {
            k += 1;
        }
    } else {
        while ((k + 1) / rate <= time) {
            k += 1;
        }
        while (k / rate > time) {
            k -= 1;
        }
    }
    *frame = k;
    return 1;
}

int bake_times(const EnvelopeSet *set, double rate, double **times, int32_t *count) {
    *times = nullptr;
    *count = 0;
    double first = 0, last = 0;
    // This refuses zero, negative rates and NaN; rate - rate is 0.0 only for a finite rate.
    if (!(rate > 0 && rate - rate == 0.0)) {
        return BAKE_BAD_RATE;
    }
    // Only channels 0 to 2 set the range; keys of other channels never widen it.
    if (!key_time_range(set, 0, 2, 0, &first, &last)) {
        return BAKE_NO_KEYS;
    }
    return bake_times_between(first, last, rate, times, count);
}

int bake_times_between(double first, double last, double rate, double **times, int32_t *count) {
    *times = nullptr;
    *count = 0;
    if (!(rate > 0 && rate - rate == 0.0)) {
        return BAKE_BAD_RATE;
    }
    double low = 0, high = 0;
    if (!frame_number(first, rate, 1, &low) || !frame_number(last, rate, 0, &high)) {
        return BAKE_TOO_MANY_FRAMES;
    }
    // No frame may lie between the two ends. At rate 1 with first 0.2 and last 0.7, low is 1 and
    // high is 0, so frames is 0 and both ends are added: the times are 0.2 and 0.7.
    double frames = high >= low ? high - low + 1 : 0;
    int add_first = frames == 0 || low / rate != first;
    // An end is added only when no frame lands exactly on it. add_last is 0 when first equals
    // last, so a single key time gives one bake time, not two.
    int add_last = last != first && (frames == 0 || high / rate != last);
    // The check is made in double before the int32_t cast, so a huge frame span cannot overflow
    // the count.
    if (frames + add_first + add_last > BAKE_TIME_LIMIT) {
        return BAKE_TOO_MANY_FRAMES;
    }
    int32_t total = (int32_t)frames + add_first + add_last;
    size_t bytes = 0;
    if (!heap_array_bytes(total, sizeof(double), &bytes) ||
        (*times = (double *)heap_alloc(bytes)) == nullptr) {
        return BAKE_NO_MEMORY;
    }
    int32_t at = 0;
    if (add_first) {
        (*times)[at++] = first;
    }
    // k stays a whole double below 2^53, so each k += 1 is exact and the loop writes exactly
    // `frames` times. Any added first time lies below low / rate, which keeps the times rising.
    for (double k = low; k <= high; k += 1) {
        (*times)[at++] = k / rate;
    }
    if (add_last) {
        (*times)[at++] = last;
    }
    *count = total;
    return BAKE_OK;
}

int evaluate_path(const EnvelopeSet *set, const double *times, int32_t count, PathPoint **points) {
    *points = nullptr;
    // Zero times gives success with a null block and no allocation.
    if (count == 0) {
        return 1;
    }
    size_t bytes = 0;
    if (!heap_array_bytes(count, sizeof(PathPoint), &bytes) ||
        (*points = (PathPoint *)heap_alloc(bytes)) == nullptr) {
        return 0;
    }
    const Envelope *channels[3];
    int32_t cursors[3] = {0, 0, 0};
    for (int32_t c = 0; c < 3; c++) {
        channels[c] = envelope_of_channel(set, c);
    }
    // Each channel keeps its own cursor across the rising times, so envelope_value_near can start
    // its search near the previous span.
    for (int32_t i = 0; i < count; i++) {
        double xyz[3] = {0.0, 0.0, 0.0};
        for (int32_t c = 0; c < 3; c++) {
            if (channels[c] != nullptr) {
                xyz[c] = envelope_value_near(channels[c], times[i], &cursors[c]);
            }
        }
        (*points)[i] = {xyz[0], xyz[1], xyz[2]};
    }
    return 1;
}

// --- The baked file ----------------------------------------------------------

struct TextOut {
    // put_text and put_number write at this position with no bound of their own; the size that
    // baked_text allocates is what keeps every write inside the block.
    char *at;
};

static void put_text(TextOut *out, const char *text) {
    size_t length = strlen(text);
    memcpy(out->at, text, length);
    out->at += length;
}

// The shortest text that reads back as `value`, as every number the tool
// prints: "-0" for -0.0, exponents where they are shorter.
static void put_number(TextOut *out, double value) {
    out->at += format_number(out->at, value);
}

static void put_whole(TextOut *out, const char *format, long long number) {
    char text[40];
    snprintf(text, sizeof text, format, number);
    put_text(out, text);
}

// One channel block of linear keys: the value at times[i] is the
// envelope's there, or values[i] when there is no envelope.
static void put_block(TextOut *out, int32_t channel, const Envelope *envelope, const double *values,
                      int pre, int post, const double *times, int32_t count) {
    put_whole(out, "Channel %lld\n{ Envelope\n", channel);
    put_whole(out, "  %lld\n", count);
    // One cursor serves the whole block because the times rise.
    int32_t cursor = 0;
    for (int32_t i = 0; i < count; i++) {
        put_text(out, "  Key ");
        // With an envelope the value is evaluated here, which is why write_baked_motion passes no
        // values array.
        put_number(out, envelope != nullptr ? envelope_value_near(envelope, times[i], &cursor)
                                            : values[i]);
        put_text(out, " ");
        put_number(out, times[i]);
        // Shape 3 is SHAPE_LINEAR with all six parameters zero, so every baked key ends a straight
        // span.
        put_text(out, " 3 0 0 0 0 0 0\n");
    }
    put_whole(out, "  Behaviors %lld", pre);
    put_whole(out, " %lld\n}\n", post);
}

// A block for the header and `channels` blocks of `count` keys each.
static char *baked_text(int32_t count, int32_t channels) {
    size_t block = 0, blocks = 0;
    // Each step of the size is checked against SIZE_MAX: count key lines per block, plus the
    // block's own lines, times the channels, plus one more BLOCK_LINES_LIMIT_BYTES for the header.
    if (!heap_array_bytes(count, KEY_LINE_LIMIT_BYTES, &block) ||
        block > SIZE_MAX - BLOCK_LINES_LIMIT_BYTES ||
        !heap_array_bytes(channels, block + BLOCK_LINES_LIMIT_BYTES, &blocks) ||
        blocks > SIZE_MAX - BLOCK_LINES_LIMIT_BYTES) {
        return nullptr;
    }
    return (char *)heap_alloc(blocks + BLOCK_LINES_LIMIT_BYTES);
}

static void put_header(TextOut *out, int32_t channels) {
    char header[MOTION_HEADER_SIZE];
    format_motion_header(header, channels, "\n");
    put_text(out, header);
}

int write_baked_motion(const EnvelopeSet *set, const double *times, int32_t count,
                       unsigned char **bytes, int64_t *size) {
    *bytes = nullptr;
    *size = 0;
    // The result is 0 when the size would overflow or the heap has no block.
    char *text = baked_text(count, set->count);
    if (text == nullptr) {
        return 0;
    }
    TextOut out = {text};
    put_header(&out, set->count);
    // Channels go out in the set's order with their own numbers and behaviours, and all of them
    // share the same times.
    for (int32_t i = 0; i < set->count; i++) {
        const Envelope *envelope = &set->envelopes[i];
        put_block(&out, envelope->channel, envelope, nullptr, envelope->pre, envelope->post, times,
                  count);
    }
    *bytes = (unsigned char *)text;
    *size = out.at - text;
    return 1;
}

int write_linear_motion(const double *times, int32_t count, const double *const *values,
                        int32_t channels, int pre, int post, unsigned char **bytes, int64_t *size) {
    *bytes = nullptr;
    *size = 0;
    char *text = baked_text(count, channels);
    if (text == nullptr) {
        return 0;
    }
    TextOut out = {text};
    put_header(&out, channels);
    // Channel numbers are the loop index, and every channel gets the same pre and post.
    for (int32_t c = 0; c < channels; c++) {
        put_block(&out, c, nullptr, values[c], pre, post, times, count);
    }
    *bytes = (unsigned char *)text;
    *size = out.at - text;
    return 1;
}

// --- Departure ---------------------------------------------------------------

double polyline_value(const Envelope *envelope, double time, int32_t *cursor) {
    if (envelope == nullptr || envelope->count == 0) {
        return 0.0;
    }
    const EnvelopeKey *keys = envelope->keys;
    int32_t last = envelope->count - 1;
    // The test is written as !(time > first), so a NaN time also takes the first key's value.
    if (!(time > keys[0].time)) {
        return keys[0].value;
    }
    if (time > keys[last].time) {
        return keys[last].value;
    }
    // i is at least 1 here because time is past the first key, so keys[i - 1] exists. A key
    // exactly at `time` returns its value directly, which also avoids dividing by zero between
    // keys of equal time.
    int32_t i = envelope_span_end(envelope, time, cursor);
    if (keys[i].time == time) {
        return keys[i].value;
    }
    const EnvelopeKey *prev = &keys[i - 1];
    const EnvelopeKey *next = &keys[i];
    double u = (time - prev->time) / (next->time - prev->time);
    // Between a key of value 2 at time 1 and one of value 6 at time 2, time 1.5 gives u = 0.5 and
    // a value of 4.
    return prev->value * (1 - u) + next->value * u;
}

// What governs `envelope` at `time`: its span's shape, or a behaviour.
static void note_cause(const Envelope *envelope, double time, PathDeparture *departure) {
    // With fewer than two keys nothing is recorded.
    if (envelope->count < 2) {
        return;
    }
    if (time < envelope->keys[0].time) {
        // One bit per behaviour number: a pre behaviour of repeat (2) sets bit 2, the value 4.
        departure->pre |= 1u << envelope->pre;
    } else if (time > envelope->keys[envelope->count - 1].time) {
        departure->post |= 1u << envelope->post;
    } else {
        int32_t cursor = 0;
        // The span's shape comes from the key that ends it. A fresh cursor is used here, which
        // leaves the measuring loop's cursors untouched.
        departure->shapes |= 1u << envelope->keys[envelope_span_end(envelope, time, &cursor)].shape;
    }
}

void measure_departure(const EnvelopeSet *set, const double *times, const PathPoint *evaluated,
                       int32_t count, PathDeparture *departure) {
    *departure = {0.0, count > 0 ? times[0] : 0.0, 0.0, 0, 0u, 0u, 0u};
    if (count == 0) {
        return;
    }
    PathPoint low = evaluated[0], high = evaluated[0];
    for (int32_t i = 1; i < count; i++) {
        low = {fmin(low.x, evaluated[i].x), fmin(low.y, evaluated[i].y),
               fmin(low.z, evaluated[i].z)};
        high = {fmax(high.x, evaluated[i].x), fmax(high.y, evaluated[i].y),
                fmax(high.z, evaluated[i].z)};
    }
    double dx = high.x - low.x, dy = high.y - low.y, dz = high.z - low.z;
    // The diagonal scales the threshold: a path with an extent of 200 departs where a gap exceeds
    // 0.01 * 200 = 2.
    departure->extent = sqrt(dx * dx + dy * dy + dz * dz);
    double threshold = DEPARTURE_SHARE * departure->extent;

    const Envelope *channels[3];
    for (int32_t c = 0; c < 3; c++) {
        channels[c] = envelope_of_channel(set, c);
    }
    int32_t cursors[3] = {0, 0, 0};
    for (int32_t i = 0; i < count; i++) {
        const double own[3] = {evaluated[i].x, evaluated[i].y, evaluated[i].z};
        double gap[3];
        for (int32_t c = 0; c < 3; c++) {
            gap[c] = own[c] - polyline_value(channels[c], times[i], &cursors[c]);
        }
        double distance = sqrt(gap[0] * gap[0] + gap[1] * gap[1] + gap[2] * gap[2]);
        // The strict comparison keeps the first time at which the largest distance is reached.
        if (distance > departure->distance) {
            departure->distance = distance;
            departure->time = times[i];
        }
        if (distance > threshold) {
            departure->beyond = 1;
            for (int32_t c = 0; c < 3; c++) {
                // A channel is blamed only when its own gap exceeds half the threshold and the set
                // has that channel.
                if (fabs(gap[c]) * 2 > threshold && channels[c] != nullptr) {
                    note_cause(channels[c], times[i], departure);
                }
            }
        }
    }
}
