/*
 * Writes doubles in the shared point text form: format_number fills a caller's NUMBER_TEXT_SIZE
 * buffer, and print_point formats three values and prints them as one line.
 */
#include "preview/point_format.h"

#include <math.h>

void format_number(char *text, double value) {
    if (isnan(value)) {
        snprintf(text, NUMBER_TEXT_SIZE, "nan");
    } else if (isinf(value)) {
        snprintf(text, NUMBER_TEXT_SIZE, "%s", value < 0 ? "-inf" : "inf");
    } else {
        snprintf(text, NUMBER_TEXT_SIZE, "%.17g", value);
    }
}

void print_point(FILE *out, double x, double y, double z) {
    // Each value has its own buffer because all three must still hold their text at the single
    // fprintf.
    char tx[NUMBER_TEXT_SIZE], ty[NUMBER_TEXT_SIZE], tz[NUMBER_TEXT_SIZE];
    format_number(tx, x);
    format_number(ty, y);
    format_number(tz, z);
    fprintf(out, "%s %s %s\n", tx, ty, tz);
}
