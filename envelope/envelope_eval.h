// The value of an envelope at any time, as the host moves an item: the spans
// between keys in their shapes, and the behaviours before the first key and
// after the last. All in double precision.
//
// Rules where the keys alone do not settle the value:
//  - no key: 0; one key: its value at every time;
//  - at a key's time, that key's value exactly; where several keys share a
//    time, the first of them (in file order), and the span after that time
//    leaves from the last of them: a span of zero length is never evaluated;
//  - the linear behaviour takes the slope of the end span; when that span
//    has zero length the value holds the end key's;
//  - repeat, oscillate and offset repeat fold the time into the keys' range
//    by whole periods counted from the first key's time; when all keys share
//    one time there is no period, and the value holds the end key's;
//  - a 2-D Bezier handle whose time lies outside its span is moved to the
//    span's nearer end (its value kept), so the span stays a function of time;
//  - arithmetic that leaves the double range (keys or times near 1e308)
//    ends at the largest finite double of its sign; where a span's sum of
//    such overflows has no sign, the span's straight blend stands in, and a
//    fold whose time difference overflows holds the end key's value.
// So finite keys and a finite time always give a finite value. A time that
// is not a number gives the first key's value.
#ifndef SKEILO_ENVELOPE_EVAL_H
#define SKEILO_ENVELOPE_EVAL_H

#include <stdint.h>

#include "envelope/envelope.h"

double envelope_value(const Envelope *envelope, double time);

// envelope_value, starting its search for the span at *cursor and leaving
// the span found there (start it at 0). Rising times then cost a step each.
double envelope_value_near(const Envelope *envelope, double time, int32_t *cursor);

// The index of the first key whose time is not below `time` (count when
// there is none), searched from *cursor on when the time lies past it, and
// left there.
int32_t envelope_span_end(const Envelope *envelope, double time, int32_t *cursor);

// The tangents of the span from key `index` to the next (index + 1 < count),
// as the cubic spans use them: leaving key `index` and arriving at the next.
double envelope_out_tangent(const Envelope *envelope, int32_t index);
double envelope_in_tangent(const Envelope *envelope, int32_t index);

#endif
