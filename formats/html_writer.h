// The path as one self-contained HTML page that any browser opens offline: a
// 3D view that orbits, Top, Front and Side views as in the picture, hover
// for each point's time and position, and a time slider. The page's code is
// formats/html (made into formats/html_page.h at build time); this writer
// adds the path's data and caption to it.
#ifndef SKEILO_HTML_WRITER_H
#define SKEILO_HTML_WRITER_H

#include <stdint.h>
#include <stdio.h>

#include "include/skeilo_types.h"

// A polyline with the time of each of its points.
struct TimedPolyline {
    const PathPoint *points;
    const double *times;
    int32_t count;
};

struct HtmlPage {
    const char *source_name;  // shown in the title
    TimedPolyline path;       // the command's path
    TimedPolyline evaluated;  // a second line in its own style; count 0 for none
    const char *const *notes; // caption lines, as the picture's
    int note_count;
    const char *second_name; // the second line's name in the legend; null: the evaluated path
    double frame_rate;       // frames a second, for the page's frame numbers
};

// Writes the page to `out`. Returns the number of path points with a NaN or
// infinite coordinate (not drawn, counted in the caption), or -1 when
// writing failed.
int64_t write_html(FILE *out, const HtmlPage *page);

// One item of a scene page: its path in the scene, and where it hangs in the
// items' tree.
struct HtmlSceneItem {
    const char *name;         // as the scene gives it
    const char *kind;         // "object", "null", ...
    int32_t parent;           // the parent's index among the page's items, or -1
    TimedPolyline path;       // count 0: an item whose path cannot be had
    const char *const *notes; // shown beside the item
    int note_count;
};

// The page of a whole scene: every item's path on one page, one time slider
// for all. The same page as write_html's, told by its data to show items.
struct HtmlScenePage {
    const char *source_name;
    const HtmlSceneItem *items;
    int32_t item_count;
    const char *const *notes; // about the scene as a whole
    int note_count;
    double frame_rate;
};

// Writes the scene page to `out`. Returns the number of points with a NaN or
// infinite coordinate over all items, or -1 when writing failed.
int64_t write_scene_html(FILE *out, const HtmlScenePage *page);

// Writes `text` as the body of a JSON string that may stand inside an HTML
// script element: quotes and backslashes escaped, tab, '<', '>' and '&' as
// \u escapes (so no "</script" can end the element), and every other control
// character and every byte that is not part of valid UTF-8 as U+FFFD, as the
// picture writes them.
void write_json_text(FILE *out, const char *text);

#endif
