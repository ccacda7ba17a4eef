// Text to double, exactly as the C library's strtod in the "C" locale, but
// with no locale and no C runtime underneath, so that every build of the
// program reads the same number from the same text. The one difference from
// glibc: a hexadecimal number with a subnormal result is rounded once,
// correctly, where glibc rounds it twice and can land one unit low.
#ifndef SKEILO_NUMBER_H
#define SKEILO_NUMBER_H

// Skips leading white space, then converts the longest prefix that forms a
// decimal or hexadecimal floating number, "inf", "infinity", "nan" or
// "nan(chars)" (any case), with an optional sign. Returns 0.0 when nothing
// converts. When `end` is not null it receives the first character not
// converted (the start of `text` when nothing converted).
double text_to_double(const char *text, const char **end);

// 1 when floating-point operations round to nearest, as they do unless a
// program changed the mode. Only then does one exact division give a short
// decimal's correctly rounded value, which text_to_double relies on itself.
int rounds_to_nearest_now();

#endif
