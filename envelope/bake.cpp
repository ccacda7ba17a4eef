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
    KEY_LINE_LIMIT_BYTES = 2 + 4 + NUMBER_TEXT_LIMIT + 1 + NUMBER_TEXT_LIMIT + 16,
    BLOCK_LINES_LIMIT_BYTES = 128, // marker, "{ Envelope", count, behaviours, "}"
};

int key_time_range(const EnvelopeSet *set, int32_t low, int32_t high, int found, double *first,
                   double *last) {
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
    if (!(fabs(k) < FRAME_NUMBER_LIMIT - 2)) {
        return 0;
    }
    // time * rate rounds; k / rate is what the bake writes, so it decides.
    if (upward) {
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
    if (!(rate > 0 && rate - rate == 0.0)) {
        return BAKE_BAD_RATE;
    }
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
    double frames = high >= low ? high - low + 1 : 0;
    int add_first = frames == 0 || low / rate != first;
    int add_last = last != first && (frames == 0 || high / rate != last);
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
    int32_t cursor = 0;
    for (int32_t i = 0; i < count; i++) {
        put_text(out, "  Key ");
        put_number(out, envelope != nullptr ? envelope_value_near(envelope, times[i], &cursor)
                                            : values[i]);
        put_text(out, " ");
        put_number(out, times[i]);
        put_text(out, " 3 0 0 0 0 0 0\n");
    }
    put_whole(out, "  Behaviors %lld", pre);
    put_whole(out, " %lld\n}\n", post);
}

// A block for the header and `channels` blocks of `count` keys each.
static char *baked_text(int32_t count, int32_t channels) {
    size_t block = 0, blocks = 0;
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
    char *text = baked_text(count, set->count);
    if (text == nullptr) {
        return 0;
    }
    TextOut out = {text};
    put_header(&out, set->count);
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
    if (!(time > keys[0].time)) {
        return keys[0].value;
    }
    if (time > keys[last].time) {
        return keys[last].value;
    }
    int32_t i = envelope_span_end(envelope, time, cursor);
    if (keys[i].time == time) {
        return keys[i].value;
    }
    const EnvelopeKey *prev = &keys[i - 1];
    const EnvelopeKey *next = &keys[i];
    double u = (time - prev->time) / (next->time - prev->time);
    return prev->value * (1 - u) + next->value * u;
}

// What governs `envelope` at `time`: its span's shape, or a behaviour.
static void note_cause(const Envelope *envelope, double time, PathDeparture *departure) {
    if (envelope->count < 2) {
        return;
    }
    if (time < envelope->keys[0].time) {
        departure->pre |= 1u << envelope->pre;
    } else if (time > envelope->keys[envelope->count - 1].time) {
        departure->post |= 1u << envelope->post;
    } else {
        int32_t cursor = 0;
        departure->shapes |= 1u << envelope->keys[envelope_span_end(envelope, time, &cursor)].shape;
    }
}

// A gap of `distance` past `threshold` at `time`: the curve departs there,
// because of what governs each channel that departs by half as much.
static void note_causes(const Envelope *const channels[3], double time, const double gap[3],
                        double distance, double threshold, PathDeparture *departure) {
    if (!(distance > threshold)) {
        return;
    }
    departure->beyond = 1;
    for (int32_t c = 0; c < 3; c++) {
        if (fabs(gap[c]) * 2 > threshold && channels[c] != nullptr) {
            note_cause(channels[c], time, departure);
        }
    }
}

double departure_floor(double extent) {
    return fmax(DEPARTURE_ROUNDING * extent, DEPARTURE_ROUNDING_LEAST);
}

enum {
    // Between two bake times the gap is sampled this many times over, and
    // then the largest sample is refined by this many golden-section steps
    // (each narrows the bracket by 0.618: the time is then settled to
    // some 1e-11 of a frame).
    BETWEEN_SAMPLES = 32,
    GOLDEN_STEPS = 50,
};

// The curve's gap from the path at `time`, per channel, with the path's
// position there given (`own`) or evaluated (null). Returns its length.
// `cursors`, when not null, start each channel's search for its span.
static double gap_at(const Envelope *const channels[3], double time, const double *own,
                     int32_t *cursors, double gap[3]) {
    double sum = 0.0;
    for (int32_t c = 0; c < 3; c++) {
        int32_t on_path = 0, on_curve = cursors != nullptr ? cursors[c] : 0;
        double path = own != nullptr           ? own[c]
                      : channels[c] != nullptr ? envelope_value_near(channels[c], time, &on_path)
                                               : 0.0;
        gap[c] = path - polyline_value(channels[c], time, &on_curve);
        if (cursors != nullptr) {
            cursors[c] = on_curve;
        }
        sum += gap[c] * gap[c];
    }
    return sqrt(sum);
}

// The largest gap found so far and where.
struct LargestGap {
    double distance;
    double time;
};

static double gap_between(const Envelope *const channels[3], double time, LargestGap *largest) {
    double gap[3];
    double distance = gap_at(channels, time, nullptr, nullptr, gap);
    if (distance > largest->distance) {
        *largest = {distance, time};
    }
    return distance;
}

// The time a share `share` of the way from `low` to `high`, never outside
// them (the difference of two times may not be a double).
static double time_between(double low, double high, double share) {
    double time = low * (1 - share) + high * share;
    return time < low ? low : time > high ? high : time;
}

// Searches the bake intervals on either side of bake time `at` for a gap
// larger than the one there: samples across both, then a golden-section
// search around the largest sample.
static void search_between(const Envelope *const channels[3], const double *times, int32_t count,
                           int32_t at, LargestGap *largest) {
    // The bracket around the bake time itself, one sample step each side,
    // unless a sample beats it.
    const double step = 1.0 / BETWEEN_SAMPLES;
    double low = at > 0 ? time_between(times[at - 1], times[at], 1.0 - step) : times[at];
    double high = at + 1 < count ? time_between(times[at], times[at + 1], step) : times[at];
    for (int32_t side = at - 1; side <= at; side++) {
        if (side < 0 || side + 1 >= count) {
            continue;
        }
        double start = times[side], end = times[side + 1];
        for (int32_t k = 1; k < BETWEEN_SAMPLES; k++) {
            double before = largest->distance;
            double time = time_between(start, end, (double)k / BETWEEN_SAMPLES);
            if (gap_between(channels, time, largest) > before) {
                low = time_between(start, end, (double)(k - 1) / BETWEEN_SAMPLES);
                high = time_between(start, end, (double)(k + 1) / BETWEEN_SAMPLES);
            }
        }
    }
    const double golden = 0.6180339887498949; // (sqrt(5) - 1) / 2
    double left = time_between(low, high, 1 - golden), right = time_between(low, high, golden);
    double at_left = gap_between(channels, left, largest);
    double at_right = gap_between(channels, right, largest);
    for (int step = 0; step < GOLDEN_STEPS && low < left && left < right && right < high; step++) {
        if (at_left >= at_right) {
            high = right;
            right = left;
            at_right = at_left;
            left = time_between(low, high, 1 - golden);
            at_left = gap_between(channels, left, largest);
        } else {
            low = left;
            left = right;
            at_left = at_right;
            right = time_between(low, high, golden);
            at_right = gap_between(channels, right, largest);
        }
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
    departure->extent = sqrt(dx * dx + dy * dy + dz * dz);
    double floor = departure_floor(departure->extent);
    double threshold = fmax(DEPARTURE_SHARE * departure->extent, floor);

    const Envelope *channels[3];
    for (int32_t c = 0; c < 3; c++) {
        channels[c] = envelope_of_channel(set, c);
    }
    int32_t largest_at = 0;
    int32_t cursors[3] = {0, 0, 0};
    for (int32_t i = 0; i < count; i++) {
        const double own[3] = {evaluated[i].x, evaluated[i].y, evaluated[i].z};
        double gap[3];
        double distance = gap_at(channels, times[i], own, cursors, gap);
        if (distance > departure->distance) {
            departure->distance = distance;
            departure->time = times[i];
            largest_at = i;
        }
        note_causes(channels, times[i], gap, distance, threshold, departure);
    }
    // Between bake times the gap may be larger still: the spans bulge
    // where no frame falls.
    LargestGap largest = {departure->distance, departure->time};
    search_between(channels, times, count, largest_at, &largest);
    if (largest.distance > departure->distance) {
        departure->distance = largest.distance;
        departure->time = largest.time;
        double gap[3];
        gap_at(channels, largest.time, nullptr, nullptr, gap);
        note_causes(channels, largest.time, gap, largest.distance, threshold, departure);
    }
    if (departure->distance < floor) {
        departure->distance = 0.0;
        departure->time = times[0];
    }
}
