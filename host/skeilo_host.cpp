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
#include "host/host_options.h"
#include "host/substitute_host.h"
#include "include/module_identity.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

// The usage text, with the names of the three services to fill in.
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
    "  --missing S    the host lacks service S (\"%s\", \"%s\",\n"
    "                 \"%s\")\n"
    "  --log          print every call the module made on stderr\n"
    "  --module PATH  load the module file PATH (Windows only)\n"
    "  --runs LIST    one run per line of LIST, its options and FILE separated\n"
    "                 by tabs; each run's output follows a line \"run N\"\n";

static void print_usage(FILE *out) {
    fprintf(out, USAGE, SERVICE_MESSAGES, SERVICE_XPANEL, SERVICE_SURFACE);
}

static int usage_error(const char *what) {
    fprintf(stderr, "skeilo-host: %s\n", what);
    print_usage(stderr);
    return 2;
}

// Reads the run list LISTFILE into one argument list per line. Returns 0
// with a message on stderr when the file cannot be read.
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
    *lines = split_run_list(text);
    return 1;
}

// The runs the options ask for: one per line of the run list, or the one
// the command line names. Returns 0, or the program's exit status when the
// runs are refused (the reason is on stderr then).
static int plan_runs(const HostOptions &options, std::vector<RunRequest> *runs) {
    if (options.list_path == nullptr) {
        RunRequest run;
        const char *error = parse_run(options.run_args, &run);
        if (error != nullptr) {
            return usage_error(error);
        }
        runs->push_back(run);
        return 0;
    }
    std::vector<std::vector<std::string>> lines;
    if (!read_run_list(options.list_path, &lines)) {
        return 2;
    }
    for (size_t n = 0; n < lines.size(); n++) {
        RunRequest run;
        run.show_log = options.log_all;
        const char *error = parse_run(lines[n], &run);
        if (error != nullptr) {
            std::string what =
                std::string(options.list_path) + " line " + std::to_string(n + 1) + ": " + error;
            return usage_error(what.c_str());
        }
        runs->push_back(run);
    }
    return 0;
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
// and a server list of exactly one server, the command in its class.
// Returns its activation function, or null with a message on stderr.
static ActivateFunc check_descriptor(const ModuleDescriptor *descriptor) {
    if (descriptor->sysSync != MODULE_SYS_SYNC || descriptor->sysVersion != MODULE_SYS_VERSION ||
        descriptor->sysMachine != MODULE_SYS_MACHINE) {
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
        if (strcmp(list[servers].className, COMMAND_CLASS) == 0 && list[servers].name != nullptr &&
            strcmp(list[servers].name, COMMAND_NAME) == 0) {
            server = &list[servers];
        }
    }
    if (servers != 1 || server == nullptr || server->activate == nullptr ||
        server->tagInfo != nullptr) {
        fprintf(stderr, "skeilo-host: expected one %s server %s, found %d servers\n", COMMAND_CLASS,
                COMMAND_NAME, servers);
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
        if (command->token == (void *)(uintptr_t)MODULE_STARTUP_TOKEN) {
            return 1;
        }
        fprintf(stderr, "skeilo-host: startup returned %p, not %d\n", command->token,
                MODULE_STARTUP_TOKEN);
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

// Opens the command, makes the runs in order and shuts the command down.
// Returns the program's exit status.
static int make_runs(const HostOptions &options, const std::vector<RunRequest> &runs) {
#ifndef _WIN32
    if (options.module_path != nullptr) {
        fprintf(stderr, "skeilo-host: --module needs the Windows build\n");
        return 2;
    }
#endif
    LoadedCommand command;
    if (!open_command(options.module_path, &command)) {
        return 1;
    }
    SubstituteHost host;
    for (size_t n = 0; n < runs.size(); n++) {
        if (options.list_path != nullptr) {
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

int main(int argc, char **argv) {
#ifdef _WIN32
    // Plain LF line ends on every build, so outputs compare byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    HostOptions options;
    const char *error = parse_host_options(argc, argv, &options);
    if (error != nullptr) {
        return usage_error(error);
    }
    if (options.show_help) {
        print_usage(stdout);
        return 0;
    }
    std::vector<RunRequest> runs;
    int status = plan_runs(options, &runs);
    if (status != 0) {
        return status;
    }
    return make_runs(options, runs);
}
