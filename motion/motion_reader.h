// Reading the X, Y and Z position channels of a motion file.
#ifndef SKEILO_MOTION_READER_H
#define SKEILO_MOTION_READER_H

#include "include/skeilo_types.h"
#include "platform/text_stream.h"

enum {
    LINE_BUFFER_SIZE = 256,
    SCAN_LINE_LIMIT = 250, // marker scan, the line after a marker, the count line
    KEY_LINE_LIMIT = 255,  // key lines
};

// Reads `stream` to its end and returns the keys of channels 0, 1 and 2.
// Never fails as a whole: a channel that is missing, or whose block cannot be
// used, is an empty track. The stream is neither opened nor closed here. The
// key arrays belong to the caller (release_motion_tracks).
MotionTracks read_motion_file(TextStream *stream);

// Releases the key arrays of channels 0, 1 and 2, in that order, and empties
// the tracks.
void release_motion_tracks(MotionTracks *tracks);

#endif
