// The shortest decimal text of a double, fast: the same text as std::to_chars
// without a precision (the fewest significant digits that read back as the
// same double, the closest of them to it, in decimal or exponent form,
// whichever is shorter, decimal on a tie) in about 60 % of its time (28
// against 45 ns a number on the points of a baked motion).
//
// The digits come from the Schubfach method: three products of the double's
// bounds with a 128-bit power of ten (formats/power_of_ten_table.inc, made by
// formats/make_power_table.py), rounded to odd, pick the shortest decimal
// between the bounds. It takes the normal doubles below 2^53 in magnitude,
// which is everything a motion path holds; the rest (zero, subnormals, larger
// numbers, whose decimal form to_chars writes as the exact integer, NaN and
// the infinities) is left to the caller.
#ifndef SKEILO_SHORTEST_DECIMAL_H
#define SKEILO_SHORTEST_DECIMAL_H

#include <stddef.h>

// Writes the text of `value` at `text` (room for at least 25 bytes, no NUL)
// and returns its length, or returns 0, writing nothing, for a value it does
// not take.
size_t shortest_decimal_text(char *text, double value);

#endif
