// Baking: the envelopes evaluated on every frame and written back as a
// motion file of linear keys, which the command turns into a curve that
// follows the item's real path; and how far the command's own curve of the
// unbaked file strays from that path.
#ifndef SKEILO_BAKE_H
#define SKEILO_BAKE_H

#include <stdint.h>

#include "envelope/envelope.h"
#include "include/skeilo_types.h"

enum {
    // Bake times one file may have: nine hours at 30 frames a second. Nine
    // channels of them make a file of some 400 MB.
    BAKE_TIME_LIMIT = 1000000,
};

enum BakeResult {
    BAKE_OK,
    BAKE_NO_KEYS,         // channels 0, 1 and 2 have no key between them
    BAKE_BAD_RATE,        // the frame rate is not a finite number above 0
    BAKE_TOO_MANY_FRAMES, // more than BAKE_TIME_LIMIT bake times
    BAKE_NO_MEMORY,
};

// The bake times at `rate` frames a second: every frame time k / rate (k a
// whole number, the division made in double) from the first to the last key
// time of channels 0, 1 and 2, and that first and last time themselves when
// no frame falls on them. In rising order, in a heap block (heap_free) of
// *count times. Returns a BakeResult.
int bake_times(const EnvelopeSet *set, double rate, double **times, int32_t *count);

// The same for the key times from `first` to `last` of whatever channels
// the caller takes (first <= last, both finite).
int bake_times_between(double first, double last, double rate, double **times, int32_t *count);

// The first and last key time of the channels `low` to `high` of `set`.
// Returns 0 (and leaves both as they are) when none of them has a key, 1
// after widening *first and *last to take them in when `found` is 1, or
// setting them when it is 0.
int key_time_range(const EnvelopeSet *set, int32_t low, int32_t high, int found, double *first,
                   double *last);

// The item's position at each of the `count` times: channels 0, 1 and 2
// evaluated (0.0 for a channel the set does not have). Returns 1 with a
// heap block of `count` points (null for 0), or 0 when it cannot be had.
int evaluate_path(const EnvelopeSet *set, const double *times, int32_t count, PathPoint **points);

// The baked motion file: the header and every channel of the set, in its
// order, each evaluated at the `count` times as linear keys, with its own
// behaviours. Numbers are written in the shortest text that reads back as
// the same double. Returns 1 with a heap block (heap_free) and its size, or
// 0 when it cannot be had.
int write_baked_motion(const EnvelopeSet *set, const double *times, int32_t count,
                       unsigned char **bytes, int64_t *size);

// A motion file of `channels` channels numbered from 0, channel c holding
// values[c][i] at times[i] as linear keys, with the behaviours `pre` and
// `post`, written as write_baked_motion writes. Returns 1 with a heap block
// (heap_free) and its size, or 0 when it cannot be had.
int write_linear_motion(const double *times, int32_t count, const double *const *values,
                        int32_t channels, int pre, int post, unsigned char **bytes, int64_t *size);

// How far the command's curve (straight lines between the keys of channels
// 0, 1 and 2, each channel holding its first key's value before it and its
// last after it) lies from the evaluated path, compared at the bake times.
struct PathDeparture {
    double distance; // the largest distance at one time
    double time;     // the first bake time where it is reached
    double extent;   // the diagonal of the evaluated path's bounding box
    int beyond;      // the distance exceeds DEPARTURE_SHARE of the extent
    // What makes the curve depart by more than that share: bit S of
    // `shapes` for spans of shape S, bit B of `pre` and `post` for the
    // behaviours before the first and after the last key.
    unsigned shapes;
    unsigned pre;
    unsigned post;
};

// The share of the path's extent past which the curve is not the path.
const double DEPARTURE_SHARE = 0.01;

// The command's curve at `time` for one channel, exactly as its merge blends.
double polyline_value(const Envelope *envelope, double time, int32_t *cursor);

void measure_departure(const EnvelopeSet *set, const double *times, const PathPoint *evaluated,
                       int32_t count, PathDeparture *departure);

#endif
