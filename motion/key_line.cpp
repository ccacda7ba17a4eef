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

// Converts the part line[start, end) and nothing beyond it. The conversion
// runs on the line in place first, and its result stands when it stopped
// within the part: it then took the longest number at the start of the part,
// which is what it would take from a copy of the part, whatever follows on
// the line. Only when it ran past the end (a part without a number, whose
// leading white space led the conversion on into the next field) is the part
// copied into its own terminated text and converted there.
static double convert_part(const char *line, size_t start, size_t end) {
    const char *stop = nullptr;
    double value = text_to_double(line + start, &stop);
    if (stop <= line + end) {
        return value;
    }
    char text[KEY_PART_SIZE];
    text_copy_span(text, sizeof text, line + start, end - start);
    return text_to_double(text, nullptr);
}

MotionKey parse_key_line(const char *line) {
    const char *key = text_find(line, "Key");
    if (key == nullptr) {
        return missing_key();
    }

    // The rest R starts at the second character after "Key" (the separator
    // right after it is passed over, whatever it is) and ends before the
    // newline that ends the line, if there is one. It needs a blank between
    // the value and the time. A blank found before the terminator always lies
    // inside R, as the one character that may stand between R and the
    // terminator is that newline; so the line's length is never needed.
    size_t rest_start = (size_t)(key - line) + 4;
    if (line[rest_start - 1] == '\0') {
        return missing_key(); // not even a separator after "Key"
    }
    size_t blank = rest_start;
    while (line[blank] != '\0' && line[blank] != ' ') {
        blank++;
    }
    if (line[blank] == '\0') {
        return missing_key();
    }

    MotionKey result;
    result.value = convert_part(line, rest_start, blank);
    // The time's part runs to the end of R. All that may follow it is the
    // final newline and the terminator: no number runs on into them, and
    // white space skipped past them finds no number, so the conversion in
    // place takes exactly what it would take from a copy of the part.
    result.time = text_to_double(line + blank + 1, nullptr);
    return result;
}
