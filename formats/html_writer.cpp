/*
 * Builds the HTML viewer page in a fixed order: the embedded head bytes, then a JSON script with
 * the caption facts, then one plain-text script per polyline, then the embedded tail. write_html
 * and write_scene_html differ only in the JSON they write and in the ids of their polyline
 * scripts. Names and notes pass through write_json_text, and numbers are written as their shortest
 * round-trip text. Each writer returns the count of points with a non-finite coordinate, or -1 if
 * the stream's error flag is set after the last write.
 */
#include "formats/html_writer.h"

#include <math.h>
#include <string.h>

#include <charconv>

#include "formats/html_page.h"
#include "formats/point_format.h"
#include "formats/svg_writer.h"

void write_json_text(FILE *out, const char *text) {
    const unsigned char *c = (const unsigned char *)text;
    while (*c != '\0') {
        if (*c == '"' || *c == '\\') {
            fputc('\\', out);
            fputc(*c, out);
        } else if ((*c < 0x20 && *c != '\t') || *c == 0x7f) {
            fputs("\\ufffd", out); // as the picture shows them
        } else if (*c == '\t' || *c == '<' || *c == '>' || *c == '&') {
            fprintf(out, "\\u%04x", *c);
        } else if (*c < 0x80) {
            fputc(*c, out);
        } else {
            int length = utf8_sequence_length(c);
            if (length == 0) {
                fputs("\\ufffd", out);
                length = 1;
            } else if (length == 3 && c[0] == 0xe2 && c[1] == 0x80 && (c[2] & 0xfe) == 0xa8) {
                // U+2028 and U+2029 end a line in older script parsers.
                fprintf(out, "\\u%04x", c[2] == 0xa8 ? 0x2028 : 0x2029);
            } else {
                fwrite(c, 1, (size_t)length, out);
            }
            c += length;
            // The pointer has already moved past the whole sequence, so the trailing c++ must be
            // skipped.
            continue;
        }
        c++;
    }
}

// The shortest text that reads back as `value`, in the form a script's
// Number() reads: NaN, Infinity, -Infinity.
static size_t shortest_number(char *text, double value) {
    // No terminating NUL is written. Callers put a separator or a NUL at the returned length. A
    // NaN of either sign gives "NaN".
    if (isnan(value)) {
        memcpy(text, "NaN", 3);
        return 3;
    }
    if (isinf(value)) {
        const char *word = value > 0 ? "Infinity" : "-Infinity";
        size_t length = value > 0 ? 8 : 9;
        memcpy(text, word, length);
        return length;
    }
    // Without a precision, to_chars gives the fewest digits that read back as the same double.
    std::to_chars_result result = std::to_chars(text, text + NUMBER_TEXT_SIZE, value);
    return (size_t)(result.ptr - text);
}

// One line "t x y z" per point.
static void write_polyline(FILE *out, const char *id, const TimedPolyline *line) {
    fprintf(out, "<script type=\"text/plain\" id=\"%s\">\n", id);
    // There is room for four numbers plus three spaces and a newline. Non-finite values are still
    // written, as "NaN" or "Infinity".
    char text[4 * (NUMBER_TEXT_SIZE + 1)];
    // times must hold count entries, one for each point.
    for (int32_t i = 0; i < line->count; i++) {
        const PathPoint *p = &line->points[i];
        size_t length = shortest_number(text, line->times[i]);
        text[length++] = ' ';
        length += shortest_number(text + length, p->x);
        text[length++] = ' ';
        length += shortest_number(text + length, p->y);
        text[length++] = ' ';
        length += shortest_number(text + length, p->z);
        text[length++] = '\n';
        fwrite(text, 1, length, out);
    }
    fputs("</script>\n", out);
}

static int point_is_finite(const PathPoint *p) {
    return isfinite(p->x) && isfinite(p->y) && isfinite(p->z);
}

// A JSON pair of the shortest texts of `lo` and `hi`, as the caption shows
// them.
static void write_range(FILE *out, double lo, double hi) {
    char a[NUMBER_TEXT_SIZE], b[NUMBER_TEXT_SIZE];
    format_short_number(a, lo);
    format_short_number(b, hi);
    fprintf(out, "[\"%s\",\"%s\"]", a, b);
}

// The caption's facts: the count, the range of the finite times, the bounds
// of the points that are drawn (those with three finite coordinates).
static int64_t write_meta(FILE *out, const HtmlPage *page) {
    const TimedPolyline *path = &page->path;
    // The zeros are never reported: the drawable == 0 and timed == 0 tests make the first
    // qualifying value replace them.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    int64_t drawable = 0;
    double first = 0, last = 0;
    int64_t timed = 0;
    for (int32_t i = 0; i < path->count; i++) {
        const PathPoint *p = &path->points[i];
        if (point_is_finite(p)) {
            double values[3] = {p->x, p->y, p->z};
            for (int axis = 0; axis < 3; axis++) {
                lo[axis] = drawable == 0 || values[axis] < lo[axis] ? values[axis] : lo[axis];
                hi[axis] = drawable == 0 || values[axis] > hi[axis] ? values[axis] : hi[axis];
            }
            drawable++;
        }
        // Times are tracked apart from the points, so a point with a NaN x still counts toward the
        // time range if its time is finite.
        double time = path->times[i];
        if (isfinite(time)) {
            first = timed == 0 || time < first ? time : first;
            last = timed == 0 || time > last ? time : last;
            timed++;
        }
    }
    fputs("<script type=\"application/json\" id=\"skeilo-meta\">{\"source\":\"", out);
    write_json_text(out, page->source_name);
    fprintf(out, "\",\n\"count\":%d,\"skipped\":%lld,\"time\":", (int)path->count,
            (long long)(path->count - drawable));
    if (timed > 0) {
        write_range(out, first, last);
    } else {
        fputs("null", out);
    }
    char rate[NUMBER_TEXT_SIZE + 1];
    // The extra byte in rate holds the NUL placed at the returned length.
    rate[shortest_number(rate, page->frame_rate)] = '\0';
    // JSON has no literal for NaN or infinity, so a non-finite rate becomes null.
    fprintf(out, ",\"fps\":%s", isfinite(page->frame_rate) ? rate : "null");
    fputs(",\n\"bounds\":", out);
    if (drawable > 0) {
        for (int axis = 0; axis < 3; axis++) {
            fputs(axis == 0 ? "[" : ",", out);
            write_range(out, lo[axis], hi[axis]);
        }
        fputs("]", out);
    } else {
        fputs("null", out);
    }
    if (page->second_name != nullptr) {
        fputs(",\n\"second\":\"", out);
        write_json_text(out, page->second_name);
        fputs("\"", out);
    }
    fputs(",\n\"notes\":[", out);
    for (int i = 0; i < page->note_count; i++) {
        fputs(i > 0 ? ",\"" : "\"", out);
        write_json_text(out, page->notes[i]);
        fputs("\"", out);
    }
    fputs("]}</script>\n", out);
    // This equals the "skipped" value printed in the caption above.
    return path->count - drawable;
}

static void write_notes(FILE *out, const char *const *notes, int count) {
    fputs("[", out);
    for (int i = 0; i < count; i++) {
        fputs(i > 0 ? ",\"" : "\"", out);
        write_json_text(out, notes[i]);
        fputs("\"", out);
    }
    fputs("]", out);
}

int64_t write_scene_html(FILE *out, const HtmlScenePage *page) {
    fwrite(HTML_PAGE_HEAD, 1, HTML_PAGE_HEAD_SIZE, out);
    char rate[NUMBER_TEXT_SIZE + 1];
    rate[shortest_number(rate, page->frame_rate)] = '\0';
    fputs("<script type=\"application/json\" id=\"skeilo-meta\">{\"source\":\"", out);
    write_json_text(out, page->source_name);
    fprintf(out, "\",\"fps\":%s,\n\"notes\":", isfinite(page->frame_rate) ? rate : "null");
    write_notes(out, page->notes, page->note_count);
    fputs(",\n\"items\":[", out);
    int64_t skipped = 0;
    for (int32_t i = 0; i < page->item_count; i++) {
        const HtmlSceneItem *item = &page->items[i];
        int64_t drawable = 0;
        for (int32_t k = 0; k < item->path.count; k++) {
            // point_is_finite returns 0 or 1, so this sum counts the drawable points.
            drawable += point_is_finite(&item->path.points[k]);
        }
        skipped += item->path.count - drawable;
        // A comma goes before every item but the first, which keeps the array valid JSON.
        fputs(i > 0 ? ",\n{\"name\":\"" : "\n{\"name\":\"", out);
        write_json_text(out, item->name);
        fputs("\",\"kind\":\"", out);
        write_json_text(out, item->kind);
        fprintf(out, "\",\"parent\":%d,\"count\":%d,\"skipped\":%lld,\"notes\":", (int)item->parent,
                (int)item->path.count, (long long)(item->path.count - drawable));
        write_notes(out, item->notes, item->note_count);
        fputs("}", out);
    }
    fputs("]}</script>\n", out);
    // The scripts follow the JSON in item order, so item i's path has the id "skeilo-item-i". The
    // 32-byte id buffer fits the prefix plus any int.
    for (int32_t i = 0; i < page->item_count; i++) {
        char id[32];
        snprintf(id, sizeof id, "skeilo-item-%d", (int)i);
        write_polyline(out, id, &page->items[i].path);
    }
    fwrite(HTML_PAGE_TAIL, 1, HTML_PAGE_TAIL_SIZE, out);
    // The check runs once, at the end. A failure in any earlier write stays in the stream's error
    // flag.
    if (ferror(out)) {
        return -1;
    }
    return skipped;
}

int64_t write_html(FILE *out, const HtmlPage *page) {
    fwrite(HTML_PAGE_HEAD, 1, HTML_PAGE_HEAD_SIZE, out);
    int64_t skipped = write_meta(out, page);
    write_polyline(out, "skeilo-path", &page->path);
    // The evaluated script is left out entirely when its count is 0, rather than written empty.
    if (page->evaluated.count > 0) {
        write_polyline(out, "skeilo-evaluated", &page->evaluated);
    }
    fwrite(HTML_PAGE_TAIL, 1, HTML_PAGE_TAIL_SIZE, out);
    if (ferror(out)) {
        return -1;
    }
    return skipped;
}
