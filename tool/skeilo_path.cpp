// skeilo-path: runs the plug-in's reader and merge on a motion file outside
// the host and prints what the command would add: one "x y z" line per path
// point. With --tracks it prints what the reader found instead, with
// --explain an account of how the command reads the file. --obj and --svg
// also write the path as a Wavefront OBJ curve and as a picture.
// --items and --extract list the items of a scene and take one item's motion
// out of it (tool/scene_commands.cpp). --bake and --evaluated show the
// motion as the host moves the item (tool/bake_command.cpp), --world an
// item's path through its parents (tool/world_command.cpp).
#include <stdio.h>

#include "formats/terminal_text.h"
#include "motion/motion_reader.h"
#include "scene/scene.h"
#include "tool/bake_command.h"
#include "tool/options.h"
#include "tool/path_command.h"
#include "tool/scene_commands.h"
#include "tool/scene_file.h"
#include "tool/whole_file.h"
#include "tool/scene_page.h"
#include "tool/world_command.h"
#ifdef _WIN32
#include "platform/heap.h"
#include "tool/progress.h"
#include "tool/windows_console.h"
#endif

// Runs the parsed command. Returns the exit status.
static int run_command(const ToolOptions *options) {
    switch (options->command) {
    case COMMAND_HELP:
        fputs(TOOL_USAGE, stdout);
        return 0;
    case COMMAND_VERSION:
        fputs("skeilo-path " SKEILO_VERSION "\n", stdout);
        return 0;
    case COMMAND_ITEMS:
        return list_items(options->file);
    case COMMAND_EXTRACT:
        if (options->world) {
            return extract_world_item(options->item, options->file, options->out, options->fps);
        }
        return extract_item(options->item, options->file, options->out, options->bake,
                            options->fps);
    case COMMAND_BAKE:
        return bake_motion_file(options->file, options->out, options->fps);
    case COMMAND_WORLD:
        return run_world_command(options);
    case COMMAND_SCENE:
        return run_scene_page_command(options);
    case COMMAND_PATH:
        break;
    }
    if (options->report == REPORT_EVALUATED) {
        return run_evaluated_command(options);
    }
    return run_path_command(options);
}

// No output may be the file the run reads, under any name: refused before
// anything is read, and the writer keeps it apart from then on. Returns 1,
// or 0 after saying which output it is.
// Enough of a file's start for its header line, a byte order mark and blanks
// around the word included.
enum { HOST_FILE_HEAD_BYTES = 64 };

static int outputs_apart_from_input(const ToolOptions *options) {
    ToolOutput outputs[TOOL_OUTPUTS_MAX];
    int count = tool_outputs(options, outputs);
    for (int i = 0; i < count; i++) {
        if (refuse_output_over_input(outputs[i].option, outputs[i].name, tool_input_role(options),
                                     options->file)) {
            return 0;
        }
    }
    // Nor may an output replace one of the host's files that it does not
    // make: a motion or scene file under a picture's name, or a scene under
    // OUT.mot. Two names swapped ("--svg walk.mot walk.svg") would otherwise
    // put a picture where the motion was.
    for (int i = 0; i < count; i++) {
        unsigned char head[HOST_FILE_HEAD_BYTES];
        int32_t size = read_file_head(outputs[i].name, head, (int32_t)sizeof head);
        const char *kind =
            text_starts_with_header(head, size, SCENE_HEADER_WORD) ? "a scene"
            : !outputs[i].motion && text_starts_with_header(head, size, MOTION_FILE_WORD)
                ? "a motion file"
                : nullptr;
        if (kind != nullptr) {
            print_terminal(
                stderr,
                "skeilo-path: %s %s is %s, which this run would replace; give the output "
                "another name (were two names swapped?)\n",
                outputs[i].option, outputs[i].name, kind);
            return 0;
        }
    }
    // Nor may two outputs be one file: the second would replace the first.
    for (int i = 0; i < count; i++) {
        for (int j = i + 1; j < count; j++) {
            if (names_one_output(outputs[i].name, outputs[j].name)) {
                print_terminal(stderr,
                               "skeilo-path: %s %s and %s %s are the same file; give each output "
                               "its own name\n",
                               outputs[i].option, outputs[i].name, outputs[j].option,
                               outputs[j].name);
                return 0;
            }
        }
    }
    whole_file_keep_apart(options->file);
    return 1;
}

// The tool on UTF-8 arguments. Returns the exit status.
static int run_tool(int argc, char **argv) {
    ToolOptions options;
    char message[256];
    if (parse_tool_options(argc, argv, &options, message, sizeof message) != OPTIONS_OK) {
        if (message[0] != '\0') {
            print_terminal(stderr, "%s\n", message); // it may quote an argument
        }
        fputs(TOOL_USAGE, stderr);
        return 2;
    }
    if (options.file != nullptr && !outputs_apart_from_input(&options)) {
        return 2;
    }
    int status = run_command(&options);
    // Output that could not be written whole is a failed run.
    if (fflush(stdout) != 0 && status == 0) {
        status = 1;
    }
    return status;
}

#ifdef _WIN32
// Windows hands the arguments over in UTF-16 (linked with -municode), so a
// name in any script arrives whole; the tool gets them in UTF-8.
int wmain(int argc, wchar_t **argv) {
    char **arguments = arguments_in_utf8(argc, argv);
    if (arguments == nullptr) {
        fputs("skeilo-path: not enough memory for the arguments\n", stderr);
        return 1;
    }
    ConsoleRelay relay;
    console_relay_start(&relay);
    // Through the relay, a console is a pipe to the tool.
    progress_terminals_are(relay.console >= 0 && relay.relayed[1],
                           relay.console >= 0 && relay.relayed[2]);
    int status = run_tool(argc, arguments);
    console_relay_finish(&relay);
    heap_free(arguments);
    return status;
}
#else
int main(int argc, char **argv) {
    return run_tool(argc, argv);
}
#endif
