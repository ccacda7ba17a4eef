#include "formats/shortest_decimal.h"

#include <stdint.h>
#include <string.h>

namespace {

struct Power128 {
    uint64_t high;
    uint64_t low;
};

enum { POWER_MIN = -292, POWER_MAX = 324 };

const Power128 POWERS_OF_TEN[POWER_MAX - POWER_MIN + 1] = {
#include "formats/power_of_ten_table.inc"
};

// floor(log2(10^e)), floor(log10(2^e)) and floor(log10(3/4 * 2^e)), exact
// over the exponents a double can need (formats/make_power_table.py checks
// them against exact arithmetic).
int32_t floor_log2_pow10(int32_t e) {
    return (e * 1741647) >> 19;
}

int32_t floor_log10_pow2(int32_t e) {
    return (e * 1262611) >> 22;
}

int32_t floor_log10_three_quarters_pow2(int32_t e) {
    return (e * 1262611 - 524031) >> 22;
}

// The high 64 bits of a * b, and the low ones in `low`.
uint64_t multiply_high(uint64_t a, uint64_t b, uint64_t *low) {
#if defined(__SIZEOF_INT128__) && !defined(SKEILO_PORTABLE_MULTIPLY)
    unsigned __int128 product = (unsigned __int128)a * b;
    *low = (uint64_t)product;
    return (uint64_t)(product >> 64);
#else
    uint64_t a0 = a & 0xffffffffu, a1 = a >> 32;
    uint64_t b0 = b & 0xffffffffu, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    *low = (middle << 32) | (p00 & 0xffffffffu);
    return p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
#endif
}

// floor(g * cp / 2^128), with its lowest bit set when the product has a
// fraction (rounding to odd).
uint64_t round_to_odd(const Power128 &g, uint64_t cp) {
    uint64_t x_low;
    uint64_t x_high = multiply_high(g.low, cp, &x_low);
    uint64_t y_low;
    uint64_t y_high = multiply_high(g.high, cp, &y_low);
    uint64_t z = y_low + x_high;
    uint64_t carry = z < y_low;
    return (y_high + carry) | (z > 1);
}

struct Decimal {
    uint64_t digits; // without trailing zeros
    int32_t exponent;
};

// The digits end in a zero for most short decimals (a key written with
// nine digits comes out with seventeen): halving steps, then single ones.
void remove_trailing_zeros(Decimal *decimal) {
    // Constant divisors, so that each step is a multiplication.
    if (decimal->digits % 100000000 == 0) {
        decimal->digits /= 100000000;
        decimal->exponent += 8;
    }
    if (decimal->digits % 10000 == 0) {
        decimal->digits /= 10000;
        decimal->exponent += 4;
    }
    if (decimal->digits % 100 == 0) {
        decimal->digits /= 100;
        decimal->exponent += 2;
    }
    while (decimal->digits % 10 == 0) {
        decimal->digits /= 10;
        decimal->exponent++;
    }
}

// The shortest decimal digits * 10^exponent that reads back as c * 2^q.
Decimal shortest_decimal(uint64_t c, int32_t q, int lower_boundary_is_closer) {
    int even = (c & 1) == 0;
    uint64_t cbl = 4 * c - 2 + (uint64_t)lower_boundary_is_closer;
    uint64_t cb = 4 * c;
    uint64_t cbr = 4 * c + 2;
    int32_t k = lower_boundary_is_closer ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
    int32_t h = q + floor_log2_pow10(-k) + 1; // 1 to 4
    const Power128 &g = POWERS_OF_TEN[-k - POWER_MIN];
    uint64_t vbl = round_to_odd(g, cbl << h);
    uint64_t vb = round_to_odd(g, cb << h);
    uint64_t vbr = round_to_odd(g, cbr << h);
    uint64_t lower = vbl + !even;
    uint64_t upper = vbr - !even;
    uint64_t s = vb / 4;
    Decimal result;
    result.exponent = k;
    int chosen = 0;
    if (s >= 10) {
        uint64_t sp = s / 10;
        int up_inside = lower <= 40 * sp;
        int wp_inside = 40 * sp + 40 <= upper;
        if (up_inside != wp_inside) {
            result.digits = sp + (uint64_t)wp_inside;
            result.exponent = k + 1;
            chosen = 1;
        }
    }
    if (!chosen) {
        int u_inside = lower <= 4 * s;
        int w_inside = 4 * s + 4 <= upper;
        if (u_inside != w_inside) {
            result.digits = s + (uint64_t)w_inside;
        } else {
            uint64_t mid = 4 * s + 2;
            int round_up = vb > mid || (vb == mid && (s & 1) != 0);
            result.digits = s + (uint64_t)round_up;
        }
    }
    remove_trailing_zeros(&result);
    return result;
}

const char TWO_DIGITS[] = "0001020304050607080910111213141516171819202122232425262728293031323334"
                          "3536373839404142434445464748495051525354555657585960616263646566676869"
                          "707172737475767778798081828384858687888990919293949596979899";

// Writes the decimal digits of `n` ending just before `end`.
void write_digits_before(char *end, uint64_t n) {
    char *p = end;
    while (n >= 100) {
        p -= 2;
        memcpy(p, TWO_DIGITS + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        memcpy(p - 2, TWO_DIGITS + 2 * n, 2);
    } else {
        p[-1] = (char)('0' + n);
    }
}

int digit_count(uint64_t n) {
    int count = 1;
    for (uint64_t power = 10; count < 20 && n >= power; power *= 10) {
        count++;
    }
    return count;
}

// Writes `count` copies of `c` (a few at most) at `out`.
void write_repeated(char *out, char c, int count) {
    for (int i = 0; i < count; i++) {
        out[i] = c;
    }
}

} // namespace

// The digits go straight to their places (no copies of variable length, which
// cost as much as the digits themselves).
size_t shortest_decimal_text(char *text, double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    uint32_t biased = (uint32_t)(bits >> 52) & 0x7ff;
    uint64_t fraction = bits & ((UINT64_C(1) << 52) - 1);
    if (biased == 0 || biased >= 1023 + 53) {
        return 0;
    }
    Decimal decimal = shortest_decimal(fraction | (UINT64_C(1) << 52), (int32_t)biased - 1075,
                                       fraction == 0 && biased > 1);

    int count = digit_count(decimal.digits);
    int point = decimal.exponent + count; // digits before the decimal point
    int power = point - 1;                // the exponent form's exponent
    int magnitude = power < 0 ? -power : power;
    int exponent_length = count + (count > 1) + 2 + (magnitude >= 100 ? 3 : 2);
    int plain_length = point >= count ? point : point > 0 ? count + 1 : 2 - point + count;

    char *out = text;
    if (bits >> 63) {
        *out++ = '-';
    }
    if (plain_length <= exponent_length) {
        if (point >= count) { // an integer: the digits, then zeros
            write_digits_before(out + count, decimal.digits);
            write_repeated(out + count, '0', point - count);
        } else if (point > 0) { // the digits one place on, the first `point` moved back
            write_digits_before(out + count + 1, decimal.digits);
            for (int i = 0; i < point; i++) {
                out[i] = out[i + 1];
            }
            out[point] = '.';
        } else {
            out[0] = '0';
            out[1] = '.';
            write_repeated(out + 2, '0', -point);
            write_digits_before(out + plain_length, decimal.digits);
        }
        out += plain_length;
    } else {
        write_digits_before(out + count + 1, decimal.digits);
        out[0] = out[1];
        if (count > 1) {
            out[1] = '.';
            out += count + 1;
        } else {
            out += 1;
        }
        *out++ = 'e';
        *out++ = power < 0 ? '-' : '+';
        if (magnitude >= 100) {
            *out++ = (char)('0' + magnitude / 100);
            magnitude %= 100;
        }
        memcpy(out, TWO_DIGITS + 2 * magnitude, 2);
        out += 2;
    }
    return (size_t)(out - text);
}
