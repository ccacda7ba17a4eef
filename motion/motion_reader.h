// Reading the X, Y and Z position channels of a motion file.
#ifndef SKEILO_MOTION_READER_H
#define SKEILO_MOTION_READER_H

#include "include/skeilo_types.h"
#include "platform/text_stream.h"

// The first two lines of a motion file as the host writes one: this word,
// then the version. Version 3 is the first whose channel blocks carry
// markers (older files give the command nothing). The reader itself looks
// at neither line.
static const char MOTION_FILE_WORD[] = "LWMO";
enum { MOTION_FILE_VERSION = 3 };

// The head of a motion file as the host writes one, for the programs that
// write motion files: the word, the version, an empty line and
// "NumChannels N", each line ended by `line_end` ("\n" or "\r\n"). Writes it
// into `text` (MOTION_HEADER_SIZE bytes, terminated) and returns its length.
enum { MOTION_HEADER_SIZE = 64 };
int format_motion_header(char *text, int64_t channels, const char *line_end);

// The marker of a channel block: this prefix followed by the channel's digit
// ("Channel 0", "Channel 1", "Channel 2"), wherever it stands in a line.
static const char MARKER_PREFIX[] = "Channel ";
enum { MARKER_PREFIX_LENGTH = sizeof MARKER_PREFIX - 1, MARKER_LENGTH = MARKER_PREFIX_LENGTH + 1 };

// Where the marker of `channel` first stands in the terminated `text`, or
// -1: the test the reader makes of each line, for those who explain it.
int32_t find_channel_marker(const char *text, int channel);

// A count line's number has a 32-bit whole part when it lies strictly
// between these two (NaN, infinities and anything outside the int32 range
// have none).
constexpr double COUNT_NUMBER_ABOVE = -2147483649.0;
constexpr double COUNT_NUMBER_BELOW = 2147483648.0;

// Whether a count line's number has a 32-bit whole part (1) or not (0).
int count_has_whole_part(double value);

// The count a count line's number gives: the number truncated toward zero,
// or -1 (the block is then skipped) when it has no 32-bit whole part. The
// range test is written so that NaN fails it, and the cast only ever sees
// values that fit.
static inline int32_t count_from_number(double value) {
    if (!(value > COUNT_NUMBER_ABOVE && value < COUNT_NUMBER_BELOW)) {
        return -1;
    }
    return (int32_t)value;
}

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

// What the reader tells whoever watches it read (the preview tool's account
// of a file); the command watches nothing. Each call names the channel of
// the block it concerns and, where a line is concerned, where that line ends
// (text_stream_position just after it). Every member is set.
struct ReadObserver {
    void *context;
    // A block begins: `line` is the text in the line buffer that holds its
    // marker (usually the marker line; after a block, that block's last line).
    void (*block_found)(void *context, int channel, const char *line, int64_t line_end);
    // Its count line: the text, the number read from it and the count taken,
    // -1 when that number has no 32-bit whole part.
    void (*count_read)(void *context, int channel, const char *line, double number, int32_t count,
                       int64_t line_end);
    // The channel held `count` keys of an earlier block, which are dropped.
    void (*block_replaced)(void *context, int channel, int32_t count);
    // The block ends before its key lines: its count is negative or its keys
    // cannot be allocated; the channel is empty.
    void (*block_skipped)(void *context, int channel);
    // Key `index` of the block, from the key line `line` that held a key
    // (`usable` 1) or that gave the missing key (0).
    void (*key_read)(void *context, int channel, int32_t index, const char *line, MotionKey key,
                     int usable, int64_t line_end);
    // The file ended inside the block: keys `first` to `count` - 1 all repeat
    // `key`, from the line read last.
    void (*keys_repeated)(void *context, int channel, int32_t first, int32_t count, MotionKey key,
                          int usable, int64_t line_end);
};

// read_motion_file, telling `observer` (which may be null) what it reads.
MotionTracks read_motion_file_observed(TextStream *stream, const ReadObserver *observer);

// Releases the key arrays of channels 0, 1 and 2, in that order, and empties
// the tracks.
void release_motion_tracks(MotionTracks *tracks);

#endif
