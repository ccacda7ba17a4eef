// The time of each point of the path, for the outputs that show it: the merge
// makes one point per moment at which a channel has a key, and these are
// those moments, in path order.
#ifndef SKEILO_PATH_TIMES_H
#define SKEILO_PATH_TIMES_H

#include <stdint.h>

#include "include/skeilo_types.h"

// Returns a heap array (heap_free) of the times of the `count` points that
// resample_path made from `tracks`, or null when it cannot be allocated or
// `count` is 0.
double *path_point_times(const MotionTracks *tracks, int32_t count);

#endif
