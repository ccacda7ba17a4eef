// The text form of points shared by the preview tool and the host runner, so
// that their outputs can be compared byte for byte: "%.17g" (which reads back
// as the same double), NaN as "nan" whatever its sign, infinities as "inf"
// and "-inf".
//
// Numbers are written with std::to_chars in general format with precision 17,
// which is defined to give printf's "%.17g" text and is several times faster
// than printf; a million points are three million numbers.
#ifndef SKEILO_POINT_FORMAT_H
#define SKEILO_POINT_FORMAT_H

#include <stddef.h>
#include <stdio.h>

enum { NUMBER_TEXT_SIZE = 32 };

// Writes the text of `value` into `text` (NUMBER_TEXT_SIZE bytes), with a
// terminating NUL, and returns its length.
size_t format_number(char *text, double value);

// Writes the shortest text that reads back as `value` ("3333.3", not the
// "3333.3000000000002" of the point list; "-0" as "0"), for the words of the
// account and the picture's caption; NaN and infinities as format_number.
void format_short_number(char *text, double value);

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
