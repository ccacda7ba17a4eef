// text_to_double against the C library's strtod, and for hexadecimal text
// also against an exact reference (glibc rounds some subnormal ones twice):
// the same bits and the same end for hand-picked inputs and for a large
// seeded set of generated ones. The other way, the text the tools print for
// a double: the shortest text that reads back, against printf's "%.Ng".
// Every input is placed so that its terminator is the last readable byte
// before an inaccessible page, which turns any read past it into a crash.
#include "platform/number.h"
#include "formats/point_format.h"
#include "formats/shortest_decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testkit/helpers.h"

// The fast shortest text once more with the 64-bit multiply that 32-bit builds
// use, so that it is checked here too.
#define SKEILO_PORTABLE_MULTIPLY
namespace portable {
#include "formats/shortest_decimal.cpp"
}

namespace {

struct Outcome {
    uint64_t bits;
    long end;
};

// Two pages of text room that end right before a page with no access.
const size_t GUARDED_ROOM = 8192;

// Copies `text` so that its terminator is the last byte before the guard page.
const char *place(const GuardedBytes &g, const std::string &text) {
    if (g.bytes == nullptr || text.size() + 1 > g.size) {
        return nullptr;
    }
    char *start = g.bytes + g.size - (text.size() + 1);
    std::memcpy(start, text.c_str(), text.size() + 1);
    return start;
}

Outcome convert_ours(const char *text) {
    const char *end = nullptr;
    double value = text_to_double(text, &end);
    return Outcome{double_bits(value), long(end - text)};
}

Outcome convert_libc(const char *text) {
    char *end = nullptr;
    double value = std::strtod(text, &end);
    return Outcome{double_bits(value), long(end - text)};
}

std::string printable(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x",
                          unsigned(static_cast<unsigned char>(c)));
            out += escape;
        }
    }
    return out;
}

std::string describe(const Outcome &o) {
    char text[64];
    std::snprintf(text, sizeof text, "bits %016llx end %ld",
                  static_cast<unsigned long long>(o.bits), o.end);
    return text;
}

bool same(const Outcome &a, const Outcome &b) {
    return a.bits == b.bits && a.end == b.end;
}

void expect_c_locale() {
    const char *name = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_STREQ(name, "C");
    ASSERT_STREQ(std::localeconv()->decimal_point, ".");
}

int hex_digit(char c) {
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        if (c == lower[i] || c == upper[i]) {
            return i;
        }
    }
    return -1;
}

// Exact reference for hexadecimal text, written apart from number.cpp: every
// digit becomes four bits of one long significand, and the value is rounded
// once, ties to even, onto the double grid (subnormals and overflow
// included). Returns false when the text, after space and sign, does not
// start with "0x".
bool exact_hex(const char *text, Outcome *out) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) {
        return false;
    }
    const char *zero_end = p + 1;
    p += 2;
    std::vector<bool> bits; // most significant first; value = bits * 2^scale
    int64_t scale = 0;
    bool point = false;
    for (;; ++p) {
        int d = hex_digit(*p);
        if (d >= 0) {
            for (int b = 3; b >= 0; --b) {
                bits.push_back(((d >> b) & 1) != 0);
            }
            scale -= point ? 4 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (bits.empty()) {
        *out = Outcome{negative ? uint64_t(1) << 63 : 0, long(zero_end - text)};
        return true;
    }
    if (*p == 'p' || *p == 'P') {
        const char *q = p + 1;
        bool minus = *q == '-';
        if (*q == '+' || *q == '-') {
            ++q;
        }
        if (*q >= '0' && *q <= '9') {
            int64_t written = 0;
            for (; *q >= '0' && *q <= '9'; ++q) {
                written = std::min<int64_t>(written * 10 + (*q - '0'), int64_t(1) << 40);
            }
            scale += minus ? -written : written;
            p = q;
        }
    }
    uint64_t magnitude = 0;
    size_t first = 0;
    while (first < bits.size() && !bits[first]) {
        ++first;
    }
    if (first < bits.size()) {
        const int64_t last = int64_t(bits.size()) - 1;
        const int64_t top = scale + last - int64_t(first); // weight of the leading 1
        // Weight of the lowest bit kept: 53 bits, or the subnormal unit.
        const int64_t unit = std::max<int64_t>(top - 52, -1074);
        uint64_t kept = 0;
        bool half = false;
        bool sticky = false;
        for (size_t i = first; i < bits.size(); ++i) {
            int64_t weight = scale + last - int64_t(i);
            if (weight >= unit) {
                kept |= uint64_t(bits[i]) << (weight - unit);
            } else if (weight == unit - 1) {
                half = bits[i];
            } else {
                sticky = sticky || bits[i];
            }
        }
        int64_t exponent = unit;
        if (half && (sticky || (kept & 1) != 0)) {
            ++kept;
        }
        if (kept == uint64_t(1) << 53) {
            kept >>= 1;
            ++exponent;
        }
        if (top > 1023 || exponent > 1023 - 52) {
            magnitude = uint64_t(0x7ff) << 52;
        } else if (kept >= uint64_t(1) << 52) {
            magnitude = (uint64_t(exponent + 1075) << 52) | (kept - (uint64_t(1) << 52));
        } else {
            magnitude = kept; // subnormal: the unit is 2^-1074
        }
    }
    *out = Outcome{magnitude | (negative ? uint64_t(1) << 63 : 0), long(p - text)};
    return true;
}

struct Case {
    const char *text;
    uint64_t bits;
    long end;
};

// Expected results are glibc's; the test checks them against strtod too, so
// the table cannot drift from the library it imitates.
const Case hand_picked[] = {
    {"+-1", 0x0000000000000000, 0},
    {"- 1", 0x0000000000000000, 0},
    {"", 0x0000000000000000, 0},
    {".", 0x0000000000000000, 0},
    {"-.", 0x0000000000000000, 0},
    {"1e", 0x3ff0000000000000, 1},
    {"1e+", 0x3ff0000000000000, 1},
    {"1e-x", 0x3ff0000000000000, 1},
    {"1.e5", 0x40f86a0000000000, 4},
    {"-.5", 0xbfe0000000000000, 3},
    {".5e-1", 0x3fa999999999999a, 5},
    {"5.", 0x4014000000000000, 2},
    {"  \t+1.5e3x", 0x4097700000000000, 9},
    {"\v\f\r\n-2", 0xc000000000000000, 6},
    {" ", 0x0000000000000000, 0},
    {"000000000000000000001.5", 0x3ff8000000000000, 23},
    {"1e0000000000000000000000000000000000001", 0x4024000000000000, 39},
    {"1.5e+3e4", 0x4097700000000000, 6},
    {"0x", 0x0000000000000000, 1},
    {"-0x", 0x8000000000000000, 2},
    {"0x.p1", 0x0000000000000000, 1},
    {"0xp1", 0x0000000000000000, 1},
    {"0x1p", 0x3ff0000000000000, 3},
    {"0x1.p-", 0x3ff0000000000000, 4},
    {"0X1P+1", 0x4000000000000000, 6},
    {"0x1.8p1e", 0x4008000000000000, 7},
    {"0x.8", 0x3fe0000000000000, 4},
    {"-0x0.", 0x8000000000000000, 5},
    {"-nan(x)", 0xfff8000000000000, 7},
    {"nan(0x12)", 0x7ff8000000000012, 9},
    {"nan(", 0x7ff8000000000000, 3},
    {"nan(abc", 0x7ff8000000000000, 3},
    {"nan(a b)", 0x7ff8000000000000, 3},
    {"nan(010)", 0x7ff8000000000008, 8},
    {"nan(08)", 0x7ff8000000000000, 7},
    {"nan(0x8000000000000)", 0x7ff8000000000000, 20},
    {"nan(0xFFFFFFFFFFFFFFFF)", 0x7fffffffffffffff, 23},
    {"nan(99999999999999999999)", 0x7fffffffffffffff, 25},
    {"nan()", 0x7ff8000000000000, 5},
    {"-NaN(_)", 0xfff8000000000000, 7},
    {"nan(12)x", 0x7ff800000000000c, 7},
    {"nAn(0X7)", 0x7ff8000000000007, 8},
    {"INFINITY", 0x7ff0000000000000, 8},
    {"infinit", 0x7ff0000000000000, 3},
    {"-Inf", 0xfff0000000000000, 4},
    {"infinityx", 0x7ff0000000000000, 8},
    {"+iNfInItY", 0x7ff0000000000000, 9},
    {"in", 0x0000000000000000, 0},
    {"4.9e-324", 0x0000000000000001, 8},
    {"2.4703282292062327e-324", 0x0000000000000000, 23},
    {"2.4703282292062328e-324", 0x0000000000000001, 23},
    {"-2.4703282292062327e-324", 0x8000000000000000, 24},
    {"2.2250738585072011e-308", 0x000fffffffffffff, 23},
    {"2.2250738585072014e-308", 0x0010000000000000, 23},
    {"1.00000000000000011102230246251565404236316680908203125", 0x3ff0000000000000, 55},
    {"1.00000000000000011102230246251565404236316680908203124999", 0x3ff0000000000000, 58},
    {"1.000000000000000111022302462515654042363166809082031250000000001", 0x3ff0000000000001, 65},
    {"1.7976931348623157e308", 0x7fefffffffffffff, 22},
    {"1.7976931348623158e308", 0x7fefffffffffffff, 22},
    {"1.7976931348623159e308", 0x7ff0000000000000, 22},
    {"-1e400", 0xfff0000000000000, 6},
    {"1e-400", 0x0000000000000000, 6},
    {"-1e-400", 0x8000000000000000, 7},
    {"1e99999999999999999999", 0x7ff0000000000000, 22},
    {"0e99999999999999999999", 0x0000000000000000, 22},
    {"-0.0", 0x8000000000000000, 4},
    {"0.0000000000000000000001e99999999999", 0x7ff0000000000000, 36},
    {"0x1p-1074", 0x0000000000000001, 9},
    {"0x1p-1075", 0x0000000000000000, 9},
    {"0x1.0000000000001p-1075", 0x0000000000000001, 23},
    {"0x3p-1076", 0x0000000000000001, 9},
    {"-0x0.8p-1074", 0x8000000000000000, 12},
    {"0x.8p-1073", 0x0000000000000001, 10},
    {"0x1.fffffffffffffp-1023", 0x0010000000000000, 23},
    {"0x1.fffffffffffff8p1023", 0x7ff0000000000000, 23},
    {"0x1.fffffffffffff7ffffffffffffffffffffffp1023", 0x7fefffffffffffff, 45},
    {"0x1.00000000000008p0", 0x3ff0000000000000, 20},
    {"0x1.000000000000080000000000000000001p0", 0x3ff0000000000001, 39},
    {"0x1.00000000000018p0", 0x3ff0000000000002, 20},
    {"0x1.00000000000009p-1075", 0x0000000000000001, 24},
    {"0x.8000000000000000000000000000000001p-1073", 0x0000000000000001, 43},
    {"0x1.fffffffffffff8p-1023", 0x0010000000000000, 24},
    // Bytes above 0x7F are neither space nor part of a number.
    {"\xa0"
     "1",
     0x0000000000000000, 0},
    {"-\xa0"
     "1",
     0x0000000000000000, 0},
    {"1\xff", 0x3ff0000000000000, 1},
    {"0x0.0000000000000000000000001p100", 0x3ff0000000000000, 33},
    {"0x123456789abcdef0123456789p-10", 0x45523456789abcdf, 31},
    {"0x1p99999999999999999999999", 0x7ff0000000000000, 27},
    {"0x1p-99999999999999999999", 0x0000000000000000, 25},
    {"0x0p99999999999999999", 0x0000000000000000, 21},
};

TEST(TextToDouble, HandPickedCasesMatchStrtod) {
    expect_c_locale();
    GuardedBytes guard(GUARDED_ROOM);
    ASSERT_NE(guard.bytes, nullptr);
    for (const Case &c : hand_picked) {
        const char *text = place(guard, c.text);
        ASSERT_NE(text, nullptr);
        Outcome expected{c.bits, c.end};
        Outcome ours = convert_ours(text);
        Outcome libc = convert_libc(text);
        EXPECT_TRUE(same(ours, expected)) << "\"" << printable(c.text) << "\": " << describe(ours)
                                          << ", expected " << describe(expected);
        EXPECT_TRUE(same(libc, expected)) << "table entry \"" << printable(c.text)
                                          << "\" disagrees with strtod: " << describe(libc);
        Outcome exact;
        if (exact_hex(text, &exact)) {
            EXPECT_TRUE(same(exact, expected))
                << "exact reference on \"" << printable(c.text) << "\": " << describe(exact);
        }
        // A null end pointer is allowed and changes nothing else.
        EXPECT_EQ(double_bits(text_to_double(text, nullptr)), c.bits) << printable(c.text);
    }
}

// Hexadecimal input with a subnormal result just above a tie, where the bit
// that decides is the 54th significant one. glibc rounds these twice and
// lands one unit of 2^-1074 low; the expected bits are the correctly rounded
// ones, worked out by hand, so strtod is not consulted.
const Case rounded_once[] = {
    // (1 + 2^-53) * 2^-1075 = 2^-1075 + 2^-1128: above half of 2^-1074, so
    // up to 2^-1074 (glibc: 0).
    {"0x1.00000000000008p-1075", 0x0000000000000001, 24},
    // (2^55 + 12) * 2^-1078 = 2^-1023 + 0.75 * 2^-1074, i.e. 2^51 + 0.75
    // units of 2^-1074: up to 2^51 + 1 (glibc: 2^51).
    {"0x8000000000000cp-1078", 0x0008000000000001, 22},
    // 1.25 * 2^-1073 + 2^-1126 = 2.5 units plus a bit: up to 3, not to the
    // even 2 (glibc: 2).
    {"-0x1.40000000000008p-1073", 0x8000000000000003, 25},
    // (2 - 5 * 2^-53) * 2^-1023 = 2^-1022 - 1.25 units = 2^52 - 2 + 0.75
    // units: up to the largest subnormal, 2^52 - 1 (glibc: 2^52 - 2).
    {"0x1.ffffffffffffd8p-1023", 0x000fffffffffffff, 24},
    // 0x0.08p-1070 is 2^-1075 and the 4 in the 15th place after the point
    // adds 2^-1070 * 2^-58: the first value again, written differently.
    {"0x0.080000000000004000p-1070", 0x0000000000000001, 28},
    // 0xeccccccc5cccccp-1078 is 0xeccccccc5cccc.c units of 2^-1074: 3/4 of a
    // unit above ...cccc, so up to ...cccd (glibc: ...cccc). The number fuzz
    // target found it.
    {"0xeccccccc5cccccp-1078", 0x000eccccccc5cccd, 22},
};

TEST(TextToDouble, SubnormalHexadecimalRoundsOnce) {
    GuardedBytes guard(GUARDED_ROOM);
    ASSERT_NE(guard.bytes, nullptr);
    for (const Case &c : rounded_once) {
        const char *text = place(guard, c.text);
        ASSERT_NE(text, nullptr);
        Outcome expected{c.bits, c.end};
        Outcome ours = convert_ours(text);
        EXPECT_TRUE(same(ours, expected)) << "\"" << printable(c.text) << "\": " << describe(ours)
                                          << ", expected " << describe(expected);
        Outcome exact;
        ASSERT_TRUE(exact_hex(text, &exact));
        EXPECT_TRUE(same(exact, expected))
            << "exact reference on \"" << printable(c.text) << "\": " << describe(exact);
    }
}

// Decimal digits of k * base^n, most significant first.
std::string power_digits(uint64_t k, unsigned base, unsigned n) {
    std::vector<int> digits; // least significant first
    do {
        digits.push_back(int(k % 10));
        k /= 10;
    } while (k != 0);
    for (unsigned i = 0; i < n; ++i) {
        int carry = 0;
        for (int &d : digits) {
            int v = d * int(base) + carry;
            d = v % 10;
            carry = v / 10;
        }
        if (carry != 0) {
            digits.push_back(carry);
        }
    }
    std::string text;
    for (size_t i = digits.size(); i-- > 0;) {
        text += char('0' + digits[i]);
    }
    return text;
}

std::string with_last_digit_lowered(std::string digits) {
    digits.back() = char(digits.back() - 1);
    return digits;
}

// Exact decimal ties written with hundreds of digits: only a full reading of
// the digits (and of what lies past them) rounds these correctly.
TEST(TextToDouble, LongMantissasOnRoundingBoundariesRoundCorrectly) {
    expect_c_locale();
    GuardedBytes guard(GUARDED_ROOM);
    ASSERT_NE(guard.bytes, nullptr);
    // 2^-1075, half the smallest subnormal, is 5^1075 * 10^-1075.
    const std::string half_min = power_digits(1, 5, 1075);
    // 3 * 2^-1075, halfway between the two smallest subnormals.
    const std::string three_halves = power_digits(3, 5, 1075);
    // (2^54 - 1) * 2^970, halfway between the largest double and 2^1024.
    const std::string max_tie = power_digits((uint64_t(1) << 54) - 1, 2, 970);
    const std::string zeros(500, '0');
    const std::string nines(500, '9');
    const uint64_t max_bits = 0x7fefffffffffffff;
    const uint64_t inf_bits = 0x7ff0000000000000;
    struct Long {
        std::string text;
        uint64_t bits;
    };
    const Long cases[] = {
        {half_min + "e-1075", 0x0},
        {half_min + zeros + "e-1575", 0x0},
        {half_min + zeros + "1e-1576", 0x1},
        {"-" + half_min + zeros + "1e-1576", 0x8000000000000001},
        {with_last_digit_lowered(half_min) + nines + "e-1575", 0x0},
        {"0." + std::string(1075 - half_min.size(), '0') + half_min, 0x0},
        {"0." + std::string(1075 - half_min.size(), '0') + half_min + zeros + "1", 0x1},
        {three_halves + "e-1075", 0x2},
        {three_halves + zeros + "e-1575", 0x2},
        {with_last_digit_lowered(three_halves) + nines + "e-1575", 0x1},
        {max_tie + "." + zeros, inf_bits},
        {with_last_digit_lowered(max_tie) + "." + nines, max_bits},
        {"-" + with_last_digit_lowered(max_tie) + nines + "e-500", max_bits | (uint64_t(1) << 63)},
    };
    for (const Long &c : cases) {
        ASSERT_GT(c.text.size(), 750u);
        const char *text = place(guard, c.text);
        ASSERT_NE(text, nullptr);
        Outcome expected{c.bits, long(c.text.size())};
        Outcome ours = convert_ours(text);
        EXPECT_TRUE(same(ours, expected)) << printable(c.text) << ": " << describe(ours);
        EXPECT_TRUE(same(convert_libc(text), expected)) << "strtod: " << printable(c.text);
    }
}

// The short-decimal path against strtod of the same number written out: at
// the limits of the digits and of the power, and on digits of every length
// with every power it takes. Past a limit it declines and leaves the value
// alone.
TEST(ShortDecimal, CorrectlyRoundedWithinItsLimitsAndDeclinedBeyondThem) {
    expect_c_locale();
    const uint64_t top = uint64_t(1) << 53;
    struct Input {
        uint64_t digits;
        int64_t power;
        int taken;
    };
    std::vector<Input> inputs = {
        {top, -22, 1},        {top, 22, 1},      {top - 1, -22, 1}, {top + 1, 0, 0},
        {~uint64_t(0), 0, 0}, {1, -23, 0},       {1, 23, 0},        {0, 0, 1},
        {0, 22, 1},           {1, INT64_MIN, 0}, {1, INT64_MAX, 0}, {9007199254740991, -3, 1},
    };
    std::mt19937_64 random(0x5d);
    for (int i = 0; i < 200000; ++i) {
        uint64_t digits = (random() % (top + 1)) >> (random() % 54);
        inputs.push_back({digits, int64_t(random() % 45) - 22, 1});
    }
    for (const Input &in : inputs) {
        for (int negative = 0; negative < 2; ++negative) {
            double value = 7.0;
            int taken = exact_short_decimal(in.digits, in.power, negative, &value);
            ASSERT_EQ(in.taken, taken) << in.digits << "e" << in.power;
            if (!taken) {
                ASSERT_EQ(7.0, value);
                continue;
            }
            std::string text =
                (negative ? "-" : "") + std::to_string(in.digits) + "e" + std::to_string(in.power);
            ASSERT_EQ(double_bits(std::strtod(text.c_str(), nullptr)), double_bits(value)) << text;
        }
    }
}

// Seeded source of test strings.
struct Generator {
    std::mt19937_64 rng;
};

uint64_t below(Generator &g, uint64_t n) {
    return g.rng() % n;
}

bool chance(Generator &g, unsigned percent) {
    return below(g, 100) < percent;
}

int64_t between(Generator &g, int64_t low, int64_t high) {
    return low + int64_t(below(g, uint64_t(high - low + 1)));
}

// Mostly short digit runs, now and then long ones (up to 800).
size_t digit_count(Generator &g) {
    uint64_t r = below(g, 100);
    if (r < 60) {
        return size_t(between(g, 1, 20));
    }
    if (r < 85) {
        return size_t(between(g, 1, 60));
    }
    return size_t(between(g, 1, 800));
}

void append_digits(Generator &g, std::string *s, size_t count, unsigned base) {
    static const char hex[] = "0123456789abcdefABCDEF";
    for (size_t i = 0; i < count; ++i) {
        unsigned d = unsigned(below(g, base));
        if (base == 16 && d >= 10 && chance(g, 50)) {
            d += 6; // upper case
        }
        *s += hex[d];
    }
}

void append_prefix(Generator &g, std::string *s) {
    static const char spaces[] = " \t\n\v\f\r";
    if (chance(g, 20)) {
        for (int64_t n = between(g, 1, 3); n > 0; --n) {
            *s += spaces[below(g, 6)];
        }
    }
    uint64_t sign = below(g, 3);
    if (sign == 1) {
        *s += '-';
    } else if (sign == 2) {
        *s += '+';
    }
}

// An exponent part: usually `value`, sometimes one far out of range, sometimes
// malformed (no digits) so that the letter must be left unconverted.
void append_exponent(Generator &g, std::string *s, char letter, int64_t value) {
    *s += chance(g, 50) ? letter : char(letter - 'a' + 'A');
    uint64_t r = below(g, 100);
    if (r < 4) {
        static const char *broken[] = {"", "+", "-", "+x", "-."};
        *s += broken[below(g, 5)];
        return;
    }
    if (value < 0) {
        *s += '-';
    } else if (chance(g, 30)) {
        *s += '+';
    }
    if (chance(g, 5)) {
        s->append(size_t(between(g, 1, 30)), '0');
    }
    if (r < 8) {
        // Far beyond any finite result, in either direction.
        *s += '1';
        append_digits(g, s, size_t(between(g, 9, 30)), 10);
        return;
    }
    *s += std::to_string(value < 0 ? -value : value);
}

void append_decimal(Generator &g, std::string *s) {
    size_t leading = chance(g, 15) ? 0 : digit_count(g);
    if (chance(g, 10)) {
        s->append(size_t(between(g, 1, 40)), '0');
    }
    append_digits(g, s, leading, 10);
    if (chance(g, 50)) {
        *s += '.';
        if (chance(g, 10)) {
            s->append(size_t(between(g, 1, 400)), '0');
        }
        if (chance(g, 85)) {
            append_digits(g, s, digit_count(g), 10);
        }
    }
    if (chance(g, 75)) {
        uint64_t r = below(g, 100);
        int64_t target = r < 35   ? between(g, -30, 30)
                         : r < 60 ? between(g, -345, -300)
                         : r < 80 ? between(g, 295, 315)
                                  : between(g, -400, 400);
        append_exponent(g, s, 'e', target - int64_t(leading));
    }
}

// The exact midpoint between a double and its successor (long double holds
// it exactly and glibc prints it exactly), as is, nudged up by a far digit,
// cut short, or padded with zeros past the digits that matter.
void append_decimal_tie(Generator &g, std::string *s) {
    uint64_t r = below(g, 100);
    uint64_t bits = r < 30   ? below(g, uint64_t(1) << 54)
                    : r < 45 ? 0x7fe0000000000000 + below(g, uint64_t(1) << 52)
                             : below(g, 0x7ff0000000000000);
    double low;
    std::memcpy(&low, &bits, sizeof low);
    long double high = bits == 0x7fefffffffffffff ? std::ldexp(1.0L, 1024)
                                                  : (long double)std::nextafter(low, INFINITY);
    long double mid = ((long double)low + high) / 2;
    char text[900];
    std::snprintf(text, sizeof text, "%.*Le", 790, mid);
    std::string digits(text);
    size_t e = digits.find('e');
    std::string mantissa = digits.substr(0, e);
    std::string exponent = digits.substr(e);
    while (mantissa.back() == '0') {
        mantissa.pop_back();
    }
    uint64_t how = below(g, 4);
    if (how == 1) {
        mantissa.append(size_t(between(g, 0, 60)), '0');
        mantissa += '1';
    } else if (how == 2 && mantissa.size() > 3) {
        mantissa.resize(size_t(between(g, 3, int64_t(mantissa.size()) - 1)));
    } else if (how == 3) {
        mantissa.append(size_t(between(g, 1, 100)), '0');
    }
    *s += mantissa + exponent;
}

void append_hex(Generator &g, std::string *s) {
    *s += chance(g, 50) ? "0x" : "0X";
    if (chance(g, 10)) {
        s->append(size_t(between(g, 1, 30)), '0');
    }
    size_t leading = chance(g, 20) ? 0 : digit_count(g) % 40;
    if (chance(g, 5)) {
        leading = size_t(between(g, 40, 300));
    }
    append_digits(g, s, leading, 16);
    if (chance(g, 50)) {
        *s += '.';
        if (chance(g, 10)) {
            s->append(size_t(between(g, 1, 300)), '0');
        }
        if (chance(g, 80)) {
            append_digits(g, s, digit_count(g) % 50, 16);
        }
    }
    if (chance(g, 75)) {
        uint64_t r = below(g, 100);
        int64_t target = r < 30   ? between(g, -1085, -1015)
                         : r < 50 ? between(g, 1015, 1030)
                         : r < 80 ? between(g, -20, 20)
                                  : between(g, -1200, 1200);
        append_exponent(g, s, 'p', target - 4 * int64_t(leading));
    }
}

// 54 significant bits ending in the halfway bit, then zeros, optionally a
// far nonzero digit, scaled anywhere from below the subnormals to overflow.
void append_hex_tie(Generator &g, std::string *s) {
    uint64_t n = ((uint64_t(1) << 52) | below(g, uint64_t(1) << 52)) << 1 | 1;
    char hex[32];
    std::snprintf(hex, sizeof hex, "%014llx", static_cast<unsigned long long>(n << 2));
    *s += "0x";
    *s += hex;
    int64_t extra = 0;
    if (chance(g, 50)) {
        extra = between(g, 0, 40);
        s->append(size_t(extra), '0');
        if (chance(g, 50)) {
            *s += '1';
            ++extra;
        }
    }
    int64_t scale = chance(g, 50) ? between(g, -1140, -1070) : between(g, -1100, 975);
    *s += 'p';
    *s += std::to_string(scale - 2 - 4 * extra);
}

void append_nan(Generator &g, std::string *s) {
    static const char *words[] = {"nan", "NaN", "NAN", "nAn"};
    static const char chars[] = "0123456789abcdefxXABCDEF_zZ";
    *s += words[below(g, 4)];
    if (chance(g, 85)) {
        *s += '(';
        uint64_t r = below(g, 4);
        if (r == 0) {
            *s += chance(g, 50) ? "0x" : "0X";
            append_digits(g, s, size_t(between(g, 0, 20)), 16);
        } else if (r == 1) {
            *s += '0';
            append_digits(g, s, size_t(between(g, 0, 25)), 8);
        } else if (r == 2) {
            append_digits(g, s, size_t(between(g, 0, 25)), 10);
        } else {
            for (int64_t n = between(g, 0, 8); n > 0; --n) {
                *s += chars[below(g, sizeof chars - 1)];
            }
        }
        if (chance(g, 85)) {
            *s += ')';
        }
    }
}

void append_junk(Generator &g, std::string *s) {
    static const char alphabet[] = " \t+-.0123456789eEpPxXaAfFnNiItTyY()_z";
    static const char *starts[] = {"", "", "", "inf", "infinit", "0x", "nan(", ".", "0x."};
    *s += starts[below(g, sizeof starts / sizeof starts[0])];
    for (int64_t n = between(g, 0, 12); n > 0; --n) {
        *s += alphabet[below(g, sizeof alphabet - 1)];
    }
}

std::string generate(Generator &g) {
    std::string s;
    uint64_t kind = below(g, 100);
    if (kind < 20) {
        append_junk(g, &s);
        return s;
    }
    append_prefix(g, &s);
    if (kind < 52) {
        append_decimal(g, &s);
    } else if (kind < 60) {
        append_decimal_tie(g, &s);
    } else if (kind < 82) {
        append_hex(g, &s);
    } else if (kind < 90) {
        append_hex_tie(g, &s);
    } else if (kind < 95) {
        append_nan(g, &s);
    } else {
        s += chance(g, 50) ? "inf" : "INFINITY";
    }
    if (chance(g, 30)) {
        append_junk(g, &s);
    }
    return s;
}

// True when `libc` is `exact` lowered by one unit of 2^-1074 on the subnormal
// grid: what glibc's double rounding of hexadecimal input can produce.
bool glibc_rounded_twice(const Outcome &exact, const Outcome &libc) {
    const uint64_t magnitude = ~(uint64_t(1) << 63);
    const uint64_t smallest_normal = uint64_t(1) << 52;
    return exact.end == libc.end && (exact.bits & ~magnitude) == (libc.bits & ~magnitude) &&
           (exact.bits & magnitude) < smallest_normal &&
           (exact.bits & magnitude) == (libc.bits & magnitude) + 1;
}

// Oracles: glibc for everything, and for hexadecimal text also the exact
// reference, which must agree with glibc except where glibc rounds a
// subnormal result twice; there the exact value is the one expected.
TEST(TextToDouble, AgreesWithStrtodOnGeneratedText) {
    expect_c_locale();
    GuardedBytes guard(GUARDED_ROOM);
    ASSERT_NE(guard.bytes, nullptr);
    const long count = 1200000;
    Generator g{std::mt19937_64(0x5eed2024)};
    long mismatches = 0;
    long oracle_conflicts = 0;
    long hex_inputs = 0;
    long rounded_twice = 0;
    auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        std::string s = generate(g);
        const char *text = place(guard, s);
        ASSERT_NE(text, nullptr) << "generated text too long: " << s.size();
        Outcome ours = convert_ours(text);
        Outcome libc = convert_libc(text);
        Outcome expected = libc;
        Outcome exact;
        if (exact_hex(text, &exact)) {
            ++hex_inputs;
            if (!same(exact, libc)) {
                if (glibc_rounded_twice(exact, libc)) {
                    ++rounded_twice;
                } else if (++oracle_conflicts <= 20) {
                    ADD_FAILURE() << "\"" << printable(s) << "\": exact " << describe(exact)
                                  << ", strtod " << describe(libc);
                }
            }
            expected = exact;
        }
        if (!same(ours, expected)) {
            ++mismatches;
            if (mismatches <= 20) {
                ADD_FAILURE() << "\"" << printable(s) << "\": " << describe(ours) << ", expected "
                              << describe(expected) << ", strtod " << describe(libc);
            }
        }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld generated strings in %.2f s; %ld hexadecimal, of which %ld subnormal ones "
                "glibc rounds twice (checked against the exact value instead)\n",
                count, seconds, hex_inputs, rounded_twice);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(oracle_conflicts, 0);
}

// --- The printed form of doubles --------------------------------------------

double from_bits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The printf alternative: the shortest of "%.1g" to "%.17g" that reads back
// as `value` ("%.17g" always does).
std::string shortest_printf_text(double value) {
    char text[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (double_bits(std::strtod(text, nullptr)) == double_bits(value)) {
            break;
        }
    }
    return text;
}

// The digits of a number's text without its leading and trailing zeros:
// "0.00120" and "1.2e-03" both give "12".
std::string significant_digits(const std::string &text) {
    std::string digits;
    for (char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// format_number's text: its length as returned, NaN as "nan", and otherwise
// text that strtod reads back as the very same bits (the sign of -0
// included), no longer than the printf alternative. False after reporting.
bool prints_shortest_round_trip(double value) {
    char text[NUMBER_TEXT_SIZE];
    size_t length = format_number(text, value);
    std::string alternative = std::isnan(value) ? "nan" : shortest_printf_text(value);
    bool good = length == std::strlen(text) && length <= alternative.size();
    if (std::isnan(value)) {
        good = good && std::string(text) == "nan";
    } else {
        char *end = nullptr;
        double back = std::strtod(text, &end);
        good = good && *end == '\0' && double_bits(back) == double_bits(value);
    }
    if (!good) {
        ADD_FAILURE() << "bits " << std::hex << double_bits(value) << ": \"" << text
                      << "\" (length " << std::dec << length << "), printf \"" << alternative
                      << "\"";
    }
    return good;
}

// format_short_number's text: the same value (zero of either sign as "0"),
// with exactly as many significant digits as the shortest printf text, an
// exponent only outside the plain range, and the length it returns. False
// after reporting.
bool prints_readable(double value) {
    char text[NUMBER_TEXT_SIZE];
    size_t length = format_short_number(text, value);
    bool good = length == std::strlen(text);
    double magnitude = std::fabs(value);
    if (!std::isfinite(value)) {
        char expected[NUMBER_TEXT_SIZE];
        format_number(expected, value);
        good = good && std::string(text) == expected;
    } else if (value == 0) {
        good = good && std::string(text) == "0";
    } else {
        char *end = nullptr;
        double back = std::strtod(text, &end);
        bool plain = magnitude >= SHORT_PLAIN_LOW && magnitude <= SHORT_PLAIN_HIGH;
        good = good && *end == '\0' && double_bits(back) == double_bits(value) &&
               (std::strchr(text, 'e') == nullptr) == plain &&
               significant_digits(text) == significant_digits(shortest_printf_text(value));
    }
    if (!good) {
        ADD_FAILURE() << "bits " << std::hex << double_bits(value) << ": \"" << text
                      << "\" (length " << std::dec << length << "), printf \""
                      << shortest_printf_text(value) << "\"";
    }
    return good;
}

// The doubles where printing goes wrong first: zeros and the ends of every
// range, values whose shortest text has 17 digits, the neighbours of powers
// of ten (where the decimal and exponent forms trade places), subnormals.
std::vector<double> edge_values() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  DBL_TRUE_MIN,
                                  -DBL_TRUE_MIN,
                                  DBL_MIN,
                                  std::nextafter(DBL_MIN, 0.0),
                                  -DBL_MIN,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  HUGE_VAL,
                                  -HUGE_VAL,
                                  std::copysign(NAN, -1.0),
                                  NAN,
                                  0.1,
                                  1.0 / 3.0,
                                  2.8,
                                  -2.5,
                                  0.1 + 0.2,
                                  9007199254740993.0,
                                  123456789012345678.0,
                                  0.99999999999999989,
                                  9.9999999999999982,
                                  1e23,
                                  5e-324,
                                  2.2250738585072009e-308};
    for (int exponent = -325; exponent <= 309; ++exponent) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", exponent);
        double power = std::strtod(text, nullptr);
        for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, HUGE_VAL)}) {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    return values;
}

// The doubles of the conversion test's generated texts (as strtod reads
// them: subnormals, ties, overflow to infinity, NaNs with payloads), doubles
// of any bits (which cover every exponent evenly), subnormals of any bits,
// and 17-digit decimals of the magnitudes motion files hold.
std::vector<double> generated_values() {
    std::vector<double> values;
    Generator g{std::mt19937_64(0x5eed2025)};
    for (long i = 0; i < 50000; ++i) {
        values.push_back(std::strtod(generate(g).c_str(), nullptr));
    }
    std::mt19937_64 bits(0xb175);
    for (long i = 0; i < 50000; ++i) {
        values.push_back(from_bits(bits()));
        values.push_back(from_bits(bits() & 0x800fffffffffffffull));
    }
    for (long i = 0; i < 50000; ++i) {
        char text[48];
        std::snprintf(text, sizeof text, "%s%llu.%016llue%d", bits() % 2 ? "-" : "",
                      (unsigned long long)(1 + bits() % 9),
                      (unsigned long long)(bits() % 10000000000000000ull), int(bits() % 30) - 10);
        values.push_back(std::strtod(text, nullptr));
    }
    return values;
}

TEST(NumberText, PrintsTheShortestTextThatReadsBack) {
    expect_c_locale();
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {2.8, "2.8"},
        {-0.0, "-0"},
        {0.0, "0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {100, "100"},
        {1e-4, "1e-04"}, // shorter than "0.0001"
        {1e16, "1e+16"},
        {123456789012345678.0, "123456789012345680"}, // shorter than 1.2345678901234568e+17
        {-DBL_MIN, "-2.2250738585072014e-308"},
        {DBL_TRUE_MIN, "5e-324"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {std::copysign(NAN, -1.0), "nan"},
        {NAN, "nan"},
        {HUGE_VAL, "inf"},
        {-HUGE_VAL, "-inf"},
    };
    for (const auto &c : cases) {
        char text[NUMBER_TEXT_SIZE];
        EXPECT_EQ(format_number(text, c.value), std::strlen(c.text));
        EXPECT_STREQ(text, c.text);
    }
    long failures = 0;
    for (double value : edge_values()) {
        failures += !prints_shortest_round_trip(value);
    }
    for (double value : generated_values()) {
        failures += !prints_shortest_round_trip(value);
        if (failures >= 20) {
            break;
        }
    }
    EXPECT_EQ(failures, 0);
}

// The fast path against std::to_chars, byte for byte, in both of its
// multiplies: it takes exactly the normal doubles below 2^53 in magnitude.
// Beyond the edges and the generated doubles, doubles of motion paths
// (uniform over a few magnitudes, and short decimals with their neighbours).
TEST(NumberText, FastShortestTextIsToCharsText) {
    std::vector<double> values = edge_values();
    std::vector<double> generated = generated_values();
    values.insert(values.end(), generated.begin(), generated.end());
    std::mt19937_64 rng(0xfa57);
    for (double scale : {1.0, 1e-3, 1e3, 1e6}) {
        std::uniform_real_distribution<double> uniform(-scale, scale);
        for (int i = 0; i < 200000; ++i) {
            values.push_back(uniform(rng));
        }
    }
    for (int i = 0; i < 200000; ++i) {
        double value = double(int64_t(rng() % 2000000001) - 1000000000) / 10000;
        values.push_back(value);
        values.push_back(std::nextafter(value, HUGE_VAL));
    }
    long failures = 0;
    for (double value : values) {
        char expected[NUMBER_TEXT_SIZE];
        std::to_chars_result result = std::to_chars(expected, expected + sizeof expected, value);
        *result.ptr = '\0';
        uint64_t biased = (double_bits(value) >> 52) & 0x7ff;
        bool taken = biased != 0 && biased < 1023 + 53;
        size_t (*const ways[2])(char *, double) = {shortest_decimal_text,
                                                   portable::shortest_decimal_text};
        for (size_t (*way)(char *, double) : ways) {
            char text[NUMBER_TEXT_SIZE];
            size_t length = way(text, value);
            text[length] = '\0';
            if (taken ? std::string(text) != expected : length != 0) {
                ++failures;
                if (failures <= 20) {
                    ADD_FAILURE() << "bits " << std::hex << double_bits(value) << ": \"" << text
                                  << "\", to_chars \"" << expected << "\"";
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(NumberText, ReadableFormIsPlainFromTenToTheMinusFourToTenToTheFifteen) {
    expect_c_locale();
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {20, "20"},
        {2000, "2000"},
        {0.25, "0.25"},
        {2.8, "2.8"},
        {-0.0, "0"},
        {-3333.3, "-3333.3"},
        {1e-4, "0.0001"},
        {-1e-4, "-0.0001"},
        {std::nextafter(1e-4, 0.0), "9.999999999999999e-05"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {std::nextafter(1e15, HUGE_VAL), "1.0000000000000001e+15"},
        {999999999999999.9, "999999999999999.9"},
        {1e-5, "1e-05"},
        {2.5e20, "2.5e+20"},
        {std::copysign(NAN, -1.0), "nan"},
        {-HUGE_VAL, "-inf"},
    };
    for (const auto &c : cases) {
        char text[NUMBER_TEXT_SIZE];
        EXPECT_EQ(format_short_number(text, c.value), std::strlen(c.text));
        EXPECT_STREQ(text, c.text);
    }
    long failures = 0;
    for (double value : edge_values()) {
        failures += !prints_readable(value);
    }
    for (double value : generated_values()) {
        failures += !prints_readable(value);
        if (failures >= 20) {
            break;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(NumberText, RoundedReadableFormKeepsTheAskedDigitsWithoutAnExponent) {
    expect_c_locale();
    const struct {
        double value;
        int significant;
        const char *text;
    } cases[] = {
        {0.17781234, 4, "0.1778"},
        {12345.6, 4, "12350"},
        {-0.000123456, 2, "-0.00012"},
        {2.8, 4, "2.8"},
        {9.99996, 4, "10"},
        {1e-7 * 1.23456, 3, "1.23e-07"},
        {-0.0, 4, "0"},
        {123.456, 0, "100"},
        {HUGE_VAL, 4, "inf"},
        {0.1, 40, "0.1"},
    };
    for (const auto &c : cases) {
        char text[NUMBER_TEXT_SIZE];
        EXPECT_EQ(format_rounded_number(text, c.value, c.significant), std::strlen(c.text));
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
