#include "formats/obj_writer.h"

#include <math.h>

#include "formats/point_format.h"

static int point_is_finite(const PathPoint *point) {
    return isfinite(point->x) && isfinite(point->y) && isfinite(point->z);
}

// A comment must stay on its line: control characters become '?'.
static void write_comment_text(FILE *out, const char *text) {
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; c++) {
        fputc(*c < 0x20 || *c == 0x7f ? '?' : *c, out);
    }
}

// One "l" line for vertices first..last (1-based, inclusive) when the run has
// at least two; a lone vertex makes no line, which some importers reject.
static void write_line_element(FILE *out, int64_t first, int64_t last) {
    if (last <= first) {
        return;
    }
    fputs("l", out);
    for (int64_t index = first; index <= last; index++) {
        fprintf(out, " %lld", (long long)index);
    }
    fputc('\n', out);
}

int64_t write_obj(FILE *out, const PathPoint *points, int32_t count, const char *source_name) {
    int64_t skipped = 0;
    for (int32_t i = 0; i < count; i++) {
        skipped += !point_is_finite(&points[i]);
    }

    fputs("# motion path of ", out);
    write_comment_text(out, source_name);
    fprintf(out, "\n# %lld point%s", (long long)count, count == 1 ? "" : "s");
    if (skipped > 0) {
        fprintf(out, ", %lld with NaN or infinite coordinates left out", (long long)skipped);
    }
    fputs("\no motion_path\n", out);

    char tx[NUMBER_TEXT_SIZE], ty[NUMBER_TEXT_SIZE], tz[NUMBER_TEXT_SIZE];
    for (int32_t i = 0; i < count; i++) {
        if (point_is_finite(&points[i])) {
            format_number(tx, points[i].x);
            format_number(ty, points[i].y);
            format_number(tz, points[i].z);
            fprintf(out, "v %s %s %s\n", tx, ty, tz);
        }
    }

    int64_t written = 0;   // vertices so far
    int64_t run_first = 1; // first vertex of the current run of finite points
    for (int32_t i = 0; i < count; i++) {
        if (point_is_finite(&points[i])) {
            written++;
        } else {
            write_line_element(out, run_first, written);
            run_first = written + 1;
        }
    }
    write_line_element(out, run_first, written);

    if (ferror(out)) {
        return -1;
    }
    return skipped;
}
