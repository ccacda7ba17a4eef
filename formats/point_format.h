// The text form of numbers and points shared by the preview tool and the host
// runner, so that their outputs can be compared byte for byte: the shortest
// text that reads back as the same double ("2.8", "-0", "1e-07",
// "1.7976931348623157e+308"), NaN as "nan" whatever its sign, infinities as
// "inf" and "-inf".
//
// Numbers are written as std::to_chars without a precision writes them (most
// by the quicker formats/shortest_decimal, the same text), which gives the
// fewest digits that read back exactly, in decimal or exponent form,
// whichever is shorter (decimal on a tie), the same on every build; a million
// points are three million numbers.
#ifndef SKEILO_POINT_FORMAT_H
#define SKEILO_POINT_FORMAT_H

#include <stddef.h>
#include <stdio.h>

enum { NUMBER_TEXT_SIZE = 32 };

// Writes the text of `value` into `text` (NUMBER_TEXT_SIZE bytes), with a
// terminating NUL, and returns its length.
size_t format_number(char *text, double value);

// Writes the readable text of `value` for people (the account, the picture's
// caption and tick labels): plain decimal for magnitudes from SHORT_PLAIN_LOW
// to SHORT_PLAIN_HIGH ("20", "2000", "0.25", "0.0001", "1000000000000000"),
// the exponent form outside them ("1e-05", "2.5e+20"), both with the fewest
// digits that read back as `value`; zero of either sign as "0"; NaN and
// infinities as format_number. Returns its length.
constexpr double SHORT_PLAIN_LOW = 1e-4;
constexpr double SHORT_PLAIN_HIGH = 1e15;
size_t format_short_number(char *text, double value);

// format_short_number of `value` rounded to `significant` digits (1 to 17):
// a distance or a time in a sentence ("0.1778", "12350"). Returns its length.
size_t format_rounded_number(char *text, double value, int significant);

// Lines "x y z\n" gathered in one large buffer and handed to the stream a
// buffer at a time, so that printing costs the formatting and little else.
enum { POINT_WRITER_SIZE = 1 << 17 };

struct PointWriter {
    FILE *out;
    size_t used;
    int failed; // a write to `out` fell short
    char buffer[POINT_WRITER_SIZE];
};

void point_writer_start(PointWriter *writer, FILE *out);

void point_writer_add(PointWriter *writer, double x, double y, double z);

// Hands the gathered lines to the stream (not flushing the stream itself).
// Returns 1, or 0 when any write of this writer fell short.
int point_writer_finish(PointWriter *writer);

#endif
