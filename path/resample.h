// Merging channels 0, 1 and 2 onto the union of their key times.
#ifndef SKEILO_RESAMPLE_H
#define SKEILO_RESAMPLE_H

#include <stdint.h>

#include "include/skeilo_types.h"

// Builds the path: one point per key of channel 0, plus one per key of
// channel 1 whose time no key of channel 0 has, plus one per key of channel 2
// whose time no key of channels 0 and 1 has. Returns 1 with the path in
// *points (null when *count is 0), or 0 when there is no path because its
// array cannot be allocated. The array belongs to the caller (heap_free).
int resample_path(const MotionTracks *tracks, PathPoint **points, int32_t *count);

// The number of path points, as resample_path counts them, in O(n log n).
// May exceed the 32-bit range.
int64_t count_path_points(const MotionTracks *tracks);

// The same count by comparing every key with every earlier channel's keys:
// quadratic, used when the fast count's scratch memory cannot be had.
int64_t count_path_points_direct(const MotionTracks *tracks);

#endif
