// Shared types of the plug-in: what the reader produces and the merge consumes.
#ifndef SKEILO_TYPES_H
#define SKEILO_TYPES_H

#include <stdint.h>

// One key of one channel, as written on its key line.
struct MotionKey {
    double value;
    double time;
};

// The keys read for one channel, in file order. An absent channel has count 0
// and no array.
struct ChannelTrack {
    MotionKey *keys;
    int32_t count;
};

// Everything the reader takes from one motion file: channels 0, 1 and 2 (the
// X, Y and Z position) and the smallest time among all keys read (0.0 when no
// key was read).
struct MotionTracks {
    ChannelTrack tracks[3];
    double startTime;
};

// One point of the motion path.
struct PathPoint {
    double x;
    double y;
    double z;
};

// What a line without a usable key yields: this value at this time.
const double MISSING_KEY_VALUE = 1e-5;
const double MISSING_KEY_TIME = 0.0;

#endif
