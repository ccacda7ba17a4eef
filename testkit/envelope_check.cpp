/*
 * Turns fuzz bytes into a motion file, reads it with envelope_read, and checks the result in
 * stages: how refusals are reported, each envelope's values through check_values, then a bake
 * round trip through check_bake. The first byte chooses whether the rest is the file itself or the
 * input to built_file. Because ByteReader yields 0 past its end, any input, however short, builds
 * a complete file. A stage runs only while no failure has been found, and the EnvelopeSet is
 * released once reading has been tried, whatever the outcome.
 */
#include "testkit/envelope_check.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <charconv>
#include <vector>

#include "envelope/bake.h"
#include "envelope/envelope_eval.h"
#include "envelope/envelope_reader.h"
#include "motion/motion_reader.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "platform/text_stream.h"
#include "testkit/helpers.h"

namespace {

// Bake no more times than this: the round trip stays quick.
const int32_t BAKE_CHECK_LIMIT = 4096;

struct ByteReader {
    const uint8_t *data;
    size_t size;
    size_t at;
};

// Past the end every byte is 0, so a short input still builds whole blocks and never reads out of
// bounds.
unsigned next_byte(ByteReader *in) {
    return in->at < in->size ? in->data[in->at++] : 0;
}

// A double from the bytes: mostly small numbers with few digits, at times
// raw bits (finite ones only) for the extremes.
double next_number(ByteReader *in) {
    // Seven kinds in eight give a small number: kind 3 with the next byte 200 gives (200 - 128) /
    // (1 + 3) = 18.
    unsigned kind = next_byte(in);
    if (kind % 8 != 0) {
        return ((double)next_byte(in) - 128) / (double)(1 + kind % 5);
    }
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++) {
        bits = bits << 8 | next_byte(in);
    }
    double value;
    memcpy(&value, &bits, sizeof value);
    // value - value is 0.0 only for a finite value, since inf - inf and NaN - NaN are NaN, so raw
    // bits that form an infinity or a NaN become 0.
    return value - value == 0.0 ? value : 0.0;
}

bool finite(double value) {
    return value - value == 0.0;
}

std::string number_text(double value) {
    char text[40];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// A motion file of whole blocks built from the bytes; `key_lines` gets the
// number of key lines of each block. Channel 3, which the command does not
// read, may have a count that is not its number of key lines.
std::string built_file(ByteReader *in, std::vector<int> *key_lines) {
    // One to four channels, so channel 3, the only one that can be miscounted, exists only when
    // this byte mod 4 is 3.
    int channels = 1 + next_byte(in) % 4;
    std::string text = "LWMO\n3\n\nNumChannels " + std::to_string(channels) + "\n";
    for (int c = 0; c < channels; c++) {
        // The count's byte also picks the miscount: no byte more is taken,
        // so the bytes after it build what they built before.
        unsigned count_byte = next_byte(in);
        int count = (int)(count_byte % 6);
        // Example: count_byte 15 gives count 3 and miscount 15 / 6 % 8 = 2, so 3 + 1 + 15 / 48 = 4
        // is written for 3 key lines; count_byte 9 gives miscount 1 and writes 0.
        unsigned miscount = c == 3 ? count_byte / 6 % 8 : 0;
        int written = miscount == 1   ? 0
                      : miscount == 2 ? count + 1 + (int)(count_byte / 48)
                                      : count;
        key_lines->push_back(count);
        text +=
            "Channel " + std::to_string(c) + "\n{ Envelope\n  " + std::to_string(written) + "\n";
        double time = next_number(in) / 4;
        for (int k = 0; k < count; k++) {
            unsigned step = next_byte(in);
            // Equal times now and then; otherwise a rise, small or large.
            double rise = step % 4 == 0   ? 0.0
                          : step % 4 == 1 ? (double)step / 64
                                          : fabs(next_number(in));
            // Every rise is zero or positive, and a rise that would overflow is dropped, so the
            // times stay finite and never decrease.
            time = finite(time + rise) ? time + rise : time;
            // Each key line is a value, the time, a third field from a byte mod 6, and
            // ENVELOPE_KEY_PARAMS numbers.
            text += "  Key " + number_text(next_number(in)) + " " + number_text(time) + " " +
                    std::to_string(next_byte(in) % 6);
            for (int p = 0; p < ENVELOPE_KEY_PARAMS; p++) {
                text += " " + number_text(next_number(in));
            }
            text += "\n";
        }
        text += "  Behaviors " + std::to_string(next_byte(in) % 6) + " " +
                std::to_string(next_byte(in) % 6) + "\n}\n";
    }
    return text;
}

std::string number_words(double value) {
    char text[40];
    snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Values at the keys' times and around them.
std::string check_values(const Envelope *e) {
    if (e->count == 0) {
        return "";
    }
    double first = e->keys[0].time, last = e->keys[e->count - 1].time;
    double range = last - first;
    // The extremes of the double range test that evaluation stays finite far outside the keys.
    std::vector<double> times = {-DBL_MAX, -1e300, 0.0, 1e300, DBL_MAX};
    for (double k : {0.25, 1.0, 1.5, 2.75, 1e6}) {
        // Example: keys from time 2 to time 6 give range 4, and k = 1 adds the times 2 - 4 - 1 =
        // -3 and 6 + 4 + 1 = 11.
        times.push_back(first - range * k - k);
        times.push_back(last + range * k + k);
    }
    for (int32_t i = 0; i < e->count; i++) {
        double t = e->keys[i].time;
        times.push_back(nextafter(t, -DBL_MAX));
        times.push_back(nextafter(t, DBL_MAX));
        if (i > 0) {
            // Halving each time before adding keeps the midpoint finite when both times are near
            // DBL_MAX.
            times.push_back(e->keys[i - 1].time / 2 + t / 2);
        }
        // The first key at this time gives the value there.
        int32_t f = i;
        // Among keys that share a time, f walks back to the first of them, whose value the
        // evaluation must return at that time.
        while (f > 0 && e->keys[f - 1].time == t) {
            f--;
        }
        double v = envelope_value(e, t);
        if (!same_double(v, e->keys[f].value)) {
            return "channel " + std::to_string(e->channel) + " at key time " + number_words(t) +
                   " gives " + number_words(v) + ", not " + number_words(e->keys[f].value);
        }
    }
    for (double t : times) {
        double v = envelope_value(e, t);
        if (!finite(v)) {
            return "channel " + std::to_string(e->channel) + " at " + number_words(t) + " gives " +
                   number_words(v);
        }
    }
    return "";
}

std::string check_bake(const EnvelopeSet *set) {
    double *times = nullptr;
    int32_t count = 0;
    // A set that cannot be baked, or bakes into more than BAKE_CHECK_LIMIT times, is skipped
    // rather than reported as a failure.
    if (bake_times(set, 30, &times, &count) != BAKE_OK || count > BAKE_CHECK_LIMIT) {
        heap_free(times);
        return "";
    }
    std::string failure;
    PathPoint *path = nullptr;
    unsigned char *baked = nullptr;
    int64_t size = 0;
    if (!evaluate_path(set, times, count, &path) ||
        !write_baked_motion(set, times, count, &baked, &size)) {
        failure = "the bake could not allocate";
    } else {
        TextStream stream;
        // The baked bytes are read back through the command's own motion reader and resampler,
        // which must give exactly one point per baked time.
        text_stream_attach_memory(&stream, baked, size);
        MotionTracks tracks = read_motion_file(&stream);
        PathPoint *points = nullptr;
        int32_t made = 0;
        if (!resample_path(&tracks, &points, &made) || made != count) {
            failure = "the command reads " + std::to_string(made) + " points of " +
                      std::to_string(count) + " baked";
        }
        // Each point read back must equal the evaluated path bit for bit; the loop stops at the
        // first difference.
        for (int32_t i = 0; failure.empty() && i < count; i++) {
            if (!same_double(points[i].x, path[i].x) || !same_double(points[i].y, path[i].y) ||
                !same_double(points[i].z, path[i].z)) {
                failure = "the baked point at " + number_words(times[i]) + " reads back otherwise";
            }
        }
        PathDeparture departure;
        measure_departure(set, times, path, count, &departure);
        // The distance passes when it is finite or +infinity (the only value above DBL_MAX); NaN
        // and -infinity fail.
        if (failure.empty() && !(finite(departure.distance) || departure.distance > DBL_MAX)) {
            failure = "the departure is not a number";
        }
        heap_free(points);
        release_motion_tracks(&tracks);
    }
    heap_free(baked);
    heap_free(path);
    heap_free(times);
    return failure;
}

} // namespace

std::string check_envelope(const uint8_t *data, size_t size) {
    if (size == 0) {
        return "";
    }
    // The reader skips the selector byte, so the built file depends only on the bytes after it.
    ByteReader in = {data + 1, size - 1, 0};
    std::vector<int> key_lines;
    std::string text = data[0] % 2 == 0 ? std::string((const char *)data + 1, size - 1)
                                        : built_file(&in, &key_lines);
    EnvelopeSet set;
    EnvelopeProblem problem;
    int result =
        envelope_read((const unsigned char *)text.data(), (int64_t)text.size(), &set, &problem);
    std::string failure;
    // A built file is well formed by construction, so its refusal is a failure, reported together
    // with the text that was refused.
    if (result == ENVELOPE_READ_REFUSED && data[0] % 2 == 1) {
        failure = "a built file is refused: line " + std::to_string(problem.line) + ": " +
                  problem.text + "\n" + text;
    }
    // Any refusal, built or raw, must come with words in problem.text.
    if (result == ENVELOPE_READ_REFUSED && strlen(problem.text) == 0) {
        failure = "a refusal without words";
    }
    for (int32_t i = 0; failure.empty() && result == ENVELOPE_READ_OK && i < set.count; i++) {
        // A built block holds its key lines, whatever its count says.
        if (!key_lines.empty() && set.envelopes[i].count != key_lines[(size_t)i]) {
            failure = "channel " + std::to_string(i) + " holds " +
                      std::to_string(set.envelopes[i].count) + " keys of " +
                      std::to_string(key_lines[(size_t)i]) + " key lines";
        }
        // check_values runs only when the count check passed, keeping the first failure found.
        failure = failure.empty() ? check_values(&set.envelopes[i]) : failure;
    }
    if (failure.empty() && result == ENVELOPE_READ_OK) {
        failure = check_bake(&set);
    }
    envelope_set_release(&set);
    return failure;
}
