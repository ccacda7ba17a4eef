// The path as an SVG picture: three orthographic views laid out as a
// modeller's viewports (top above front, side to the right of front) at one
// common scale, each with a grid, labelled axes and a scale bar, the path as
// a polyline, every point marked and the first and last points marked.
#ifndef SKEILO_SVG_WRITER_H
#define SKEILO_SVG_WRITER_H

#include <stdint.h>
#include <stdio.h>

#include "include/skeilo_types.h"

// Writes the SVG document of the path to `out`. Points with a NaN or infinite
// coordinate are not drawn; they break the polyline and are counted in the
// caption. `source_name` is shown in the title. Returns the number of points
// not drawn, or -1 when writing failed.
int64_t write_svg(FILE *out, const PathPoint *points, int32_t count, const char *source_name);

// write_svg with `note_count` warnings about how the file was read, one
// caption line each under the title, so that a picture that shows less than
// the user expects says so.
int64_t write_svg_noted(FILE *out, const PathPoint *points, int32_t count, const char *source_name,
                        const char *const *notes, int note_count);

// write_svg_noted of `points` (the path as the host moves the item, every
// frame) drawn over `reference` (the command's curve through the keys),
// lighter and with its points marked; both fit the views. Returns as
// write_svg does, for `points`.
int64_t write_svg_compared(FILE *out, const PathPoint *points, int32_t count,
                           const PathPoint *reference, int32_t reference_count,
                           const char *source_name, const char *const *notes, int note_count);

// The legend of a picture of two paths: the words for the first path, for
// the second, and for the second's points, which are marked only when these
// words are given (not null).
struct SvgComparison {
    const char *path_words;
    const char *reference_words;
    const char *points_words;
};

// write_svg_compared with the legend's `words` for other paths than the
// evaluated path and the command's curve (plain words, written as they are).
int64_t write_svg_beside(FILE *out, const PathPoint *points, int32_t count,
                         const PathPoint *reference, int32_t reference_count,
                         const SvgComparison *words, const char *source_name,
                         const char *const *notes, int note_count);

// Writes `text` as XML character data: markup characters escaped, and every
// byte that is not part of valid UTF-8, or is a control character XML cannot
// hold, written as U+FFFD, so that any file name gives a well-formed document.
void write_xml_text(FILE *out, const char *text);

// The length of the valid UTF-8 character that starts at `text`, or 0 when
// the bytes there are not one or the character is one that XML cannot hold
// (a surrogate, U+FFFE, U+FFFF).
int utf8_sequence_length(const unsigned char *text);

#endif
