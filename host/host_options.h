// The runner's command line: the program's own options, and the options and
// FILE of each run, given on the command line or one run per line of a list
// file. Parsing only; nothing here opens a module or runs the command.
#ifndef SKEILO_HOST_OPTIONS_H
#define SKEILO_HOST_OPTIONS_H

#include <string>
#include <vector>

#include "host/substitute_host.h"

// What the command line asks of the program as a whole.
struct HostOptions {
    bool show_help = false;            // --help or -h: print the usage, run nothing
    const char *module_path = nullptr; // --module PATH, or the linked-in command
    const char *list_path = nullptr;   // --runs LISTFILE, or one run from the command line
    bool log_all = false;              // --log among the program's arguments
    std::vector<std::string> run_args; // the one run's options and FILE (no --runs)
};

// What one run is told to do.
struct RunRequest {
    SubstituteScript script;
    bool show_log = false;
};

// Reads `argv` (argv[0] is the program) into `options`. Stops at --help.
// Returns null, or the reason the arguments are refused.
const char *parse_host_options(int argc, char *const *argv, HostOptions *options);

// Reads the options and FILE of one run from `args` into `run`, which may
// already carry the program's --log. Returns null, or the reason the
// arguments are refused.
const char *parse_run(const std::vector<std::string> &args, RunRequest *run);

// Splits the text of a run list into one argument list per line: fields are
// separated by tabs, a CR before a line's LF is dropped, and an empty line is
// a run with no arguments.
std::vector<std::vector<std::string>> split_run_list(const std::string &text);

#endif
