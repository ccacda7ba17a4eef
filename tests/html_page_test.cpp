// The HTML page's parts that are not the browser's: the times of the path's
// points, the data and caption the writer puts into the page, and the tool's
// --html end to end. tests/browser checks the page itself in Chromium.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/html_writer.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "testkit/checked_heap.h"
#include "testkit/helpers.h"
#include "tool/path_times.h"
#include "testkit/motion_fixture.h"

namespace {

const double NaN = NAN;
const double Inf = INFINITY;

typedef std::vector<MotionKey> Keys;

// The times of the path of three tracks, as many as the merge makes points.
std::vector<double> times_of(Keys x, Keys y, Keys z, double start) {
    MotionTracks tracks = tracks_over(x, y, z, start);
    PathPoint *points = nullptr;
    int32_t count = 0;
    EXPECT_EQ(resample_path(&tracks, &points, &count), 1);
    heap_free(points);
    double *times = path_point_times(&tracks, count);
    std::vector<double> result(times, times + count);
    heap_free(times);
    return result;
}

void expect_times(const std::vector<double> &actual, const std::vector<double> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_TRUE(same_double(actual[i], expected[i]))
            << "point " << i << ": " << actual[i] << ", expected " << expected[i];
    }
}

// Keys (value, time) in file order.
TEST(PathTimes, AreTheMomentsAtWhichTheMergeMadeEachPoint) {
    const struct {
        const char *name;
        Keys x, y, z;
        double start;
        std::vector<double> times;
    } cases[] = {
        {"shared and own times",
         {{0, 0}, {1, 1}, {2, 2}},
         {{5, 0.5}, {6, 1}},
         {{7, 2}, {8, 3}},
         0,
         {0, 0.5, 1, 2, 3}},
        {"one channel", {}, {}, {{1, -2}, {2, 4}}, -2, {-2, 4}},
        {"keys out of order", {{1, 2}, {2, 1}}, {}, {}, 1, {1, 2}},
        {"a NaN time stops the walk there", {{0, 0}, {1, NaN}, {2, 2}}, {}, {}, 0, {0, NaN, NaN}},
        {"no keys", {}, {}, {}, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expect_times(times_of(c.x, c.y, c.z, c.start), c.times);
    }
}

// Channels keyed in time order (as every saved file is): the times are the
// union of the key times, in order.
TEST(PathTimes, OfKeysInOrderAreTheUnionOfTheKeyTimes) {
    std::mt19937 random(20);
    for (int round = 0; round < 200; round++) {
        Keys channels[3];
        std::set<double> all;
        for (Keys &keys : channels) {
            std::set<double> own;
            int count = (int)(random() % 6);
            while ((int)own.size() < count) {
                own.insert((double)(random() % 12) / 4);
            }
            for (double time : own) {
                keys.push_back({(double)round, time});
                all.insert(time);
            }
        }
        double start = all.empty() ? 0 : *all.begin();
        expect_times(times_of(channels[0], channels[1], channels[2], start),
                     std::vector<double>(all.begin(), all.end()));
    }
}

TEST(PathTimes, NoArrayWhenItCannotBeAllocated) {
    Keys x = {{0, 0}, {0, 1}};
    MotionTracks tracks = {{{x.data(), 2}, {nullptr, 0}, {nullptr, 0}}, 0};
    CheckedHeap heap;
    heap.cap = 0;
    checked_heap_install(&heap);
    EXPECT_EQ(path_point_times(&tracks, 2), nullptr);
    EXPECT_EQ(checked_heap_finish(&heap), "");
}

std::string page_of(const HtmlPage &page, int64_t *result) {
    return written_by([&](FILE *out) { *result = write_html(out, &page); });
}

// The text of the element with the given id.
std::string element(const std::string &page, const std::string &id) {
    size_t open = page.find("id=\"" + id + "\">");
    if (open == std::string::npos) {
        return "(none)";
    }
    open = page.find('>', open) + 1;
    return page.substr(open, page.find("</script>", open) - open);
}

int count_of(const std::string &text, const std::string &what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        count++;
    }
    return count;
}

// The data: one "t x y z" line per point in the shortest form that reads back
// as the same double, NaN and infinities as a script reads them; the caption's
// facts over the finite values; the second line only when there is one.
TEST(HtmlWriter, WritesEachPointsTimeAndCoordinatesAndTheCaptionsFacts) {
    const PathPoint points[] = {{0.1, -0.0, 1e21}, {NaN, 2, 3}, {1.0 / 3, -Inf, 5e-324}, {4, 5, 6}};
    const double times[] = {-1.5, 0, NaN, 2.25};
    const PathPoint samples[] = {{1, 2, 3}, {4, 5, 6}};
    const double sample_times[] = {0, 1e-7};
    const char *notes[] = {"first note", "second </script> note"};
    int64_t skipped = -2;
    std::string page =
        page_of({"path.mot", {points, times, 4}, {nullptr, nullptr, 0}, notes, 2, nullptr, 23.976},
                &skipped);
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(element(page, "skeilo-path"), "\n"
                                            "-1.5 0.1 -0 1e+21\n"
                                            "0 NaN 2 3\n"
                                            "NaN 0.3333333333333333 -Infinity 5e-324\n"
                                            "2.25 4 5 6\n");
    EXPECT_EQ(element(page, "skeilo-evaluated"), "(none)");
    EXPECT_EQ(element(page, "skeilo-meta"),
              "{\"source\":\"path.mot\",\n\"count\":4,\"skipped\":2,\"time\":[\"-1.5\",\"2.25\"],"
              "\"fps\":23.976,\n"
              "\"bounds\":[[\"0.1\",\"4\"],[\"0\",\"5\"],[\"6\",\"1e+21\"]],\n"
              "\"notes\":[\"first note\",\"second \\u003c/script\\u003e note\"]}");
    // The page's own script elements, and no more.
    EXPECT_EQ(count_of(page, "</script"), count_of(page, "<script"));

    page = page_of(
        {"path.mot", {points, times, 0}, {samples, sample_times, 2}, nullptr, 0, "own path", 30},
        &skipped);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(element(page, "skeilo-evaluated"), "\n0 1 2 3\n1e-07 4 5 6\n");
    EXPECT_NE(page.find("\"count\":0,\"skipped\":0,\"time\":null,\"fps\":30,\n\"bounds\":null"),
              std::string::npos);
    // A second line that is not the evaluated path is named for the legend.
    EXPECT_NE(page.find("\"bounds\":null,\n\"second\":\"own path\",\n\"notes\":[]"),
              std::string::npos);

    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    HtmlPage small = {"path.mot", {points, times, 4}, {nullptr, nullptr, 0}, nullptr, 0, nullptr,
                      30};
    int64_t result = write_html(full, &small);
    result = fclose(full) != 0 ? -1 : result;
    EXPECT_EQ(result, -1);
}

// Names and notes are shown as text: nothing in them can end the script
// element they stand in or the JSON string, and what is not valid UTF-8 or is
// a control character becomes U+FFFD, as in the picture.
TEST(HtmlWriter, AnyTextBecomesAJsonStringThatCannotLeaveItsElement) {
    const struct {
        const char *text;
        const char *json;
    } cases[] = {
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"</script><!--&", "\\u003c/script\\u003e\\u003c!--\\u0026"},
        {"tab\tnew\nline\x7f", "tab\\u0009new\\ufffdline\\ufffd"},
        {"caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x8e\xa5", "caf\xc3\xa9 \\u2028 \xf0\x9f\x8e\xa5"},
        // Both line separators, and not their neighbours U+2027 and U+202A.
        {"\xe2\x80\xa9 \xe2\x80\xa7\xe2\x80\xaa", "\\u2029 \xe2\x80\xa7\xe2\x80\xaa"},
        {"\xff\xc3 \xed\xa0\x80 \xc0\xaf", "\\ufffd\\ufffd \\ufffd\\ufffd\\ufffd \\ufffd\\ufffd"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(written_by([&](FILE *out) { write_json_text(out, c.text); }), c.json) << c.text;
    }
}

const std::string TOOL = SKEILO_BINARY_DIR "/skeilo-path";
const std::string EXAMPLE = SKEILO_SOURCE_DIR "/examples/bouncing_ball.mot";

// The page of the example holds the points the tool prints, each with its
// time; a page that cannot be written is reported and the rest goes on.
TEST(HtmlTool, WritesThePrintedPointsWithTheirTimes) {
    TempDir dir;
    std::string html = dir.file("ball.html");
    ProgramRun plain = run_program(shell_quote(TOOL) + " " + shell_quote(EXAMPLE));
    ProgramRun page = run_program(shell_quote(TOOL) + " --html " + shell_quote(html) + " " +
                                  shell_quote(EXAMPLE));
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out, plain.out);
    std::vector<double> times = {0, 0.5, 1, 1.4, 1.5, 1.8, 2, 2.1, 2.4, 2.5, 3};
    std::string data = element(read_file(html), "skeilo-path");
    std::vector<std::string> printed;
    for (size_t at = 0, end; (end = plain.out.find('\n', at)) != std::string::npos; at = end + 1) {
        printed.push_back(plain.out.substr(at, end - at));
    }
    ASSERT_EQ(printed.size(), times.size());
    size_t at = 1;
    for (size_t i = 0; i < times.size(); i++) {
        size_t end = data.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        double t, p[3], q[3];
        ASSERT_EQ(
            sscanf(data.substr(at, end - at).c_str(), "%lf %lf %lf %lf", &t, &p[0], &p[1], &p[2]),
            4);
        ASSERT_EQ(sscanf(printed[i].c_str(), "%lf %lf %lf", &q[0], &q[1], &q[2]), 3);
        EXPECT_EQ(t, times[i]);
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_EQ(double_bits(p[axis]), double_bits(q[axis])) << "point " << i;
        }
        at = end + 1;
    }

    ProgramRun full = run_program(shell_quote(TOOL) + " --html /dev/full --svg " +
                                  shell_quote(dir.file("kept.svg")) + " " + shell_quote(EXAMPLE));
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "could not write file: /dev/full: No space left on device\n");
    EXPECT_EQ(full.out, plain.out);
    EXPECT_NE(read_file(dir.file("kept.svg")), "");

    // A file without keys has an empty path, and its page says so.
    std::string empty_page = dir.file("empty.html");
    ProgramRun empty = run_program(shell_quote(TOOL) + " --html " + shell_quote(empty_page) + " " +
                                   shell_quote(dir.write("empty.mot", "")));
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "");
    std::string text = read_file(empty_page);
    EXPECT_EQ(element(text, "skeilo-path"), "\n");
    EXPECT_NE(text.find("\"count\":0,\"skipped\":0,\"time\":null,"), std::string::npos);
}

// With --evaluated the page's path is the command's curve and its second
// line the evaluated path, each point with its time.
TEST(HtmlTool, EvaluatedPageHoldsTheCurveAndTheRealPath) {
    TempDir dir;
    std::string html = dir.file("real.html");
    ProgramRun page = run_program(shell_quote(TOOL) + " --evaluated --fps 10 --html " +
                                  shell_quote(html) + " " + shell_quote(EXAMPLE));
    ASSERT_EQ(page.status, 0) << page.err;
    ProgramRun evaluated =
        run_program(shell_quote(TOOL) + " --evaluated --fps 10 " + shell_quote(EXAMPLE));
    ProgramRun curve = run_program(shell_quote(TOOL) + " " + shell_quote(EXAMPLE));
    EXPECT_EQ(page.out, evaluated.out);
    std::string text = read_file(html);
    const struct {
        const char *id;
        std::string printed;
    } lines[] = {{"skeilo-path", curve.out}, {"skeilo-evaluated", evaluated.out}};
    for (const auto &line : lines) {
        SCOPED_TRACE(line.id);
        std::string data = element(text, line.id);
        std::vector<std::string> printed;
        for (size_t at = 0, end; (end = line.printed.find('\n', at)) != std::string::npos;
             at = end + 1) {
            printed.push_back(line.printed.substr(at, end - at));
        }
        ASSERT_GT(printed.size(), 10u);
        size_t at = 1;
        double previous = -INFINITY;
        for (size_t i = 0; i < printed.size(); i++) {
            size_t end = data.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            double t, p[3], q[3];
            ASSERT_EQ(sscanf(data.substr(at, end - at).c_str(), "%lf %lf %lf %lf", &t, &p[0], &p[1],
                             &p[2]),
                      4);
            ASSERT_EQ(sscanf(printed[i].c_str(), "%lf %lf %lf", &q[0], &q[1], &q[2]), 3);
            EXPECT_GT(t, previous) << "point " << i;
            previous = t;
            for (int axis = 0; axis < 3; axis++) {
                EXPECT_EQ(double_bits(p[axis]), double_bits(q[axis])) << "point " << i;
            }
            at = end + 1;
        }
        EXPECT_EQ(at, data.size());
    }
    // Ten frames a second over the example's three seconds.
    EXPECT_NE(element(text, "skeilo-evaluated").find("\n3 6 0 -0.45\n"), std::string::npos);
    // The page numbers its frames at the rate given, and at the default
    // without one.
    EXPECT_NE(element(text, "skeilo-meta").find("\"fps\":10,"), std::string::npos);
    ASSERT_EQ(
        run_program(shell_quote(TOOL) + " --html " + shell_quote(html) + " " + shell_quote(EXAMPLE))
            .status,
        0);
    EXPECT_NE(element(read_file(html), "skeilo-meta").find("\"fps\":30,"), std::string::npos);
}

} // namespace

namespace {

const std::string CAROUSEL = SKEILO_SOURCE_DIR "/examples/carousel.lws";

void scene_page_holds_paths_as_world_prints_them(const TempDir &dir, LineEnds ends,
                                                 std::string *lf_page);

// The scene page holds every moving item's path in the scene exactly as
// --world prints it, with each item's parent among the page's items; the
// scene's line ends change nothing on it.
TEST(HtmlTool, ScenePageHoldsEachItemsPathAsWorldPrintsIt) {
    TempDir dir; // one scene file and one page, rewritten for each line ends
    std::string lf_page;
    for (LineEnds ends : SCENE_LINE_ENDS) {
        SCOPED_TRACE(line_ends_name(ends));
        scene_page_holds_paths_as_world_prints_them(dir, ends, &lf_page);
    }
}

void scene_page_holds_paths_as_world_prints_them(const TempDir &dir, LineEnds ends,
                                                 std::string *lf_page) {
    std::string html = dir.file("scene.html");
    std::string scene = dir.write("carousel.lws", with_line_ends(read_file(CAROUSEL), ends));
    ProgramRun run = run_program(shell_quote(TOOL) + " --html " + shell_quote(html) + " --scene " +
                                 shell_quote(scene));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    std::string text = read_file(html);
    if (ends == LINE_ENDS_LF) {
        *lf_page = text;
    } else {
        EXPECT_EQ(*lf_page, text);
    }
    std::string meta = element(text, "skeilo-meta");
    const struct {
        const char *entry; // the item's entry in the caption's data
        const char *item;  // as --world names it
    } items[] = {
        {"{\"name\":\"Carousel\",\"kind\":\"null\",\"parent\":-1,", "1"},
        {"{\"name\":\"Objects/horse.lwo\",\"kind\":\"object\",\"parent\":0,", "2"},
        {"{\"name\":\"Camera\",\"kind\":\"camera\",\"parent\":-1,", "3"},
    };
    for (size_t k = 0; k < sizeof items / sizeof items[0]; k++) {
        SCOPED_TRACE(items[k].item);
        EXPECT_NE(meta.find(items[k].entry), std::string::npos) << meta;
        ProgramRun world =
            run_program(shell_quote(TOOL) + " --world " + items[k].item + " " + shell_quote(scene));
        ASSERT_EQ(world.status, 0) << world.err;
        // Each data line "t x y z" without its time is the printed line.
        std::string data = element(text, "skeilo-item-" + std::to_string(k));
        std::string points;
        for (size_t at = 1, end; (end = data.find('\n', at)) != std::string::npos; at = end + 1) {
            points += data.substr(data.find(' ', at) + 1, end - data.find(' ', at));
        }
        EXPECT_EQ(points, world.out);
    }
    EXPECT_EQ(element(text, "skeilo-item-3"), "(none)");
}

// Beside each item stand the settings by which the host moves it; an item
// whose parent is missing is listed with why, without a path; an item
// without a key, its own or a parent's, is left out.
TEST(HtmlTool, ScenePageNotesBesideTheirItems) {
    TempDir dir;
    auto null_item = [](const char *id, const char *name, double x1, const std::string &after) {
        std::string text = std::string("AddNullObject ") + id + " " + name +
                           "\nObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  2\n"
                           "  Key 0 0 3 0 0 0 0 0 0\n  Key " +
                           std::to_string(x1) + " 1 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n" + after;
        return text + "\n";
    };
    std::string scene =
        dir.write("notes.lws", "LWSC\n5\n\nFramesPerSecond 10\n\nAddNullObject 10000000 Still\n\n" +
                                   null_item("10000001", "Aimed", 1, "TargetItem 10000000\n") +
                                   null_item("10000002", "Lost", 2, "ParentItem 10000099\n"));
    std::string html = dir.file("notes.html");
    ProgramRun run = run_program(shell_quote(TOOL) + " --html " + shell_quote(html) + " --scene " +
                                 shell_quote(scene));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string meta = element(read_file(html), "skeilo-meta");
    EXPECT_EQ(meta.find("\"Still\""), std::string::npos) << meta;
    EXPECT_NE(meta.find("{\"name\":\"Aimed\",\"kind\":\"null\",\"parent\":-1,\"count\":11,"
                        "\"skipped\":0,\"notes\":[\"not followed: TargetItem"),
              std::string::npos)
        << meta;
    EXPECT_NE(
        meta.find(
            "{\"name\":\"Lost\",\"kind\":\"null\",\"parent\":-1,\"count\":0,"
            "\"skipped\":0,\"notes\":[\"the parent 10000099 of the null \\\"Lost\\\" (10000002) "
            "(ParentItem at line 30) is not an item of the scene; its path in the "
            "scene cannot be followed\"]}"),
        std::string::npos)
        << meta;
}

} // namespace
