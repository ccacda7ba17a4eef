#include "formats/point_format.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

#include "formats/shortest_decimal.h"

size_t format_number(char *text, double value) {
    size_t length = 0;
    if (isnan(value)) {
        // to_chars would write "-nan" for a NaN with its sign bit set.
        memcpy(text, "nan", 3);
        length = 3;
    } else {
        // The fast path takes what paths hold; to_chars gives the same text
        // for the rest. Infinities come out as "inf" and "-inf", as wanted.
        // The longest text, "-2.2250738585072014e-308", is 24 characters.
        length = shortest_decimal_text(text, value);
        if (length == 0) {
            std::to_chars_result result = std::to_chars(text, text + NUMBER_TEXT_SIZE - 1, value);
            length = (size_t)(result.ptr - text);
        }
    }
    text[length] = '\0';
    return length;
}

size_t format_short_number(char *text, double value) {
    double magnitude = fabs(value);
    if (!isfinite(value)) {
        return format_number(text, value);
    }
    if (magnitude == 0) {
        memcpy(text, "0", 2);
        return 1;
    }
    // The longest plain text in range, "-0.00010000000000000009", and the
    // longest exponent form both fit well within the buffer.
    std::chars_format form = magnitude >= SHORT_PLAIN_LOW && magnitude <= SHORT_PLAIN_HIGH
                                 ? std::chars_format::fixed
                                 : std::chars_format::scientific;
    std::to_chars_result result = std::to_chars(text, text + NUMBER_TEXT_SIZE - 1, value, form);
    size_t length = (size_t)(result.ptr - text);
    text[length] = '\0';
    return length;
}

void point_writer_start(PointWriter *writer, FILE *out) {
    writer->out = out;
    writer->used = 0;
    writer->failed = 0;
}

static void write_out(PointWriter *writer) {
    if (writer->used > 0 && fwrite(writer->buffer, 1, writer->used, writer->out) != writer->used) {
        writer->failed = 1;
    }
    writer->used = 0;
}

void point_writer_add(PointWriter *writer, double x, double y, double z) {
    // One line takes at most three numbers and three separators.
    if (POINT_WRITER_SIZE - writer->used < 3 * NUMBER_TEXT_SIZE) {
        write_out(writer);
    }
    char *line = writer->buffer + writer->used;
    size_t length = format_number(line, x);
    line[length++] = ' ';
    length += format_number(line + length, y);
    line[length++] = ' ';
    length += format_number(line + length, z);
    line[length++] = '\n';
    writer->used += length;
}

int point_writer_finish(PointWriter *writer) {
    write_out(writer);
    return !writer->failed;
}

size_t format_rounded_number(char *text, double value, int significant) {
    if (significant < 1) {
        significant = 1;
    } else if (significant > 17) {
        significant = 17;
    }
    // printf rounds the decimal digits correctly; reading them back gives the
    // double nearest to the rounded number, which prints with those digits.
    char rounded[64];
    snprintf(rounded, sizeof rounded, "%.*e", significant - 1, value);
    return format_short_number(text, isfinite(value) ? strtod(rounded, nullptr) : value);
}
