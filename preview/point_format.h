// The text form of points shared by the preview tool and the host runner, so
// that their outputs can be compared byte for byte: "%.17g" (which reads back
// as the same double), NaN as "nan" whatever its sign, infinities as "inf"
// and "-inf".
#ifndef SKEILO_POINT_FORMAT_H
#define SKEILO_POINT_FORMAT_H

#include <stdio.h>

enum { NUMBER_TEXT_SIZE = 32 };

// Writes the text of `value` into `text` (NUMBER_TEXT_SIZE bytes).
void format_number(char *text, double value);

// Prints "x y z\n".
void print_point(FILE *out, double x, double y, double z);

#endif
