// Checks that the fuzz targets and the regression tests share. Each takes
// arbitrary bytes, runs one piece of the reader on them and returns what went
// wrong as text, or the empty text when every property held. Memory errors
// are left to the sanitizers: every text is handed over in a heap block of
// exactly its size, so a read past its terminator is caught.
#ifndef SKEILO_TESTKIT_INPUT_CHECKS_H
#define SKEILO_TESTKIT_INPUT_CHECKS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// The bytes up to the first NUL as a text: text_to_double must give the same
// double as the C library's strtod (bit for bit, or both NaN) and stop at the
// same character; that double printed (format_number) must be the text of
// std::to_chars and read back as the same bits.
std::string check_number(const uint8_t *data, size_t size);

// The first byte picks the form of the line, the rest makes it (at most
// KEY_LINE_LIMIT - 1 characters):
//  - even: the bytes as they are, up to the first NUL. A line without "Key"
//    gives the missing key; the result depends on the line alone (the same
//    twice, the line unchanged) and not on a newline at its end.
//  - odd: a line built as prefix, "Key", separator, value text, blank, time
//    text and an optional newline, with the prefix free of "Key" and the
//    value text free of blanks: value and time must be strtod's readings of
//    the two texts.
std::string check_key_line(const uint8_t *data, size_t size);

#endif
