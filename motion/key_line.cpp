#include "key_line.h"

#include "number.h"
#include "text.h"

// Working texts for the value and the time. A key line is at most 254
// characters, so either part, with its terminator, always fits.
enum { KEY_PART_SIZE = 256 };

static MotionKey missing_key() {
    MotionKey key;
    key.value = MISSING_KEY_VALUE;
    key.time = 0.0;
    return key;
}

// Converts `length` characters at `part` and nothing beyond them: the part is
// copied into its own terminated text first, so the conversion cannot run on
// into the characters that follow it on the line.
static double convert_part(const char *part, size_t length) {
    char text[KEY_PART_SIZE];
    text_copy_span(text, sizeof text, part, length);
    return text_to_double(text, nullptr);
}

MotionKey parse_key_line(const char *line) {
    const char *key = text_find(line, "Key");
    if (key == nullptr) {
        return missing_key();
    }

    // The rest R starts at the second character after "Key" (the separator
    // right after it is passed over, whatever it is) and ends before the
    // newline that ends the line, if there is one.
    size_t length = text_length(line);
    size_t rest_end = length;
    if (rest_end > 0 && line[rest_end - 1] == '\n') {
        rest_end--;
    }
    size_t rest_start = (size_t)(key - line) + 4;
    if (rest_start >= rest_end) {
        return missing_key();
    }

    size_t blank = rest_start;
    while (blank < rest_end && line[blank] != ' ') {
        blank++;
    }
    if (blank == rest_end) {
        return missing_key();
    }

    MotionKey result;
    result.value = convert_part(line + rest_start, blank - rest_start);
    result.time = convert_part(line + blank + 1, rest_end - blank - 1);
    return result;
}
