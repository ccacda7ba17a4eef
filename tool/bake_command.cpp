#include "tool/bake_command.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "envelope/bake.h"
#include "envelope/envelope_reader.h"
#include "formats/html_writer.h"
#include "formats/obj_writer.h"
#include "formats/point_format.h"
#include "formats/svg_writer.h"
#include "formats/terminal_text.h"
#include "motion/motion_reader.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "platform/number.h"
#include "platform/text_stream.h"
#include "scene/scene.h"
#include "tool/path_times.h"
#include "tool/scene_file.h"
#include "tool/whole_file.h"

// A name from the command line, safe to print.
static std::string safe(const char *text) {
    char buffer[1024];
    format_terminal_text(buffer, sizeof buffer, text, strlen(text));
    return buffer;
}

// A distance or a time for people: four significant digits.
static std::string number_words(double value) {
    char text[NUMBER_TEXT_SIZE];
    format_rounded_number(text, value, 4);
    return text;
}

// A frame rate as given ("30", "29.97").
static std::string rate_words(double rate) {
    char text[NUMBER_TEXT_SIZE];
    format_short_number(text, rate);
    return text;
}

// Says that FILE is a scene and how to take one item. Returns the status.
static int refuse_scene(const char *file, const char *what) {
    fprintf(stderr,
            "skeilo-path: %s is a scene: %s one of its items with skeilo-path --extract ITEM %s "
            "OUT.mot --bake (skeilo-path --items %s lists them)\n",
            safe(file).c_str(), what, safe(file).c_str(), safe(file).c_str());
    return 1;
}

// A motion read in full and evaluated at its bake times.
struct Evaluation {
    EnvelopeSet set;
    double *times;
    int32_t count;
    PathPoint *path;
};

static void evaluation_release(Evaluation *evaluation) {
    heap_free(evaluation->path);
    heap_free(evaluation->times);
    envelope_set_release(&evaluation->set);
}

// Reads `bytes` in full and evaluates channels 0, 1 and 2 at the bake times
// of `rate`. Returns 1, or 0 with why not in *why, its line numbers moved on
// by `line_shift` (the bytes' lines in the file that holds them); release
// either way.
static int evaluate_bytes(const unsigned char *bytes, int64_t size, double rate,
                          Evaluation *evaluation, std::string *why, int64_t line_shift = 0) {
    *evaluation = {{nullptr, 0}, nullptr, 0, nullptr};
    EnvelopeProblem problem;
    int read = envelope_read(bytes, size, &evaluation->set, &problem);
    if (read == ENVELOPE_READ_REFUSED) {
        *why =
            (problem.line > 0 ? "line " + std::to_string(problem.line + line_shift) + ": " : "") +
            problem.text;
        return 0;
    }
    if (read != ENVELOPE_READ_OK) {
        *why = "not enough memory to read its channel blocks";
        return 0;
    }
    switch (bake_times(&evaluation->set, rate, &evaluation->times, &evaluation->count)) {
    case BAKE_OK:
        break;
    case BAKE_NO_KEYS:
        *why = "channels 0, 1 and 2 have no key, so there is no path";
        return 0;
    case BAKE_TOO_MANY_FRAMES:
        *why = "more than " + std::to_string(BAKE_TIME_LIMIT) +
               " frames at this rate; give a lower --fps";
        return 0;
    case BAKE_BAD_RATE:
        *why = "the frame rate must be a number above 0";
        return 0;
    default:
        *why = "not enough memory for the frame times";
        return 0;
    }
    if (!evaluate_path(&evaluation->set, evaluation->times, evaluation->count, &evaluation->path)) {
        *why = "not enough memory for the evaluated path";
        return 0;
    }
    return 1;
}

// Loads FILE whole. Returns 0, or the exit status after saying why not.
static int load_motion(const char *file, unsigned char **bytes, int64_t *size) {
    char reason[256] = "";
    switch (load_file_bytes(file, bytes, size, reason, sizeof reason)) {
    case SCENE_OK:
        return 0;
    case SCENE_CANNOT_OPEN:
        fprintf(stderr, "could not open file: %s: %s\n", safe(file).c_str(), reason);
        return 1;
    case SCENE_CANNOT_READ:
        fprintf(stderr, "could not read file: %s: %s\n", safe(file).c_str(), reason);
        return 1;
    default:
        fprintf(stderr, "skeilo-path: not enough memory to read %s\n", safe(file).c_str());
        return 1;
    }
}

// Bakes `bytes` into OUT; `source` names them in messages, whose line
// numbers move on by `line_shift`. Returns the exit status.
static int bake_bytes(const unsigned char *bytes, int64_t size, const std::string &source,
                      const char *out, double rate, int64_t line_shift = 0) {
    Evaluation evaluation;
    std::string why;
    int status = 0;
    unsigned char *baked = nullptr;
    int64_t baked_size = 0;
    if (!evaluate_bytes(bytes, size, rate, &evaluation, &why, line_shift)) {
        fprintf(stderr, "skeilo-path: %s: %s; nothing was written\n", source.c_str(), why.c_str());
        status = 1;
    } else if (!write_baked_motion(&evaluation.set, evaluation.times, evaluation.count, &baked,
                                   &baked_size)) {
        fprintf(stderr, "skeilo-path: not enough memory for the baked motion\n");
        status = 1;
    }
    char reason[256] = "";
    if (status == 0 && !write_whole_file(out, baked, baked_size, reason, sizeof reason)) {
        fprintf(stderr, "could not write file: %s: %s\n", safe(out).c_str(), reason);
        status = 1;
    }
    if (status == 0) {
        const double *times = evaluation.times;
        printf("wrote %s: %d channel%s baked at %s frames a second, %d keys each, from time %s to "
               "%s\n",
               safe(out).c_str(), (int)evaluation.set.count, evaluation.set.count == 1 ? "" : "s",
               rate_words(rate).c_str(), (int)evaluation.count, number_words(times[0]).c_str(),
               number_words(times[evaluation.count - 1]).c_str());
    }
    heap_free(baked);
    evaluation_release(&evaluation);
    return status;
}

int bake_motion_file(const char *file, const char *out, double rate) {
    unsigned char *bytes = nullptr;
    int64_t size = 0;
    int status = load_motion(file, &bytes, &size);
    if (status == 0 && scene_text_starts_scene(bytes, size)) {
        status = refuse_scene(file, "bake");
    } else if (status == 0) {
        status = bake_bytes(bytes, size, safe(file), out, rate > 0 ? rate : DEFAULT_BAKE_RATE);
    }
    heap_free(bytes);
    return status;
}

// The lines of the header scene_item_motion puts before an item's blocks.
enum { MOTION_HEADER_LINES = 4 };

int bake_scene_item(const Scene *scene, const char *scene_name, int32_t index,
                    const unsigned char *bytes, int64_t size, const char *out, double rate) {
    if (rate <= 0) {
        rate = scene_frame_rate(scene);
        if (rate <= 0) {
            rate = DEFAULT_BAKE_RATE;
            printf("%s gives no FramesPerSecond: baking at %s frames a second\n",
                   safe(scene_name).c_str(), rate_words(rate).c_str());
        }
    }
    // The item's motion file is four header lines and then its blocks, which
    // stand in the scene from the line of their first byte on.
    const SceneItem *item = &scene->items[index];
    int64_t blocks_line = 1;
    for (int64_t at = 0; at < item->blocks_start && at < scene->size; at++) {
        blocks_line += scene->text[at] == '\n';
    }
    std::string source = safe(scene_name) + ": item " + std::to_string(index + 1);
    return bake_bytes(bytes, size, source, out, rate, blocks_line - MOTION_HEADER_LINES - 1);
}

// --- The evaluated path and its outputs ----------------------------------------

// The command's curve with the time of each point, for the outputs that
// show it beside the evaluated path.
struct CommandCurve {
    PathPoint *points;
    double *times; // for the page only
    int32_t count;
};

// The command's curve of the same bytes, with its times when `with_times`.
// Returns 1, or 0 without memory.
static int command_curve(const unsigned char *bytes, int64_t size, int with_times,
                         CommandCurve *curve) {
    static TextStream stream;
    text_stream_attach_memory(&stream, bytes, size);
    MotionTracks tracks = read_motion_file(&stream);
    text_stream_close(&stream);
    int made = resample_path(&tracks, &curve->points, &curve->count);
    if (made && with_times) {
        curve->times = path_point_times(&tracks, curve->count);
        made = curve->times != nullptr || curve->count == 0;
    }
    release_motion_tracks(&tracks);
    return made;
}

// The picture's caption lines about the two paths.
static std::vector<std::string> departure_notes(const PathDeparture *departure, double rate,
                                                const char *file) {
    std::vector<std::string> notes;
    notes.push_back("dark: the real path at " + rate_words(rate) +
                    " fps; light: the command's curve through the keys");
    std::string apart = "at most " + number_words(departure->distance) + " apart (at time " +
                        number_words(departure->time) + ")";
    if (departure->beyond) {
        apart +=
            "; for a curve that follows the item: skeilo-path --bake " + safe(file) + " OUT.mot";
    }
    notes.push_back(apart);
    return notes;
}

enum EvaluatedOutput { EVALUATED_OBJ, EVALUATED_SVG, EVALUATED_HTML };

// What one output of the evaluated path holds.
struct EvaluatedContent {
    EvaluatedOutput kind;
    const Evaluation *evaluation;
    const CommandCurve *curve;
    const std::vector<const char *> *notes;
    const char *file;
    double rate;
};

static int write_evaluated_content(FILE *out, void *context) {
    const EvaluatedContent *content = (const EvaluatedContent *)context;
    const Evaluation *evaluation = content->evaluation;
    const CommandCurve *curve = content->curve;
    const char *const *notes = content->notes->data();
    int note_count = (int)content->notes->size();
    int64_t written = 0;
    if (content->kind == EVALUATED_OBJ) {
        written = write_obj(out, evaluation->path, evaluation->count, content->file);
    } else if (content->kind == EVALUATED_SVG) {
        written = write_svg_compared(out, evaluation->path, evaluation->count, curve->points,
                                     curve->count, content->file, notes, note_count);
    } else {
        // The command's curve is the page's path, with hover and the slider;
        // the evaluated path is its second line.
        HtmlPage page = {content->file,
                         {curve->points, curve->times, curve->count},
                         {evaluation->path, evaluation->times, evaluation->count},
                         notes,
                         note_count,
                         nullptr,
                         content->rate};
        written = write_html(out, &page);
    }
    return written >= 0;
}

// Writes one output of the evaluated path whole. Returns 1, or 0 after saying
// why the file could not be written (an earlier file is then as it was).
static int write_evaluated_output(EvaluatedOutput kind, const char *name,
                                  const Evaluation *evaluation, const CommandCurve *curve,
                                  const std::vector<std::string> &notes, const char *file,
                                  double rate) {
    std::vector<const char *> texts;
    for (const std::string &note : notes) {
        texts.push_back(note.c_str());
    }
    EvaluatedContent content = {kind, evaluation, curve, &texts, file, rate};
    return write_tool_file(name, write_evaluated_content, &content);
}

static int print_evaluated(const Evaluation *evaluation) {
    static PointWriter writer;
    point_writer_start(&writer, stdout);
    for (int32_t i = 0; i < evaluation->count; i++) {
        const PathPoint *p = &evaluation->path[i];
        point_writer_add(&writer, p->x, p->y, p->z);
    }
    return point_writer_finish(&writer);
}

int run_evaluated_command(const ToolOptions *options) {
    double rate = options->fps > 0 ? options->fps : DEFAULT_BAKE_RATE;
    unsigned char *bytes = nullptr;
    int64_t size = 0;
    int status = load_motion(options->file, &bytes, &size);
    if (status == 0 && scene_text_starts_scene(bytes, size)) {
        heap_free(bytes);
        return refuse_scene(options->file, "evaluate and bake");
    }
    Evaluation evaluation;
    std::string why;
    if (status == 0 && !evaluate_bytes(bytes, size, rate, &evaluation, &why)) {
        fprintf(stderr, "skeilo-path: %s: %s\n", safe(options->file).c_str(), why.c_str());
        status = 1;
    }
    CommandCurve curve = {nullptr, nullptr, 0};
    if (status == 0 && (options->svg_name != nullptr || options->html_name != nullptr) &&
        !command_curve(bytes, size, options->html_name != nullptr, &curve)) {
        fprintf(stderr, "skeilo-path: not enough memory for the path\n");
        status = 1;
    }
    if (status == 0) {
        status |= !print_evaluated(&evaluation);
        PathDeparture departure;
        measure_departure(&evaluation.set, evaluation.times, evaluation.path, evaluation.count,
                          &departure);
        std::vector<std::string> notes = departure_notes(&departure, rate, options->file);
        if (options->obj_name != nullptr) {
            fflush(stdout);
            status |= !write_evaluated_output(EVALUATED_OBJ, options->obj_name, &evaluation, &curve,
                                              notes, options->file, rate);
        }
        if (options->svg_name != nullptr) {
            fflush(stdout);
            status |= !write_evaluated_output(EVALUATED_SVG, options->svg_name, &evaluation, &curve,
                                              notes, options->file, rate);
        }
        if (options->html_name != nullptr) {
            // The page tells its two lines apart by its legend.
            std::vector<std::string> page_notes = notes;
            page_notes[0] = "evaluated path: the real path at " + rate_words(rate) + " fps";
            fflush(stdout);
            status |= !write_evaluated_output(EVALUATED_HTML, options->html_name, &evaluation,
                                              &curve, page_notes, options->file, rate);
        }
    }
    heap_free(curve.points);
    heap_free(curve.times);
    if (bytes != nullptr) {
        evaluation_release(&evaluation);
    }
    heap_free(bytes);
    return status;
}

// --- The explanation ------------------------------------------------------------

// Words for the shapes and behaviours that make the curve depart.
static std::string causes_words(const PathDeparture *departure) {
    std::string words;
    auto add = [&words](const std::string &word) { words += (words.empty() ? "" : ", ") + word; };
    for (int shape = 0; shape < SHAPE_COUNT; shape++) {
        if (departure->shapes & (1u << shape)) {
            add(std::string(envelope_shape_name(shape)) + " spans");
        }
    }
    for (int behaviour = 0; behaviour < BEHAVIOUR_COUNT; behaviour++) {
        if (departure->pre & (1u << behaviour)) {
            add(std::string("the ") + envelope_behaviour_name(behaviour) +
                " behaviour before the first key");
        }
        if (departure->post & (1u << behaviour)) {
            add(std::string("the ") + envelope_behaviour_name(behaviour) +
                " behaviour after the last key");
        }
    }
    return words;
}

void explain_real_path(FileAccount *account, const char *file, double rate) {
    rate = rate > 0 ? rate : DEFAULT_BAKE_RATE;
    if (account_is_scene(account)) {
        account_add_note(account,
                         "Real path: to compare an item's curve with the path the host moves it "
                         "along, bake that item: skeilo-path --extract ITEM " +
                             safe(file) + " OUT.mot --bake.",
                         "", "");
        return;
    }
    unsigned char *bytes = nullptr;
    int64_t size = 0;
    char reason[256] = "";
    if (load_file_bytes(file, &bytes, &size, reason, sizeof reason) != SCENE_OK) {
        return; // the account has said why the file cannot be read
    }
    Evaluation evaluation;
    std::string why;
    if (!evaluate_bytes(bytes, size, rate, &evaluation, &why)) {
        account_add_note(
            account,
            "Real path: not evaluated, so it cannot be compared with the curve: " + why + ".", "",
            "");
    } else {
        PathDeparture departure;
        measure_departure(&evaluation.set, evaluation.times, evaluation.path, evaluation.count,
                          &departure);
        std::string distance = number_words(departure.distance);
        std::string time = number_words(departure.time);
        std::string bake = "skeilo-path --bake " + safe(file) + " OUT.mot";
        if (departure.beyond) {
            account_add_note(
                account,
                "Real path: the host moves the item along its spans and behaviours, not on "
                "straight lines between the keys. Compared at " +
                    rate_words(rate) +
                    " frames a second, the curve departs from that path by "
                    "up to " +
                    distance + " (at time " + time +
                    "), more than 1% of the path's "
                    "extent of " +
                    number_words(departure.extent) + ", because of " + causes_words(&departure) +
                    ". For a curve that follows the item, bake the "
                    "motion with " +
                    bake + " and use OUT.mot.",
                "the curve departs from the real path by up to " + distance + " (at time " + time +
                    ")",
                "the item does not move on straight lines between its keys (" +
                    causes_words(&departure) + "): bake the motion with " + bake +
                    " and use OUT.mot");
        } else {
            account_add_note(account,
                             "Real path: compared at " + rate_words(rate) +
                                 " frames a second, the curve stays within " + distance +
                                 " of the path the host moves the item along (within 1% of "
                                 "its extent).",
                             "", "");
        }
    }
    evaluation_release(&evaluation);
    heap_free(bytes);
}
