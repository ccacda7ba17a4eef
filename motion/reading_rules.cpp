// The reader's tests as functions of their own, for the preview tool's
// account of a file (the reader makes them inline, on its line buffer, many
// bytes at a time), and the head of a motion file for those who write one.
// Only the tool and the test programs link this file, so the modules stay as
// they are.
#include "motion/motion_reader.h"

#include <stdio.h>

int32_t find_channel_marker(const char *text, int channel) {
    for (int32_t at = 0; text[at] != '\0'; at++) {
        int i = 0;
        while (i < MARKER_PREFIX_LENGTH && text[at + i] == MARKER_PREFIX[i]) {
            i++;
        }
        if (i == MARKER_PREFIX_LENGTH && text[at + i] == (char)('0' + channel)) {
            return at;
        }
    }
    return -1;
}

int count_has_whole_part(double value) {
    return value > COUNT_NUMBER_ABOVE && value < COUNT_NUMBER_BELOW;
}

int format_motion_header(char *text, int64_t channels, const char *line_end) {
    int length = snprintf(text, MOTION_HEADER_SIZE, "%s%s%d%s%sNumChannels %lld%s",
                          MOTION_FILE_WORD, line_end, (int)MOTION_FILE_VERSION, line_end, line_end,
                          (long long)channels, line_end);
    return length < MOTION_HEADER_SIZE ? length : MOTION_HEADER_SIZE - 1;
}
