// The byte scans that the line reader, the marker scan and the key line
// parser spend their time in, sixteen bytes at a time with SSE2.
//
// Every build we make has SSE2: x86-64 always, and the 32-bit module is built
// with -msse2. A byte-at-a-time version of these would be code that no build
// runs and no test exercises, so there is none: a build without SSE2 stops
// here. The loops that finish a scan byte by byte handle the last few bytes
// before a limit, which every build reaches.
#ifndef SKEILO_BYTE_SCAN_H
#define SKEILO_BYTE_SCAN_H

#include <stdint.h>

#if !defined(__SSE2__)
#error "the byte scans need SSE2 (x86-64, or i386 with -msse2)"
#endif
#include <emmintrin.h>

// One bit per byte of the sixteen at `bytes` that equal `target`; bit 0 is
// the first byte.
static inline unsigned byte_scan_matches(const unsigned char *bytes, __m128i target) {
    __m128i chunk = _mm_loadu_si128((const __m128i *)bytes);
    return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, target));
}

// The index of the first byte equal to `target` in bytes[0, length), or
// length when there is none. Reads nothing at or past `length`.
static inline int32_t find_byte(const unsigned char *bytes, int32_t length, unsigned char target) {
    const __m128i wanted = _mm_set1_epi8((char)target);
    int32_t i = 0;
    for (; i + 16 <= length; i += 16) {
        unsigned found = byte_scan_matches(bytes + i, wanted);
        if (found != 0) {
            return i + __builtin_ctz(found); // lowest bit: first match
        }
    }
    while (i < length && bytes[i] != target) {
        i++;
    }
    return i;
}

// find_byte for long stretches that mostly hold no match (a whole read
// buffer): 64 bytes per step, with one test of the four pieces together.
static inline int32_t find_byte_far(const unsigned char *bytes, int32_t length,
                                    unsigned char target) {
    const __m128i wanted = _mm_set1_epi8((char)target);
    int32_t i = 0;
    for (; i + 64 <= length; i += 64) {
        __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(bytes + i)), wanted);
        __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(bytes + i + 16)), wanted);
        __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(bytes + i + 32)), wanted);
        __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(bytes + i + 48)), wanted);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            break; // the piece-by-piece scan below finds the first one
        }
    }
    return i + find_byte(bytes + i, length - i, target);
}

// The index of the last byte equal to `target` in bytes[0, length), or -1
// when there is none. Reads nothing outside bytes[0, length).
static inline int32_t find_last_byte(const unsigned char *bytes, int32_t length,
                                     unsigned char target) {
    const __m128i wanted = _mm_set1_epi8((char)target);
    int32_t i = length;
    for (; i >= 16; i -= 16) {
        unsigned found = byte_scan_matches(bytes + i - 16, wanted);
        if (found != 0) {
            return i - 16 + 31 - __builtin_clz(found); // highest bit: last match
        }
    }
    while (i > 0 && bytes[i - 1] != target) {
        i--;
    }
    return i - 1;
}

// The index of the first byte at or after `from` in text[0, size) that is
// the terminator or `letter`. The text holds a terminator at or after
// `from`, and all `size` bytes are initialised: whole pieces are tested at
// once, and bytes past the terminator are read but never acted on.
static inline int32_t find_letter_or_end(const char *text, int32_t from, int32_t size,
                                         char letter) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wanted = _mm_set1_epi8(letter);
    for (; from + 16 <= size; from += 16) {
        __m128i chunk = _mm_loadu_si128((const __m128i *)(text + from));
        unsigned hits = (unsigned)_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, zero), _mm_cmpeq_epi8(chunk, wanted)));
        if (hits != 0) {
            return from + __builtin_ctz(hits); // lowest bit: first hit
        }
    }
    while (text[from] != '\0' && text[from] != letter) {
        from++;
    }
    return from;
}

// One bit per byte of the 16 at `p` that is a decimal digit; bit 0 is the
// first byte.
static inline unsigned digit_mask(const char *p) {
    __m128i chunk = _mm_loadu_si128((const __m128i *)p);
    // Signed compares: bytes from 0x80 up are negative and fail the first.
    __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('0' - 1)),
                                   _mm_cmplt_epi8(chunk, _mm_set1_epi8('9' + 1)));
    return (unsigned)_mm_movemask_epi8(digits);
}

// The number of decimal digits at `p`, counting at most 16. Reads the 16
// bytes at `p`.
static inline int digit_run(const char *p) {
    return __builtin_ctz(~digit_mask(p)); // bit 16 of the complement is always set
}

// The digits of a plain decimal that lies in the 16 bytes at `p`: `whole`
// digits, then a point and the other digits when there are more, `count`
// digits in all (1 to 15). Returns them as one integer after a zero digit
// in front of them and zero digits behind them, fifteen in all: their
// value times 10^(15 - count), below 10^15.
static inline uint64_t plain_digits_value(const char *p, int whole, int count) {
    // Sixteen bytes of 0xFF, then sixteen of 0: loaded from 16 - n, the
    // bytes before place n.
    static const unsigned char LEADING[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    __m128i text = _mm_loadu_si128((const __m128i *)p);
    // The digits after the point move down one place over it; the ones
    // before it stay. Then every byte past the digits is cleared.
    __m128i before = _mm_loadu_si128((const __m128i *)(LEADING + 16 - whole));
    __m128i joined = _mm_or_si128(_mm_and_si128(before, text),
                                  _mm_andnot_si128(before, _mm_srli_si128(text, 1)));
    __m128i kept = _mm_loadu_si128((const __m128i *)(LEADING + 16 - count));
    __m128i digits = _mm_and_si128(_mm_sub_epi8(joined, _mm_set1_epi8('0')), kept);
    // The zero digit in front; the earlier digit is always in the lower
    // place. Neighbours are joined, halving the number of fields: pairs of
    // 16 bits (0 to 99), fours of 32 (0 to 9999), eights of 64.
    digits = _mm_slli_si128(digits, 1);
    __m128i pairs = _mm_add_epi16(
        _mm_mullo_epi16(_mm_and_si128(digits, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
        _mm_srli_epi16(digits, 8));
    __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064)); // 100 * first + second
    __m128i eights =
        _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi32(10000)), _mm_srli_epi64(fours, 32));
    // Each eight is below 10^8, so its low 32 bits hold it whole.
    uint64_t first = (uint32_t)_mm_cvtsi128_si32(eights);
    uint64_t second = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(eights, 8));
    return first * 100000000 + second;
}

// Copies `count` bytes, and nothing past them, sixteen at a time, the last
// sixteen overlapping the ones before when `count` is not a multiple of
// sixteen.
static inline void copy_bytes(char *to, const unsigned char *from, int32_t count) {
    if (count >= 16) {
        for (int32_t k = 0; k + 16 < count; k += 16) {
            _mm_storeu_si128((__m128i *)(to + k), _mm_loadu_si128((const __m128i *)(from + k)));
        }
        _mm_storeu_si128((__m128i *)(to + count - 16),
                         _mm_loadu_si128((const __m128i *)(from + count - 16)));
        return;
    }
    for (int32_t k = 0; k < count; k++) {
        to[k] = (char)from[k];
    }
}

#endif
