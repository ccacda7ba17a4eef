#include "motion/key_line.h"

#include "platform/number.h"
#include "platform/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// --- The usual key line, many bytes at a time ----------------------------
//
// A baked motion file's key lines are "  Key 0.0282604454 0.0333333333 0 0 ...":
// blanks, "Key", a blank, and two plain decimals (a sign, digits, a point,
// no exponent) each ended by a blank. Their digits are found sixteen bytes at
// a time and combined eight at a time, where the byte-by-byte scan spends
// most of its time on mispredicted loop exits. Whatever the quick way does
// not fully recognise goes to parse_key_line.

// The number of decimal digits at `p`, counting at most 16. Reads the 16
// bytes at `p`.
static inline int digit_run(const char *p) {
#if defined(__SSE2__)
    __m128i chunk = _mm_loadu_si128((const __m128i *)p);
    // Signed compares: bytes from 0x80 up are negative and fail the first.
    __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('0' - 1)),
                                   _mm_cmplt_epi8(chunk, _mm_set1_epi8('9' + 1)));
    unsigned mask = (unsigned)_mm_movemask_epi8(digits);
    return __builtin_ctz(~mask); // bit 16 of ~mask is always set
#else
    int count = 0;
    while (count < 16 && p[count] >= '0' && p[count] <= '9') {
        count++;
    }
    return count;
#endif
}

// The value of the `count` (0 to 8) digits at `p`. Reads the 8 bytes at `p`.
static inline uint64_t eight_digit_value(const char *p, int count) {
    if (count == 0) {
        return 0;
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word;
    __builtin_memcpy(&word, p, 8);
    // Every digit byte becomes 0 to 9; a borrow from a byte past the digits
    // only moves into later bytes, which the shift drops. The shift puts
    // zero digits in front, so that the first digit is the most significant
    // of eight. Then fast_float's combination of eight digits.
    word -= 0x3030303030303030ULL;
    word <<= 8 * (8 - count);
    word = word * 10 + (word >> 8);
    const uint64_t mask = 0x000000FF000000FFULL;
    word = (((word & mask) * (100 + (1000000ULL << 32))) +
            (((word >> 16) & mask) * (1 + (10000ULL << 32)))) >>
           32;
    return word & 0xFFFFFFFFULL;
#else
    uint64_t value = 0;
    for (int i = 0; i < count; i++) {
        value = value * 10 + (uint64_t)(p[i] - '0');
    }
    return value;
#endif
}

static const uint64_t POWERS_OF_TEN[16] = {1ULL,
                                           10ULL,
                                           100ULL,
                                           1000ULL,
                                           10000ULL,
                                           100000ULL,
                                           1000000ULL,
                                           10000000ULL,
                                           100000000ULL,
                                           1000000000ULL,
                                           10000000000ULL,
                                           100000000000ULL,
                                           1000000000000ULL,
                                           10000000000000ULL,
                                           100000000000000ULL,
                                           1000000000000000ULL};

// The value of the `count` (0 to 15) digits at `p`. Reads the 16 bytes at `p`.
static inline uint64_t run_value(const char *p, int count) {
    if (count <= 8) {
        return eight_digit_value(p, count);
    }
    return eight_digit_value(p, 8) * POWERS_OF_TEN[count - 8] + eight_digit_value(p + 8, count - 8);
}

// The most bytes a plain decimal's reads span: a sign, 15 digits, the point
// and the 16 bytes read after it.
enum { PLAIN_DECIMAL_READ = 33 };

// A plain decimal: its digits (leading zeros included) as one integer, how
// many of them follow the point, and its sign.
struct PlainDecimal {
    uint64_t digits;
    int fraction;
    int negative;
};

// Powers of ten that doubles hold exactly.
static const double EXACT_POWERS_OF_TEN[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The largest integer below which every integer is a double.
static const uint64_t EXACT_DOUBLE_INTEGERS = (uint64_t)1 << 53;

// A plain decimal at `p` whose value one exact division gives: an optional
// sign, digits with an optional point (fewer than 16 on either side, at least
// one in all) and no exponent, whose digits read as an integer of at most
// 2^53. Returns the end of its digits, or null for any other text; the
// caller then checks what follows. Bytes up to PLAIN_DECIMAL_READ from `p`
// must lie before `limit`.
static inline const char *plain_decimal(const char *p, const char *limit, PlainDecimal *number) {
    if (limit - p < PLAIN_DECIMAL_READ) {
        return nullptr;
    }
    number->negative = *p == '-';
    if (*p == '-' || *p == '+') {
        p++;
    }
    int whole = digit_run(p);
    if (whole == 16) {
        return nullptr;
    }
    uint64_t digits = run_value(p, whole);
    p += whole;
    int fraction = 0;
    if (*p == '.') {
        fraction = digit_run(p + 1);
        if (fraction == 16 || whole + fraction > 19) {
            return nullptr;
        }
        digits = digits * POWERS_OF_TEN[fraction] + run_value(p + 1, fraction);
        p += 1 + fraction;
    }
    if (whole + fraction == 0 || digits > EXACT_DOUBLE_INTEGERS) {
        return nullptr;
    }
    number->digits = digits;
    number->fraction = fraction;
    return p;
}

// The decimal's value: the digits, exact as a double, divided by an exact
// power of ten, rounded once. That is the correctly rounded value, which is
// what text_to_double gives for the same text (its own first way for such
// numbers is this very division) as long as the rounding is to nearest.
static inline double plain_decimal_value(const PlainDecimal *number) {
    double magnitude = (double)number->digits;
    if (number->fraction > 0) {
        magnitude = magnitude / EXACT_POWERS_OF_TEN[number->fraction];
    }
    return number->negative ? -magnitude : magnitude;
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
    PlainDecimal value;
    PlainDecimal time;
    const char *end = plain_decimal(p + 4, limit, &value);
    if (end == nullptr || *end != ' ') {
        return 0;
    }
    end = plain_decimal(end + 1, limit, &time);
    if (end == nullptr || !(*end == ' ' || *end == '\n' || *end == '\0')) {
        return 0;
    }
    if (!rounds_to_nearest_now()) {
        return 0;
    }
    key->value = plain_decimal_value(&value);
    key->time = plain_decimal_value(&time);
    return 1;
}
