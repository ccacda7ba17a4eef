// The trigonometry of the scene's transforms, in plain double arithmetic, so
// that every build of the tool (glibc's and mingw-w64's libraries round
// their sines differently) computes the same bits from the same channels.
// Within a few units in the last place of the true values; where an angle
// exceeds some 800000 radians it is first reduced by the double nearest 2 pi
// (exactly, with fmod), which keeps the result the same on every build but
// lets it drift from the true sine of so large an angle.
//
// A value that is not a number gives one back; sine and cosine of an
// infinity are not a number.
#ifndef SKEILO_WORLD_MATH_H
#define SKEILO_WORLD_MATH_H

// The double nearest pi.
const double WORLD_PI = 3.141592653589793;

double world_sin(double x);
double world_cos(double x);
// The angle of (x, y) in [-pi, pi], as the C library's atan2 (signed zeros
// included); 0 for (0, 0).
double world_atan2(double y, double x);
// asin, with arguments beyond [-1, 1] taken as -1 or 1.
double world_asin(double x);

#endif
