#include "tool/path_times.h"

#include "platform/heap.h"

// The merge's walk without its values: a point is made at the walk's time,
// the channels with a key at that time take it, and the walk moves on to the
// least time among the channels' next keys. Kept step for step as the merge
// does it, so that files with keys out of order or NaN times get the times
// of the points that were really made.
double *path_point_times(const MotionTracks *tracks, int32_t count) {
    size_t bytes = 0;
    if (count <= 0 || !heap_array_bytes(count, sizeof(double), &bytes)) {
        return nullptr;
    }
    double *times = (double *)heap_alloc(bytes);
    if (times == nullptr) {
        return nullptr;
    }
    int32_t next[3] = {0, 0, 0};
    double t = tracks->startTime;
    for (int32_t i = 0; i < count; i++) {
        times[i] = t;
        for (int c = 0; c < 3; c++) {
            const ChannelTrack *track = &tracks->tracks[c];
            if (next[c] < track->count && track->keys[next[c]].time == t) {
                next[c]++;
            }
        }
        int started = 0;
        for (int c = 0; c < 3; c++) {
            const ChannelTrack *track = &tracks->tracks[c];
            if (next[c] >= track->count) {
                continue;
            }
            double next_time = track->keys[next[c]].time;
            if (!started || t >= next_time) {
                t = next_time;
                started = 1;
            }
        }
    }
    return times;
}
