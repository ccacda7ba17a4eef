// Text to double, exactly as the C library's strtod in the "C" locale, but
// with no locale and no C runtime underneath, so that every build of the
// program reads the same number from the same text. The one difference from
// glibc: a hexadecimal number with a subnormal result is rounded once,
// correctly, where glibc rounds it twice and can land one unit low.
#ifndef SKEILO_NUMBER_H
#define SKEILO_NUMBER_H

#include <stdint.h>

// Skips leading white space, then converts the longest prefix that forms a
// decimal or hexadecimal floating number, "inf", "infinity", "nan" or
// "nan(chars)" (any case), with an optional sign. Returns 0.0 when nothing
// converts. When `end` is not null it receives the first character not
// converted (the start of `text` when nothing converted).
double text_to_double(const char *text, const char **end);

// --- Short decimals ----------------------------------------------------------
//
// Nearly every number in a motion file has few digits and a small power of
// ten. Such a number is one operation on two doubles that hold their values
// exactly, rounded once: the correctly rounded value, which is what
// text_to_double gives for its text. text_to_double takes this way itself,
// and the key line parser, which finds the digits by its own quicker means,
// hands them here: the rule for when one operation is exact lives only here.

// 10^0 to 10^22: the powers of ten that doubles hold exactly (10^22 is
// 2^22 * 5^22, and 5^22 is below 2^53).
enum { EXACT_POWER_OF_TEN_LIMIT = 22 };
extern const double EXACT_POWERS_OF_TEN[EXACT_POWER_OF_TEN_LIMIT + 1];

// Every integer up to 2^53 is a double exactly.
static const uint64_t EXACT_DECIMAL_DIGITS_LIMIT = (uint64_t)1 << 53;

// 3/4 of a unit in the last place of 1.0, read through volatile so that
// sums with it are made when the program runs, in its rounding mode.
static const volatile double THREE_QUARTERS_UNIT_OF_ONE = 0x1.8p-53;

// 1 when floating-point operations round to nearest, as they do unless a
// program changed the mode; only then is one operation the correct rounding.
// 1 + 3/4 of a unit lies nearer to the next double up, so rounding to
// nearest moves it and its negative away from 1; each other mode leaves one
// of the two at 1 in magnitude.
static inline int rounds_to_nearest_now() {
    double nudge = THREE_QUARTERS_UNIT_OF_ONE;
    return 1.0 + nudge == 1.0 + 0x1p-52 && -1.0 - nudge == -1.0 - 0x1p-52;
}

// The value of `digits` * 10^`power`, negated when `negative`, when one
// operation gives it correctly rounded: digits of at most 2^53, a power of
// ten a double holds exactly, and rounding to nearest. Returns 1 with the
// value in *value, or 0 (and *value untouched) when it does not apply.
static inline int exact_short_decimal(uint64_t digits, int64_t power, int negative, double *value) {
    if (digits > EXACT_DECIMAL_DIGITS_LIMIT || power < -EXACT_POWER_OF_TEN_LIMIT ||
        power > EXACT_POWER_OF_TEN_LIMIT || !rounds_to_nearest_now()) {
        return 0;
    }
    double magnitude = (double)digits;
    if (power < 0) {
        magnitude = magnitude / EXACT_POWERS_OF_TEN[-power];
    } else {
        magnitude = magnitude * EXACT_POWERS_OF_TEN[power];
    }
    *value = negative ? -magnitude : magnitude;
    return 1;
}

#endif
