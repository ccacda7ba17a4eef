// The reader on whole files: markers, count lines, key lines and the quirks of
// reading lines by position.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "platform/heap.h"
#include "motion/motion_reader.h"
#include "tests/temp_file.h"

namespace {

std::string number(double v) {
    char text[40];
    snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// "start S | v@t v@t | | v@t": the start time and channels 0, 1 and 2.
// The missing key (MISSING_KEY_VALUE at time 0) shows as M@0.
std::string describe(const MotionTracks &tracks) {
    std::string out = "start " + number(tracks.startTime);
    for (const ChannelTrack &track : tracks.tracks) {
        out += " |";
        for (int32_t i = 0; i < track.count; i++) {
            const MotionKey &key = track.keys[i];
            if (key.value == MISSING_KEY_VALUE && key.time == 0.0) {
                out += " M@0";
            } else {
                out += " " + number(key.value) + "@" + number(key.time);
            }
        }
    }
    return out;
}

std::string read_file(const std::string &content) {
    TempFile file(content);
    static TextStream stream;
    EXPECT_EQ(1, text_stream_open(&stream, file.path.c_str()));
    MotionTracks tracks = read_motion_file(&stream);
    text_stream_close(&stream);
    std::string text = describe(tracks);
    release_motion_tracks(&tracks);
    return text;
}

// A channel block as the host writes it.
std::string block(int channel, const std::string &count, const std::string &keys) {
    return "Channel " + std::to_string(channel) + "\n{ Envelope\n  " + count + "\n" + keys +
           "  Behaviors 1 1\n}\n";
}

const std::string HEADER = "LWMO\n3\n\nNumChannels 3\n";

struct FileCase {
    const char *name;
    std::string content;
    const char *tracks;
};

const FileCase FILES[] = {
    {"empty file", "", "start 0 | | |"},
    {"no markers", "LWMO\n3\nNumChannels 0\n", "start 0 | | |"},
    {"three channels",
     HEADER + block(0, "2", "  Key 0 0 0\n  Key 10 1 0\n") + block(1, "1", "  Key 5 0.5 0\n") +
         block(2, "2", "  Key -1 -2 0\n  Key 1 2 0\n"),
     "start -2 | 0@0 10@1 | 5@0.5 | -1@-2 1@2"},
    {"channel 1 missing", HEADER + block(0, "1", "  Key 1 3\n") + block(2, "1", "  Key 2 4\n"),
     "start 3 | 1@3 | | 2@4"},
    {"negative count leaves the next channel alone",
     block(1, "-1", "  Key 1 1\n") + block(2, "1", "  Key 2 2\n"), "start 2 | | | 2@2"},
    {"count truncated toward zero", block(0, "2.9", "  Key 1 1\n  Key 2 2\n  Key 3 3\n"),
     "start 1 | 1@1 2@2 | |"},
    {"count -0.5 is zero", block(0, "-0.5", "  Key 1 1\n"), "start 0 | | |"},
    {"count line without a number", block(0, "x", "  Key 1 1\n"), "start 0 | | |"},
    {"count with exponent and blanks", block(0, "\t 2e0xyz", "  Key 1 1\n  Key 2 2\n"),
     "start 1 | 1@1 2@2 | |"},
    {"counts without an integer part are negative",
     block(0, "nan", "  Key 1 1\n") + block(1, "inf", "  Key 1 1\n") +
         block(2, "1e300", "  Key 1 1\n"),
     "start 0 | | |"},
    {"count just past int32", block(0, "2147483648", ""), "start 0 | | |"},
    {"count shorter than the keys", block(0, "1", "  Key 1 5\n  Key 2 6\n"), "start 5 | 1@5 | |"},
    {"count longer than the keys: the block reads on", block(0, "4", "  Key 1 5\n  Key 2 6\n"),
     "start 0 | 1@5 2@6 M@0 M@0 | |"},
    {"marker read as the last key line still opens its block",
     block(0, "4", "  Key 1 5\n") + block(2, "1", "  Key 7 8\n"),
     "start 0 | 1@5 M@0 M@0 M@0 | | 7@8"},
    {"marker read as a key line elsewhere is lost",
     block(0, "5", "  Key 1 5\n") + block(2, "1", "  Key 7 8\n"),
     "start 0 | 1@5 M@0 M@0 M@0 M@0 | |"},
    {"file ends inside a block: the last key line repeats",
     "Channel 0\n{\n 4\n Key 1 5\n Key 2 6\n", "start 5 | 1@5 2@6 2@6 2@6 | |"},
    {"file ends right after the count line", "Channel 0\n{\n 3\n", "start 0 | M@0 M@0 M@0 | |"},
    {"file ends right after the marker", "Channel 0\n", "start 0 | | |"},
    {"marker on the last line without newline", "x\nChannel 2", "start 0 | | |"},
    {"second block for a channel replaces the first",
     block(0, "1", "  Key 1 -5\n") + block(0, "1", "  Key 2 6\n"), "start -5 | 2@6 | |"},
    {"second block with a negative count empties the channel",
     block(0, "1", "  Key 1 5\n") + block(0, "-1", "  Key 2 6\n"), "start 5 | | |"},
    {"channels 10 and 11 read as channel 1",
     block(1, "1", "  Key 1 1\n") + block(10, "1", "  Key 10 -3\n") +
         block(11, "1", "  Key 11 2\n"),
     "start -3 | | 11@2 |"},
    {"CR LF file reads like LF",
     "Channel 0\r\n{ Envelope\r\n  2\r\n  Key 1 0.5 0\r\n  Key 2 1.5\r\n",
     "start 0.5 | 1@0.5 2@1.5 | |"},
    {"markers anywhere in a line", "xxChannel 0yy\n\n1\nKey 3 4\n", "start 4 | 3@4 | |"},
    {"count line ends the file without newline", "Channel 0\n{\n2", "start 0 | M@0 M@0 | |"},
};

TEST(MotionReader, Files) {
    for (const FileCase &c : FILES) {
        EXPECT_EQ(c.tracks, read_file(c.content)) << c.name;
    }
}

TEST(MotionReader, LongKeyLineIsReadInPieces) {
    // The key comes from the first 254 characters; the rest of the line is
    // taken as the next key line.
    std::string key_line = "Key 1 2" + std::string(300, ' ') + "Key 3 4\n";
    EXPECT_EQ("start 2 | 1@2 3@4 | |", read_file(block(0, "2", key_line)));
}

TEST(MotionReader, MarkerStraddlingTheScanLimitIsNotFound) {
    std::string line = std::string(245, 'x') + "Channel 0\n{\n1\nKey 1 1\n";
    EXPECT_EQ("start 0 | | |", read_file(line));
    // Just inside the first piece it is found.
    std::string inside = std::string(230, 'x') + "Channel 0\n{\n1\nKey 1 1\n";
    EXPECT_EQ("start 1 | 1@1 | |", read_file(inside));
}

TEST(MotionReader, FailedHeadReadRetestsTheLastLine) {
    // Channel 2's last key line also holds the marker of channel 0. The file
    // ends after its newline, so the next head read fails and the marker
    // tests run once more on that line: channel 0's block then takes its
    // count (3) and every key from it.
    std::string content = "Channel 2\n{\n1\n3 Key 5 6 Channel 0\n";
    EXPECT_EQ("start 6 | 5@6 5@6 5@6 | | 5@6", read_file(content));
    // Without the final newline the key read ran into the end: no re-test.
    content.pop_back();
    EXPECT_EQ("start 6 | | | 5@6", read_file(content));
}

TEST(MotionReader, StartTimeFollowsEveryKeyIncludingReplacedOnes) {
    std::string content = block(0, "2", "  Key 0 7\n  Key 0 3\n") + block(0, "1", "  Key 0 9\n") +
                          block(2, "1", "  Key 0 4\n");
    EXPECT_EQ("start 3 | 0@9 | | 0@4", read_file(content));
}

TEST(MotionReader, BundledExampleReadsAllThreeChannels) {
    static TextStream stream;
    ASSERT_EQ(1, text_stream_open(&stream, SKEILO_SOURCE_DIR "/examples/bouncing_ball.mot"));
    MotionTracks tracks = read_motion_file(&stream);
    text_stream_close(&stream);
    EXPECT_EQ(7, tracks.tracks[0].count);
    EXPECT_EQ(8, tracks.tracks[1].count);
    EXPECT_EQ(4, tracks.tracks[2].count);
    EXPECT_EQ(0.0, tracks.startTime);
    release_motion_tracks(&tracks);
}

} // namespace
