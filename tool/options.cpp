#include "tool/options.h"

#include <stdio.h>
#include <string.h>

#include "platform/number.h"

// Frame rates above this are taken for a slip of the keyboard.
static const double MAX_FRAME_RATE = 100000.0;

const char TOOL_USAGE[] =
    "usage: skeilo-path [--tracks | --explain] [--obj OUT.obj] [--svg OUT.svg]\n"
    "                   [--html OUT.html] FILE\n"
    "       skeilo-path --items SCENE\n"
    "       skeilo-path --extract ITEM SCENE OUT.mot [--bake [--fps N]]\n"
    "       skeilo-path --bake [--fps N] FILE OUT.mot\n"
    "       skeilo-path --evaluated [--fps N] [--obj OUT.obj] [--svg OUT.svg]\n"
    "                   [--html OUT.html] FILE\n"
    "  prints the motion path of FILE, one \"x y z\" line per point\n"
    "  --tracks       print the keys read for channels 0, 1 and 2 instead\n"
    "  --explain      say in plain words how the command reads FILE instead\n"
    "  --obj OUT.obj  also write the path as a Wavefront OBJ: one vertex per point\n"
    "                 and a polyline through them in path order; a point with a\n"
    "                 NaN or infinite coordinate (which OBJ cannot hold) is left\n"
    "                 out and splits the polyline there\n"
    "  --svg OUT.svg  also write a picture of the path: top, front and side views\n"
    "  --html OUT.html\n"
    "                 also write a page that shows the path in 3D in any web\n"
    "                 browser, with each point's time and a time slider\n"
    "  --items SCENE  list the items of a scene file (.lws) that have a motion: their\n"
    "                 numbers, kinds and names and the keys of X, Y and Z\n"
    "  --extract ITEM SCENE OUT.mot\n"
    "                 write the motion of one item of SCENE, given by its number\n"
    "                 from --items or by its name, as the motion file OUT.mot;\n"
    "                 with --bake, its motion baked (N defaults to the scene's\n"
    "                 FramesPerSecond)\n"
    "  --bake FILE OUT.mot\n"
    "                 write FILE's motion as the host moves the item (its spans and\n"
    "                 behaviours evaluated) with a linear key on every frame, N\n"
    "                 frames a second (default 30): the command's curve of OUT.mot\n"
    "                 follows the item's real path\n"
    "  --evaluated    print that real path instead, one \"x y z\" line per frame;\n"
    "                 --obj then writes it, --svg and --html draw it over the\n"
    "                 command's curve\n"
    "  --explain      also says how far the curve departs from the real path\n"
    "  On a terminal, a run that takes more than a second shows its progress on\n"
    "  stderr.\n";

// How many plain arguments (not options) each command takes.
static int operands_wanted(ToolCommand command) {
    switch (command) {
    case COMMAND_ITEMS:
        return 1;
    case COMMAND_EXTRACT:
        return 3;
    case COMMAND_BAKE:
        return 2;
    default:
        return 1;
    }
}

// The message when a command has the wrong number of plain arguments.
static const char *operands_message(ToolCommand command) {
    switch (command) {
    case COMMAND_ITEMS:
        return "skeilo-path: --items needs one scene file";
    case COMMAND_EXTRACT:
        return "skeilo-path: --extract needs an item, a scene file and a motion file";
    case COMMAND_BAKE:
        return "skeilo-path: --bake needs a motion file and the baked file's name";
    default:
        return "skeilo-path: only one file can be read";
    }
}

static int is_option(const char *argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

// An option that starts one of the commands with a grammar of their own:
// they take no other option.
static int scene_command_of(const char *argument, ToolCommand *command) {
    if (strcmp(argument, "--items") == 0) {
        *command = COMMAND_ITEMS;
    } else if (strcmp(argument, "--extract") == 0) {
        *command = COMMAND_EXTRACT;
    } else if (strcmp(argument, "--bake") == 0) {
        *command = COMMAND_BAKE;
    } else {
        return 0;
    }
    return 1;
}

// --fps N: a number of frames a second above 0.
static int parse_frame_rate(int argc, char **argv, int *at, ToolOptions *options, char *message,
                            size_t size) {
    const char *end = nullptr;
    const char *text = *at + 1 < argc ? argv[*at + 1] : "";
    double rate = text_to_double(text, &end);
    if (end == text || *end != '\0' || !(rate > 0 && rate <= MAX_FRAME_RATE)) {
        snprintf(message, size, "skeilo-path: --fps needs a number of frames a second above 0");
        return OPTIONS_BAD;
    }
    options->fps = rate;
    ++*at;
    return OPTIONS_OK;
}

// The options that --extract and --bake take: the bake and its rate.
static int parse_bake_option(int argc, char **argv, int *at, ToolOptions *options, char *message,
                             size_t size) {
    const char *option = argv[*at];
    if (strcmp(option, "--fps") == 0) {
        return parse_frame_rate(argc, argv, at, options, message, size);
    }
    if (strcmp(option, "--bake") == 0 && options->command == COMMAND_EXTRACT) {
        options->bake = 1;
        return OPTIONS_OK;
    }
    snprintf(message, size, "skeilo-path: %s takes no other option", argv[1]);
    return OPTIONS_BAD;
}

// Where the file name of an output option goes, or null for another option.
static const char **output_name(const char *option, ToolOptions *options) {
    if (strcmp(option, "--obj") == 0) {
        return &options->obj_name;
    }
    if (strcmp(option, "--svg") == 0) {
        return &options->svg_name;
    }
    if (strcmp(option, "--html") == 0) {
        return &options->html_name;
    }
    return nullptr;
}

// Parses one option of a path run at argv[*at], moving *at past its value.
// Returns OPTIONS_OK, or OPTIONS_BAD with the message written.
static int parse_path_option(int argc, char **argv, int *at, ToolOptions *options, char *message,
                             size_t size) {
    const char *option = argv[*at];
    const char **name = output_name(option, options);
    if (strcmp(option, "--tracks") == 0) {
        options->report = REPORT_TRACKS;
    } else if (strcmp(option, "--explain") == 0) {
        options->report = REPORT_EXPLAIN;
    } else if (strcmp(option, "--evaluated") == 0) {
        options->report = REPORT_EVALUATED;
    } else if (strcmp(option, "--fps") == 0) {
        return parse_frame_rate(argc, argv, at, options, message, size);
    } else if (name != nullptr) {
        if (*at + 1 >= argc) {
            snprintf(message, size, "skeilo-path: %s needs a file name", option);
            return OPTIONS_BAD;
        }
        *name = argv[++*at];
    } else {
        snprintf(message, size, "skeilo-path: unknown option %s", option);
        return OPTIONS_BAD;
    }
    return OPTIONS_OK;
}

int parse_tool_options(int argc, char **argv, ToolOptions *options, char *message, size_t size) {
    *options = ToolOptions{COMMAND_PATH, REPORT_POINTS, nullptr, nullptr, nullptr,
                           nullptr,      nullptr,       nullptr, 0,       0.0};
    message[0] = '\0';
    const char *operands[3] = {nullptr, nullptr, nullptr};
    int operand_count = 0;
    int options_end = 0; // after "--", every argument is a plain one
    for (int at = 1; at < argc; at++) {
        const char *argument = argv[at];
        ToolCommand scene_command;
        if (!options_end && strcmp(argument, "--") == 0) {
            options_end = 1;
        } else if (!options_end &&
                   (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0)) {
            options->command = COMMAND_HELP;
            return OPTIONS_OK;
        } else if (!options_end && scene_command_of(argument, &scene_command) &&
                   !(options->command == COMMAND_EXTRACT && scene_command == COMMAND_BAKE)) {
            if (at != 1) {
                snprintf(message, size, "skeilo-path: %s takes no other option", argument);
                return OPTIONS_BAD;
            }
            options->command = scene_command;
        } else if (!options_end && is_option(argument) &&
                   !(options->command == COMMAND_EXTRACT && operand_count == 0)) {
            // (An item's name may start with a dash.)
            if (options->command == COMMAND_ITEMS) {
                snprintf(message, size, "skeilo-path: %s takes no other option", argv[1]);
                return OPTIONS_BAD;
            }
            int parsed = options->command == COMMAND_PATH
                             ? parse_path_option(argc, argv, &at, options, message, size)
                             : parse_bake_option(argc, argv, &at, options, message, size);
            if (parsed != OPTIONS_OK) {
                return OPTIONS_BAD;
            }
        } else if (operand_count < operands_wanted(options->command)) {
            operands[operand_count++] = argument;
        } else {
            snprintf(message, size, "%s", operands_message(options->command));
            return OPTIONS_BAD;
        }
    }
    if (operand_count < operands_wanted(options->command) ||
        (options->command == COMMAND_EXTRACT && operands[0][0] == '\0')) {
        snprintf(message, size, "%s",
                 options->command == COMMAND_PATH ? "" : operands_message(options->command));
        return OPTIONS_BAD;
    }
    if (options->command == COMMAND_EXTRACT && options->fps > 0 && !options->bake) {
        snprintf(message, size, "skeilo-path: --fps goes with --bake");
        return OPTIONS_BAD;
    }
    if (options->command == COMMAND_BAKE) {
        options->file = operands[0];
        options->out = operands[1];
    } else if (options->command == COMMAND_EXTRACT) {
        options->item = operands[0];
        options->file = operands[1];
        options->out = operands[2];
    } else {
        options->file = operands[0];
    }
    return OPTIONS_OK;
}
