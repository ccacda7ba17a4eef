/*
 * Turns the runner's arguments into a HostOptions and the RunRequests built from it.
 * parse_host_options takes the program's own options (--help, --module, --runs) and keeps every
 * other argument, in order, in run_args; a --log among them also sets log_all. parse_run reads one
 * run's options and FILE into its SubstituteScript, and split_run_list cuts a list file into
 * per-line field lists, which skeilo_host.cpp gives to parse_run one line at a time. Nothing here
 * checks that a file exists or loads anything.
 */
#include "host/host_options.h"

#include <string.h>

#include "include/module_identity.h"

const char *parse_host_options(int argc, char *const *argv, HostOptions *options) {
    // Starts at 1 so argv[0], the program, is never read as an option.
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // --help returns at once, so arguments after it are neither read nor refused, even
        // alongside --runs.
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            options->show_help = true;
            return nullptr;
        } else if (strcmp(arg, "--module") == 0 && i + 1 < argc) {
            options->module_path = argv[++i];
        } else if (strcmp(arg, "--runs") == 0 && i + 1 < argc) {
            options->list_path = argv[++i];
        } else if (strcmp(arg, "--") == 0 && i + 1 < argc) {
            // Whatever follows is the run's FILE, even "--module".
            options->run_args.push_back(arg);
            // Both "--" and its operand are kept, so parse_run sees the same pair and takes the
            // operand as FILE even when it looks like an option.
            options->run_args.push_back(argv[++i]);
        } else {
            // --log is kept for parse_run and also noted in log_all, so that each line of a run
            // list inherits it.
            if (strcmp(arg, "--log") == 0) {
                options->log_all = true;
            }
            options->run_args.push_back(arg);
        }
    }
    // With a list, --log is the only run option the command line may give.
    if (options->list_path != nullptr && options->run_args.size() > (options->log_all ? 1u : 0u)) {
        return "with --runs, the runs' options come from LISTFILE";
    }
    return nullptr;
}

// Marks the service `name` as one the host lacks. Returns 0 for a name the
// substitute host does not offer.
static int leave_out_service(const std::string &name, SubstituteScript *script) {
    if (name == SERVICE_MESSAGES) {
        script->offer_messages = false;
    } else if (name == SERVICE_XPANEL) {
        script->offer_xpanel = false;
    } else if (name == SERVICE_SURFACE) {
        script->offer_surface = false;
    } else {
        return 0;
    }
    return 1;
}

// form_modes counts the form behaviours asked for, so a repeated --cancel counts twice and is
// refused as well.
const char *parse_run(const std::vector<std::string> &args, RunRequest *run) {
    const char *file_name = nullptr;
    const char *answer = nullptr;
    int form_modes = 0;
    size_t count = args.size();
    for (size_t i = 0; i < count; i++) {
        const char *arg = args[i].c_str();
        // --answer as the last argument fails the count test and reaches the '-' branch, where it
        // is refused.
        if (strcmp(arg, "--answer") == 0 && i + 1 < count) {
            answer = args[++i].c_str();
            form_modes++;
        } else if (strcmp(arg, "--cancel") == 0) {
            run->script.post_result = 0;
            form_modes++;
        } else if (strcmp(arg, "--no-form") == 0) {
            run->script.create_fails = true;
            form_modes++;
        } else if (strcmp(arg, "--missing") == 0 && i + 1 < count) {
            // ++i consumes the service name; the same service may be named more than once.
            if (!leave_out_service(args[++i], &run->script)) {
                return "unknown service";
            }
        } else if (strcmp(arg, "--log") == 0) {
            run->show_log = true;
        } else if (strcmp(arg, "--") == 0 && i + 1 < count && file_name == nullptr) {
            file_name = args[++i].c_str();
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return "unknown option or missing argument";
        } else if (file_name == nullptr) {
            file_name = arg;
        } else {
            return "only one file can be named";
        }
    }
    if (form_modes > 1) {
        return "--cancel, --answer and --no-form exclude each other";
    }
    // FILE is the answer only when --answer gave none; with both, the form is confirmed with TEXT.
    if (answer == nullptr) {
        answer = file_name;
    }
    // Only a run whose form is confirmed needs a name: with --cancel (post_result 0) or --no-form
    // a run may name no FILE.
    if (answer == nullptr && run->script.post_result != 0 && !run->script.create_fails) {
        return "name a FILE or give --answer";
    }
    // Without any name, script.answer keeps what the script already held.
    if (answer != nullptr) {
        run->script.answer = answer;
    }
    // The call log costs a line of text per point: kept only to be shown.
    run->script.keep_log = run->show_log;
    return nullptr;
}

// The fields of one line, separated by tabs; none for an empty line.
static std::vector<std::string> split_fields(const std::string &line) {
    // Example: "a\t\tb" gives "a", "", "b", and a trailing tab adds an empty last field.
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        size_t tab = line.find('\t', from);
        // For the last field tab is npos, which substr reads as up to the end of the line.
        fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
        if (tab == std::string::npos) {
            break;
        }
        from = tab + 1;
    }
    // Only a wholly empty line gives no fields; a line of one tab gives two empty fields, which
    // parse_run refuses as two FILE names.
    if (fields.size() == 1 && fields[0].empty()) {
        fields.clear();
    }
    return fields;
}

std::vector<std::vector<std::string>> split_run_list(const std::string &text) {
    std::vector<std::vector<std::string>> lines;
    size_t start = 0;
    // A last line without LF is kept, and a text ending in LF adds no empty line after it.
    // Example: "a\n\nb" gives three runs, the middle one with no arguments.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // Only one CR just before the LF, or at the very end of the text, is dropped.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(split_fields(line));
        start = end + 1;
    }
    return lines;
}
