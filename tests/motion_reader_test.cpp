// The reader on whole files: markers, count lines, key lines and the quirks of
// reading lines by position.
#include <gtest/gtest.h>

#include <string>

#include "motion/motion_reader.h"
#include "platform/text_stream.h"
#include "testkit/motion_fixture.h"

namespace {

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
     HEADER + motion_block(0, "2", "  Key 0 0 0\n  Key 10 1 0\n") +
         motion_block(1, "1", "  Key 5 0.5 0\n") +
         motion_block(2, "2", "  Key -1 -2 0\n  Key 1 2 0\n"),
     "start -2 | 0@0 10@1 | 5@0.5 | -1@-2 1@2"},
    {"channel 1 missing",
     HEADER + motion_block(0, "1", "  Key 1 3\n") + motion_block(2, "1", "  Key 2 4\n"),
     "start 3 | 1@3 | | 2@4"},
    {"negative count leaves the next channel alone",
     motion_block(1, "-1", "  Key 1 1\n") + motion_block(2, "1", "  Key 2 2\n"),
     "start 2 | | | 2@2"},
    {"count truncated toward zero", motion_block(0, "2.9", "  Key 1 1\n  Key 2 2\n  Key 3 3\n"),
     "start 1 | 1@1 2@2 | |"},
    {"count -0.5 is zero", motion_block(0, "-0.5", "  Key 1 1\n"), "start 0 | | |"},
    {"count line without a number", motion_block(0, "x", "  Key 1 1\n"), "start 0 | | |"},
    {"count with exponent and blanks", motion_block(0, "\t 2e0xyz", "  Key 1 1\n  Key 2 2\n"),
     "start 1 | 1@1 2@2 | |"},
    {"count just past int32", motion_block(0, "2147483648", ""), "start 0 | | |"},
    {"count shorter than the keys", motion_block(0, "1", "  Key 1 5\n  Key 2 6\n"),
     "start 5 | 1@5 | |"},
    {"count longer than the keys: the block reads on",
     motion_block(0, "4", "  Key 1 5\n  Key 2 6\n"), "start 0 | 1@5 2@6 M@0 M@0 | |"},
    {"marker read as the last key line still opens its block",
     motion_block(0, "4", "  Key 1 5\n") + motion_block(2, "1", "  Key 7 8\n"),
     "start 0 | 1@5 M@0 M@0 M@0 | | 7@8"},
    {"marker read as a key line elsewhere is lost",
     motion_block(0, "5", "  Key 1 5\n") + motion_block(2, "1", "  Key 7 8\n"),
     "start 0 | 1@5 M@0 M@0 M@0 M@0 | |"},
    {"file ends inside a block: the last key line repeats",
     "Channel 0\n{\n 4\n Key 1 5\n Key 2 6\n", "start 5 | 1@5 2@6 2@6 2@6 | |"},
    {"file ends right after the count line", "Channel 0\n{\n 3\n", "start 0 | M@0 M@0 M@0 | |"},
    {"file ends right after the marker", "Channel 0\n", "start 0 | | |"},
    {"second block for a channel replaces the first",
     motion_block(0, "1", "  Key 1 -5\n") + motion_block(0, "1", "  Key 2 6\n"),
     "start -5 | 2@6 | |"},
    {"second block with a negative count empties the channel",
     motion_block(0, "1", "  Key 1 5\n") + motion_block(0, "-1", "  Key 2 6\n"), "start 5 | | |"},
    {"channels 10 and 11 read as channel 1",
     motion_block(1, "1", "  Key 1 1\n") + motion_block(10, "1", "  Key 10 -3\n") +
         motion_block(11, "1", "  Key 11 2\n"),
     "start -3 | | 11@2 |"},
    {"CR LF file reads like LF",
     "Channel 0\r\n{ Envelope\r\n  2\r\n  Key 1 0.5 0\r\n  Key 2 1.5\r\n",
     "start 0.5 | 1@0.5 2@1.5 | |"},
    {"markers anywhere in a line", "xxChannel 0yy\n\n1\nKey 3 4\n", "start 4 | 3@4 | |"},
    {"count line ends the file without newline", "Channel 0\n{\n2", "start 0 | M@0 M@0 | |"},
    {"a lone CR as the last byte ends the time", "Channel 0\n{\n1\nKey 1 2\r", "start 2 | 1@2 | |"},
};

TEST(MotionReader, EachFileGivesTheTracksItsBlocksHold) {
    for (const FileCase &c : FILES) {
        EXPECT_EQ(c.tracks, read_motion_text(c.content)) << c.name;
    }
}

TEST(MotionReader, LongKeyLineIsReadInPieces) {
    // The key comes from the first 254 characters; the rest of the line is
    // taken as the next key line.
    std::string key_line = "Key 1 2" + std::string(300, ' ') + "Key 3 4\n";
    EXPECT_EQ("start 2 | 1@2 3@4 | |", read_motion_text(motion_block(0, "2", key_line)));
}

// The marker scan, the dropped line and the count line are read 249
// characters at a time, key lines 254: each row puts the one character that
// decides at the last place a read takes, then one place further.
TEST(MotionReader, ReadLimitsAtTheirBoundaries) {
    const std::string keys = "Key 1 1\nKey 2 2\n";
    struct Row {
        const char *what;
        std::string content;
        const char *tracks;
    };
    const Row rows[] = {
        // A read that ends at the marker leaves the line's newline, which
        // is then the dropped line.
        {"marker ending at character 249", std::string(240, 'x') + "Channel 0\n2\n" + keys,
         "start 1 | 1@1 2@2 | |"},
        {"marker ending at character 250", std::string(241, 'x') + "Channel 0\n2\n" + keys,
         "start 0 | | |"},
        // A dropped line's newline at character 249 is taken with it; one
        // place further it is left to be read as the count line, which gives 0.
        {"dropped line's newline at 249", "Channel 0\n" + std::string(248, '{') + "\n2\n" + keys,
         "start 1 | 1@1 2@2 | |"},
        {"dropped line's newline at 250", "Channel 0\n" + std::string(249, '{') + "\n2\n" + keys,
         "start 0 | | |"},
        // The count line's newline, left over, is then the first key line.
        {"count at character 249", "Channel 0\n{\n" + std::string(248, ' ') + "2\n" + keys,
         "start 0 | M@0 1@1 | |"},
        {"count at character 250", "Channel 0\n{\n" + std::string(249, ' ') + "2\n" + keys,
         "start 0 | | |"},
        {"key time at character 254", "Channel 0\n{\n1\nKey 5" + std::string(248, ' ') + "7\n",
         "start 7 | 5@7 | |"},
        {"key time at character 255", "Channel 0\n{\n1\nKey 5" + std::string(249, ' ') + "7\n",
         "start 0 | 5@0 | |"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(read_motion_text(row.content), row.tracks) << row.what;
    }
}

TEST(MotionReader, FailedHeadReadRetestsTheLastLine) {
    // Channel 2's last key line also holds the marker of channel 0. The file
    // ends after its newline, so the next head read fails and the marker
    // tests run once more on that line: channel 0's block then takes its
    // count (3) and every key from it.
    std::string content = "Channel 2\n{\n1\n3 Key 5 6 Channel 0\n";
    EXPECT_EQ("start 6 | 5@6 5@6 5@6 | | 5@6", read_motion_text(content));
    // Without the final newline the key read ran into the end: no re-test.
    content.pop_back();
    EXPECT_EQ("start 6 | | | 5@6", read_motion_text(content));
}

TEST(MotionReader, StartTimeFollowsEveryKeyIncludingReplacedOnes) {
    std::string content = motion_block(0, "2", "  Key 0 7\n  Key 0 3\n") +
                          motion_block(0, "1", "  Key 0 9\n") + motion_block(2, "1", "  Key 0 4\n");
    EXPECT_EQ("start 3 | 0@9 | | 0@4", read_motion_text(content));
    // Keys repeated after the end of the file take part too: channel 2's two
    // keys both come from its count line, the missing key at time 0.
    content = motion_block(0, "1", "  Key 1 5\n") + "Channel 2\n{\n 2\n";
    EXPECT_EQ("start 0 | 1@5 | | M@0 M@0", read_motion_text(content));
    // A later key at -0 after one at 0 moves it there: each key not
    // above it does.
    content = motion_block(0, "1", "  Key 1 0\n") + motion_block(1, "1", "  Key 2 -0\n");
    EXPECT_EQ("start -0 | 1@0 | 2@-0 |", read_motion_text(content));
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
