// The preview tool's outputs: the OBJ file read back, the SVG picture's
// projections and framing, the tool run end to end (with the picture checked
// by xmllint and rendered by rsvg-convert), and the progress line.
#include <fcntl.h>
#include <float.h>
#include <math.h>
#include <png.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "formats/obj_writer.h"
#include "formats/point_format.h"
#include "tool/progress.h"
#include "formats/svg_writer.h"
#include "formats/terminal_text.h"
#include "testkit/helpers.h"

namespace {

const double NaN = NAN;
const double Inf = INFINITY;

// --- Helpers ------------------------------------------------------------

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

const std::string TOOL = SKEILO_BINARY_DIR "/skeilo-path";
const std::string EXAMPLE = SKEILO_SOURCE_DIR "/examples/bouncing_ball.mot";

std::string write_with(int64_t (*writer)(FILE *, const PathPoint *, int32_t, const char *),
                       const std::vector<PathPoint> &points, const char *source_name,
                       int64_t *result) {
    return written_by([&](FILE *out) {
        *result = writer(out, points.data(), (int32_t)points.size(), source_name);
    });
}

bool is_finite(const PathPoint &p) {
    return isfinite(p.x) && isfinite(p.y) && isfinite(p.z);
}

// --- OBJ ----------------------------------------------------------------

struct ObjFile {
    std::vector<PathPoint> vertices;
    std::vector<std::string> lines; // the index lists of the "l" elements
    int other;                      // element lines other than v, l, o and comments
};

ObjFile read_obj(const std::string &text) {
    ObjFile obj{{}, {}, 0};
    for (const std::string &line : split_lines(text)) {
        if (line.compare(0, 2, "v ") == 0) {
            char *end = nullptr;
            PathPoint p;
            p.x = strtod(line.c_str() + 2, &end);
            p.y = strtod(end, &end);
            p.z = strtod(end, &end);
            EXPECT_STREQ(end, "") << line;
            obj.vertices.push_back(p);
        } else if (line.compare(0, 2, "l ") == 0) {
            obj.lines.push_back(line.substr(2));
        } else if (!line.empty() && line[0] != '#' && line.compare(0, 2, "o ") != 0) {
            obj.other++;
        }
    }
    return obj;
}

struct ObjCase {
    const char *name;
    std::vector<PathPoint> points;
    std::vector<std::string> lines;
};

// The point writer's lines are its numbers' texts, whole across every refill
// of its buffer: points of the longest texts and of short ones, many buffers'
// worth. A stream that refuses the bytes makes it say so.
TEST(PointWriter, WritesEveryLineWholeAcrossItsBufferAndReportsShortWrites) {
    const double values[] = {-2.2250738585072014e-308, 0.0, -NaN, 1.0 / 3.0, -Inf, 1e300, -0.5};
    const int count = 3 * POINT_WRITER_SIZE / 40;
    std::string expected;
    char text[NUMBER_TEXT_SIZE];
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < 3; k++) {
            format_number(text, values[(i + k * i / 7) % 7]);
            expected += text;
            expected += k < 2 ? ' ' : '\n';
        }
    }
    ASSERT_GT(expected.size(), 2u * POINT_WRITER_SIZE);

    TempDir dir;
    std::string name = dir.file("points.txt");
    static PointWriter writer;
    for (const char *target : {name.c_str(), "/dev/full"}) {
        SCOPED_TRACE(target);
        FILE *out = fopen(target, "w");
        ASSERT_NE(out, nullptr);
        point_writer_start(&writer, out);
        for (int i = 0; i < count; i++) {
            point_writer_add(&writer, values[i % 7], values[(i + i / 7) % 7],
                             values[(i + 2 * i / 7) % 7]);
        }
        int finished = point_writer_finish(&writer);
        fclose(out);
        EXPECT_EQ(finished, target == name.c_str());
    }
    EXPECT_EQ(read_file(name), expected);
}

// A line of three of the longest numbers (75 bytes with its blanks and line
// end) comes after lines that leave every room from 21 to 95 bytes at the
// buffer's end. The writer lies right before a page no access is allowed
// to: a line written past its buffer stops the test.
TEST(PointWriter, ALineOfTheLongestNumbersNeverRunsPastItsBuffer) {
    const double longest = -2.2250738585072014e-308;
    char text[NUMBER_TEXT_SIZE];
    std::string line = std::string(text, format_number(text, longest));
    line = line + " " + line + " " + line + "\n";
    ASSERT_EQ(line.size(), 75u);
    const int lines = POINT_WRITER_SIZE / 75 + 2;
    GuardedBytes memory(sizeof(PointWriter));
    ASSERT_NE(memory.bytes, nullptr);
    PointWriter *writer = (PointWriter *)memory.bytes;
    for (int before = 6; before < 6 + 75; before++) {
        // Short lines first, `before` bytes of them: "0 0 0" lines and one
        // line of one to six nines.
        int zeros = (before - 6) / 6;
        int nines = before - 6 * zeros - 5;
        std::string expected = std::string((size_t)nines, '9') + " 0 0\n";
        for (int i = 0; i < zeros; i++) {
            expected += "0 0 0\n";
        }
        ASSERT_EQ(expected.size(), (size_t)before);
        for (int i = 0; i < lines; i++) {
            expected += line;
        }
        int finished = 0;
        std::string written = written_by([&](FILE *out) {
            point_writer_start(writer, out);
            point_writer_add(writer, pow(10, nines) - 1, 0, 0);
            for (int i = 0; i < zeros; i++) {
                point_writer_add(writer, 0, 0, 0);
            }
            for (int i = 0; i < lines; i++) {
                point_writer_add(writer, longest, longest, longest);
            }
            finished = point_writer_finish(writer);
        });
        EXPECT_EQ(finished, 1);
        ASSERT_TRUE(written == expected) << before << " bytes before the longest lines";
    }
}

TEST(ObjWriter, ReadsBackAsTheFinitePointsWithPolylinesBetweenTheGaps) {
    const ObjCase cases[] = {
        {"exact values",
         {{0.1, 1.0 / 3, -0.0}, {DBL_MAX, -DBL_MIN, 5e-324}, {1e-310, 2.5, -7}},
         {"1 2 3"}},
        {"one point", {{1, 2, 3}}, {}},
        {"empty", {}, {}},
        {"gaps split the polyline",
         {{1, 1, 1}, {NaN, 0, 0}, {2, 2, 2}, {3, 3, 3}, {4, 4, Inf}, {5, 5, 5}, {6, 6, 6}},
         {"2 3", "4 5"}},
        {"gaps at both ends", {{0, -Inf, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, NaN}}, {"1 2"}},
        {"nothing finite", {{NaN, NaN, NaN}, {Inf, 0, 0}}, {}},
    };
    for (const ObjCase &c : cases) {
        SCOPED_TRACE(c.name);
        int64_t skipped = 0;
        // A file name with a line break must not start an element line.
        std::string text = write_with(write_obj, c.points, "a\nv 9 9 9\nl 1", &skipped);
        ObjFile obj = read_obj(text);

        std::vector<PathPoint> finite;
        for (const PathPoint &p : c.points) {
            if (is_finite(p)) {
                finite.push_back(p);
            }
        }
        EXPECT_EQ(skipped, (int64_t)(c.points.size() - finite.size()));
        ASSERT_EQ(obj.vertices.size(), finite.size()) << text;
        for (size_t i = 0; i < finite.size(); i++) {
            EXPECT_EQ(double_bits(obj.vertices[i].x), double_bits(finite[i].x)) << i;
            EXPECT_EQ(double_bits(obj.vertices[i].y), double_bits(finite[i].y)) << i;
            EXPECT_EQ(double_bits(obj.vertices[i].z), double_bits(finite[i].z)) << i;
        }
        EXPECT_EQ(obj.lines, c.lines) << text;
        EXPECT_EQ(obj.other, 0) << text;
    }
}

// --- SVG ----------------------------------------------------------------

double attribute(const std::string &element, const char *name) {
    std::string key = std::string(" ") + name + "=\"";
    size_t at = element.find(key);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << name << " in " << element;
        return NaN;
    }
    return strtod(element.c_str() + at + key.size(), nullptr);
}

struct Dot {
    double x;
    double y;
};

// What one view of the picture shows: its frame, the polylines, the point
// dots and the start marker.
struct SvgView {
    double left, top, width, height;
    std::vector<std::vector<Dot>> polylines;
    std::vector<Dot> dots;
    bool has_start;
    Dot start;
    bool has_end;
    Dot end; // the end marker's centre
};

std::vector<Dot> read_pairs(const std::string &text) {
    std::vector<Dot> dots;
    const char *c = text.c_str();
    char *end = nullptr;
    for (;;) {
        while (*c == ' ' || *c == ',' || *c == 'M' || *c == 'h') {
            if (*c == 'h') { // "h0" closes a dot
                strtod(c + 1, &end);
                c = end;
                continue;
            }
            c++;
        }
        if (*c == '\0') {
            return dots;
        }
        Dot dot;
        dot.x = strtod(c, &end);
        c = end;
        while (*c == ' ' || *c == ',') {
            c++;
        }
        dot.y = strtod(c, &end);
        if (end == c) {
            ADD_FAILURE() << "bad coordinates: " << text;
            return dots;
        }
        c = end;
        dots.push_back(dot);
    }
}

std::string quoted_after(const std::string &text, size_t from, const char *key) {
    size_t at = text.find(key, from);
    size_t start = at + strlen(key);
    size_t end = text.find('"', start);
    return text.substr(start, end - start);
}

SvgView read_view(const std::string &svg, const char *id) {
    SvgView view{0, 0, 0, 0, {}, {}, false, {0, 0}, false, {0, 0}};
    size_t begin = svg.find(std::string("<g class=\"view\" id=\"") + id + "\"");
    EXPECT_NE(begin, std::string::npos) << id;
    if (begin == std::string::npos) {
        return view;
    }
    size_t end = svg.find("<g class=", begin + 1);
    std::string part = svg.substr(begin, end - begin);

    size_t frame = part.find("<rect class=\"frame\"");
    std::string rect = part.substr(frame, part.find('>', frame) - frame);
    view.left = attribute(rect, "x");
    view.top = attribute(rect, "y");
    view.width = attribute(rect, "width");
    view.height = attribute(rect, "height");

    for (size_t at = part.find("<polyline"); at != std::string::npos;
         at = part.find("<polyline", at + 1)) {
        view.polylines.push_back(read_pairs(quoted_after(part, at, " points=\"")));
    }
    size_t dots = part.find("stroke-linecap=\"round\" d=\"");
    EXPECT_NE(dots, std::string::npos) << id;
    view.dots = read_pairs(quoted_after(part, dots, " d=\""));
    size_t start = part.find("<circle");
    if (start != std::string::npos) {
        std::string circle = part.substr(start, part.find('>', start) - start);
        view.has_start = true;
        view.start = {attribute(circle, "cx"), attribute(circle, "cy")};
    }
    size_t end_marker = part.find("width=\"10\" height=\"10\"");
    if (end_marker != std::string::npos) {
        size_t rect = part.rfind("<rect", end_marker);
        std::string square = part.substr(rect, part.find('>', rect) - rect);
        view.has_end = true;
        view.end = {attribute(square, "x") + 5, attribute(square, "y") + 5};
    }
    return view;
}

bool inside(const SvgView &view, Dot dot) {
    return dot.x >= view.left - 0.01 && dot.x <= view.left + view.width + 0.01 &&
           dot.y >= view.top - 0.01 && dot.y <= view.top + view.height + 0.01;
}

// The tick label texts of one axis of a view ("middle" below the frame,
// "end" left of it).
std::vector<std::string> tick_labels(const std::string &svg, const char *id, const char *anchor) {
    std::vector<std::string> labels;
    size_t begin = svg.find(std::string("<g class=\"view\" id=\"") + id + "\"");
    size_t end = svg.find("<g class=", begin + 1);
    std::string key = std::string("text-anchor=\"") + anchor + "\" font-size=\"10\">";
    for (size_t at = svg.find(key, begin); at < end; at = svg.find(key, at + 1)) {
        size_t start = at + key.size();
        labels.push_back(svg.substr(start, svg.find('<', start) - start));
    }
    return labels;
}

int xmllint(const TempDir &dir, const std::string &svg) {
    return run_program("xmllint --noout " + shell_quote(dir.write("check.svg", svg))).status;
}

const char *const VIEW_IDS[] = {"top", "front", "side"};

TEST(SvgWriter, ViewsShowTheAxesAtOneScaleAlignedLikeModellerViewports) {
    const std::vector<PathPoint> points = {{0, 0, 0}, {1, 2, 3}, {-1, 0.5, 2}};
    int64_t skipped = -1;
    std::string svg = write_with(write_svg, points, "aligned.mot", &skipped);
    EXPECT_EQ(skipped, 0);
    SvgView top = read_view(svg, "top");
    SvgView front = read_view(svg, "front");
    SvgView side = read_view(svg, "side");

    // Top above front in one column; side right of front in one row.
    EXPECT_EQ(top.left, front.left);
    EXPECT_EQ(top.width, front.width);
    EXPECT_LT(top.top + top.height, front.top);
    EXPECT_EQ(side.top, front.top);
    EXPECT_EQ(side.height, front.height);
    EXPECT_GT(side.left, front.left + front.width);

    for (const SvgView *view : {&top, &front, &side}) {
        ASSERT_EQ(view->dots.size(), 3u);
        ASSERT_EQ(view->polylines.size(), 1u);
        ASSERT_EQ(view->polylines[0].size(), 3u);
        for (int i = 0; i < 3; i++) {
            EXPECT_TRUE(inside(*view, view->dots[i]));
            EXPECT_NEAR(view->polylines[0][i].x, view->dots[i].x, 0.01);
            EXPECT_NEAR(view->polylines[0][i].y, view->dots[i].y, 0.01);
        }
        ASSERT_TRUE(view->has_start);
        EXPECT_NEAR(view->start.x, view->dots[0].x, 0.01);
        EXPECT_NEAR(view->start.y, view->dots[0].y, 0.01);
    }
    // X runs right in top and front at the same place, Y runs up in front and
    // side at the same place, Z runs up in top and right in side: one scale.
    double scale = front.dots[1].x - front.dots[0].x; // X grows by 1
    EXPECT_GT(scale, 10);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(top.dots[i].x, front.dots[i].x, 0.01);
        EXPECT_NEAR(side.dots[i].y, front.dots[i].y, 0.01);
    }
    EXPECT_NEAR(front.dots[0].y - front.dots[1].y, 2 * scale, 0.05);
    EXPECT_NEAR(top.dots[0].y - top.dots[1].y, 3 * scale, 0.05);
    EXPECT_NEAR(side.dots[1].x - side.dots[0].x, 3 * scale, 0.05);
    EXPECT_NEAR(front.dots[0].x - front.dots[2].x, 1 * scale, 0.05);
    EXPECT_NEAR(side.dots[1].x - side.dots[2].x, 1 * scale, 0.05);
}

struct FramingCase {
    const char *name;
    std::vector<PathPoint> points;
    size_t polylines; // per view
    bool centred;     // every point is at the middle of each frame
    bool spread;      // the points cover a good part of some frame
};

TEST(SvgWriter, FramesDegeneratePathsInsideEveryView) {
    TempDir dir;
    const FramingCase cases[] = {
        {"one point", {{5, 5, 5}}, 0, true, false},
        {"all points equal", {{-3, 0, 1}, {-3, 0, 1}, {-3, 0, 1}}, 1, true, false},
        {"flat in Z", {{0, 0, 2}, {1, 1, 2}, {2, 0, 2}}, 1, false, true},
        {"along Y only", {{0, 0, 0}, {0, 5, 0}}, 1, false, true},
        {"largest doubles",
         {{DBL_MAX / 2, DBL_MAX, 0}, {DBL_MAX, -DBL_MAX, 5e-324}},
         1,
         false,
         true},
        // Extents below 1e-300 show as one spot: the scale must stay finite.
        {"subnormal extent", {{5e-324, 0, 0}, {1e-320, -5e-324, 0}}, 1, false, false},
        {"tiny extent far out", {{1e6, 1, 0}, {1e6 + 1e-5, 1, 0}}, 1, false, true},
        {"empty", {}, 0, false, false},
        {"non-finite points",
         {{0, 0, 0}, {1, 1, 1}, {NaN, 0, 0}, {2, 2, 2}, {3, 0, 3}, {0, Inf, 0}, {4, 4, 4}},
         2,
         false,
         true},
        {"nothing finite", {{NaN, 0, 0}, {0, -Inf, 0}}, 0, false, false},
    };
    for (const FramingCase &c : cases) {
        SCOPED_TRACE(c.name);
        int64_t skipped = -1;
        std::string svg = write_with(write_svg, c.points, "framing.mot", &skipped);
        size_t finite = 0;
        for (const PathPoint &p : c.points) {
            finite += is_finite(p);
        }
        EXPECT_EQ(skipped, (int64_t)(c.points.size() - finite));
        EXPECT_EQ(xmllint(dir, svg), 0);

        std::string caption = std::to_string(skipped) + (skipped == 1 ? " point" : " points") +
                              " with NaN or infinite coordinates not drawn";
        EXPECT_EQ(svg.find(caption) != std::string::npos, skipped > 0);
        EXPECT_EQ(svg.find("no points to draw") != std::string::npos, finite == 0);

        double widest_share = 0;
        for (const char *id : VIEW_IDS) {
            SCOPED_TRACE(id);
            SvgView view = read_view(svg, id);
            for (const Dot &a : view.dots) {
                for (const Dot &b : view.dots) {
                    widest_share = fmax(widest_share, fabs(a.x - b.x) / view.width);
                    widest_share = fmax(widest_share, fabs(a.y - b.y) / view.height);
                }
            }
            EXPECT_GE(view.width, 100);
            EXPECT_GE(view.height, 100);
            EXPECT_EQ(view.dots.size(), finite);
            EXPECT_EQ(view.polylines.size(), c.polylines);
            // The end is marked where a path of two points or more ends at
            // a point that is drawn.
            bool ends_drawn = c.points.size() > 1 && is_finite(c.points.back());
            EXPECT_EQ(view.has_end, ends_drawn);
            if (view.has_end && ends_drawn) {
                EXPECT_NEAR(view.end.x, view.dots.back().x, 0.01);
                EXPECT_NEAR(view.end.y, view.dots.back().y, 0.01);
            }
            for (Dot dot : view.dots) {
                EXPECT_TRUE(inside(view, dot)) << dot.x << " " << dot.y;
                if (c.centred) {
                    EXPECT_NEAR(dot.x, view.left + view.width / 2, 0.5);
                    EXPECT_NEAR(dot.y, view.top + view.height / 2, 0.5);
                }
            }
            for (const std::vector<Dot> &line : view.polylines) {
                for (Dot dot : line) {
                    EXPECT_TRUE(inside(view, dot)) << dot.x << " " << dot.y;
                }
            }
            // Neighbouring grid lines never share a label.
            for (const char *anchor : {"middle", "end"}) {
                std::vector<std::string> labels = tick_labels(svg, id, anchor);
                for (size_t i = 1; i < labels.size(); i++) {
                    EXPECT_NE(labels[i], labels[i - 1]) << anchor;
                }
            }
        }
        EXPECT_EQ(widest_share > 0.5, c.spread) << widest_share;
    }
}

// The caption's lines (the count and ranges, the points not drawn, each
// note) stand one under another, never on one another, and above the views.
TEST(SvgWriter, CaptionLinesNeverOverlapAndStayAboveTheViews) {
    const char *const notes[] = {"first note", "second note", "third note"};
    for (bool with_gap : {false, true}) {
        for (int note_count : {0, 1, 3}) {
            SCOPED_TRACE(std::string(with_gap ? "a point not drawn, " : "") +
                         std::to_string(note_count) + " notes");
            std::vector<PathPoint> points = {{0, 0, 0}, {1, 2, 3}};
            if (with_gap) {
                points.push_back({NaN, 0, 0});
            }
            std::string svg = written_by([&](FILE *out) {
                write_svg_noted(out, points.data(), (int32_t)points.size(), "caption.mot", notes,
                                note_count);
            });
            std::vector<double> lines;
            for (size_t at = svg.find("<text class=\"caption"); at != std::string::npos;
                 at = svg.find("<text class=\"caption", at + 1)) {
                lines.push_back(attribute(svg.substr(at, svg.find('>', at) - at), "y"));
            }
            ASSERT_EQ(lines.size(), 1u + with_gap + (size_t)note_count) << svg;
            EXPECT_EQ(svg.find("not drawn") != std::string::npos, with_gap);
            for (size_t i = 1; i < lines.size(); i++) {
                EXPECT_GE(lines[i] - lines[i - 1], 12) << "caption line " << i; // 12 px text
            }
            // The views' names (13 px text, 7 px above each frame) below them.
            EXPECT_GE(read_view(svg, "top").top - 7 - 13, lines.back());
        }
    }
}

// One tick label as drawn: its text and where it is anchored.
struct TickLabel {
    std::string text;
    double x, y;
};

std::vector<TickLabel> tick_label_places(const std::string &svg, const char *id,
                                         const char *anchor) {
    std::vector<TickLabel> labels;
    size_t begin = svg.find(std::string("<g class=\"view\" id=\"") + id + "\"");
    size_t end = svg.find("<g class=", begin + 1);
    std::string key = std::string("text-anchor=\"") + anchor + "\" font-size=\"10\">";
    for (size_t at = svg.find(key, begin); at < end; at = svg.find(key, at + 1)) {
        size_t element = svg.rfind("<text", at);
        std::string head = svg.substr(element, at - element);
        size_t start = at + key.size();
        labels.push_back({svg.substr(start, svg.find('<', start) - start), attribute(head, "x"),
                          attribute(head, "y")});
    }
    return labels;
}

// Tick labels and the grid step are written as people write numbers, at every
// magnitude: each label is the readable text of a multiple of the step (no
// "2e+02", no "0.30000000000000004"), and no label runs into the axis name
// at the right end of its frame ("X →", about 24 px of bold 12 px text) or
// out of the picture on the left (10 px digits are at most 6.4 px wide).
TEST(SvgWriter, TickLabelsAreReadableAndClearOfTheAxisNames) {
    const struct {
        const char *name;
        std::vector<PathPoint> points;
        bool exponent; // the labels need the exponent form
    } cases[] = {
        {"hundreds", {{0, 0, 0}, {200, 150, 180}}, false},
        {"tenths", {{0, 0.1, 0}, {0.7, 0.3, 0.9}}, false},
        {"a label next to the axis name", {{0, 0, 0}, {0.37, 0.21, 0.29}}, false},
        {"millions", {{-2.5e6, 0, 1e6}, {2.5e6, 4e6, 3e6}}, false},
        {"ten to the twelfth", {{-1e12, 3e12, 0}, {1e12, 5e12, 2e12}}, false},
        {"ten thousandths", {{0.0001, 0.0002, 0.0001}, {0.0009, 0.0005, 0.0007}}, false},
        {"ten to the twentieth", {{1e20, 0, 0}, {3e20, 2e20, 1e20}}, true},
        {"millionths", {{0, 0, 0}, {3e-6, 2e-6, 1e-6}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int64_t skipped = -1;
        std::string svg = write_with(write_svg, c.points, "ticks.mot", &skipped);
        std::string::size_type unit = svg.find(" m</text>");
        ASSERT_NE(unit, std::string::npos);
        std::string step_text =
            svg.substr(svg.rfind('>', unit) + 1, unit - svg.rfind('>', unit) - 1);
        double step = strtod(step_text.c_str(), nullptr);
        char readable[NUMBER_TEXT_SIZE];
        format_short_number(readable, step);
        EXPECT_EQ(step_text, readable);
        size_t root = svg.find("<svg ");
        double width = attribute(svg.substr(root, svg.find('>', root) - root), "width");
        for (const char *id : VIEW_IDS) {
            SCOPED_TRACE(id);
            SvgView view = read_view(svg, id);
            std::vector<TickLabel> below = tick_label_places(svg, id, "middle");
            std::vector<TickLabel> left = tick_label_places(svg, id, "end");
            EXPECT_GE(below.size(), 2u);
            EXPECT_GE(left.size(), 2u);
            for (const std::vector<TickLabel> *labels : {&below, &left}) {
                for (const TickLabel &label : *labels) {
                    double value = strtod(label.text.c_str(), nullptr);
                    format_short_number(readable, value);
                    EXPECT_EQ(label.text, readable);
                    EXPECT_EQ(label.text.find('e') != std::string::npos, c.exponent && value != 0)
                        << label.text;
                    EXPECT_NEAR(value / step, round(value / step), 1e-9) << label.text;
                    double extent = 6.4 * (double)label.text.size();
                    if (labels == &below) {
                        EXPECT_LE(label.x + extent / 2, view.left + view.width - 24) << label.text;
                    } else {
                        EXPECT_GE(label.x - extent, 0) << label.text;
                        EXPECT_LE(label.x, view.left) << label.text;
                    }
                }
            }
            // The labels left of the side view stay clear of the front view.
            if (std::string(id) == "side") {
                SvgView front = read_view(svg, "front");
                for (const TickLabel &label : left) {
                    EXPECT_GE(label.x - 6.4 * (double)label.text.size(), front.left + front.width)
                        << label.text;
                }
            }
            EXPECT_LE(view.left + view.width, width);
        }
    }
}

TEST(SvgWriter, AnyFileNameBecomesWellFormedText) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"plain name.mot", "plain name.mot"},
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
        {"caf\xc3\xa9 \xf0\x9f\x99\x82", "caf\xc3\xa9 \xf0\x9f\x99\x82"}, // valid UTF-8 kept
        {"\xff", "&#xFFFD;"},
        {"end\xc3", "end&#xFFFD;"},                               // cut sequence
        {"\xc0\xaf", "&#xFFFD;&#xFFFD;"},                         // overlong '/'
        {"\xed\xa0\x80", "&#xFFFD;&#xFFFD;&#xFFFD;"},             // surrogate
        {"\xf4\x90\x80\x80", "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;"}, // beyond U+10FFFF
        {"\xef\xbf\xbe", "&#xFFFD;&#xFFFD;&#xFFFD;"},             // U+FFFE
        {"line\nbreak\x01", "line&#xFFFD;break&#xFFFD;"},         // control characters
    };
    for (const auto &c : cases) {
        EXPECT_EQ(written_by([&](FILE *out) { write_xml_text(out, c.in); }), c.out) << c.in;
    }

    TempDir dir;
    int64_t skipped = -1;
    std::string svg = write_with(write_svg, {{0, 0, 0}, {1, 1, 1}},
                                 "x</title>&\xff\xc3\x01]]>\"<svg>.mot", &skipped);
    EXPECT_EQ(xmllint(dir, svg), 0) << svg.substr(0, 600);
}

// --- The tool -----------------------------------------------------------

struct Picture {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<unsigned char> rgba;
};

bool read_png(const std::string &name, Picture *picture) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, name.c_str())) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture->width = image.width;
    picture->height = image.height;
    picture->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

std::vector<PathPoint> parse_points(const std::string &text) {
    std::vector<PathPoint> points;
    for (const std::string &line : split_lines(text)) {
        char *end = nullptr;
        PathPoint p;
        p.x = strtod(line.c_str(), &end);
        p.y = strtod(end, &end);
        p.z = strtod(end, &end);
        EXPECT_STREQ(end, "") << line;
        points.push_back(p);
    }
    return points;
}

TEST(TerminalText, EscapesControlsAndBrokenUtf8AndKeepsEveryOtherCharacter) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"ball", "ball"},
        {"caf\xc3\xa9 \xd0\x9c\xd1\x8f\xd1\x87 \xe7\x90\x83",
         "caf\xc3\xa9 \xd0\x9c\xd1\x8f\xd1\x87 \xe7\x90\x83"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("a\0b\tc\rd\x7f", 8), "a\\x00b\\x09c\\x0dd\\x7f"},
        {"\xc2\x9b"
         "2J \xc2\xa0",
         "\\xc2\\x9b2J \xc2\xa0"}, // C1 CSI escaped, NBSP kept
        {"\xff\xc3(\xe0\x80\x80\xed\xa0\x80",
         "\\xff\\xc3(\\xe0\\x80\\x80\\xed\\xa0\\x80"}, // broken
        {"\xf0\x9f\x8e\xa5 \xf4\x90\x80\x80",
         "\xf0\x9f\x8e\xa5 \\xf4\\x90\\x80\\x80"}, // past U+10FFFF
        {"cut \xe7\x90", "cut \\xe7\\x90"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        int written = 0;
        EXPECT_EQ(written_by([&](FILE *out) {
                      written = write_terminal_text(out, c.text.data(), c.text.size());
                  }),
                  c.shown);
        ASSERT_EQ(1, written);
        char buffer[64];
        EXPECT_EQ(c.shown.size(),
                  format_terminal_text(buffer, sizeof buffer, c.text.data(), c.text.size()));
        EXPECT_EQ(std::string(buffer), c.shown);
        // One column for each character shown: each byte that does not
        // continue a UTF-8 character.
        size_t characters = 0;
        for (unsigned char byte : c.shown) {
            characters += (byte & 0xC0) != 0x80;
        }
        EXPECT_EQ(characters, terminal_text_columns(c.text.data(), c.text.size()));
    }
    // A buffer too small holds whole pieces only, terminated.
    char small[7];
    EXPECT_EQ(10u, format_terminal_text(small, sizeof small, "ab\x1b\x1b", 4));
    EXPECT_STREQ(small, "ab\\x1b");
}

TEST(PreviewTool, WritesTheExampleAsObjAndAPictureThatRenders) {
    TempDir dir;
    std::string obj = dir.file("ball.obj");
    std::string svg = dir.file("ball.svg");
    std::string png = dir.file("ball.png");

    ProgramRun plain = run_program("'" + TOOL + "' '" + EXAMPLE + "'");
    ProgramRun both =
        run_program("'" + TOOL + "' --obj '" + obj + "' --svg '" + svg + "' '" + EXAMPLE + "'");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, plain.out); // the point list is unchanged by the extra outputs
    EXPECT_EQ(both.err, "");        // not a terminal: no progress line

    // The OBJ holds exactly the printed points, joined in order.
    std::vector<PathPoint> printed = parse_points(plain.out);
    ASSERT_GE(printed.size(), 10u);
    ObjFile read = read_obj(read_file(obj));
    ASSERT_EQ(read.vertices.size(), printed.size());
    std::string order;
    for (size_t i = 0; i < printed.size(); i++) {
        EXPECT_EQ(double_bits(read.vertices[i].x), double_bits(printed[i].x)) << i;
        EXPECT_EQ(double_bits(read.vertices[i].y), double_bits(printed[i].y)) << i;
        EXPECT_EQ(double_bits(read.vertices[i].z), double_bits(printed[i].z)) << i;
        order += (i > 0 ? " " : "") + std::to_string(i + 1);
    }
    EXPECT_EQ(read.lines, std::vector<std::string>{order});

    // The picture is well-formed and a real renderer draws the path in it.
    ASSERT_EQ(run_program("xmllint --noout '" + svg + "'").status, 0);
    ProgramRun render = run_program("rsvg-convert -o '" + png + "' '" + svg + "'");
    ASSERT_EQ(render.status, 0) << render.err;
    Picture picture;
    ASSERT_TRUE(read_png(png, &picture));
    ASSERT_GT(picture.width, 400u);
    ASSERT_GT(picture.height, 300u);
    const unsigned char *background = picture.rgba.data();
    size_t drawn = 0;
    size_t path_blue = 0;
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        const unsigned char *p = &picture.rgba[i];
        int differs = 0;
        for (int c = 0; c < 3; c++) {
            differs |= abs(p[c] - background[c]) > 8;
        }
        drawn += differs;
        path_blue += abs(p[0] - 0x1f) < 40 && abs(p[1] - 0x5f) < 40 && abs(p[2] - 0xbf) < 40;
    }
    size_t pixels = picture.rgba.size() / 4;
    EXPECT_GT(drawn, pixels / 50) << "frames, grid lines and text";
    EXPECT_GT(path_blue, 1000u) << "the path's polylines and dots in three views";
}

TEST(PreviewTool, ReportsOutputsItCannotWriteAndBadArguments) {
    TempDir dir;
    const std::string tool = "'" + TOOL + "' ";
    const std::string example = " '" + EXAMPLE + "'";
    // A full device of our own where one can be made, so that a slip in the
    // tool never replaces the system's.
    std::string full = dir.file("full");
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
        access(full.c_str(), W_OK) != 0) {
        full = "/dev/full";
    }
    const struct {
        std::string arguments;
        int status;
        std::string message; // start of stderr
    } cases[] = {
        {"--obj", 2, "skeilo-path: --obj needs a file name\nusage:"},
        {example + " --svg", 2, "skeilo-path: --svg needs a file name\nusage:"},
        {"--obj /nonexistent-dir/a.obj" + example, 1,
         "could not write file: /nonexistent-dir/a.obj: No such file or directory\n"},
        {"--svg " + full + example, 1,
         "could not write file: " + full + ": No space left on device\n"},
        {"--obj '" + dir.file("never.obj") + "' '" + dir.file("missing.mot") + "'", 1,
         "could not open file: " + dir.file("missing.mot") + ": No such file or directory\n"},
        {"--bogus" + example, 2, "skeilo-path: unknown option --bogus\nusage:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        ProgramRun result = run_program(tool + c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << result.err;
    }
    // A failed output leaves the device alone and creates nothing for a
    // missing input.
    struct stat status;
    EXPECT_EQ(stat(full.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_NE(access(dir.file("never.obj").c_str(), F_OK), 0);

    // The other output is still written when one fails, and the points printed.
    std::string svg = dir.file("kept.svg");
    ProgramRun partial = run_program(tool + "--obj " + full + " --svg '" + svg + "'" + example);
    EXPECT_EQ(partial.status, 1);
    EXPECT_EQ(run_program("xmllint --noout '" + svg + "'").status, 0);
    EXPECT_EQ(partial.out, run_program(tool + example).out);
}

// The guide's pictures, each as the tool writes it now in the source tree.
TEST(PreviewTool, GuidePicturesAreWhatTheToolWritesNow) {
    const struct {
        const char *arguments;
        const char *picture;
    } pictures[] = {
        {"examples/bouncing_ball.mot", "docs/bouncing_ball.svg"},
        {"--world horse examples/carousel.lws", "docs/carousel_world.svg"},
    };
    TempDir dir;
    for (const auto &picture : pictures) {
        SCOPED_TRACE(picture.picture);
        std::string svg = dir.file("guide.svg");
        ProgramRun result = run_program("cd '" SKEILO_SOURCE_DIR "' && '" + TOOL + "' --svg '" +
                                        svg + "' " + picture.arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(read_file(svg) ==
                    read_file(std::string(SKEILO_SOURCE_DIR "/") + picture.picture))
            << picture.picture << " is out of date: run bash scripts/render-docs.sh";
    }
}

TEST(TerminalText, MessagesShowTheirTextsSafelyAndTheirNumbersAsPrintfDoes) {
    int written = 0;
    EXPECT_EQ(written_by([&](FILE *out) {
                  written = print_terminal(out, "%s: %d of %lld, 100%% done%s\n", "a\x1b[2Jb", -3,
                                           (long long)1 << 40, "");
              }),
              "a\\x1b[2Jb: -3 of 1099511627776, 100% done\n");
    ASSERT_EQ(1, written);
}

// --- Progress -----------------------------------------------------------

// Reads what has arrived on a non-blocking pipe, waiting up to `wait_ms` for
// `until` to appear (or just draining, when `until` is null).
std::string read_pipe(int fd, const char *until, int wait_ms, std::string *all) {
    std::string got;
    for (int waited = 0;; waited += 20) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            got.append(buffer, (size_t)n);
        }
        if (until == nullptr || got.find(until) != std::string::npos || waited >= wait_ms) {
            break;
        }
        poll(nullptr, 0, 20);
    }
    all->append(got);
    return got;
}

// Descriptors closed when the test ends, whichever way it ends.
struct Descriptors {
    int fds[3] = {-1, -1, -1};
    ~Descriptors() {
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

TEST(Progress, ShowsThePhaseAndTheShareReadThenErasesItsLine) {
    TempFile file(std::string(1000, 'k'));
    Descriptors open_fds;
    int &input = open_fds.fds[2];
    input = open(file.path.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    ASSERT_EQ(lseek(input, 500, SEEK_SET), 500); // the reader is half way
    ASSERT_EQ(pipe(open_fds.fds), 0);
    int line_in = open_fds.fds[0];
    int line_out = open_fds.fds[1];
    fcntl(line_in, F_SETFL, O_NONBLOCK);
    std::string all;

    // No ASSERT while the indication runs: its thread must be stopped.
    Progress progress;
    ASSERT_EQ(progress_start(&progress, input, line_out, 0), 1);
    EXPECT_NE(read_pipe(line_in, "reading 50%", 3000, &all).find("skeilo-path: reading 50%"),
              std::string::npos);
    progress_phase(&progress, PROGRESS_WRITING_SVG);
    EXPECT_NE(read_pipe(line_in, "writing SVG", 3000, &all).find("writing SVG"), std::string::npos);

    // Going quiet erases the line at once and keeps it away.
    progress_phase(&progress, PROGRESS_QUIET);
    EXPECT_FALSE(read_pipe(line_in, nullptr, 0, &all).empty());
    size_t last_line = all.rfind("skeilo-path");
    EXPECT_EQ(all.find_first_not_of(" \r", all.find('\r', last_line + 1)), std::string::npos)
        << "nothing but blanks after the last line";
    poll(nullptr, 0, 400);
    EXPECT_EQ(read_pipe(line_in, nullptr, 0, &all), "");
    progress_stop(&progress);
    EXPECT_EQ(read_pipe(line_in, nullptr, 0, &all), "");

    // A run shorter than the delay shows nothing at all.
    ASSERT_EQ(progress_start(&progress, input, line_out, 60000), 1);
    poll(nullptr, 0, 400);
    progress_stop(&progress);
    EXPECT_EQ(read_pipe(line_in, nullptr, 0, &all), "");
}

// The words and share of the next line the indication draws after this
// call ("" when none comes within 3 s): what is in the pipe now was drawn
// before.
std::string next_line_shown(int line_in, std::string *all) {
    read_pipe(line_in, nullptr, 0, all);
    std::string got = read_pipe(line_in, "s ", 3000, all);
    static const std::regex LINE("skeilo-path: ([^\r]*?) [-|/\\\\] [0-9]+s");
    std::smatch match;
    return std::regex_search(got, match, LINE) ? match[1].str() : "";
}

TEST(Progress, EveryPhaseHasItsOwnWordsAndShowsItsShare) {
    TempFile file(std::string(1000, 'k'));
    Descriptors open_fds;
    int &input = open_fds.fds[2];
    input = open(file.path.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    ASSERT_EQ(lseek(input, 250, SEEK_SET), 250);
    ASSERT_EQ(pipe(open_fds.fds), 0);
    int line_in = open_fds.fds[0];
    fcntl(line_in, F_SETFL, O_NONBLOCK);
    std::string all;

    // No ASSERT while the indication runs: its thread must be stopped.
    Progress progress;
    ASSERT_EQ(progress_start(&progress, -1, open_fds.fds[1], 0), 1);
    std::set<std::string> words;
    for (int phase = PROGRESS_READING; phase < PROGRESS_QUIET; phase++) {
        progress_phase(&progress, phase);
        std::string shown = next_line_shown(line_in, &all);
        EXPECT_NE(shown, "") << phase;
        EXPECT_EQ(shown.find('%'), std::string::npos) << shown; // nothing to share yet
        EXPECT_TRUE(words.insert(shown).second) << shown << " shown for two phases";
    }
    // A counted phase shows its count; a phase that reads a file, how far
    // the watched descriptor is; a new phase starts without either.
    progress_phase(&progress, PROGRESS_READING_ITEMS);
    progress_count(&progress, 3, 4);
    EXPECT_NE(next_line_shown(line_in, &all).find(" 75%"), std::string::npos);
    progress_phase(&progress, PROGRESS_LOADING_SCENE);
    progress_watch(&progress, input);
    EXPECT_NE(next_line_shown(line_in, &all).find(" 25%"), std::string::npos);
    progress_watch(&progress, -1);
    EXPECT_EQ(next_line_shown(line_in, &all).find('%'), std::string::npos);
    progress_phase(&progress, PROGRESS_WRITING_MOTION);
    EXPECT_EQ(next_line_shown(line_in, &all).find('%'), std::string::npos);
    progress_stop(&progress);
}

} // namespace
