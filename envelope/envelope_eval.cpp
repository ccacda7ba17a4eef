// Envelope evaluation. Every value passes through bounded() on its way out,
// so overflowing intermediate sums never leave a NaN or an infinity behind.
#include "envelope/envelope_eval.h"

#include <float.h>
#include <math.h>

// A 2-D Bezier tangent divides by a handle's time; handles no longer than
// SHORT_HANDLE multiply by SHORT_HANDLE_SCALE instead.
static const double SHORT_HANDLE = 1e-5;
static const double SHORT_HANDLE_SCALE = 1e5;
// Bisection of the time polynomial: enough halvings to reach the spacing
// of doubles near any parameter in [0, 1].
enum { BISECTION_LIMIT = 1100, CURSOR_STEPS = 8 };

// `value` within the finite doubles; `fallback` (finite) when it is NaN.
static double bounded(double value, double fallback) {
    if (value != value) {
        return fallback;
    }
    if (value > DBL_MAX) {
        return DBL_MAX;
    }
    if (value < -DBL_MAX) {
        return -DBL_MAX;
    }
    return value;
}

static double handle_slope(double value_offset, double span, double time_offset) {
    double tangent = fabs(time_offset) <= SHORT_HANDLE ? value_offset * span * SHORT_HANDLE_SCALE
                                                       : value_offset * span / time_offset;
    return bounded(tangent, 0.0);
}

double envelope_out_tangent(const Envelope *envelope, int32_t index) {
    const EnvelopeKey *k0 = &envelope->keys[index];
    const EnvelopeKey *k1 = &envelope->keys[index + 1];
    const EnvelopeKey *kp = index > 0 ? &envelope->keys[index - 1] : nullptr;
    double d = k1->value - k0->value;
    double r = kp != nullptr ? (k1->time - k0->time) / (k1->time - kp->time) : 1.0;
    double tangent = 0.0;
    switch (k0->shape) {
    case SHAPE_TCB: {
        double tension = k0->params[0], continuity = k0->params[1], bias = k0->params[2];
        double a = (1 - tension) * (1 + continuity) * (1 + bias);
        double b = (1 - tension) * (1 - continuity) * (1 - bias);
        tangent = kp != nullptr ? r * (a * (k0->value - kp->value) + b * d) : b * d;
        break;
    }
    case SHAPE_LINEAR:
        tangent = kp != nullptr ? r * (k0->value - kp->value + d) : d;
        break;
    case SHAPE_HERMITE:
    case SHAPE_BEZIER:
        tangent = kp != nullptr ? k0->params[4] * r : k0->params[4];
        break;
    case SHAPE_BEZIER_2D:
        return handle_slope(k0->params[3], k1->time - k0->time, k0->params[2]);
    default: // stepped
        break;
    }
    return bounded(tangent, 0.0);
}

double envelope_in_tangent(const Envelope *envelope, int32_t index) {
    const EnvelopeKey *k0 = &envelope->keys[index];
    const EnvelopeKey *k1 = &envelope->keys[index + 1];
    const EnvelopeKey *kn = index + 2 < envelope->count ? &envelope->keys[index + 2] : nullptr;
    double d = k1->value - k0->value;
    double r = kn != nullptr ? (k1->time - k0->time) / (kn->time - k0->time) : 1.0;
    double tangent = 0.0;
    switch (k1->shape) {
    case SHAPE_TCB: {
        double tension = k1->params[0], continuity = k1->params[1], bias = k1->params[2];
        double a = (1 - tension) * (1 - continuity) * (1 + bias);
        double b = (1 - tension) * (1 + continuity) * (1 - bias);
        tangent = kn != nullptr ? r * (b * (kn->value - k1->value) + a * d) : a * d;
        break;
    }
    case SHAPE_LINEAR:
        tangent = kn != nullptr ? r * (kn->value - k1->value + d) : d;
        break;
    case SHAPE_HERMITE:
    case SHAPE_BEZIER:
        tangent = kn != nullptr ? k1->params[3] * r : k1->params[3];
        break;
    case SHAPE_BEZIER_2D:
        return handle_slope(k1->params[1], k1->time - k0->time, k1->params[0]);
    default: // stepped
        break;
    }
    return bounded(tangent, 0.0);
}

// The cubic Bernstein sum of a0..a3 at s.
static double bernstein(const double a[4], double s) {
    double u = 1 - s;
    return u * u * u * a[0] + 3 * u * u * s * a[1] + 3 * u * s * s * a[2] + s * s * s * a[3];
}

static double clamped(double value, double low, double high) {
    return value < low ? low : value > high ? high : value;
}

// The 2-D Bezier span from key i to key i + 1 at `time`, strictly inside it.
static double bezier_2d_value(const Envelope *envelope, int32_t i, double time) {
    const EnvelopeKey *k0 = &envelope->keys[i];
    const EnvelopeKey *k1 = &envelope->keys[i + 1];
    double t0 = k0->time, t1 = k1->time;
    double x[4] = {t0, 0, 0, t1};
    double y[4] = {k0->value, 0, 0, k1->value};
    if (k0->shape == SHAPE_BEZIER_2D) {
        x[1] = t0 + k0->params[2];
        y[1] = k0->value + k0->params[3];
    } else {
        x[1] = t0 + (t1 - t0) / 3;
        y[1] = k0->value + k0->params[4] / 3;
    }
    x[2] = t1 + k1->params[0];
    y[2] = k1->value + k1->params[1];
    x[1] = clamped(x[1], t0, t1);
    x[2] = clamped(x[2], t0, t1);

    // x rises from t0 to t1 with s (its inner points lie between), so the
    // s at which it meets `time` is found by halving.
    double low = 0.0, high = 1.0;
    for (int step = 0; step < BISECTION_LIMIT; step++) {
        double middle = low + (high - low) / 2;
        if (middle == low || middle == high) {
            break;
        }
        if (bernstein(x, middle) < time) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return bernstein(y, high);
}

// The span from key i to key i + 1 at `time`, strictly between their times.
static double span_value(const Envelope *envelope, int32_t i, double time) {
    const EnvelopeKey *k0 = &envelope->keys[i];
    const EnvelopeKey *k1 = &envelope->keys[i + 1];
    double t = (time - k0->time) / (k1->time - k0->time);
    if (t != t) { // both differences overflowed: the halves do not
        t = (time / 2 - k0->time / 2) / (k1->time / 2 - k0->time / 2);
    }
    t = clamped(t, 0.0, 1.0);
    double v0 = k0->value, v1 = k1->value;
    // The blend the command draws between keys, written as it writes it.
    double straight = bounded(v0 * (1 - t) + v1 * t, v0);
    switch (k1->shape) {
    case SHAPE_LINEAR:
        return straight;
    case SHAPE_STEPPED:
        return v0;
    case SHAPE_BEZIER_2D:
        return bounded(bezier_2d_value(envelope, i, time), straight);
    default: { // TCB, Hermite and Bezier: the cubic Hermite blend
        double h2 = 3 * t * t - 2 * t * t * t;
        double h1 = 1 - h2;
        double h4 = t * t * t - t * t;
        double h3 = h4 - t * t + t;
        double value = h1 * v0 + h2 * v1 + h3 * envelope_out_tangent(envelope, i) +
                       h4 * envelope_in_tangent(envelope, i);
        return bounded(value, straight);
    }
    }
}

int32_t envelope_span_end(const Envelope *envelope, double time, int32_t *cursor) {
    const EnvelopeKey *keys = envelope->keys;
    int32_t low = 0, high = envelope->count;
    int32_t hint = *cursor;
    if (hint > 0 && hint < envelope->count && keys[hint - 1].time < time) {
        low = hint;
        for (int step = 0; step < CURSOR_STEPS && low < high && keys[low].time < time; step++) {
            low++;
        }
    }
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (keys[middle].time < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    *cursor = low;
    return low;
}

// `time` within [first, last].
static double within_keys(const Envelope *envelope, double time, int32_t *cursor) {
    int32_t i = envelope_span_end(envelope, time, cursor);
    if (envelope->keys[i].time == time) {
        return envelope->keys[i].value;
    }
    return span_value(envelope, i - 1, time);
}

// Repeat, oscillate and offset repeat: the time folded into [first, last]
// by whole periods from the first key's time.
static double folded_value(const Envelope *envelope, double time, int behaviour, double end_value,
                           int32_t *cursor) {
    const EnvelopeKey *first = &envelope->keys[0];
    const EnvelopeKey *last = &envelope->keys[envelope->count - 1];
    double period = last->time - first->time;
    double offset = time - first->time;
    if (!(period > 0 && period <= DBL_MAX && offset - offset == 0.0)) {
        return end_value;
    }
    double rest = fmod(offset, period); // exact, with the sign of the offset
    double periods = nearbyint((offset - rest) / period);
    if (rest < 0) {
        rest += period;
        periods -= 1;
    }
    double folded = clamped(first->time + rest, first->time, last->time);
    if (behaviour == BEHAVIOUR_OSCILLATE && fmod(periods, 2.0) != 0.0) {
        folded = clamped(last->time - rest, first->time, last->time);
    }
    double value = within_keys(envelope, folded, cursor);
    double rise = last->value - first->value;
    if (behaviour == BEHAVIOUR_OFFSET_REPEAT && periods != 0.0 && rise != 0.0) {
        value = bounded(value + periods * rise, value);
    }
    return value;
}

// Before the first key (`before` 1) or after the last.
static double beyond_keys(const Envelope *envelope, double time, int before, int32_t *cursor) {
    int32_t last = envelope->count - 1;
    const EnvelopeKey *end = &envelope->keys[before ? 0 : last];
    int behaviour = before ? envelope->pre : envelope->post;
    switch (behaviour) {
    case BEHAVIOUR_RESET:
        return 0.0;
    case BEHAVIOUR_REPEAT:
    case BEHAVIOUR_OSCILLATE:
    case BEHAVIOUR_OFFSET_REPEAT:
        return folded_value(envelope, time, behaviour, end->value, cursor);
    case BEHAVIOUR_LINEAR: {
        int32_t span = before ? 0 : last - 1;
        double length = envelope->keys[span + 1].time - envelope->keys[span].time;
        if (!(length > 0)) {
            return end->value;
        }
        double tangent =
            before ? envelope_out_tangent(envelope, span) : envelope_in_tangent(envelope, span);
        return bounded(end->value + tangent / length * (time - end->time), end->value);
    }
    default: // constant
        return end->value;
    }
}

double envelope_value_near(const Envelope *envelope, double time, int32_t *cursor) {
    if (envelope->count == 0) {
        return 0.0;
    }
    if (envelope->count == 1 || time != time) {
        return envelope->keys[0].value;
    }
    if (time < envelope->keys[0].time) {
        return beyond_keys(envelope, time, 1, cursor);
    }
    if (time > envelope->keys[envelope->count - 1].time) {
        return beyond_keys(envelope, time, 0, cursor);
    }
    return within_keys(envelope, time, cursor);
}

double envelope_value(const Envelope *envelope, double time) {
    int32_t cursor = 0;
    return envelope_value_near(envelope, time, &cursor);
}
