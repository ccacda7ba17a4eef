// skeilo-host: runs the command as Modeler would, against the substitute
// host, and prints what the host received: one "x y z" line per point added
// (the same format as skeilo-path), "curve C" with the count the curve was
// given (when one was added), "message TEXT" for each message shown and
// "result R" with the activation's result.
//
// By default the form is confirmed with FILE as the chosen name. --module
// loads a built module file and runs its server instead of the linked-in
// command (Windows builds only). Either way the module's descriptor is
// checked and the module started once, before the first run, and shut down
// once, after the last.
//
// --runs LISTFILE makes one run per line of LISTFILE: the line's fields,
// separated by tabs, are the options and FILE of that run. Each run starts
// from a fresh substitute host, and its output follows a line "run N"
// (N counts lines from 1).
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "formats/point_format.h"
#include "shell/shell.h"
#include "host/substitute_host.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

static const char USAGE[] =
    "usage: skeilo-host [--module PATH] [--cancel | --answer TEXT | --no-form]\n"
    "                   [--missing SERVICE]... [--log] [FILE]\n"
    "       skeilo-host [--module PATH] [--log] --runs LISTFILE\n"
    "  runs the command and prints the points and curve the host received,\n"
    "  the messages shown and the activation's result\n"
    "  FILE           the name the form is confirmed with\n"
    "  --answer TEXT  confirm the form with TEXT instead of FILE\n"
    "  --cancel       cancel the form\n"
    "  --no-form      the host fails to make the form\n"
    "  --missing S    the host lacks service S (\"Info Messages 2\", \"LWXPanel\",\n"
    "                 \"Surface Functions 4\")\n"
    "  --log          print every call the module made on stderr\n"
    "  --module PATH  load the module file PATH (Windows only)\n"
    "  --runs LIST    one run per line of LIST, its options and FILE separated\n"
    "                 by tabs; each run's output follows a line \"run N\"\n";

static int usage_error(const char *what) {
    fprintf(stderr, "skeilo-host: %s\n%s", what, USAGE);
    return 2;
}

// What one run is told to do.
struct RunRequest {
    SubstituteScript script;
    bool show_log = false;
};

// Reads the options and FILE of one run from `args`. Returns null, or the
// reason the arguments are refused.
static const char *parse_run(const std::vector<std::string> &args, RunRequest *run) {
    const char *file_name = nullptr;
    const char *answer = nullptr;
    int form_modes = 0;
    size_t count = args.size();
    for (size_t i = 0; i < count; i++) {
        const char *arg = args[i].c_str();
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
            const std::string &service = args[++i];
            if (service == "Info Messages 2") {
                run->script.offer_messages = false;
            } else if (service == "LWXPanel") {
                run->script.offer_xpanel = false;
            } else if (service == "Surface Functions 4") {
                run->script.offer_surface = false;
            } else {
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
    if (answer == nullptr) {
        answer = file_name;
    }
    if (answer == nullptr && run->script.post_result != 0 && !run->script.create_fails) {
        return "name a FILE or give --answer";
    }
    if (answer != nullptr) {
        run->script.answer = answer;
    }
    // The call log costs a line of text per point: kept only to be shown.
    run->script.keep_log = run->show_log;
    return nullptr;
}

// Reads LISTFILE into one argument list per line. Fields are separated by
// tabs; a CR before the line's LF is dropped. Returns 0 with a message on
// stderr when the file cannot be read.
static int read_run_list(const char *path, std::vector<std::vector<std::string>> *lines) {
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        fprintf(stderr, "skeilo-host: cannot read %s\n", path);
        return 0;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    int failed = ferror(file);
    fclose(file);
    if (failed) {
        fprintf(stderr, "skeilo-host: cannot read %s\n", path);
        return 0;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> fields;
        size_t from = 0;
        for (;;) {
            size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
            if (tab == std::string::npos) {
                break;
            }
            from = tab + 1;
        }
        if (fields.size() == 1 && fields[0].empty()) {
            fields.clear();
        }
        lines->push_back(fields);
        start = end + 1;
    }
    return 1;
}

// The command as the host holds it between runs: the server's activation
// function, and what is needed to shut the module down and let it go.
struct LoadedCommand {
    const ModuleDescriptor *descriptor = nullptr;
    ActivateFunc activate = nullptr;
    void *token = nullptr;
#ifdef _WIN32
    HMODULE module = nullptr;
#endif
};

// Checks the descriptor as the host does: its fields, startup and shutdown,
// and a server list of exactly one CommandSequence server "zarnu_skeilo".
// Returns its activation function, or null with a message on stderr.
static ActivateFunc check_descriptor(const ModuleDescriptor *descriptor) {
    if (descriptor->sysSync != 0x04121994 || descriptor->sysVersion != 3 ||
        descriptor->sysMachine != 0x300) {
        fprintf(stderr, "skeilo-host: bad descriptor %#x %u %#x\n", (unsigned)descriptor->sysSync,
                (unsigned)descriptor->sysVersion, (unsigned)descriptor->sysMachine);
        return nullptr;
    }
    if (descriptor->startup == nullptr || descriptor->shutdown == nullptr ||
        descriptor->serverDefs == nullptr) {
        fprintf(stderr, "skeilo-host: descriptor lacks startup, shutdown or servers\n");
        return nullptr;
    }
    const ServerRecord *list = descriptor->serverDefs;
    const ServerRecord *server = nullptr;
    int servers = 0;
    for (; list[servers].className != nullptr && servers < 64; servers++) {
        if (strcmp(list[servers].className, "CommandSequence") == 0 &&
            list[servers].name != nullptr && strcmp(list[servers].name, "zarnu_skeilo") == 0) {
            server = &list[servers];
        }
    }
    if (servers != 1 || server == nullptr || server->activate == nullptr ||
        server->tagInfo != nullptr) {
        fprintf(stderr,
                "skeilo-host: expected one CommandSequence server zarnu_skeilo, "
                "found %d servers\n",
                servers);
        return nullptr;
    }
    return server->activate;
}

// Loads the module file `path` (Windows), or takes the linked-in command
// (path null), checks its descriptor and starts it. Returns 0 with a message
// on stderr when that fails; nothing is left loaded then.
static int open_command(const char *path, LoadedCommand *command) {
    const ModuleDescriptor *descriptor = &_mod_descrip;
#ifdef _WIN32
    if (path != nullptr) {
        command->module = LoadLibraryA(path);
        if (command->module == nullptr) {
            fprintf(stderr, "skeilo-host: cannot load %s (error %lu)\n", path,
                    (unsigned long)GetLastError());
            return 0;
        }
        descriptor =
            (const ModuleDescriptor *)(void *)GetProcAddress(command->module, "_mod_descrip");
        if (descriptor == nullptr) {
            fprintf(stderr, "skeilo-host: %s exports no _mod_descrip\n", path);
            FreeLibrary(command->module);
            return 0;
        }
    }
#else
    (void)path;
#endif
    command->activate = check_descriptor(descriptor);
    if (command->activate != nullptr) {
        command->descriptor = descriptor;
        command->token = descriptor->startup();
        if (command->token == (void *)(uintptr_t)4) {
            return 1;
        }
        fprintf(stderr, "skeilo-host: startup returned %p, not 4\n", command->token);
        descriptor->shutdown(command->token);
    }
#ifdef _WIN32
    if (command->module != nullptr) {
        FreeLibrary(command->module);
    }
#endif
    return 0;
}

static void close_command(LoadedCommand *command) {
    command->descriptor->shutdown(command->token);
#ifdef _WIN32
    if (command->module != nullptr) {
        FreeLibrary(command->module);
    }
#endif
}

static void print_point_now(void *writer, const double *xyz) {
    point_writer_add((PointWriter *)writer, xyz[0], xyz[1], xyz[2]);
}

// One activation from a fresh host; prints what the host received. The
// points are printed as the module adds them: the host keeps no copy.
static void run_once(const LoadedCommand *command, const RunRequest &run, SubstituteHost *host) {
    static PointWriter writer;
    point_writer_start(&writer, stdout);
    SubstituteScript script = run.script;
    script.point_sink = print_point_now;
    script.point_sink_context = &writer;
    substitute_host_reset(host, script);
    int result = substitute_host_run(host, command->activate, 0);
    point_writer_finish(&writer);
    if (host->curve_calls > 0) {
        printf("curve %d\n", host->curve_count);
    }
    for (const std::string &message : host->messages) {
        printf("message %s\n", message.c_str());
    }
    printf("result %d\n", result);
    if (run.show_log) {
        fflush(stdout);
        fputs(substitute_host_log_text(host).c_str(), stderr);
    }
}

int main(int argc, char **argv) {
#ifdef _WIN32
    // Plain LF line ends on every build, so outputs compare byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const char *module_path = nullptr;
    const char *list_path = nullptr;
    bool log_all = false;
    std::vector<std::string> run_args;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(USAGE, stdout);
            return 0;
        } else if (strcmp(arg, "--module") == 0 && i + 1 < argc) {
            module_path = argv[++i];
        } else if (strcmp(arg, "--runs") == 0 && i + 1 < argc) {
            list_path = argv[++i];
        } else if (strcmp(arg, "--") == 0 && i + 1 < argc) {
            // Whatever follows is the run's FILE, even "--module".
            run_args.push_back(arg);
            run_args.push_back(argv[++i]);
        } else {
            if (strcmp(arg, "--log") == 0) {
                log_all = true;
            }
            run_args.push_back(arg);
        }
    }

    std::vector<RunRequest> runs;
    if (list_path != nullptr) {
        if (run_args.size() > (log_all ? 1u : 0u)) {
            return usage_error("with --runs, the runs' options come from LISTFILE");
        }
        std::vector<std::vector<std::string>> lines;
        if (!read_run_list(list_path, &lines)) {
            return 2;
        }
        for (size_t n = 0; n < lines.size(); n++) {
            RunRequest run;
            run.show_log = log_all;
            const char *error = parse_run(lines[n], &run);
            if (error != nullptr) {
                std::string what =
                    std::string(list_path) + " line " + std::to_string(n + 1) + ": " + error;
                return usage_error(what.c_str());
            }
            runs.push_back(run);
        }
    } else {
        RunRequest run;
        const char *error = parse_run(run_args, &run);
        if (error != nullptr) {
            return usage_error(error);
        }
        runs.push_back(run);
    }

#ifndef _WIN32
    if (module_path != nullptr) {
        fprintf(stderr, "skeilo-host: --module needs the Windows build\n");
        return 2;
    }
#endif
    LoadedCommand command;
    if (!open_command(module_path, &command)) {
        return 1;
    }
    SubstituteHost host;
    for (size_t n = 0; n < runs.size(); n++) {
        if (list_path != nullptr) {
            printf("run %zu\n", n + 1);
            if (runs[n].show_log) {
                fflush(stdout);
                fprintf(stderr, "run %zu\n", n + 1);
            }
        }
        run_once(&command, runs[n], &host);
    }
    close_command(&command);
    if (fflush(stdout) != 0) {
        return 1;
    }
    return 0;
}
