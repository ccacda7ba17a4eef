#include "formats/svg_writer.h"

#include <math.h>
#include <stdlib.h>

#include "formats/point_format.h"

enum { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2 };

// Layout in pixels. The frames of the top row (top view, legend) and of the
// bottom row (front, side) share FRAMES_W; the frames of each column share
// FRAMES_H. A frame never gets smaller than its axis's minimum, so that a flat
// or one-point path still gets a readable view.
static const double MARGIN = 20;
static const double HEADER = 64;  // title and caption lines
static const double NOTE_H = 18;  // each further caption line
static const double TITLE_H = 22; // view name above each frame
static const double LABEL_W = 62; // tick labels left of a frame, at least
static const double LABEL_H = 22; // tick labels below a frame
static const double GAP = 16;
static const double FRAMES_W = 860;
static const double FRAMES_H = 540;
static const double MIN_SIZE[3] = {220, 170, 210};
static const double PAD = 0.08;        // room around the path inside a frame
static const double MIN_GRID_PX = 45;  // grid spacing, and more for long tick labels
static const double TICK_CHAR_W = 6.5; // a tick label character (10 px font), at most
static const double AXIS_TITLE_W = 30; // "X &#8594;" at the right end of a frame, and a gap

static const char *const AXIS_NAME[3] = {"X", "Y", "Z"};
static const char FONT[] = "DejaVu Sans, Liberation Sans, Arial, sans-serif";
static const char PATH_COLOUR[] = "#1f5fbf";
static const char START_COLOUR[] = "#1e9e46";
static const char END_COLOUR[] = "#c8402b";
// The second path of a comparison, drawn under the first, and its points.
static const char REFERENCE_COLOUR[] = "#a9b4c2";
static const char KEY_COLOUR[] = "#555555";

// A second path drawn under the first (write_svg_beside), or none.
struct Reference {
    const PathPoint *points;
    int32_t count;
    const SvgComparison *words;
};

struct Bounds {
    double lo[3];
    double hi[3];
    int64_t finite; // points with three finite coordinates
};

// One scale for every view, and the world value seen at the centre of the
// frames of each axis.
struct Layout {
    double center[3];
    double scale;   // pixels per unit
    double size[3]; // frame extent along each axis, in pixels
    double grid;    // grid spacing in units
    double label_w; // room for the tick labels left of a frame
    double width;
    double height;
};

struct View {
    const char *name;
    int h_axis; // to the right
    int v_axis; // upwards
    double left;
    double top;
};

static int point_is_finite(const PathPoint *point) {
    return isfinite(point->x) && isfinite(point->y) && isfinite(point->z);
}

static double coordinate(const PathPoint *point, int axis) {
    return axis == AXIS_X ? point->x : axis == AXIS_Y ? point->y : point->z;
}

static Bounds find_bounds(const PathPoint *points, int32_t count) {
    Bounds bounds = {{0, 0, 0}, {0, 0, 0}, 0};
    for (int32_t i = 0; i < count; i++) {
        if (!point_is_finite(&points[i])) {
            continue;
        }
        for (int axis = 0; axis < 3; axis++) {
            double value = coordinate(&points[i], axis);
            if (bounds.finite == 0 || value < bounds.lo[axis]) {
                bounds.lo[axis] = value;
            }
            if (bounds.finite == 0 || value > bounds.hi[axis]) {
                bounds.hi[axis] = value;
            }
        }
        bounds.finite++;
    }
    return bounds;
}

// The smallest of 1, 2 and 5 times a power of ten that is at least `least`.
static double nice_step(double least) {
    double power = pow(10.0, floor(log10(least)));
    double steps[] = {1, 2, 5, 10};
    for (double step : steps) {
        if (step * power >= least) {
            return step * power;
        }
    }
    return 10 * power;
}

static int axis_window(const Layout *layout, int axis, double *lo, double *hi);
static size_t format_tick(char *text, double value, double grid, double edge);

// The length of the longest tick label of any axis with grid step `grid`
// (the labels at the two ends of each axis are the longest).
static size_t longest_tick_label(const Layout *layout, double grid) {
    size_t longest = 0;
    for (int axis = 0; axis < 3; axis++) {
        double lo, hi;
        if (axis_window(layout, axis, &lo, &hi)) {
            double edge = fmax(fabs(lo), fabs(hi));
            char text[NUMBER_TEXT_SIZE];
            size_t a = format_tick(text, ceil(lo / grid) * grid, grid, edge);
            size_t b = format_tick(text, floor(hi / grid) * grid, grid, edge);
            longest = a > longest ? a : longest;
            longest = b > longest ? b : longest;
        }
    }
    return longest;
}

// The grid step: one of 1, 2 or 5 times a power of ten, at least
// MIN_GRID_PX apart on screen and wide enough for the longest tick label.
static double pick_grid(const Layout *layout) {
    double grid = nice_step(MIN_GRID_PX / layout->scale);
    for (int attempt = 0; attempt < 6; attempt++) {
        if (grid * layout->scale >= (double)longest_tick_label(layout, grid) * TICK_CHAR_W + 14) {
            break;
        }
        grid = nice_step(grid * 1.5);
    }
    return grid;
}

// Halves are taken before sums and differences throughout, so that
// coordinates near the largest double never overflow.
static Layout lay_out(const Bounds *bounds) {
    Layout layout;
    double half[3];
    if (bounds->finite == 0) {
        for (int axis = 0; axis < 3; axis++) {
            layout.center[axis] = 0;
            half[axis] = 1;
        }
    } else {
        double widest = 0;
        double magnitude = 0;
        for (int axis = 0; axis < 3; axis++) {
            layout.center[axis] = bounds->lo[axis] / 2 + bounds->hi[axis] / 2;
            half[axis] = bounds->hi[axis] / 2 - bounds->lo[axis] / 2;
            widest = fmax(widest, half[axis]);
            magnitude = fmax(magnitude, fmax(fabs(bounds->lo[axis]), fabs(bounds->hi[axis])));
        }
        for (int axis = 0; axis < 3; axis++) {
            if (widest == 0) {
                // One point, or all points equal: a window about as large as
                // the coordinates themselves, or one unit around the origin.
                half[axis] = magnitude > 0 ? magnitude / 2 : 1;
            } else {
                // A flat axis gets its frame's minimum size; the floor keeps
                // the scale finite and the tick labels distinct.
                half[axis] = fmax(half[axis], fmax(magnitude * 1e-12, 1e-300));
            }
        }
    }
    double fit_w = (FRAMES_W / 4) / ((half[AXIS_X] / 2 + half[AXIS_Z] / 2) * (1 + PAD));
    double fit_h = (FRAMES_H / 4) / ((half[AXIS_Z] / 2 + half[AXIS_Y] / 2) * (1 + PAD));
    layout.scale = fmin(fit_w, fit_h);
    for (int axis = 0; axis < 3; axis++) {
        layout.size[axis] = fmax(MIN_SIZE[axis], ceil(half[axis] * layout.scale * 2 * (1 + PAD)));
    }
    layout.grid = pick_grid(&layout);
    layout.label_w =
        fmax(LABEL_W, (double)longest_tick_label(&layout, layout.grid) * TICK_CHAR_W + 10);
    layout.width = MARGIN + layout.label_w + layout.size[AXIS_X] + GAP + layout.label_w +
                   layout.size[AXIS_Z] + MARGIN;
    layout.height = MARGIN + HEADER + TITLE_H + layout.size[AXIS_Z] + LABEL_H + GAP + TITLE_H +
                    layout.size[AXIS_Y] + LABEL_H + MARGIN;
    return layout;
}

static double screen_x(const Layout *layout, const View *view, double value) {
    return view->left + layout->size[view->h_axis] / 2 +
           (value - layout->center[view->h_axis]) * layout->scale;
}

static double screen_y(const Layout *layout, const View *view, double value) {
    return view->top + layout->size[view->v_axis] / 2 -
           (value - layout->center[view->v_axis]) * layout->scale;
}

int utf8_sequence_length(const unsigned char *text) {
    unsigned char c = text[0];
    int length;
    unsigned lowest;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        lowest = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        lowest = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    unsigned code = c & (0x7f >> length);
    for (int i = 1; i < length; i++) {
        if ((text[i] & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (text[i] & 0x3f);
    }
    // Overlong forms, surrogates, and what lies beyond U+10FFFF or is not an
    // XML character.
    if (code < lowest || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff || code == 0xfffe ||
        code == 0xffff) {
        return 0;
    }
    return length;
}

void write_xml_text(FILE *out, const char *text) {
    const unsigned char *c = (const unsigned char *)text;
    while (*c != '\0') {
        if (*c == '&') {
            fputs("&amp;", out);
        } else if (*c == '<') {
            fputs("&lt;", out);
        } else if (*c == '>') {
            fputs("&gt;", out);
        } else if (*c == '"') {
            fputs("&quot;", out);
        } else if ((*c >= 0x20 && *c < 0x7f) || *c == '\t') {
            fputc(*c, out);
        } else {
            int length = *c >= 0x80 ? utf8_sequence_length(c) : 0;
            if (length == 0) {
                fputs("&#xFFFD;", out);
                length = 1;
            } else {
                fwrite(c, 1, (size_t)length, out);
            }
            c += length;
            continue;
        }
        c++;
    }
}

static void write_text(FILE *out, double x, double y, const char *anchor, double size,
                       const char *text) {
    fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"%g\">%s</text>\n", x,
            y, anchor, size, text);
}

// The world values at the two ends of an axis's frames.
static int axis_window(const Layout *layout, int axis, double *lo, double *hi) {
    double reach = layout->size[axis] / 2 / layout->scale;
    *lo = layout->center[axis] - reach;
    *hi = layout->center[axis] + reach;
    return isfinite(*lo) && isfinite(*hi);
}

// Tick labels (NUMBER_TEXT_SIZE bytes): the grid line's value rounded to
// enough significant digits to tell two grid lines apart at the largest value
// in view, in the readable form ("200", "0.3", not "2e+02" or
// "0.30000000000000004"), and never "-0". Returns the length.
static size_t format_tick(char *text, double value, double grid, double edge) {
    int digits = (int)(floor(log10(fmax(fabs(value), edge))) - floor(log10(grid))) + 1;
    digits = digits < 1 ? 1 : digits > 17 ? 17 : digits;
    char rounded[NUMBER_TEXT_SIZE];
    snprintf(rounded, sizeof rounded, "%.*e", digits - 1, value);
    return format_short_number(text, strtod(rounded, nullptr));
}

// Which axis of a view a grid runs along, and what of it is drawn.
enum GridAxis {
    GRID_ACROSS, // the axis that runs to the right: vertical lines, labels below
    GRID_UP,     // the axis that runs upwards: horizontal lines, labels on the left
};
enum GridPart { GRID_LINES, GRID_LABELS };

// The grid lines or their tick labels along one axis of a view.
static void write_grid_axis(FILE *out, const Layout *layout, const View *view, GridAxis along,
                            GridPart part) {
    int vertical = along == GRID_UP;
    int labels = part == GRID_LABELS;
    int axis = vertical ? view->v_axis : view->h_axis;
    double lo, hi;
    if (!axis_window(layout, axis, &lo, &hi)) {
        return; // beyond what doubles can place: no grid rather than a wrong one
    }
    double first = ceil(lo / layout->grid);
    double lines = floor(hi / layout->grid) - first;
    if (!(lines >= 0 && lines <= 100)) {
        return;
    }
    double edge = fmax(fabs(lo), fabs(hi));
    double w = layout->size[view->h_axis];
    double h = layout->size[view->v_axis];
    char text[NUMBER_TEXT_SIZE];
    for (int i = 0; i <= (int)lines; i++) {
        double value = (first + i) * layout->grid;
        const char *colour = value == 0 ? "#9a9a9a" : "#e1e1e1";
        double half_label = (double)format_tick(text, value, layout->grid, edge) * TICK_CHAR_W / 2;
        if (vertical) {
            double y = screen_y(layout, view, value);
            if (!labels) {
                fprintf(out,
                        "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\"/>\n",
                        view->left, y, view->left + w, y, colour);
            } else if (y - view->top > 16) { // the axis name sits at the top
                write_text(out, view->left - 5, y + 3.5, "end", 10, text);
            }
        } else {
            double x = screen_x(layout, view, value);
            if (!labels) {
                fprintf(out,
                        "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\"/>\n",
                        x, view->top, x, view->top + h, colour);
            } else if (view->left + w - x > half_label + AXIS_TITLE_W) {
                // The axis name sits at the right end: no label runs into it.
                write_text(out, x, view->top + h + 14, "middle", 10, text);
            }
        }
    }
}

// The polyline of each run of two or more consecutive drawable points, in
// `colour`.
static void write_path_lines(FILE *out, const Layout *layout, const View *view,
                             const PathPoint *points, int32_t count,
                             const char *colour = PATH_COLOUR) {
    int32_t i = 0;
    while (i < count) {
        while (i < count && !point_is_finite(&points[i])) {
            i++;
        }
        int32_t end = i;
        while (end < count && point_is_finite(&points[end])) {
            end++;
        }
        if (end - i >= 2) {
            fprintf(out,
                    "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"%s\" "
                    "stroke-linejoin=\"round\" points=\"",
                    colour, colour == PATH_COLOUR ? "1.5" : "2.5");
            for (int32_t first = i; i < end; i++) {
                fprintf(out, "%s%.2f,%.2f", i > first ? " " : "",
                        screen_x(layout, view, coordinate(&points[i], view->h_axis)),
                        screen_y(layout, view, coordinate(&points[i], view->v_axis)));
            }
            fputs("\"/>\n", out);
        }
        i = end;
    }
}

// Every drawable point as a round dot: a zero-length segment with round caps,
// a few bytes per point however long the path.
static void write_point_dots(FILE *out, const Layout *layout, const View *view,
                             const PathPoint *points, int32_t count,
                             const char *colour = PATH_COLOUR) {
    fprintf(out,
            "<path fill=\"none\" stroke=\"%s\" stroke-width=\"5\" stroke-linecap=\"round\" d=\"",
            colour);
    for (int32_t i = 0; i < count; i++) {
        if (point_is_finite(&points[i])) {
            fprintf(out, "M%.2f %.2fh0",
                    screen_x(layout, view, coordinate(&points[i], view->h_axis)),
                    screen_y(layout, view, coordinate(&points[i], view->v_axis)));
        }
    }
    fputs("\"/>\n", out);
}

static void write_start_marker(FILE *out, double x, double y, int with_label) {
    fprintf(out,
            "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"6\" fill=\"none\" stroke=\"%s\" "
            "stroke-width=\"2.5\"/>\n",
            x, y, START_COLOUR);
    if (with_label) {
        fprintf(out,
                "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" font-weight=\"bold\" "
                "fill=\"%s\">start</text>\n",
                x + 9, y - 7, START_COLOUR);
    }
}

static void write_end_marker(FILE *out, double x, double y) {
    fprintf(out,
            "<rect x=\"%.2f\" y=\"%.2f\" width=\"10\" height=\"10\" fill=\"none\" stroke=\"%s\" "
            "stroke-width=\"2.5\"/>\n",
            x - 5, y - 5, END_COLOUR);
}

static void write_view(FILE *out, const Layout *layout, const View *view, const char *id,
                       const PathPoint *points, int32_t count, int64_t drawable,
                       const Reference *reference) {
    double w = layout->size[view->h_axis];
    double h = layout->size[view->v_axis];
    fprintf(out, "<g class=\"view\" id=\"%s\">\n", id);
    fprintf(out,
            "<text x=\"%.1f\" y=\"%.1f\" font-size=\"13\"><tspan font-weight=\"bold\">%s</tspan>"
            " (%s right, %s up)</text>\n",
            view->left, view->top - 7, view->name, AXIS_NAME[view->h_axis],
            AXIS_NAME[view->v_axis]);
    fprintf(out,
            "<clipPath id=\"clip-%s\"><rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
            "height=\"%.2f\"/></clipPath>\n",
            id, view->left, view->top, w, h);
    fprintf(out,
            "<rect class=\"frame\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" "
            "fill=\"#fbfbf9\" stroke=\"none\"/>\n",
            view->left, view->top, w, h);

    fprintf(out, "<g clip-path=\"url(#clip-%s)\">\n", id);
    write_grid_axis(out, layout, view, GRID_ACROSS, GRID_LINES);
    write_grid_axis(out, layout, view, GRID_UP, GRID_LINES);
    if (reference != nullptr) {
        // The second path lighter and under the first; its points (the key
        // moments of the command's curve) marked when the legend names them,
        // the first path's own points not.
        write_path_lines(out, layout, view, reference->points, reference->count, REFERENCE_COLOUR);
        write_path_lines(out, layout, view, points, count);
        if (reference->words->points_words != nullptr) {
            write_point_dots(out, layout, view, reference->points, reference->count, KEY_COLOUR);
        }
    } else {
        write_path_lines(out, layout, view, points, count);
        write_point_dots(out, layout, view, points, count);
    }
    if (count > 1 && point_is_finite(&points[count - 1])) {
        write_end_marker(out, screen_x(layout, view, coordinate(&points[count - 1], view->h_axis)),
                         screen_y(layout, view, coordinate(&points[count - 1], view->v_axis)));
    }
    if (count > 0 && point_is_finite(&points[0])) {
        double x = screen_x(layout, view, coordinate(&points[0], view->h_axis));
        double y = screen_y(layout, view, coordinate(&points[0], view->v_axis));
        // The label goes inside the frame; near the right edge it would be cut.
        write_start_marker(out, x, y, view->left + w - x > 45 && y - view->top > 18);
    }
    if (drawable == 0) {
        write_text(out, view->left + w / 2, view->top + h / 2, "middle", 12, "no points to draw");
    }
    fputs("</g>\n", out);

    fprintf(out,
            "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" "
            "stroke=\"#6e6e6e\" stroke-width=\"1\"/>\n",
            view->left, view->top, w, h);
    write_grid_axis(out, layout, view, GRID_ACROSS, GRID_LABELS);
    write_grid_axis(out, layout, view, GRID_UP, GRID_LABELS);
    fprintf(out,
            "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" font-size=\"12\" "
            "font-weight=\"bold\">%s &#8593;</text>\n",
            view->left - 5, view->top + 11, AXIS_NAME[view->v_axis]);
    fprintf(out,
            "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" font-size=\"12\" "
            "font-weight=\"bold\">%s &#8594;</text>\n",
            view->left + w, view->top + h + 15, AXIS_NAME[view->h_axis]);
    fputs("</g>\n", out);
}

static void write_legend(FILE *out, const Layout *layout, double left, double top, int64_t drawable,
                         const Reference *reference) {
    double x = left + 14;
    double y = top + 8;
    fprintf(out, "<g class=\"legend\" font-size=\"12\">\n");
    fprintf(out,
            "<polyline points=\"%.1f,%.1f %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
            "stroke-width=\"1.5\"/>\n",
            x, y + 14, x + 24, y + 8, PATH_COLOUR);
    if (reference != nullptr) {
        const SvgComparison *words = reference->words;
        write_text(out, x + 34, y + 15, "start", 12, words->path_words);
        fprintf(out,
                "<polyline points=\"%.1f,%.1f %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
                "stroke-width=\"2.5\"/>\n",
                x, y + 30, x + 24, y + 24, REFERENCE_COLOUR);
        write_text(out, x + 34, y + 31, "start", 12, words->reference_words);
        if (words->points_words != nullptr) {
            fprintf(out,
                    "<path fill=\"none\" stroke=\"%s\" stroke-width=\"5\" "
                    "stroke-linecap=\"round\" d=\"M%.1f %.1fh0\"/>\n",
                    KEY_COLOUR, x + 12, y + 43);
            write_text(out, x + 34, y + 47, "start", 12, words->points_words);
        }
    } else {
        write_text(out, x + 34, y + 15, "start", 12, "path, in time order");
        fprintf(out,
                "<path fill=\"none\" stroke=\"%s\" stroke-width=\"5\" "
                "stroke-linecap=\"round\" d=\"M%.1f %.1fh0\"/>\n",
                PATH_COLOUR, x + 12, y + 36);
        fprintf(out, "<text x=\"%.1f\" y=\"%.1f\">path point (%lld drawn)</text>\n", x + 34, y + 40,
                (long long)drawable);
    }
    write_start_marker(out, x + 12, y + 60, 0);
    write_text(out, x + 34, y + 64, "start", 12, "first point");
    write_end_marker(out, x + 12, y + 84);
    write_text(out, x + 34, y + 88, "start", 12, "last point");

    // The scale bar: one grid step, the same in every view.
    double bar = layout->grid * layout->scale;
    double bar_y = y + 116;
    fprintf(out,
            "<path fill=\"none\" stroke=\"#333333\" stroke-width=\"1.5\" "
            "d=\"M%.1f %.1fv8h%.2fv-8\"/>\n",
            x, bar_y - 8, bar);
    char step[NUMBER_TEXT_SIZE];
    format_short_number(step, layout->grid);
    fprintf(out, "<text x=\"%.1f\" y=\"%.1f\">%s m</text>\n", x, bar_y + 16, step);
    write_text(out, x, bar_y + 32, "start", 10, "grid step, same scale in all views");
    fputs("</g>\n", out);
}

// The shortest text that reads back as `value`, so that the caption tells
// close values apart.
static void write_short_number(FILE *out, double value) {
    char text[NUMBER_TEXT_SIZE];
    format_short_number(text, value);
    fputs(text, out);
}

static void write_range(FILE *out, const Bounds *bounds, int axis) {
    fprintf(out, " &#183; %s ", AXIS_NAME[axis]);
    write_short_number(out, bounds->lo[axis]);
    if (bounds->hi[axis] != bounds->lo[axis]) {
        fputs(" to ", out);
        write_short_number(out, bounds->hi[axis]);
    }
}

static int64_t write_svg_document(FILE *out, const PathPoint *points, int32_t count,
                                  const Reference *reference, const char *source_name,
                                  const char *const *notes, int note_count);

int64_t write_svg(FILE *out, const PathPoint *points, int32_t count, const char *source_name) {
    return write_svg_noted(out, points, count, source_name, nullptr, 0);
}

int64_t write_svg_noted(FILE *out, const PathPoint *points, int32_t count, const char *source_name,
                        const char *const *notes, int note_count) {
    return write_svg_document(out, points, count, nullptr, source_name, notes, note_count);
}

int64_t write_svg_compared(FILE *out, const PathPoint *points, int32_t count,
                           const PathPoint *reference, int32_t reference_count,
                           const char *source_name, const char *const *notes, int note_count) {
    static const SvgComparison EVALUATED = {"real path, every frame", "the command's curve",
                                            "its points (the keys)"};
    return write_svg_beside(out, points, count, reference, reference_count, &EVALUATED, source_name,
                            notes, note_count);
}

int64_t write_svg_beside(FILE *out, const PathPoint *points, int32_t count,
                         const PathPoint *reference, int32_t reference_count,
                         const SvgComparison *words, const char *source_name,
                         const char *const *notes, int note_count) {
    Reference second = {reference, reference_count, words};
    return write_svg_document(out, points, count, &second, source_name, notes, note_count);
}

// The bounds of both paths: the views hold them both.
static Bounds joined_bounds(Bounds a, const Bounds &b) {
    if (a.finite == 0) {
        return b;
    }
    for (int axis = 0; axis < 3 && b.finite > 0; axis++) {
        a.lo[axis] = fmin(a.lo[axis], b.lo[axis]);
        a.hi[axis] = fmax(a.hi[axis], b.hi[axis]);
    }
    return a;
}

static int64_t write_svg_document(FILE *out, const PathPoint *points, int32_t count,
                                  const Reference *reference, const char *source_name,
                                  const char *const *notes, int note_count) {
    Bounds bounds = find_bounds(points, count);
    // Laid out for both paths; the caption's ranges and counts are the first's.
    Bounds frame = reference != nullptr
                       ? joined_bounds(bounds, find_bounds(reference->points, reference->count))
                       : bounds;
    Layout layout = lay_out(&frame);
    int64_t skipped = (int64_t)count - bounds.finite;
    // The header has room for the caption and the line about points not
    // drawn; each note takes one more line, and the views move down.
    double notes_y = MARGIN + (skipped > 0 ? 72 : 54);
    double extra = note_count > 0 ? notes_y + NOTE_H * (note_count - 1) - (MARGIN + 54) : 0;
    layout.height += extra;

    double col0 = MARGIN + layout.label_w;
    double col1 = col0 + layout.size[AXIS_X] + GAP + layout.label_w;
    double row0 = MARGIN + HEADER + extra + TITLE_H;
    double row1 = row0 + layout.size[AXIS_Z] + LABEL_H + GAP + TITLE_H;
    View views[3] = {
        {"Top", AXIS_X, AXIS_Z, col0, row0},
        {"Front", AXIS_X, AXIS_Y, col0, row1},
        {"Side", AXIS_Z, AXIS_Y, col1, row1},
    };
    const char *ids[3] = {"top", "front", "side"};

    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", out);
    fprintf(out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"%s\" fill=\"#333333\">\n",
            layout.width, layout.height, layout.width, layout.height, FONT);
    fputs("<title>Motion path of ", out);
    write_xml_text(out, source_name);
    fputs("</title>\n", out);
    fprintf(out, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", layout.width,
            layout.height);

    fprintf(out,
            "<text x=\"%.1f\" y=\"%.1f\" font-size=\"17\" font-weight=\"bold\">Motion path of ",
            MARGIN, MARGIN + 16);
    write_xml_text(out, source_name);
    fputs("</text>\n", out);
    fprintf(out, "<text class=\"caption\" x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%lld point%s",
            MARGIN, MARGIN + 36, (long long)count, count == 1 ? "" : "s");
    if (bounds.finite > 0) {
        for (int axis = 0; axis < 3; axis++) {
            write_range(out, &bounds, axis);
        }
    }
    fputs("</text>\n", out);
    if (skipped > 0) {
        fprintf(out,
                "<text class=\"caption\" x=\"%.1f\" y=\"%.1f\" font-size=\"12\" fill=\"%s\">"
                "%lld point%s with NaN or infinite coordinates not drawn</text>\n",
                MARGIN, MARGIN + 54, END_COLOUR, (long long)skipped, skipped == 1 ? "" : "s");
    }
    for (int i = 0; i < note_count; i++) {
        fprintf(out,
                "<text class=\"caption note\" x=\"%.1f\" y=\"%.1f\" font-size=\"12\" "
                "fill=\"%s\">Note: ",
                MARGIN, notes_y + NOTE_H * i, END_COLOUR);
        write_xml_text(out, notes[i]);
        fputs("</text>\n", out);
    }

    for (int i = 0; i < 3; i++) {
        write_view(out, &layout, &views[i], ids[i], points, count, bounds.finite, reference);
    }
    write_legend(out, &layout, col1, row0, bounds.finite, reference);
    fputs("</svg>\n", out);

    if (ferror(out)) {
        return -1;
    }
    return skipped;
}
