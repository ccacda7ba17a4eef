#include "tool/bake_command.h"

#include <math.h>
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
#include "tool/progress.h"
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

std::string time_words(double value) {
    int significant = 4;
    double size = fabs(value);
    if (size >= 1000 && size <= 1e16) {
        significant = (int)floor(log10(size)) + 2;
    }
    char text[NUMBER_TEXT_SIZE];
    format_rounded_number(text, value, significant > 17 ? 17 : significant);
    return text;
}

// Where a departure is reached, for people: "time 0.35, frame 10.5", the
// frame the time on the frame count of `rate` (hundredths where it falls
// between frames).
static std::string where_words(double time, double rate) {
    double frame = time * rate;
    char text[NUMBER_TEXT_SIZE];
    if (fabs(frame) < 1e13) {
        format_short_number(text, nearbyint(frame * 100) / 100);
    } else {
        format_rounded_number(text, frame, 4);
    }
    return "time " + time_words(time) + ", frame " + text;
}

// A frame rate as given ("30", "29.97").
std::string rate_words(double rate) {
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

// A progress indication that is not shown, for the runs that show none here.
static Progress no_progress;

// Reads `bytes` in full and evaluates channels 0, 1 and 2 at the bake times
// of `rate`, in the phases of `progress`. Returns 1, or 0 with why not in
// *why, its line numbers moved on by `line_shift` (the bytes' lines in the
// file that holds them); release either way.
static int evaluate_bytes(const unsigned char *bytes, int64_t size, double rate,
                          Evaluation *evaluation, std::string *why, Progress *progress,
                          int64_t line_shift = 0) {
    *evaluation = {{nullptr, 0}, nullptr, 0, nullptr};
    progress_phase(progress, PROGRESS_READING_BLOCKS);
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
    progress_phase(progress, PROGRESS_EVALUATING);
    switch (bake_times(&evaluation->set, rate, &evaluation->times, &evaluation->count)) {
    case BAKE_OK:
        break;
    case BAKE_NO_KEYS: {
        double version = 0;
        if (evaluation->set.count == 0 && motion_bytes_old_layout(bytes, size, &version)) {
            *why = "this is the old motion layout (version " + rate_words(version) +
                   ") without channel blocks; load it in a current LightWave, save it again and "
                   "bake that file";
        } else {
            *why = "channels 0, 1 and 2 have no key, so there is no path";
        }
        return 0;
    }
    case BAKE_TOO_MANY_FRAMES: {
        double first = 0, last = 0;
        key_time_range(&evaluation->set, 0, 2, 0, &first, &last);
        *why = "the keys run from time " + number_words(first) + " to " + number_words(last) +
               ", more than the " + std::to_string(BAKE_TIME_LIMIT) +
               " frames a bake can hold at " + rate_words(rate) +
               " frames a second; give a lower --fps";
        return 0;
    }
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

// The blocks read by their key lines where their counts say otherwise, one
// text each ("the block of Channel 4 at line 30 is read by its 1 key line;
// its count says 0"), the first few and how many more; line numbers moved
// on by `line_shift`.
static std::vector<std::string> key_line_notes(const EnvelopeSet *set, int64_t line_shift) {
    enum { NOTES_LISTED = 5 };
    std::vector<std::string> notes;
    int32_t more = 0;
    for (int32_t i = 0; i < set->count; i++) {
        const Envelope *e = &set->envelopes[i];
        if (e->count_written == e->count) {
            continue;
        }
        if (notes.size() == NOTES_LISTED) {
            more++;
            continue;
        }
        notes.push_back("the block of Channel " + std::to_string(e->channel) + " at line " +
                        std::to_string(e->line + line_shift) + " is read by its " +
                        std::to_string(e->count) + (e->count == 1 ? " key line" : " key lines") +
                        "; its count says " + std::to_string(e->count_written));
    }
    if (more > 0) {
        notes.push_back(std::to_string(more) + (more == 1 ? " more block" : " more blocks") +
                        " read by key lines that disagree with the count");
    }
    return notes;
}

// Loads FILE whole with `progress` in its reading phase. Returns 0, or the
// exit status after saying why not (the progress line gone first).
static int load_motion(const char *file, unsigned char **bytes, int64_t *size, Progress *progress) {
    char reason[256] = "";
    int result =
        load_file_bytes_shown(file, bytes, size, reason, sizeof reason, progress, PROGRESS_READING);
    if (result != SCENE_OK) {
        progress_stop(progress);
    }
    switch (result) {
    case SCENE_OK:
        return 0;
    case SCENE_CANNOT_OPEN:
        print_terminal(stderr, "could not open file: %s: %s\n", file, reason);
        return 1;
    case SCENE_CANNOT_READ:
        print_terminal(stderr, "could not read file: %s: %s\n", file, reason);
        return 1;
    default:
        print_terminal(stderr, "skeilo-path: not enough memory to read %s\n", file);
        return 1;
    }
}

// Bakes `bytes` into OUT in the phases of `progress`, which is stopped
// before anything is said; `source` names them in messages, whose line
// numbers move on by `line_shift`. Returns the exit status.
static int bake_bytes(const unsigned char *bytes, int64_t size, const std::string &source,
                      const char *out, double rate, Progress *progress, int64_t line_shift = 0) {
    Evaluation evaluation;
    std::string why;
    int status = 0;
    unsigned char *baked = nullptr;
    int64_t baked_size = 0;
    int evaluated = evaluate_bytes(bytes, size, rate, &evaluation, &why, progress, line_shift);
    progress_phase(progress, PROGRESS_BAKING);
    if (!evaluated) {
        progress_stop(progress);
        fprintf(stderr, "skeilo-path: %s: ", source.c_str()); // made safe already
        print_terminal(stderr, "%s; nothing was written\n", why.c_str());
        status = 1;
    } else if (!write_baked_motion(&evaluation.set, evaluation.times, evaluation.count, &baked,
                                   &baked_size)) {
        progress_stop(progress);
        fprintf(stderr, "skeilo-path: not enough memory for the baked motion\n");
        status = 1;
    }
    char reason[256] = "";
    progress_phase(progress, PROGRESS_WRITING_MOTION);
    int written = status == 0 && write_whole_file(out, baked, baked_size, reason, sizeof reason);
    progress_stop(progress);
    if (status == 0 && !written) {
        print_terminal(stderr, "could not write file: %s: %s\n", out, reason);
        status = 1;
    }
    if (status == 0) {
        for (const std::string &note : key_line_notes(&evaluation.set, line_shift)) {
            printf("note: %s: %s\n", source.c_str(), note.c_str());
        }
        const double *times = evaluation.times;
        printf("wrote %s: %d channel%s baked at %s frames a second, %d key%s each, from time %s "
               "to %s\n",
               safe(out).c_str(), (int)evaluation.set.count, evaluation.set.count == 1 ? "" : "s",
               rate_words(rate).c_str(), (int)evaluation.count, evaluation.count == 1 ? "" : "s",
               time_words(times[0]).c_str(), time_words(times[evaluation.count - 1]).c_str());
    }
    heap_free(baked);
    evaluation_release(&evaluation);
    return status;
}

int bake_motion_file(const char *file, const char *out, double rate) {
    Progress progress = {};
    progress_show(&progress, "--bake", PROGRESS_READING);
    unsigned char *bytes = nullptr;
    int64_t size = 0;
    int status = load_motion(file, &bytes, &size, &progress);
    if (status == 0 && scene_text_starts_scene(bytes, size)) {
        progress_stop(&progress);
        status = refuse_scene(file, "bake");
    } else if (status == 0) {
        status = bake_bytes(bytes, size, safe(file), out, rate > 0 ? rate : DEFAULT_BAKE_RATE,
                            &progress);
    }
    heap_free(bytes);
    return status;
}

// The lines of the header scene_item_motion puts before an item's blocks.
enum { MOTION_HEADER_LINES = 4 };

int bake_scene_item(const Scene *scene, const char *scene_name, int32_t index,
                    const unsigned char *bytes, int64_t size, const char *out, double rate,
                    Progress *progress) {
    if (rate <= 0) {
        SceneFrameRate given = scene_frame_rate(scene);
        rate = given.rate > 0 ? given.rate : DEFAULT_BAKE_RATE;
        if (given.rate <= 0) {
            progress_phase(progress, PROGRESS_QUIET);
        }
        if (given.line == 0) {
            printf("%s gives no FramesPerSecond: baking at %s frames a second\n",
                   safe(scene_name).c_str(), rate_words(rate).c_str());
        } else if (given.rate <= 0) {
            printf("%s: FramesPerSecond at line %lld reads \"%s\", not a number of frames a "
                   "second above 0: baking at %s frames a second\n",
                   safe(scene_name).c_str(), (long long)given.line, safe(given.text).c_str(),
                   rate_words(rate).c_str());
        }
    }
    // The item's motion file is four header lines and then its blocks, which
    // stand in the scene from the line of their first byte on.
    const SceneItem *item = &scene->items[index];
    int64_t blocks_line = scene_line_number(scene, item->blocks_start);
    std::string source = safe(scene_name) + ": item " + std::to_string(index + 1);
    return bake_bytes(bytes, size, source, out, rate, progress,
                      blocks_line - MOTION_HEADER_LINES - 1);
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
    std::string apart = departure->distance == 0
                            ? std::string("the curve lies on the real path")
                            : "at most " + number_words(departure->distance) + " apart (at " +
                                  where_words(departure->time, rate) + ")";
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
    Progress progress = {};
    progress_show(&progress, "--evaluated", PROGRESS_READING);
    unsigned char *bytes = nullptr;
    int64_t size = 0;
    int status = load_motion(options->file, &bytes, &size, &progress);
    if (status == 0 && scene_text_starts_scene(bytes, size)) {
        progress_stop(&progress);
        heap_free(bytes);
        return refuse_scene(options->file, "evaluate and bake");
    }
    Evaluation evaluation;
    std::string why;
    if (status == 0 && !evaluate_bytes(bytes, size, rate, &evaluation, &why, &progress)) {
        progress_stop(&progress);
        print_terminal(stderr, "skeilo-path: %s: %s\n", options->file, why.c_str());
        status = 1;
    } else if (status == 0) {
        for (const std::string &note : key_line_notes(&evaluation.set, 0)) {
            fprintf(stderr, "skeilo-path: note: %s: %s\n", safe(options->file).c_str(),
                    note.c_str());
        }
    }
    CommandCurve curve = {nullptr, nullptr, 0};
    progress_phase(&progress, PROGRESS_MERGING);
    if (status == 0 && (options->svg_name != nullptr || options->html_name != nullptr) &&
        !command_curve(bytes, size, options->html_name != nullptr, &curve)) {
        progress_stop(&progress);
        fprintf(stderr, "skeilo-path: not enough memory for the path\n");
        status = 1;
    }
    if (status == 0) {
        // Printing on the terminal that shows the progress line would mix the two.
        progress_phase(&progress, progress_printing_phase(PROGRESS_WRITING_POINTS));
        status |= !print_evaluated(&evaluation);
        PathDeparture departure;
        measure_departure(&evaluation.set, evaluation.times, evaluation.path, evaluation.count,
                          &departure);
        std::vector<std::string> notes = departure_notes(&departure, rate, options->file);
        if (options->obj_name != nullptr) {
            fflush(stdout);
            progress_phase(&progress, PROGRESS_WRITING_OBJ);
            status |= !write_evaluated_output(EVALUATED_OBJ, options->obj_name, &evaluation, &curve,
                                              notes, options->file, rate);
        }
        if (options->svg_name != nullptr) {
            fflush(stdout);
            progress_phase(&progress, PROGRESS_WRITING_SVG);
            status |= !write_evaluated_output(EVALUATED_SVG, options->svg_name, &evaluation, &curve,
                                              notes, options->file, rate);
        }
        if (options->html_name != nullptr) {
            // The page tells its two lines apart by its legend.
            std::vector<std::string> page_notes = notes;
            page_notes[0] = "evaluated path: the real path at " + rate_words(rate) + " fps";
            fflush(stdout);
            progress_phase(&progress, PROGRESS_WRITING_HTML);
            status |= !write_evaluated_output(EVALUATED_HTML, options->html_name, &evaluation,
                                              &curve, page_notes, options->file, rate);
        }
    }
    progress_stop(&progress);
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

// What the account says of the departure measured at `rate`.
static void account_add_real_path(FileAccount *account, const PathDeparture *departure, double rate,
                                  const char *file) {
    std::string compared =
        "compared at " + rate_words(rate) + " frames a second and between frames, the curve ";
    if (!departure->beyond) {
        account_add_note(
            account,
            "Real path: " + compared +
                (departure->distance == 0
                     ? std::string("lies on the path the host moves the item along.")
                     : "stays within " + number_words(departure->distance) +
                           " of the path the host moves the item along (within 1% of its "
                           "extent)."),
            "", "");
        return;
    }
    std::string distance = number_words(departure->distance);
    std::string where = where_words(departure->time, rate);
    std::string bake = "skeilo-path --bake " + safe(file) + " OUT.mot";
    account_add_note(
        account,
        "Real path: the host moves the item along its spans and behaviours, not on "
        "straight lines between the keys. When " +
            compared + "departs from that path by up to " + distance + " (at " + where +
            "), more than 1% of the path's extent of " + number_words(departure->extent) +
            ", because of " + causes_words(departure) +
            ". For a curve that follows the item, bake the motion with " + bake +
            " and use OUT.mot.",
        "the curve departs from the real path by up to " + distance + " (at " + where + ")",
        "the item does not move on straight lines between its keys (" + causes_words(departure) +
            "): bake the motion with " + bake + " and use OUT.mot");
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
    if (!evaluate_bytes(bytes, size, rate, &evaluation, &why, &no_progress)) {
        account_add_note(
            account,
            "Real path: not evaluated, so it cannot be compared with the curve: " + why + ".", "",
            "");
    } else {
        PathDeparture departure;
        measure_departure(&evaluation.set, evaluation.times, evaluation.path, evaluation.count,
                          &departure);
        for (const std::string &note : key_line_notes(&evaluation.set, 0)) {
            account_add_note(account, "Read in full for the real path, " + note + ".", "", "");
        }
        account_add_real_path(account, &departure, rate, file);
    }
    evaluation_release(&evaluation);
    heap_free(bytes);
}
