// Motion files made by the tests, and what the reader makes of them as one
// line of text.
#ifndef SKEILO_TESTKIT_MOTION_FIXTURE_H
#define SKEILO_TESTKIT_MOTION_FIXTURE_H

#include <string>
#include <vector>

#include "include/skeilo_types.h"

struct ChannelKeys {
    int channel;
    std::vector<MotionKey> keys; // {value, time}
};

// A motion file with a block for each channel given, in the given order,
// laid out as the host writes them, every number written exactly.
std::string motion_text(const std::vector<ChannelKeys> &channels);

// One channel block as the host writes it, with the count line's text and
// the key lines (each ending in its newline) given as they are.
std::string motion_block(int channel, const std::string &count, const std::string &key_lines);

// Tracks whose key arrays are the given vectors (which must outlive them),
// with the start time `start`: the reader's result, made by hand.
MotionTracks tracks_over(std::vector<MotionKey> &x, std::vector<MotionKey> &y,
                         std::vector<MotionKey> &z, double start);

// The tracks the reader makes of `content`, read from a file, as
// "start S | v@t v@t | | v@t": the start time, then channels 0, 1 and 2,
// numbers as %.17g. The missing key (value 0.00001 at time 0) shows as M@0.
std::string read_motion_text(const std::string &content);

#endif
