// The command line of skeilo-path, parsed into one structure before anything
// runs, so that the whole grammar lives in one place and can be tested
// without starting the program:
//
//   skeilo-path [--tracks | --explain] [--obj OUT.obj] [--svg OUT.svg]
//               [--html OUT.html] FILE
//   skeilo-path --items SCENE
//   skeilo-path --extract ITEM SCENE OUT.mot [--bake [--world] [--fps N]]
//   skeilo-path --bake [--fps N] FILE OUT.mot
//   skeilo-path --world ITEM SCENE [--fps N] [--obj OUT.obj] [--svg OUT.svg]
//               [--html OUT.html]
//   skeilo-path --html OUT.html --scene SCENE [--fps N]
//   skeilo-path --evaluated [--fps N] [--obj OUT.obj] [--svg OUT.svg]
//               [--html OUT.html] FILE
//   skeilo-path --help
//   skeilo-path --version
//
// Options may stand in any order, each at most once. Every option is one row
// of OPTION_RULES in options.cpp (what it takes, the commands it goes with,
// the command or report it asks for, where its value goes), and every
// command one row of COMMAND_GRAMMAR (its plain arguments): a new option or
// command is a new row there, and the rules between options are checked from
// those rows, each refusal naming the option at fault.
#ifndef SKEILO_OPTIONS_H
#define SKEILO_OPTIONS_H

#include <stddef.h>

enum ToolCommand {
    COMMAND_PATH,    // read FILE as the command does and report on it
    COMMAND_ITEMS,   // list a scene's items
    COMMAND_EXTRACT, // write one item's motion as a motion file
    COMMAND_BAKE,    // write FILE's motion evaluated on every frame
    COMMAND_WORLD,   // print a scene item's path in the scene
    COMMAND_SCENE,   // write the page of every moving item of a scene
    COMMAND_HELP,
    COMMAND_VERSION, // print the tool's version
};

// What a path run prints on stdout.
enum PathReport {
    REPORT_POINTS,    // one "x y z" line per path point
    REPORT_TRACKS,    // the keys read for channels 0, 1 and 2
    REPORT_EXPLAIN,   // the account of how the command reads the file
    REPORT_EVALUATED, // one "x y z" line per frame of the motion as the host moves the item
};

struct ToolOptions {
    ToolCommand command;
    PathReport report;
    const char *file;      // FILE, or the SCENE of --items, --extract and --world
    const char *item;      // the ITEM of --extract and --world
    const char *out;       // --extract's OUT.mot
    const char *obj_name;  // --obj, or null
    const char *svg_name;  // --svg, or null
    const char *html_name; // --html, or null
    int bake;              // --extract ... --bake: the item's motion baked
    int world;             // --extract ... --bake --world: as it moves in the scene
    double fps;            // --fps, or 0 when not given
};

enum OptionsResult {
    OPTIONS_OK,
    OPTIONS_BAD, // `message` says why; the exit status is 2
};

// The usage text, printed with --help and after a message about the options.
extern const char TOOL_USAGE[];

// A file the run writes, with the option (or the usage's name of the plain
// argument) that names it.
struct ToolOutput {
    const char *option; // "--svg", "OUT.mot"
    const char *name;
    int motion; // 1 for a motion file, 0 for a picture, a page or a curve
};
enum { TOOL_OUTPUTS_MAX = 8 };

// Every file the parsed run writes, in `outputs` (TOOL_OUTPUTS_MAX of them at
// most). Returns how many.
int tool_outputs(const ToolOptions *options, ToolOutput *outputs);

// The usage's name of the file the run reads: "FILE" or "SCENE".
const char *tool_input_role(const ToolOptions *options);

// Parses argv[1..argc-1]. Returns OPTIONS_OK with `options` filled, or
// OPTIONS_BAD with one line (no usage) in `message` (`size` bytes).
int parse_tool_options(int argc, char **argv, ToolOptions *options, char *message, size_t size);

#endif
