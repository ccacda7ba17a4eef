/*
 * Turns argv into a ToolOptions in four passes that share one GivenArguments. read_arguments walks
 * argv once, noting where each option stands, taking its value and keeping up to two plain
 * arguments. choose_command then picks the command from the options that ask for one, and
 * check_options tests every given option against that command and the rules between options.
 * check_operands counts the plain arguments against COMMAND_GRAMMAR, and each refusal goes through
 * refuse and stops the parse at the first failing pass. tool_outputs and tool_input_role read the
 * parsed ToolOptions to name the files a run writes and reads.
 */
#include "tool/options.h"

#include <stdio.h>
#include <string.h>

#include "formats/point_format.h"
#include "platform/number.h"

// Frame rates above this are taken for a slip of the keyboard.
static const double MAX_FRAME_RATE = 100000.0;

const char TOOL_USAGE[] =
    "usage: skeilo-path [--tracks | --explain] [--obj OUT.obj] [--svg OUT.svg]\n"
    "                   [--html OUT.html] FILE\n"
    "       skeilo-path --items SCENE\n"
    "       skeilo-path --extract ITEM SCENE OUT.mot [--bake [--world] [--fps N]]\n"
    "       skeilo-path --bake [--fps N] FILE OUT.mot\n"
    "       skeilo-path --html OUT.html --scene SCENE [--fps N]\n"
    "       skeilo-path --world ITEM SCENE [--fps N] [--obj OUT.obj] [--svg OUT.svg]\n"
    "                   [--html OUT.html]\n"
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
    "  --world ITEM SCENE\n"
    "                 print the path of the item in the scene, moved by its parents,\n"
    "                 one \"x y z\" line per frame (N defaults to the scene's\n"
    "                 FramesPerSecond); --obj writes it, --svg and --html draw it\n"
    "                 beside the item's own path; --extract ... --bake --world\n"
    "                 writes it as a motion file\n"
    "  --html OUT.html --scene SCENE\n"
    "                 write one page of every item of SCENE that moves, each as its\n"
    "                 path in the scene, with the items' tree and one time slider\n"
    "                 (N defaults to the scene's FramesPerSecond)\n"
    "  --version      print the tool's version\n"
    "  On a terminal, a run that takes more than a second shows its progress on\n"
    "  stderr.\n";

// How many plain arguments (not options) each command takes, and what each
// stands for in the usage.
struct CommandGrammar {
    // How many plain arguments check_operands demands; operand_names gives their usage names by
    // position, used in the empty-name refusal, by tool_input_role ([0]) and as the OUT.mot label
    // in tool_outputs ([1]).
    int operands;
    const char *operand_names[2];
    const char *wrong_count; // the message when the count is not right
};

// By ToolCommand (COMMAND_HELP and COMMAND_VERSION take nothing and are never
// checked).
static const CommandGrammar COMMAND_GRAMMAR[] = {
    {1, {"FILE", nullptr}, "skeilo-path: only one FILE can be read"},
    {1, {"SCENE", nullptr}, "skeilo-path: --items needs one scene file"},
    {2,
     {"SCENE", "OUT.mot"},
     "skeilo-path: --extract needs an item, a scene file and a motion file"},
    {2, {"FILE", "OUT.mot"}, "skeilo-path: --bake needs a motion file and the baked file's name"},
    {2, {"ITEM", "SCENE"}, "skeilo-path: --world needs an item and a scene file"},
    {1, {"SCENE", nullptr}, "skeilo-path: --scene needs one scene file"},
    {0, {nullptr, nullptr}, ""},
    {0, {nullptr, nullptr}, ""},
};
// The table is indexed directly by ToolCommand, so this count keeps it in step with the enum: a
// command added without a row fails to compile.
static_assert(sizeof COMMAND_GRAMMAR / sizeof COMMAND_GRAMMAR[0] == COMMAND_VERSION + 1,
              "every command has its grammar");

// What follows an option on the command line.
enum OptionValue {
    TAKES_NOTHING,
    TAKES_NAME, // a file name
    TAKES_ITEM, // an item of a scene, by number or name (it may start with a dash)
    TAKES_RATE, // a number of frames a second
};

// The commands an option goes with, as bits.
enum {
    // Each bit is 1 << the ToolCommand value, matching the test 1u << options->command in
    // check_options; COMMAND_HELP and COMMAND_VERSION get no bit because they return before any
    // check.
    WITH_PATH = 1 << COMMAND_PATH,
    WITH_ITEMS = 1 << COMMAND_ITEMS,
    WITH_EXTRACT = 1 << COMMAND_EXTRACT,
    WITH_BAKE = 1 << COMMAND_BAKE,
    WITH_WORLD = 1 << COMMAND_WORLD,
    WITH_SCENE = 1 << COMMAND_SCENE,
};

// One option: its name, what it takes, the commands it goes with, the
// command or report it asks for (-1 for none) and where its text goes.
struct OptionRule {
    const char *name;
    OptionValue value;
    unsigned goes_with;
    // A ToolCommand that choose_command reads, or -1; report likewise holds a PathReport for
    // check_options, or -1.
    int command;
    int report;
    // The ToolOptions member that take_value stores the option's value in and tool_outputs reads
    // back; null for --fps, whose value goes to fps, and for options that take nothing.
    const char *ToolOptions::*text;
};

// Row order matters: choose_command visits rows in this order, not argv order, so --extract must
// stand before --bake and --world for them to fold into it, and tool_outputs lists outputs in this
// order.
static constexpr OptionRule OPTION_RULES[] = {
    {"--tracks", TAKES_NOTHING, WITH_PATH, -1, REPORT_TRACKS, nullptr},
    {"--explain", TAKES_NOTHING, WITH_PATH, -1, REPORT_EXPLAIN, nullptr},
    {"--evaluated", TAKES_NOTHING, WITH_PATH, -1, REPORT_EVALUATED, nullptr},
    {"--obj", TAKES_NAME, WITH_PATH | WITH_WORLD, -1, -1, &ToolOptions::obj_name},
    {"--svg", TAKES_NAME, WITH_PATH | WITH_WORLD, -1, -1, &ToolOptions::svg_name},
    {"--html", TAKES_NAME, WITH_PATH | WITH_WORLD | WITH_SCENE, -1, -1, &ToolOptions::html_name},
    {"--fps", TAKES_RATE, WITH_PATH | WITH_EXTRACT | WITH_BAKE | WITH_WORLD | WITH_SCENE, -1, -1,
     nullptr},
    {"--items", TAKES_NOTHING, WITH_ITEMS, COMMAND_ITEMS, -1, nullptr},
    {"--extract", TAKES_ITEM, WITH_EXTRACT, COMMAND_EXTRACT, -1, &ToolOptions::item},
    {"--bake", TAKES_NOTHING, WITH_EXTRACT | WITH_BAKE, COMMAND_BAKE, -1, nullptr},
    {"--world", TAKES_NOTHING, WITH_EXTRACT | WITH_WORLD, COMMAND_WORLD, -1, nullptr},
    {"--scene", TAKES_NOTHING, WITH_SCENE, COMMAND_SCENE, -1, nullptr},
};
enum { OPTION_COUNT = sizeof OPTION_RULES / sizeof OPTION_RULES[0] };

// Counts the rows that name a file; with the OUT.mot of --extract or --bake added, the
// static_assert below proves tool_outputs needs no more than TOOL_OUTPUTS_MAX slots (3 + 1 against
// 8 with these rows).
static constexpr int output_options() {
    int count = 0;
    for (const OptionRule &rule : OPTION_RULES) {
        count += rule.value == TAKES_NAME;
    }
    return count;
}
static_assert(output_options() + 1 <= TOOL_OUTPUTS_MAX, "tool_outputs holds every output");

// What the command line gave, before the rules between options are checked.
struct GivenArguments {
    // Zero can mean absent because argv[0] is the program's name, so any option stands at 1 or
    // later.
    int at[OPTION_COUNT]; // where each option stands in argv, 0 when not given
    // Only the first two plain arguments are kept; operand_count goes on to 3 so that too many
    // still shows.
    const char *operands[2];
    int operand_count;
};

static const OptionRule *rule_named(const char *name) {
    for (const OptionRule &rule : OPTION_RULES) {
        if (strcmp(rule.name, name) == 0) {
            return &rule;
        }
    }
    return nullptr;
}

// `name` must be a row of OPTION_RULES; the row's index in the table is its index in `at`.
static int given(const GivenArguments *arguments, const char *name) {
    return arguments->at[rule_named(name) - OPTION_RULES];
}

// A lone "-" is a plain argument, not an option.
static int is_option(const char *argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

// Returns OPTIONS_BAD so a check can end with return refuse(...); `second` defaults to empty for
// formats with one %s, and snprintf cuts a message longer than `size`.
static int refuse(char *message, size_t size, const char *format, const char *first,
                  const char *second = "") {
    snprintf(message, size, format, first, second);
    return OPTIONS_BAD;
}

// Takes the value of the option `rule` at argv[*at], moving *at past it.
static int take_value(const OptionRule *rule, int argc, char **argv, int *at, ToolOptions *options,
                      char *message, size_t size) {
    // The next argument is the value whatever it looks like, so --extract -3 takes "-3" as the
    // item and --obj --svg takes "--svg" as a file name.
    const char *value = *at + 1 < argc ? argv[*at + 1] : nullptr;
    switch (rule->value) {
    case TAKES_NOTHING:
        return OPTIONS_OK;
    case TAKES_NAME:
        if (value == nullptr) {
            return refuse(message, size, "skeilo-path: %s needs a file name", rule->name);
        }
        if (value[0] == '\0') {
            return refuse(message, size, "skeilo-path: %s is given an empty file name", rule->name);
        }
        break;
    case TAKES_ITEM:
        // A missing or empty ITEM gets --extract's own count message, as --extract is the only row
        // that takes an item.
        if (value == nullptr || value[0] == '\0') {
            return refuse(message, size, "%s", COMMAND_GRAMMAR[COMMAND_EXTRACT].wrong_count);
        }
        break;
    case TAKES_RATE: {
        const char *end = nullptr;
        // text_to_double must consume the whole value (end on the terminator) and something of it
        // (end past value); the negated range refuses 0, negatives, anything above 100000 and NaN,
        // since every comparison with NaN is false.
        double rate = value != nullptr ? text_to_double(value, &end) : 0.0;
        if (value == nullptr || end == value || *end != '\0' ||
            !(rate > 0 && rate <= MAX_FRAME_RATE)) {
            char limit[NUMBER_TEXT_SIZE];
            format_short_number(limit, MAX_FRAME_RATE);
            return refuse(message, size,
                          "skeilo-path: %s needs a number of frames a second above 0 and at "
                          "most %s",
                          rule->name, limit);
        }
        options->fps = rate;
        break;
    }
    }
    // Only TAKES_NAME and TAKES_ITEM rows reach here with a text member; TAKES_NOTHING returned
    // above and TAKES_RATE stored fps itself.
    if (rule->text != nullptr) {
        options->*(rule->text) = value;
    }
    // Steps over the value so the caller's at++ lands on the argument after it.
    ++*at;
    return OPTIONS_OK;
}

// Walks the arguments: every option known, given once and with its value.
// Sets `*asked` to COMMAND_HELP or COMMAND_VERSION when help or the version
// was asked for (nothing else is checked then).
static int read_arguments(int argc, char **argv, ToolOptions *options, GivenArguments *arguments,
                          ToolCommand *asked, char *message, size_t size) {
    // Once "--" is seen, even arguments starting with a dash are plain ones, and a second "--" is
    // a plain argument too.
    int options_end = 0; // after "--", every argument is a plain one
    for (int at = 1; at < argc; at++) {
        const char *argument = argv[at];
        if (options_end || !is_option(argument)) {
            if (arguments->operand_count < 2) {
                arguments->operands[arguments->operand_count] = argument;
            }
            // Counts up to 3 only: four plain arguments read as 3, still unlike any grammar's
            // count (2 at most), so check_operands refuses them.
            arguments->operand_count += arguments->operand_count < 3;
            continue;
        }
        if (strcmp(argument, "--") == 0) {
            options_end = 1;
            continue;
        }
        // Help or version ends the walk at once, so later arguments, even unknown options, are
        // never read.
        if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
            *asked = COMMAND_HELP;
            return OPTIONS_OK;
        }
        if (strcmp(argument, "--version") == 0) {
            *asked = COMMAND_VERSION;
            return OPTIONS_OK;
        }
        const OptionRule *rule = rule_named(argument);
        if (rule == nullptr) {
            return refuse(message, size, "skeilo-path: unknown option %s", argument);
        }
        // The option's argv position, nonzero from here on, is how later passes know it was given
        // and how a second use is caught.
        int *where = &arguments->at[rule - OPTION_RULES];
        if (*where != 0) {
            return refuse(message, size, "skeilo-path: %s is given twice", argument);
        }
        *where = at;
        if (take_value(rule, argc, argv, &at, options, message, size) != OPTIONS_OK) {
            return OPTIONS_BAD;
        }
    }
    return OPTIONS_OK;
}

// The command the options ask for, or OPTIONS_BAD when two of them do.
// --extract with --bake is the extract, baked.
static int choose_command(const GivenArguments *arguments, ToolOptions *options, char *message,
                          size_t size) {
    const OptionRule *chosen = nullptr;
    // Rows are visited in table order, so a refusal names options in OPTION_RULES order, not argv
    // order: --scene --items is reported as "--items and --scene".
    for (int i = 0; i < OPTION_COUNT; i++) {
        const OptionRule *rule = &OPTION_RULES[i];
        if (rule->command < 0 || arguments->at[i] == 0) {
            continue;
        }
        // --extract takes --bake and --world as its own.
        int extract_with = chosen != nullptr && chosen->command == COMMAND_EXTRACT &&
                           (rule->command == COMMAND_BAKE || rule->command == COMMAND_WORLD);
        // Any second command option is refused unless it folds into --extract: --bake --world F is
        // refused, since --bake is chosen first and is not --extract.
        if (chosen != nullptr && !extract_with) {
            return refuse(message, size, "skeilo-path: %s and %s cannot go together", chosen->name,
                          rule->name);
        }
        if (extract_with) {
            options->bake |= rule->command == COMMAND_BAKE;
            options->world |= rule->command == COMMAND_WORLD;
        } else {
            chosen = rule;
        }
    }
    // With no command option the run is a path run.
    options->command = chosen != nullptr ? (ToolCommand)chosen->command : COMMAND_PATH;
    return OPTIONS_OK;
}

// Every option given goes with the command, and one report at most is asked for.
static int check_options(const GivenArguments *arguments, ToolOptions *options, char *message,
                         size_t size) {
    const OptionRule *report = nullptr;
    for (int i = 0; i < OPTION_COUNT; i++) {
        const OptionRule *rule = &OPTION_RULES[i];
        if (arguments->at[i] == 0) {
            continue;
        }
        // --obj with --items fails here as "--obj does not go with --items".
        if ((rule->goes_with & (1u << options->command)) == 0) {
            // The message names the command by the last row that asks for it; a path run has no
            // such row and is named "a FILE".
            const char *command = "a FILE";
            for (const OptionRule &other : OPTION_RULES) {
                command = other.command == options->command ? other.name : command;
            }
            return refuse(message, size, "skeilo-path: %s does not go with %s", rule->name,
                          command);
        }
        // Report options go only with COMMAND_PATH, so by here the run is a path run; a second
        // report is refused in table order.
        if (rule->report >= 0) {
            if (report != nullptr) {
                return refuse(message, size, "skeilo-path: %s and %s cannot go together",
                              report->name, rule->name);
            }
            report = rule;
            options->report = (PathReport)rule->report;
        }
    }
    // A frame rate is for what is evaluated.
    if (options->command == COMMAND_SCENE && options->html_name == nullptr) {
        return refuse(message, size, "%s",
                      "skeilo-path: --scene writes a page: give --html OUT.html");
    }
    // world is set only when --world folds into --extract, so this refuses --extract --world
    // without --bake.
    if (options->world && !options->bake) {
        return refuse(message, size, "%s", "skeilo-path: --extract with --world needs --bake");
    }
    // Unbaked --extract has no use for a rate, so --fps is refused there.
    if (given(arguments, "--fps") && options->command == COMMAND_EXTRACT && !options->bake) {
        return refuse(message, size, "%s", "skeilo-path: --fps goes with --bake");
    }
    // On a path run, points and tracks refuse --fps; only the reports that evaluate take it.
    if (given(arguments, "--fps") && options->command == COMMAND_PATH &&
        options->report != REPORT_EVALUATED && options->report != REPORT_EXPLAIN) {
        return refuse(message, size, "%s",
                      "skeilo-path: --fps goes with --bake, --evaluated or --explain");
    }
    return OPTIONS_OK;
}

// The plain arguments: as many as the command takes, none of them empty.
static int check_operands(int argc, const GivenArguments *arguments, const ToolOptions *options,
                          char *message, size_t size) {
    // Indexed by the chosen command; HELP and VERSION never get here.
    const CommandGrammar *grammar = &COMMAND_GRAMMAR[options->command];
    if (options->command == COMMAND_PATH && arguments->operand_count == 0) {
        // A bare run shows the usage alone.
        return refuse(message, size, "%s", argc > 1 ? "skeilo-path: no FILE given" : "");
    }
    // A count above 2 arrives capped at 3, still unequal, and is refused with the command's own
    // message.
    if (arguments->operand_count != grammar->operands) {
        return refuse(message, size, "%s", grammar->wrong_count);
    }
    for (int i = 0; i < grammar->operands; i++) {
        // An empty plain argument is refused by its usage name, e.g. "the name given for OUT.mot
        // is empty".
        if (arguments->operands[i][0] == '\0') {
            return refuse(message, size, "skeilo-path: the name given for %s is empty",
                          grammar->operand_names[i]);
        }
    }
    return OPTIONS_OK;
}

int parse_tool_options(int argc, char **argv, ToolOptions *options, char *message, size_t size) {
    *options = ToolOptions{COMMAND_PATH, REPORT_POINTS, nullptr, nullptr, nullptr, nullptr,
                           nullptr,      nullptr,       0,       0,       0.0};
    // Emptied first, so the bare run that check_operands refuses without words leaves the caller
    // an empty message.
    message[0] = '\0';
    GivenArguments arguments = {};
    ToolCommand asked = COMMAND_PATH;
    if (read_arguments(argc, argv, options, &arguments, &asked, message, size) != OPTIONS_OK) {
        return OPTIONS_BAD;
    }
    // asked stays COMMAND_PATH unless help or version was found; either skips every check, and no
    // file is set.
    if (asked != COMMAND_PATH) {
        options->command = asked;
        return OPTIONS_OK;
    }
    if (choose_command(&arguments, options, message, size) != OPTIONS_OK ||
        check_options(&arguments, options, message, size) != OPTIONS_OK ||
        check_operands(argc, &arguments, options, message, size) != OPTIONS_OK) {
        return OPTIONS_BAD;
    }
    // --world takes no value, so its ITEM and SCENE are both plain arguments, in that order;
    // --extract's ITEM came as its option's value and its plain arguments are SCENE and OUT.mot.
    if (options->command == COMMAND_WORLD) {
        options->item = arguments.operands[0];
        options->file = arguments.operands[1];
        return OPTIONS_OK;
    }
    options->file = arguments.operands[0];
    if (options->command == COMMAND_EXTRACT || options->command == COMMAND_BAKE) {
        options->out = arguments.operands[1];
    }
    return OPTIONS_OK;
}

// Named outputs come first, in OPTION_RULES order, with motion 0, then the OUT.mot of --extract or
// --bake with motion 1, labelled by its usage name; count < TOOL_OUTPUTS_MAX bounds the array
// beside the static_assert.
int tool_outputs(const ToolOptions *options, ToolOutput *outputs) {
    int count = 0;
    for (const OptionRule &rule : OPTION_RULES) {
        if (rule.value == TAKES_NAME && options->*(rule.text) != nullptr &&
            count < TOOL_OUTPUTS_MAX) {
            outputs[count++] = ToolOutput{rule.name, options->*(rule.text), 0};
        }
    }
    if (options->out != nullptr && count < TOOL_OUTPUTS_MAX) {
        outputs[count++] =
            ToolOutput{COMMAND_GRAMMAR[options->command].operand_names[1], options->out, 1};
    }
    return count;
}

// --world's first plain argument is ITEM, but options->file holds its SCENE, so its role is named
// here rather than from the table; HELP and VERSION have null names and fall to "FILE".
const char *tool_input_role(const ToolOptions *options) {
    if (options->command == COMMAND_WORLD) {
        return "SCENE";
    }
    const char *role = COMMAND_GRAMMAR[options->command].operand_names[0];
    return role != nullptr ? role : "FILE";
}
