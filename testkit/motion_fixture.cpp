/*
 * Builds motion-file texts for the tests and turns what the reader makes of a file back into one
 * line of text. motion_text writes the header from format_motion_header, then one block per
 * channel through motion_block, with each key's numbers written by number. read_motion_text writes
 * the content to a TempFile, reads it through one TextStream and prints the start time and each
 * track's keys, then releases the tracks. tracks_over builds the reader's result by hand, pointing
 * into the caller's vectors.
 */
#include "testkit/motion_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include "motion/motion_reader.h"
#include "platform/text_stream.h"
#include "testkit/helpers.h"

namespace {

std::string number(double v) {
    char text[40];
    // With 17 significant digits every double reads back as the same bits, so 0.1 is written as
    // 0.10000000000000001.
    snprintf(text, sizeof text, "%.17g", v);
    return text;
}

} // namespace

std::string motion_text(const std::vector<ChannelKeys> &channels) {
    char header[MOTION_HEADER_SIZE];
    format_motion_header(header, (int64_t)channels.size(), "\n");
    std::string text = header;
    for (const ChannelKeys &c : channels) {
        std::string keys;
        for (const MotionKey &key : c.keys) {
            keys += "  Key " + number(key.value) + " " + number(key.time) + " 0 0 0 0 0 0 0\n";
        }
        text += motion_block(c.channel, std::to_string(c.keys.size()), keys);
    }
    return text;
}

std::string motion_block(int channel, const std::string &count, const std::string &key_lines) {
    return "Channel " + std::to_string(channel) + "\n{ Envelope\n  " + count + "\n" + key_lines +
           "  Behaviors 1 1\n}\n";
}

std::string read_motion_text(const std::string &content) {
    TempFile file(content);
    // The stream is static, so the one object is reused by every call; each call opens and closes
    // it.
    static TextStream stream;
    if (!text_stream_open(&stream, file.path.c_str())) {
        return "(the file could not be opened)";
    }
    MotionTracks tracks = read_motion_file(&stream);
    text_stream_close(&stream);
    std::string out = "start " + number(tracks.startTime);
    for (const ChannelTrack &track : tracks.tracks) {
        out += " |";
        for (int32_t i = 0; i < track.count; i++) {
            const MotionKey &key = track.keys[i];
            // The missing key's value written out, so that a change of the
            // reader's constant shows here.
            if (key.value == 0.00001 && key.time == 0.0) {
                out += " M@0";
            } else {
                out += " " + number(key.value) + "@" + number(key.time);
            }
        }
    }
    release_motion_tracks(&tracks);
    return out;
}

MotionTracks tracks_over(std::vector<MotionKey> &x, std::vector<MotionKey> &y,
                         std::vector<MotionKey> &z, double start) {
    MotionTracks tracks;
    std::vector<MotionKey> *all[3] = {&x, &y, &z};
    for (int c = 0; c < 3; c++) {
        // An empty vector gives a null array with count 0, the pairing that check_tracks in
        // run_check.cpp requires of the reader.
        tracks.tracks[c].keys = all[c]->empty() ? nullptr : all[c]->data();
        tracks.tracks[c].count = (int32_t)all[c]->size();
    }
    tracks.startTime = start;
    return tracks;
}
