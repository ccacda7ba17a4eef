// The structural reading of channel blocks. A file is read twice over its
// bytes: once to count the blocks (one allocation for all of them), once to
// read them. Each block's key lines are counted before its keys are
// allocated, so a count that its lines do not bear out is never allocated:
// it is refused, or (outside channels 0, 1 and 2) the key lines are taken.
#include "envelope/envelope_reader.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "formats/point_format.h"
#include "motion/motion_reader.h"
#include "platform/heap.h"
#include "platform/number.h"
#include "platform/text_stream.h"

static const char KEY_FORM[] = "'Key VALUE TIME SHAPE P1 P2 P3 P4 P5 P6'";

enum {
    WORD_LIMIT = 12,        // words kept of one line; more are only counted
    NUMBER_WORD_SIZE = 256, // a number word's longest text, with its terminator
    KEY_LINE_WORDS = 2 + 1 + ENVELOPE_KEY_PARAMS + 1,
};

struct LineCursor {
    const unsigned char *bytes;
    int64_t size;
    int64_t next;   // the first byte of the next line
    int64_t number; // of the line read last
};

// One line's words, split at blanks and tabs.
struct Words {
    int64_t line;
    int count; // all the words, also those past WORD_LIMIT
    const unsigned char *start[WORD_LIMIT];
    int64_t length[WORD_LIMIT];
};

// One line, without its line end.
struct Line {
    const unsigned char *text;
    int64_t length;
};

// Reads the next line. Returns 0 at the end of the bytes.
static int next_line(LineCursor *cursor, Line *line) {
    if (cursor->next >= cursor->size) {
        return 0;
    }
    const unsigned char *start = cursor->bytes + cursor->next;
    int64_t left = cursor->size - cursor->next;
    const unsigned char *newline = (const unsigned char *)memchr(start, '\n', (size_t)left);
    int64_t length = newline != nullptr ? newline - start : left;
    cursor->next += newline != nullptr ? length + 1 : length;
    if (length > 0 && start[length - 1] == '\r') {
        length--;
    }
    cursor->number++;
    line->text = start;
    line->length = length;
    return 1;
}

static int is_blank(unsigned char c) {
    return c == ' ' || c == '\t';
}

// Whether the line's first word is `word`: the quick test of the passes
// that only look for block and key lines.
static int first_word_is(const Line *line, const char *word, int64_t length) {
    int64_t at = 0;
    while (at < line->length && is_blank(line->text[at])) {
        at++;
    }
    return line->length - at >= length && memcmp(line->text + at, word, (size_t)length) == 0 &&
           (line->length - at == length || is_blank(line->text[at + length]));
}

static void split_words(const Line *line, int64_t number, Words *words) {
    const unsigned char *start = line->text;
    int64_t length = line->length;
    words->line = number;
    words->count = 0;
    int64_t at = 0;
    while (at < length) {
        while (at < length && is_blank(start[at])) {
            at++;
        }
        int64_t begin = at;
        while (at < length && !is_blank(start[at])) {
            at++;
        }
        if (at > begin) {
            if (words->count < WORD_LIMIT) {
                words->start[words->count] = start + begin;
                words->length[words->count] = at - begin;
            }
            words->count++;
        }
    }
}

// Reads the next line into `words`. Returns 0 at the end of the bytes.
static int next_words(LineCursor *cursor, Words *words) {
    Line line;
    if (!next_line(cursor, &line)) {
        return 0;
    }
    split_words(&line, cursor->number, words);
    return 1;
}

static int word_is(const Words *words, int index, const char *text) {
    size_t length = strlen(text);
    return index < words->count && index < WORD_LIMIT && words->length[index] == (int64_t)length &&
           memcmp(words->start[index], text, length) == 0;
}

// A plain decimal word ("-12.375", no exponent) of few digits, converted
// as text_to_double would convert it: most words of a motion file are such.
static int short_decimal(const unsigned char *text, int64_t length, double *value) {
    int64_t at = 0;
    int negative = 0;
    if (at < length && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        at++;
    }
    uint64_t digits = 0;
    int significant = 0;
    int64_t power = 0;
    int point = 0;
    int seen_digit = 0;
    for (; at < length; at++) {
        unsigned char c = text[at];
        if (c == '.' && !point) {
            point = 1;
        } else if (c >= '0' && c <= '9' && significant < 19) {
            seen_digit = 1;
            digits = digits * 10 + (uint64_t)(c - '0');
            significant += digits != 0; // leading zeros do not count
            power -= point;
        } else {
            return 0; // an exponent, a long number or no number: the full conversion
        }
    }
    return seen_digit && exact_short_decimal(digits, power, negative, value);
}

// The word as a finite number, the whole word converted.
static int word_number(const Words *words, int index, double *value) {
    if (index >= words->count || index >= WORD_LIMIT || words->length[index] >= NUMBER_WORD_SIZE) {
        return 0;
    }
    if (short_decimal(words->start[index], words->length[index], value)) {
        return 1;
    }
    char text[NUMBER_WORD_SIZE];
    memcpy(text, words->start[index], (size_t)words->length[index]);
    text[words->length[index]] = '\0';
    const char *end = nullptr;
    double number = text_to_double(text, &end);
    if (end != text + words->length[index] || !(number - number == 0.0)) {
        return 0; // not all of it is a number (a NUL byte included), or not finite
    }
    *value = number;
    return 1;
}

// The word as a whole number of plain digits from 0 to `highest`.
static int word_whole(const Words *words, int index, int64_t highest, int64_t *value) {
    if (index >= words->count || index >= WORD_LIMIT || words->length[index] > 18) {
        return 0;
    }
    int64_t number = 0;
    for (int64_t i = 0; i < words->length[index]; i++) {
        unsigned char c = words->start[index][i];
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + (c - '0');
    }
    if (number > highest) {
        return 0;
    }
    *value = number;
    return 1;
}

static int refuse(EnvelopeProblem *problem, int64_t line, const char *format, ...) {
    problem->line = line;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(problem->text, sizeof problem->text, format, arguments);
    va_end(arguments);
    return ENVELOPE_READ_REFUSED;
}

// The next line of a block, which must be there.
static int block_line(LineCursor *cursor, Words *words, EnvelopeProblem *problem,
                      const char *expected, int64_t channel) {
    if (next_words(cursor, words)) {
        return ENVELOPE_READ_OK;
    }
    return refuse(problem, cursor->number + 1,
                  "the file ends inside the block of Channel %lld where %s was expected",
                  (long long)channel, expected);
}

// How many lines from the cursor on begin with the word "Key", counting no
// further than `enough`.
static int64_t key_lines_ahead(LineCursor cursor, int64_t enough) {
    Line line;
    int64_t found = 0;
    while (found < enough && next_line(&cursor, &line) && first_word_is(&line, "Key", 3)) {
        found++;
    }
    return found;
}

static int read_key(const Words *words, EnvelopeKey *key, EnvelopeProblem *problem) {
    if (words->count != KEY_LINE_WORDS || !word_is(words, 0, "Key")) {
        return refuse(problem, words->line, "expected a key line %s", KEY_FORM);
    }
    if (!word_number(words, 1, &key->value)) {
        return refuse(problem, words->line, "the key's value is not a finite number");
    }
    if (!word_number(words, 2, &key->time)) {
        return refuse(problem, words->line, "the key's time is not a finite number");
    }
    int64_t shape = 0;
    if (!word_whole(words, 3, SHAPE_COUNT - 1, &shape)) {
        return refuse(problem, words->line,
                      "the key's shape is not one of 0 to 5 (TCB, Hermite, Bezier, linear, "
                      "stepped, 2-D Bezier)");
    }
    key->shape = (int)shape;
    for (int i = 0; i < ENVELOPE_KEY_PARAMS; i++) {
        if (!word_number(words, 4 + i, &key->params[i])) {
            return refuse(problem, words->line, "the key's parameter P%d is not a finite number",
                          i + 1);
        }
    }
    return ENVELOPE_READ_OK;
}

static int read_keys(LineCursor *cursor, Envelope *envelope, EnvelopeProblem *problem) {
    Words words;
    for (int32_t i = 0; i < envelope->count; i++) {
        next_words(cursor, &words); // counted ahead: it is there and begins with "Key"
        EnvelopeKey *key = &envelope->keys[i];
        int result = read_key(&words, key, problem);
        if (result != ENVELOPE_READ_OK) {
            return result;
        }
        if (i > 0 && key->time < envelope->keys[i - 1].time) {
            char time[NUMBER_TEXT_SIZE], before[NUMBER_TEXT_SIZE];
            format_short_number(time, key->time);
            format_short_number(before, envelope->keys[i - 1].time);
            return refuse(problem, words.line,
                          "the key's time %s is earlier than the key before it (%s)", time, before);
        }
    }
    return ENVELOPE_READ_OK;
}

// The lines after the keys: "Behaviors PRE POST" and "}".
static int read_block_end(LineCursor *cursor, Envelope *envelope, EnvelopeProblem *problem) {
    Words words;
    int result = block_line(cursor, &words, problem, "'Behaviors PRE POST'", envelope->channel);
    if (result != ENVELOPE_READ_OK) {
        return result;
    }
    int64_t pre = 0;
    int64_t post = 0;
    if (words.count != 3 || !word_is(&words, 0, "Behaviors")) {
        return refuse(problem, words.line, "expected 'Behaviors PRE POST' after the keys");
    }
    if (!word_whole(&words, 1, BEHAVIOUR_COUNT - 1, &pre) ||
        !word_whole(&words, 2, BEHAVIOUR_COUNT - 1, &post)) {
        return refuse(problem, words.line,
                      "a behaviour is not one of 0 to 5 (reset, constant, repeat, oscillate, "
                      "offset repeat, linear)");
    }
    envelope->pre = (int)pre;
    envelope->post = (int)post;
    result = block_line(cursor, &words, problem, "'}'", envelope->channel);
    if (result == ENVELOPE_READ_OK && !(words.count == 1 && word_is(&words, 0, "}"))) {
        return refuse(problem, words.line, "expected '}' closing the block of Channel %d",
                      (int)envelope->channel);
    }
    return result;
}

// The block whose "Channel" line `marker` holds; it becomes the set's next
// envelope as soon as its keys are allocated, so that releasing the set
// releases them whatever follows.
static int read_block(LineCursor *cursor, const Words *marker, EnvelopeSet *set,
                      EnvelopeProblem *problem) {
    int64_t channel = 0;
    if (marker->count != 2 || !word_whole(marker, 1, INT32_MAX, &channel)) {
        return refuse(problem, marker->line, "expected 'Channel N' with a whole number N");
    }
    for (int32_t i = 0; i < set->count; i++) {
        if (set->envelopes[i].channel == channel) {
            return refuse(problem, marker->line,
                          "a second block for Channel %lld (the first is "
                          "at line %lld)",
                          (long long)channel, (long long)set->envelopes[i].line);
        }
    }
    Words words;
    int result = block_line(cursor, &words, problem, "'{ Envelope'", channel);
    if (result != ENVELOPE_READ_OK) {
        return result;
    }
    if (words.count != 2 || !word_is(&words, 0, "{") || !word_is(&words, 1, "Envelope")) {
        return refuse(problem, words.line, "expected '{ Envelope' after 'Channel %lld'",
                      (long long)channel);
    }
    result = block_line(cursor, &words, problem, "the number of keys", channel);
    if (result != ENVELOPE_READ_OK) {
        return result;
    }
    int64_t count = 0;
    if (words.count != 1 || !word_whole(&words, 0, INT32_MAX, &count)) {
        return refuse(problem, words.line, "expected the number of keys, a whole number");
    }
    int64_t written = count;
    if (channel <= 2) {
        int64_t lines = key_lines_ahead(*cursor, count + 1);
        if (lines != count) {
            int64_t shown = lines > count ? count : lines;
            return refuse(problem, words.line, "the count says %lld %s, but %s%lld %s",
                          (long long)count, count == 1 ? "key" : "keys",
                          lines > count ? "more than " : "", (long long)shown,
                          shown == 1 ? "key line follows" : "key lines follow");
        }
    } else {
        count = key_lines_ahead(*cursor, (int64_t)INT32_MAX + 1);
        if (count > INT32_MAX) {
            return refuse(problem, words.line, "more than %d key lines", INT32_MAX);
        }
    }
    size_t bytes = 0;
    EnvelopeKey *keys = nullptr;
    if (count > 0) {
        if (!heap_array_bytes(count, sizeof(EnvelopeKey), &bytes) ||
            (keys = (EnvelopeKey *)heap_alloc(bytes)) == nullptr) {
            return ENVELOPE_READ_NO_MEMORY;
        }
    }
    Envelope *envelope = &set->envelopes[set->count++];
    envelope->channel = (int32_t)channel;
    envelope->line = marker->line;
    envelope->keys = keys;
    envelope->count = (int32_t)count;
    envelope->pre = BEHAVIOUR_CONSTANT;
    envelope->post = BEHAVIOUR_CONSTANT;
    envelope->count_written = written;
    result = read_keys(cursor, envelope, problem);
    return result != ENVELOPE_READ_OK ? result : read_block_end(cursor, envelope, problem);
}

int envelope_read_blocks(const unsigned char *bytes, int64_t size, EnvelopeSet *set,
                         EnvelopeProblem *problem) {
    set->envelopes = nullptr;
    set->count = 0;
    problem->line = 0;
    problem->text[0] = '\0';

    LineCursor cursor = {bytes, size, 0, 0};
    Line line;
    int64_t blocks = 0;
    while (next_line(&cursor, &line)) {
        blocks += first_word_is(&line, "Channel", 7);
    }
    if (blocks > INT32_MAX) {
        return refuse(problem, 0, "more than %d channel blocks", INT32_MAX);
    }
    size_t array_bytes = 0;
    if (blocks > 0) {
        if (!heap_array_bytes(blocks, sizeof(Envelope), &array_bytes) ||
            (set->envelopes = (Envelope *)heap_alloc(array_bytes)) == nullptr) {
            return ENVELOPE_READ_NO_MEMORY;
        }
    }

    cursor = {bytes, size, 0, 0};
    while (next_line(&cursor, &line)) {
        if (first_word_is(&line, "Channel", 7)) {
            Words words;
            split_words(&line, cursor.number, &words);
            int result = read_block(&cursor, &words, set, problem);
            if (result != ENVELOPE_READ_OK) {
                return result;
            }
        }
    }
    return ENVELOPE_READ_OK;
}

// --- The command's reading of the same bytes ---------------------------------

// Notes whether the command's reader skipped a block: with every count
// checked above, only for want of memory.
struct SkipWatch {
    int skipped;
};

static void watch_block_found(void *, int, const char *, int64_t) {}
static void watch_count_read(void *, int, const char *, double, int32_t, int64_t) {}
static void watch_block_replaced(void *, int, int32_t) {}
static void watch_block_skipped(void *context, int) {
    ((SkipWatch *)context)->skipped = 1;
}
static void watch_key_read(void *, int, int32_t, const char *, MotionKey, int, int64_t) {}
static void watch_keys_repeated(void *, int, int32_t, int32_t, MotionKey, int, int64_t) {}

// The leading digit of a channel number: the command's marker test finds
// "Channel 1" in "Channel 1", "Channel 12" and "Channel 150" alike.
static int32_t leading_digit(int32_t number) {
    while (number >= 10) {
        number /= 10;
    }
    return number;
}

// The block the command takes for `channel` (0 to 2): the last one whose
// marker holds that channel's marker text, or null.
static const Envelope *block_the_command_takes(const EnvelopeSet *set, int32_t channel) {
    const Envelope *taken = nullptr;
    for (int32_t i = 0; i < set->count; i++) {
        if (leading_digit(set->envelopes[i].channel) == channel) {
            taken = &set->envelopes[i];
        }
    }
    return taken;
}

static int same_keys(const ChannelTrack *track, const Envelope *envelope) {
    int32_t count = envelope != nullptr ? envelope->count : 0;
    if (track->count != count) {
        return 0;
    }
    for (int32_t i = 0; i < count; i++) {
        MotionKey key = {envelope->keys[i].value, envelope->keys[i].time};
        if (memcmp(&key, &track->keys[i], sizeof key) != 0) {
            return 0;
        }
    }
    return 1;
}

static int compare_with_command(const unsigned char *bytes, int64_t size, const EnvelopeSet *set,
                                EnvelopeProblem *problem) {
    TextStream *stream = (TextStream *)heap_alloc(sizeof(TextStream));
    if (stream == nullptr) {
        return ENVELOPE_READ_NO_MEMORY;
    }
    SkipWatch watch = {0};
    ReadObserver observer = {&watch,
                             watch_block_found,
                             watch_count_read,
                             watch_block_replaced,
                             watch_block_skipped,
                             watch_key_read,
                             watch_keys_repeated};
    text_stream_attach_memory(stream, bytes, size);
    MotionTracks tracks = read_motion_file_observed(stream, &observer);
    text_stream_close(stream);
    heap_free(stream);

    int result = ENVELOPE_READ_OK;
    for (int32_t channel = 0; channel < 3 && result == ENVELOPE_READ_OK; channel++) {
        const Envelope *own = envelope_of_channel(set, channel);
        const Envelope *taken = block_the_command_takes(set, channel);
        if (taken != own) {
            result = refuse(problem, taken->line,
                            "the command reads this block of Channel %d as channel %d, so its "
                            "curve would not follow this motion",
                            (int)taken->channel, (int)channel);
        } else if (!same_keys(&tracks.tracks[channel], own)) {
            result = watch.skipped ? ENVELOPE_READ_NO_MEMORY
                                   : refuse(problem, own != nullptr ? own->line : 0,
                                            "the command reads other keys for channel %d than "
                                            "this block holds (a line it reads otherwise)",
                                            (int)channel);
        }
    }
    release_motion_tracks(&tracks);
    return result;
}

int envelope_read(const unsigned char *bytes, int64_t size, EnvelopeSet *set,
                  EnvelopeProblem *problem) {
    int result = envelope_read_blocks(bytes, size, set, problem);
    return result != ENVELOPE_READ_OK ? result : compare_with_command(bytes, size, set, problem);
}
