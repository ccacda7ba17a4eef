#include "motion/key_line.h"

#include "platform/byte_scan.h"
#include "platform/number.h"
#include "platform/text.h"

// Working texts for the value and the time. A key line is at most 254
// characters, so either part, with its terminator, always fits.
enum { KEY_PART_SIZE = 256 };

static MotionKey missing_key() {
    MotionKey key;
    key.value = MISSING_KEY_VALUE;
    key.time = MISSING_KEY_TIME;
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

// Where the key of a key line stands: the start of its rest R and the first
// blank in R, between the value and the time. Returns 0 for a line without a
// usable key.
static int split_key_line(const char *line, size_t *rest_start, size_t *blank) {
    const char *key = text_find(line, "Key");
    if (key == nullptr) {
        return 0;
    }

    // The rest R starts at the second character after "Key" (the separator
    // right after it is passed over, whatever it is) and ends before the
    // newline that ends the line, if there is one. It needs a blank between
    // the value and the time. A blank found before the terminator always lies
    // inside R, as the one character that may stand between R and the
    // terminator is that newline; so the line's length is never needed.
    size_t start = (size_t)(key - line) + 4;
    if (line[start - 1] == '\0') {
        return 0; // not even a separator after "Key"
    }
    size_t at = start;
    while (line[at] != '\0' && line[at] != ' ') {
        at++;
    }
    if (line[at] == '\0') {
        return 0;
    }
    *rest_start = start;
    *blank = at;
    return 1;
}

int key_line_holds_key(const char *line) {
    size_t rest_start = 0;
    size_t blank = 0;
    return split_key_line(line, &rest_start, &blank);
}

MotionKey parse_key_line(const char *line) {
    size_t rest_start = 0;
    size_t blank = 0;
    if (!split_key_line(line, &rest_start, &blank)) {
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

// --- The usual key line, many bytes at a time ----------------------------
//
// A baked motion file's key lines are "  Key 0.0282604454 0.0333333333 0 0 ...":
// blanks, "Key", a blank, and two plain decimals (a sign, digits, a point,
// no exponent) each ended by a blank. Their digits are found and, for a
// number that fits sixteen bytes, combined sixteen bytes at a time (longer
// ones eight at a time), where the byte-by-byte scan spends most of its
// time on mispredicted loop exits; the number conversion's short-decimal
// path then makes the double. Whatever the quick way does not fully
// recognise goes to parse_key_line.

// The value of the `count` (0 to 8) digits at `p`. Reads the 8 bytes at `p`
// as one little-endian word (every build is x86), so the first digit is its
// lowest byte.
static inline uint64_t digits_value(const char *p, int count) {
    if (count == 0) {
        return 0;
    }
    uint64_t word;
    __builtin_memcpy(&word, p, 8);
    // Each digit byte becomes 0 to 9; the bytes past the digits are pushed
    // out at the top, and zero digits come in at the bottom, in front of the
    // first digit, so that the word holds eight digits of the same value.
    word = (word - 0x3030303030303030ULL) << (8 * (8 - count));
    // Neighbours joined, halving the number of fields each time: each field
    // times its power of ten plus the field after it (the next less
    // significant one, the next higher in the word), and every other field
    // kept. Eight digits of 8 bits become four pairs of 16 (0 to 99), two
    // quads of 32 (0 to 9999), then the whole; no field overflows into the
    // next, and the bits above the kept fields are dropped.
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFULL;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFULL;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFULL;
}

// The value of the `count` (0 to 16) digits at `p`: the last eight, and the
// ones before them in front. Reads the 16 bytes at `p`.
static inline uint64_t run_value(const char *p, int count) {
    if (count <= 8) {
        return digits_value(p, count);
    }
    return digits_value(p, count - 8) * 100000000 + digits_value(p + count - 8, 8);
}

// The most bytes a plain decimal's reads span: a sign, 15 digits, the point
// and the 16 bytes read after it.
enum { PLAIN_DECIMAL_READ = 33 };

// A plain decimal at `p`: an optional sign, digits with an optional point
// (at least one digit in all) and no exponent. Returns the end of its digits
// with its value in *value when the short-decimal conversion takes it, or
// null for any other text; the caller then checks what follows. Bytes up to
// PLAIN_DECIMAL_READ from `p` must lie before `limit`.
static inline const char *plain_decimal(const char *p, const char *limit, double *value) {
    if (limit - p < PLAIN_DECIMAL_READ) {
        return nullptr;
    }
    int negative = *p == '-';
    if (*p == '-' || *p == '+') {
        p++;
    }
    // The usual number, its digits, its point and the byte after them all
    // in the sixteen bytes at `p`, takes one pass over them.
    unsigned digits = digit_mask(p);
    int whole = __builtin_ctz(~digits);
    int length = whole;
    int fraction = 0;
    if (whole < 16 && p[whole] == '.') {
        fraction = __builtin_ctz(~(digits >> (whole + 1)));
        length = whole + 1 + fraction;
    }
    if (length < 16) {
        if (whole + fraction == 0 ||
            !exact_short_decimal(plain_digits_value(p, whole, whole + fraction), whole - 15,
                                 negative, value)) {
            return nullptr;
        }
        return p + length;
    }
    // A longer one: up to 15 digits on either side of the point and 19 in
    // all, eight at a time.
    if (whole == 16) {
        return nullptr;
    }
    uint64_t number = run_value(p, whole);
    p += whole;
    if (*p == '.') {
        fraction = digit_run(p + 1);
        if (fraction == 16 || whole + fraction > 19) {
            return nullptr;
        }
        // The power of ten is exact, and whole digits before fifteen or
        // fewer fraction digits (nineteen in all) fit 64 bits.
        uint64_t shift = (uint64_t)(int64_t)EXACT_POWERS_OF_TEN[fraction];
        number = number * shift + run_value(p + 1, fraction);
        p += 1 + fraction;
    }
    if (!exact_short_decimal(number, -fraction, negative, value)) {
        return nullptr;
    }
    return p;
}

int parse_plain_key_line(const char *text, int32_t readable, MotionKey *key) {
    const char *limit = text + readable;
    // Blanks before "Key" hold no other "Key", so this is its first place.
    // The separator after it must leave the line going. Every test below
    // stops at the line's end, so nothing after it decides anything.
    const char *p = text;
    while (*p == ' ') {
        p++;
    }
    if (!(p[0] == 'K' && p[1] == 'e' && p[2] == 'y' && p[3] != '\0' && p[3] != '\n')) {
        return 0;
    }
    // The value must end at a blank, which is then the first blank of the
    // rest; the time may end the line or be followed by more fields.
    double value = 0.0;
    double time = 0.0;
    const char *end = plain_decimal(p + 4, limit, &value);
    if (end == nullptr || *end != ' ') {
        return 0;
    }
    end = plain_decimal(end + 1, limit, &time);
    if (end == nullptr || !(*end == ' ' || *end == '\n' || *end == '\0')) {
        return 0;
    }
    key->value = value;
    key->time = time;
    return 1;
}
