// The channel merge. The path has one point for every moment at which one of
// the three channels has a key; at each point a channel contributes its key's
// value when it has a key there, the straight-line blend of its previous and
// next key values between keys, and its last value after its last key.
//
// Before a channel has taken its first key it contributes its first key's
// value, as a constant pre-behaviour of the host's envelopes would; a channel
// with no keys at all contributes 0.0. Every coordinate handed to the host is
// therefore defined.
#include "path/resample.h"

#include <algorithm>

#include "platform/heap.h"

// --- Counting ------------------------------------------------------------
//
// A key of channel 0 always makes a point. A key of channel 1 makes one when
// no key of channel 0 has its time, and a key of channel 2 when no key of
// channels 0 or 1 has it. Times compare as doubles: exactly, with NaN equal
// to nothing and -0.0 equal to 0.0, whatever the order of the keys.

static int time_in_track(double time, const ChannelTrack *track) {
    for (int32_t i = 0; i < track->count; i++) {
        if (track->keys[i].time == time) {
            return 1;
        }
    }
    return 0;
}

int64_t count_path_points_direct(const MotionTracks *tracks) {
    const ChannelTrack *t = tracks->tracks;
    int64_t count = t[0].count;
    for (int32_t i = 0; i < t[1].count; i++) {
        count += !time_in_track(t[1].keys[i].time, &t[0]);
    }
    for (int32_t i = 0; i < t[2].count; i++) {
        double time = t[2].keys[i].time;
        count += !time_in_track(time, &t[0]) && !time_in_track(time, &t[1]);
    }
    return count;
}

// The times of one earlier channel, in increasing order with NaN left out (a
// NaN equals no time, so it can never be found), for the lookups of the
// count. A track whose keys are already in that order (any file written in
// time order) is searched in place; otherwise its times are copied and
// sorted.
struct SortedTimes {
    const MotionKey *keys; // the track itself, or null when `copy` is used
    double *copy;          // a sorted copy, released by release_sorted_times
    int32_t count;
};

static double time_at(const SortedTimes *times, int32_t i) {
    return times->keys != nullptr ? times->keys[i].time : times->copy[i];
}

// 1 when the track's times are in increasing order (equal times allowed) and
// none is NaN. With NaN gone, < is a strict weak order; -0.0 and 0.0 are
// equivalent under it, which is exactly the equality the count needs.
static int track_in_time_order(const ChannelTrack *track) {
    for (int32_t i = 0; i < track->count; i++) {
        double time = track->keys[i].time;
        if (time != time || (i > 0 && time < track->keys[i - 1].time)) {
            return 0;
        }
    }
    return 1;
}

// Returns 1, or 0 when a copy was needed and cannot be allocated.
static int sorted_times(const ChannelTrack *track, SortedTimes *times) {
    times->keys = nullptr;
    times->copy = nullptr;
    times->count = 0;
    if (track->count == 0) {
        return 1;
    }
    if (track_in_time_order(track)) {
        times->keys = track->keys;
        times->count = track->count;
        return 1;
    }
    size_t bytes = 0;
    if (!heap_array_bytes(track->count, sizeof(double), &bytes)) {
        return 0;
    }
    double *copy = (double *)heap_alloc(bytes);
    if (copy == nullptr) {
        return 0;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < track->count; i++) {
        double time = track->keys[i].time;
        if (time == time) {
            copy[kept++] = time;
        }
    }
    std::sort(copy, copy + kept);
    times->copy = copy;
    times->count = kept;
    return 1;
}

static void release_sorted_times(SortedTimes *times) {
    heap_free(times->copy);
    times->copy = nullptr;
}

// 1 when `time` is among the sorted times. `*hint` is where the previous
// lookup in the same times ended: the search gallops from there, so that
// lookups of times that rise key by key (the usual case) take a step or two
// each instead of a whole binary search. The answer is the first index whose
// time is not less than `time`, the same wherever the hint points.
static int time_in_sorted(double time, const SortedTimes *times, int32_t *hint) {
    if (times->count == 0 || time != time) {
        return 0; // NaN equals nothing
    }
    int64_t count = times->count;
    int64_t low = 0;  // the answer is at least low
    int64_t high = 0; // and at most high
    int64_t from = *hint;
    if (from < count && time_at(times, (int32_t)from) < time) {
        // Forward: the answer lies beyond `from`.
        low = from + 1;
        int64_t step = 1;
        high = low;
        while (high < count && time_at(times, (int32_t)high) < time) {
            low = high + 1;
            high = low + step;
            step *= 2;
        }
        if (high > count) {
            high = count;
        }
    } else {
        // Backward: the answer is `from` or before it.
        high = from;
        int64_t step = 1;
        int64_t below = high - 1;
        while (below >= 0 && !(time_at(times, (int32_t)below) < time)) {
            high = below;
            below = high - step;
            step *= 2;
        }
        low = below < 0 ? 0 : below + 1;
    }
    // Binary search in [low, high) for the first time not less than `time`;
    // high itself is the answer when none is.
    while (low < high) {
        int64_t middle = low + (high - low) / 2;
        if (time_at(times, (int32_t)middle) < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    *hint = (int32_t)low;
    return low < count && time_at(times, (int32_t)low) == time;
}

int64_t count_path_points(const MotionTracks *tracks) {
    const ChannelTrack *t = tracks->tracks;
    if (t[1].count == 0 && t[2].count == 0) {
        return t[0].count;
    }
    SortedTimes times0;
    SortedTimes times1;
    if (!sorted_times(&t[0], &times0)) {
        // Without scratch memory the count is still exact, only slower.
        return count_path_points_direct(tracks);
    }
    if (!sorted_times(&t[1], &times1)) {
        release_sorted_times(&times0);
        return count_path_points_direct(tracks);
    }

    int64_t count = t[0].count;
    int32_t hint0 = 0;
    for (int32_t i = 0; i < t[1].count; i++) {
        count += !time_in_sorted(t[1].keys[i].time, &times0, &hint0);
    }
    hint0 = 0;
    int32_t hint1 = 0;
    for (int32_t i = 0; i < t[2].count; i++) {
        double time = t[2].keys[i].time;
        count += !time_in_sorted(time, &times0, &hint0) && !time_in_sorted(time, &times1, &hint1);
    }
    release_sorted_times(&times0);
    release_sorted_times(&times1);
    return count;
}

// --- The walk ------------------------------------------------------------

struct ChannelCursor {
    const MotionKey *keys;
    int32_t count;
    int32_t next;   // first key not yet taken
    double current; // the channel's coordinate for the point being made
};

static void walk(const MotionTracks *tracks, PathPoint *points, int32_t count) {
    ChannelCursor channels[3];
    for (int c = 0; c < 3; c++) {
        const ChannelTrack *track = &tracks->tracks[c];
        channels[c].keys = track->keys;
        channels[c].count = track->count;
        channels[c].next = 0;
        channels[c].current = track->count > 0 ? track->keys[0].value : 0.0;
    }

    double t = tracks->startTime;
    for (int32_t i = 0; i < count; i++) {
        // Blend: between its previous and next key, a channel takes the
        // straight-line blend of the two key values at t. A gap that is not
        // positive (keys out of order, equal times, NaN) leaves it unchanged.
        for (int c = 0; c < 3; c++) {
            ChannelCursor *ch = &channels[c];
            if (ch->next == 0 || ch->next >= ch->count || ch->keys[ch->next].time == t) {
                continue;
            }
            const MotionKey *prev = &ch->keys[ch->next - 1];
            const MotionKey *next = &ch->keys[ch->next];
            double gap = next->time - prev->time;
            if (gap > 0) {
                double u = (t - prev->time) / gap;
                ch->current = prev->value * (1 - u) + next->value * u;
            }
        }
        // Take: a channel with a key at t contributes that key's exact value.
        for (int c = 0; c < 3; c++) {
            ChannelCursor *ch = &channels[c];
            if (ch->next < ch->count && ch->keys[ch->next].time == t) {
                ch->current = ch->keys[ch->next].value;
                ch->next++;
            }
        }
        // Advance t to the least next key time. Starting from the first
        // channel that has one (rather than from +inf) lets a NaN time stop
        // the walk's taking, as the comparisons below never replace it.
        int started = 0;
        for (int c = 0; c < 3; c++) {
            ChannelCursor *ch = &channels[c];
            if (ch->next >= ch->count) {
                continue;
            }
            double next_time = ch->keys[ch->next].time;
            if (!started) {
                t = next_time;
                started = 1;
            } else if (t >= next_time) {
                t = next_time;
            }
        }
        points[i].x = channels[0].current;
        points[i].y = channels[1].current;
        points[i].z = channels[2].current;
    }
}

int resample_path(const MotionTracks *tracks, PathPoint **points, int32_t *count) {
    *points = nullptr;
    *count = 0;
    int64_t wanted = count_path_points(tracks);
    if (wanted == 0) {
        return 1; // an empty path is a path
    }
    // A count past the 32-bit range cannot be handed to the host: it counts
    // as an allocation failure, never as a wrapped number.
    size_t bytes = 0;
    if (wanted > INT32_MAX || !heap_array_bytes(wanted, sizeof(PathPoint), &bytes)) {
        return 0;
    }
    PathPoint *path = (PathPoint *)heap_alloc(bytes);
    if (path == nullptr) {
        return 0;
    }
    walk(tracks, path, (int32_t)wanted);
    *points = path;
    *count = (int32_t)wanted;
    return 1;
}
