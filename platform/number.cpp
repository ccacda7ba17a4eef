// Text to double with the exact behaviour of glibc's strtod in the "C" locale,
// except that hexadecimal input is always correctly rounded (see round_binary).
// Everything here is plain arithmetic on the characters: no C runtime call,
// no locale, no errno. Decimal rounding is delegated to fast_float, which is
// header-only and handles any number of significant digits exactly.
#include "platform/number.h"

#include <stdint.h>

// fast_float's single assert would call the C runtime's failure handler.
#ifndef NDEBUG
#define NDEBUG
#endif
#include <fast_float/fast_float.h>

namespace {

const uint64_t sign_bit = uint64_t(1) << 63;
const uint64_t infinity_bits = uint64_t(0x7FF) << 52;
const uint64_t quiet_nan_bits = infinity_bits | (uint64_t(1) << 51);
// glibc writes a nan(chars) payload through a 19 + 32 bit field beside the
// quiet bit, so only the low 51 bits of the number survive.
const uint64_t nan_payload_mask = (uint64_t(1) << 51) - 1;

// Exponents written in the text saturate here: far beyond any finite result
// yet small enough that adding a string length cannot overflow an int64_t.
const int64_t exponent_cap = 100000000000000000; // 1e17

// Significant decimal digits handed to fast_float. Deciding the rounding of a
// double never needs more than 767; the rest only matters as "nonzero or not".
const int kept_decimal_digits = 780;

// Numbers of up to this many characters are converted where they stand.
const int short_number_length = 64;

double from_bits(uint64_t bits) {
    return __builtin_bit_cast(double, bits);
}

uint64_t to_bits(double value) {
    return __builtin_bit_cast(uint64_t, value);
}

double with_sign(double magnitude, bool negative) {
    return from_bits(to_bits(magnitude) | (negative ? sign_bit : 0));
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Value of a hexadecimal digit, or -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// True when `text` starts with the lower-case letters of `word` in any case.
// Stops at the first difference, so never reads past a terminator.
bool starts_with_word(const char *text, const char *word) {
    for (; *word != '\0'; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
        if (c != *word) {
            return false;
        }
    }
    return true;
}

// Reads an optional sign and decimal digits after an exponent letter. Returns
// the position after the digits, or null when no digit follows (the letter is
// then not part of the number).
const char *scan_exponent(const char *p, int64_t *exponent) {
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!is_digit(*p)) {
        return nullptr;
    }
    int64_t value = 0;
    for (; is_digit(*p); ++p) {
        if (value < exponent_cap) {
            value = value * 10 + (*p - '0');
        }
    }
    *exponent = negative ? -value : value;
    return p;
}

// Writes a decimal integer of magnitude below 10^6 with its sign. Plain int:
// 64-bit division would need a runtime helper on 32-bit targets.
char *write_exponent(char *out, int value) {
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    char digits[8];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

// Decimal number at `p` (just after any sign). Returns the end of the number
// or null when there is none. One algorithm, argued step by step in its
// comments (the exact short form, the fast ordinary form, then the copy of
// the significant digits), kept whole so that the argument reads in order.
const char *scan_decimal(const char *p, double *magnitude) {
    // All digits, before and after the point, read as one integer on the
    // way; it is only used when there are at most 19 of them, so that it
    // cannot have wrapped.
    uint64_t mantissa = 0;
    const char *int_begin = p;
    while (is_digit(*p)) {
        mantissa = mantissa * 10 + uint64_t(*p - '0');
        ++p;
    }
    const char *int_end = p;
    const char *frac_begin = p;
    const char *frac_end = p;
    if (*p == '.') {
        frac_begin = p + 1;
        frac_end = frac_begin;
        while (is_digit(*frac_end)) {
            mantissa = mantissa * 10 + uint64_t(*frac_end - '0');
            ++frac_end;
        }
        p = frac_end;
    }
    if (int_begin == int_end && frac_begin == frac_end) {
        return nullptr;
    }
    int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char *after = scan_exponent(p + 1, &exponent);
        if (after != nullptr) {
            p = after;
        }
    }

    // Up to 19 digits, so that the integer read on the way is exact, and
    // often a power of ten small enough for the one exact operation.
    int64_t fraction_digits = frac_end - frac_begin;
    if ((int_end - int_begin) + fraction_digits <= 19 &&
        exact_short_decimal(mantissa, exponent - fraction_digits, 0, magnitude)) {
        return p;
    }

    // A number of ordinary length, which is nearly every number read, goes to
    // fast_float as it stands in the text: its grammar takes exactly the
    // digits, point and exponent scanned above, and it rounds correctly, so
    // the result is the one the copy below gives, without the copy.
    if (p - int_begin <= short_number_length) {
        double value = 0.0;
        fast_float::from_chars(int_begin, p, value, fast_float::chars_format::general);
        *magnitude = value;
        return p;
    }

    // Find the first nonzero digit; the value is 0.d1d2d3... * 10^point.
    const char *first = int_begin;
    while (first != int_end && *first == '0') {
        ++first;
    }
    int64_t point = 0;
    if (first != int_end) {
        point = int64_t(int_end - first);
    } else {
        first = frac_begin;
        while (first != frac_end && *first == '0') {
            ++first;
        }
        if (first == frac_end) {
            *magnitude = 0.0;
            return p;
        }
        point = -int64_t(first - frac_begin);
    }
    point += exponent;
    // Above, the value is at least 10^310, beyond the largest double; below,
    // it is under 10^-330, less than half the smallest subnormal.
    if (point > 310) {
        *magnitude = from_bits(infinity_bits);
        return p;
    }
    if (point < -330) {
        *magnitude = 0.0;
        return p;
    }

    // Copy the significant digits, dropping the point. Beyond the kept ones
    // a single '1' stands for "something nonzero follows", which lies on the
    // same side of every rounding boundary as the true tail.
    char buffer[kept_decimal_digits + 16];
    int count = 0;
    bool more = false;
    for (const char *d = first; d != frac_end; ++d) {
        if (d == int_end) {
            d = frac_begin;
            if (d == frac_end) {
                break;
            }
        }
        if (count < kept_decimal_digits) {
            buffer[count++] = *d;
        } else if (*d != '0') {
            more = true;
            break;
        }
    }
    if (more) {
        buffer[count++] = '1';
    } else {
        while (buffer[count - 1] == '0') {
            --count;
        }
    }
    char *out = buffer + count;
    *out++ = 'e';
    // Both terms are small here, so the exponent fits an int.
    out = write_exponent(out, int(point) - count);

    double value = 0.0;
    fast_float::from_chars(buffer, out, value, fast_float::chars_format::general);
    *magnitude = value;
    return p;
}

// Rounds m * 2^exponent (m nonzero, `sticky` meaning nonzero bits below m)
// to the nearest double, ties to even, in one step for normal and subnormal
// results alike. glibc rounds a subnormal hexadecimal result twice (to 53
// bits, then to the subnormal grid without the bit the first step dropped)
// and so can land one unit too low; we don't.
double round_binary(uint64_t m, int64_t exponent, bool sticky) {
    while ((m >> 63) == 0) {
        m <<= 1;
        --exponent;
    }
    // Weight of the leading bit.
    int64_t top = exponent + 63;
    if (top > 1023) {
        return from_bits(infinity_bits);
    }
    // Bits of m kept: 53 for a normal result, fewer on the subnormal grid,
    // whose unit is 2^-1074. Below 2^-1075 nothing is kept and nothing
    // rounds up.
    int64_t kept_bits = top >= -1022 ? 53 : top + 1075;
    if (kept_bits < 0) {
        return 0.0;
    }
    int drop = int(64 - kept_bits);
    uint64_t kept = drop < 64 ? m >> drop : 0;
    uint64_t half = uint64_t(1) << (drop - 1);
    bool round = (m & half) != 0;
    bool below = (m & (half - 1)) != 0 || sticky;
    if (round && (below || (kept & 1) != 0)) {
        ++kept;
    }
    if (top < -1022) {
        // A carry out of the largest subnormal gives the smallest normal's
        // bits by itself.
        return from_bits(kept);
    }
    // kept holds the implicit bit; a carry out of the mantissa moves into
    // the exponent field by itself, up to infinity.
    return from_bits((uint64_t(top + 1022) << 52) + kept);
}

// Hexadecimal number; `p` points at the '0' of "0x". Always converts at
// least that '0'.
const char *scan_hex(const char *p, double *magnitude) {
    const char *zero_end = p + 1;
    p += 2;
    uint64_t m = 0;
    int digits_kept = 0;
    bool nonzero = false;
    bool sticky = false;
    int64_t exponent = 0;
    bool any_digit = false;
    for (; hex_value(*p) >= 0; ++p) {
        int d = hex_value(*p);
        any_digit = true;
        if (!nonzero && d == 0) {
            continue;
        }
        nonzero = true;
        if (digits_kept < 16) {
            m = (m << 4) | uint64_t(d);
            ++digits_kept;
        } else {
            sticky = sticky || d != 0;
            exponent += 4;
        }
    }
    if (*p == '.') {
        const char *q = p + 1;
        for (; hex_value(*q) >= 0; ++q) {
            int d = hex_value(*q);
            any_digit = true;
            if (!nonzero && d == 0) {
                exponent -= 4;
                continue;
            }
            nonzero = true;
            if (digits_kept < 16) {
                m = (m << 4) | uint64_t(d);
                ++digits_kept;
                exponent -= 4;
            } else {
                sticky = sticky || d != 0;
            }
        }
        if (any_digit) {
            p = q;
        }
    }
    if (!any_digit) {
        *magnitude = 0.0;
        return zero_end;
    }
    if (*p == 'p' || *p == 'P') {
        int64_t written = 0;
        const char *after = scan_exponent(p + 1, &written);
        if (after != nullptr) {
            p = after;
            exponent += written;
        }
    }
    *magnitude = nonzero ? round_binary(m, exponent, sticky) : 0.0;
    return p;
}

// Reads "(chars)" after "nan" the way glibc does: the chars as an unsigned
// number in C notation (0x hex, leading-0 octal, else decimal), saturating,
// becoming the payload only if the whole sequence is that number. Returns
// the end of the ')' or null when there is no valid sequence.
const char *scan_nan_payload(const char *p, uint64_t *payload) {
    const char *begin = p + 1;
    const char *close = begin;
    while (is_digit(*close) || (*close >= 'a' && *close <= 'z') ||
           (*close >= 'A' && *close <= 'Z') || *close == '_') {
        ++close;
    }
    if (*close != ')') {
        return nullptr;
    }
    const char *d = begin;
    int base = 10;
    if (d[0] == '0' && (d[1] == 'x' || d[1] == 'X') && hex_value(d[2]) >= 0) {
        base = 16;
        d += 2;
    } else if (d[0] == '0') {
        base = 8;
    }
    const uint64_t max = ~uint64_t(0);
    const uint64_t limit = base == 16 ? max / 16 : base == 8 ? max / 8 : max / 10;
    uint64_t value = 0;
    for (; d != close; ++d) {
        int digit = hex_value(*d);
        if (digit < 0 || digit >= base) {
            break;
        }
        if (value > limit) {
            value = max;
            continue;
        }
        uint64_t scaled = value * uint64_t(base);
        value = scaled + uint64_t(digit);
        if (value < scaled) {
            value = max;
        }
    }
    *payload = d == close ? value & nan_payload_mask : 0;
    return close + 1;
}

} // namespace

const double EXACT_POWERS_OF_TEN[EXACT_POWER_OF_TEN_LIMIT + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double text_to_double(const char *text, const char **end) {
    const char *p = text;
    while (is_space(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }

    double magnitude = 0.0;
    const char *stop = nullptr;
    if (is_digit(*p) || (*p == '.' && is_digit(p[1]))) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            stop = scan_hex(p, &magnitude);
        } else {
            stop = scan_decimal(p, &magnitude);
        }
    } else if (starts_with_word(p, "inf")) {
        magnitude = from_bits(infinity_bits);
        stop = starts_with_word(p + 3, "inity") ? p + 8 : p + 3;
    } else if (starts_with_word(p, "nan")) {
        uint64_t payload = 0;
        stop = p + 3;
        if (*stop == '(') {
            const char *after = scan_nan_payload(stop, &payload);
            if (after != nullptr) {
                stop = after;
            }
        }
        magnitude = from_bits(quiet_nan_bits | payload);
    }

    if (stop == nullptr) {
        if (end != nullptr) {
            *end = text;
        }
        return 0.0;
    }
    if (end != nullptr) {
        *end = stop;
    }
    return with_sign(magnitude, negative);
}
