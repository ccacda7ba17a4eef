#include "world/world_math.h"

#include <math.h>

// pi/2 in three parts: the first two of 33 bits, so that k times either is
// exact for every |k| below 2^20, and the rest.
static const double HALF_PI_1 = 0x1.921fb544p+0;
static const double HALF_PI_2 = 0x1.0b4611a6p-34;
static const double HALF_PI_3 = 0x1.3198a2e037073p-69;
static const double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
// pi, pi/2 and pi/4 as a double and the rest.
static const double HALF_PI_HIGH = 0x1.921fb54442d18p+0;
static const double HALF_PI_LOW = 0x1.1a62633145c07p-54;
static const double PI_HIGH = 0x1.921fb54442d18p+1;
static const double PI_LOW = 0x1.1a62633145c07p-53;
static const double QUARTER_PI_HIGH = 0x1.921fb54442d18p-1;
static const double QUARTER_PI_LOW = 0x1.1a62633145c07p-55;
// Past this the reduction by three parts of pi/2 is no longer exact enough.
static const double REDUCTION_LIMIT = 823549.0;
static const double TAN_EIGHTH_PI = 0x1.a827999fcef32p-2;

// sin and cos on [-pi/4, pi/4]: their Taylor series, whose first left-out
// term is below 1e-19 there.
static double sin_near_zero(double r) {
    double r2 = r * r;
    double tail = 1.0 / 355687428096000.0; // 1/17!
    tail = -1.0 / 1307674368000.0 + r2 * tail;
    tail = 1.0 / 6227020800.0 + r2 * tail;
    tail = -1.0 / 39916800.0 + r2 * tail;
    tail = 1.0 / 362880.0 + r2 * tail;
    tail = -1.0 / 5040.0 + r2 * tail;
    tail = 1.0 / 120.0 + r2 * tail;
    tail = -1.0 / 6.0 + r2 * tail;
    return r + r * r2 * tail;
}

static double cos_near_zero(double r) {
    double r2 = r * r;
    double tail = -1.0 / 6402373705728000.0; // -1/18!
    tail = 1.0 / 20922789888000.0 + r2 * tail;
    tail = -1.0 / 87178291200.0 + r2 * tail;
    tail = 1.0 / 479001600.0 + r2 * tail;
    tail = -1.0 / 3628800.0 + r2 * tail;
    tail = 1.0 / 40320.0 + r2 * tail;
    tail = -1.0 / 720.0 + r2 * tail;
    tail = 1.0 / 24.0 + r2 * tail;
    return 1.0 - 0.5 * r2 + r2 * r2 * tail;
}

// x as r + k pi/2 with r in about [-pi/4, pi/4]; the quadrant k mod 4.
static double reduce(double x, int *quadrant) {
    if (!(fabs(x) < REDUCTION_LIMIT)) {
        x = fmod(x, 2 * WORLD_PI); // exact; NaN stays NaN
    }
    double k = nearbyint(x * TWO_OVER_PI);
    double r = ((x - k * HALF_PI_1) - k * HALF_PI_2) - k * HALF_PI_3;
    double turn = fmod(k, 4.0); // -3 to 3, a whole number
    *quadrant = turn != turn ? 0 : (int)(turn < 0 ? turn + 4 : turn);
    return r;
}

// The sine of the angle r + quadrant quarter turns, r within a quarter turn
// of 0.
static double sin_in_quadrant(double r, int quadrant) {
    switch (quadrant) {
    case 0:
        return sin_near_zero(r);
    case 1:
        return cos_near_zero(r);
    case 2:
        return -sin_near_zero(r);
    default:
        return -cos_near_zero(r);
    }
}

double world_sin(double x) {
    int quadrant = 0;
    double r = reduce(x, &quadrant);
    return sin_in_quadrant(r, quadrant);
}

// cos x = sin(x + a quarter turn).
double world_cos(double x) {
    int quadrant = 0;
    double r = reduce(x, &quadrant);
    return sin_in_quadrant(r, (quadrant + 1) % 4);
}

// atan on [-tan(pi/8), tan(pi/8)]: its series, whose 25th term is below
// 1e-19 there.
static double atan_near_zero(double t) {
    enum { TERMS = 25 };
    double t2 = t * t;
    double sum = 0.0;
    for (int n = TERMS - 1; n >= 0; n--) {
        double term = 1.0 / (2 * n + 1);
        sum = (n % 2 == 0 ? term : -term) + t2 * sum;
    }
    return t * sum;
}

// atan of a in [0, 1].
static double atan_unit(double a) {
    if (a <= TAN_EIGHTH_PI) {
        return atan_near_zero(a);
    }
    return QUARTER_PI_HIGH + (atan_near_zero((a - 1.0) / (a + 1.0)) + QUARTER_PI_LOW);
}

double world_atan2(double y, double x) {
    if (y != y || x != x) {
        return y + x;
    }
    double a = fabs(y), b = fabs(x);
    int left = signbit(x) != 0; // the angle lies past a right angle
    double angle;
    if (a == 0.0 && b == 0.0) {
        angle = left ? PI_HIGH : 0.0;
    } else if (a <= b) {
        double t = atan_unit(a / b);
        angle = left ? PI_HIGH - (t - PI_LOW) : t;
    } else {
        double t = atan_unit(b / a);
        angle = left ? HALF_PI_HIGH + (t + HALF_PI_LOW) : HALF_PI_HIGH - (t - HALF_PI_LOW);
    }
    return signbit(y) ? -angle : angle;
}

double world_asin(double x) {
    if (x != x) {
        return x;
    }
    x = x > 1.0 ? 1.0 : x < -1.0 ? -1.0 : x;
    return world_atan2(x, sqrt((1.0 - x) * (1.0 + x)));
}
