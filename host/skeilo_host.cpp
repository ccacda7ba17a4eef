// skeilo-host: runs the command once as Modeler would, against the
// substitute host, and prints what the host received: one "x y z" line per
// point added (the same format as skeilo-path), "curve C" with the count the
// curve was given (when one was added), "message TEXT" for each message shown
// and "result R" with the activation's result.
//
// By default the form is confirmed with FILE as the chosen name. --module
// loads a built module file and runs its server instead of the linked-in
// command (Windows builds only).
#include <stdio.h>
#include <string.h>

#include <string>

#include "point_format.h"
#include "shell.h"
#include "substitute_host.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

static const char USAGE[] =
    "usage: skeilo-host [--module PATH] [--cancel | --answer TEXT | --no-form]\n"
    "                   [--missing SERVICE]... [--log] [FILE]\n"
    "  runs the command once and prints the points and curve the host received,\n"
    "  the messages shown and the activation's result\n"
    "  FILE           the name the form is confirmed with\n"
    "  --answer TEXT  confirm the form with TEXT instead of FILE\n"
    "  --cancel       cancel the form\n"
    "  --no-form      the host fails to make the form\n"
    "  --missing S    the host lacks service S (\"Info Messages 2\", \"LWXPanel\",\n"
    "                 \"Surface Functions 4\")\n"
    "  --log          print every call the module made on stderr\n"
    "  --module PATH  load the module file PATH (Windows only)\n";

static int usage_error(const char *what) {
    fprintf(stderr, "skeilo-host: %s\n%s", what, USAGE);
    return 2;
}

#ifdef _WIN32
// Loads the module as the host does and runs its one command. Returns the
// activation's result in *result and 0, or 1 with a message on stderr when
// the module does not look like a Modeler module with the command.
static int run_module(const char *path, SubstituteHost *host, int *result) {
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        fprintf(stderr, "skeilo-host: cannot load %s (error %lu)\n", path,
                (unsigned long)GetLastError());
        return 1;
    }
    int status = 1;
    const ModuleDescriptor *descriptor =
        (const ModuleDescriptor *)(void *)GetProcAddress(module, "_mod_descrip");
    const ServerRecord *server = nullptr;
    if (descriptor == nullptr) {
        fprintf(stderr, "skeilo-host: %s exports no _mod_descrip\n", path);
    } else if (descriptor->sysSync != 0x04121994 || descriptor->sysVersion != 3 ||
               descriptor->sysMachine != 0x300) {
        fprintf(stderr, "skeilo-host: bad descriptor %#x %u %#x\n", (unsigned)descriptor->sysSync,
                (unsigned)descriptor->sysVersion, (unsigned)descriptor->sysMachine);
    } else if (descriptor->startup == nullptr || descriptor->shutdown == nullptr ||
               descriptor->serverDefs == nullptr) {
        fprintf(stderr, "skeilo-host: descriptor lacks startup, shutdown or servers\n");
    } else {
        const ServerRecord *list = descriptor->serverDefs;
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
            server = nullptr;
        }
    }
    if (server != nullptr) {
        void *token = descriptor->startup();
        if (token != (void *)(uintptr_t)4) {
            fprintf(stderr, "skeilo-host: startup returned %p, not 4\n", token);
        } else {
            *result = substitute_host_run(host, server->activate, 0);
            status = 0;
        }
        descriptor->shutdown(token);
    }
    FreeLibrary(module);
    return status;
}
#endif

int main(int argc, char **argv) {
#ifdef _WIN32
    // Plain LF line ends on every build, so outputs compare byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    SubstituteScript script;
    const char *module_path = nullptr;
    const char *file_name = nullptr;
    const char *answer = nullptr;
    int form_modes = 0;
    int show_log = 0;

    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(USAGE, stdout);
            return 0;
        } else if (strcmp(arg, "--module") == 0 && i + 1 < argc) {
            module_path = argv[++i];
        } else if (strcmp(arg, "--answer") == 0 && i + 1 < argc) {
            answer = argv[++i];
            form_modes++;
        } else if (strcmp(arg, "--cancel") == 0) {
            script.post_result = 0;
            form_modes++;
        } else if (strcmp(arg, "--no-form") == 0) {
            script.create_fails = true;
            form_modes++;
        } else if (strcmp(arg, "--missing") == 0 && i + 1 < argc) {
            const char *service = argv[++i];
            if (strcmp(service, "Info Messages 2") == 0) {
                script.offer_messages = false;
            } else if (strcmp(service, "LWXPanel") == 0) {
                script.offer_xpanel = false;
            } else if (strcmp(service, "Surface Functions 4") == 0) {
                script.offer_surface = false;
            } else {
                return usage_error("unknown service");
            }
        } else if (strcmp(arg, "--log") == 0) {
            show_log = 1;
        } else if (strcmp(arg, "--") == 0 && i + 1 < argc && file_name == nullptr) {
            file_name = argv[++i];
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usage_error("unknown option or missing argument");
        } else if (file_name == nullptr) {
            file_name = arg;
        } else {
            return usage_error("only one file can be named");
        }
    }
    if (form_modes > 1) {
        return usage_error("--cancel, --answer and --no-form exclude each other");
    }
    if (answer == nullptr) {
        answer = file_name;
    }
    if (answer == nullptr && script.post_result != 0 && !script.create_fails) {
        return usage_error("name a FILE or give --answer");
    }
    if (answer != nullptr) {
        script.answer = answer;
    }

    SubstituteHost host;
    substitute_host_reset(&host, script);
    int result = 0;
    if (module_path != nullptr) {
#ifdef _WIN32
        if (run_module(module_path, &host, &result) != 0) {
            return 1;
        }
#else
        fprintf(stderr, "skeilo-host: --module needs the Windows build\n");
        return 2;
#endif
    } else {
        result = substitute_host_run(&host, activate_command, 0);
    }

    for (const RecordedPoint &point : host.points) {
        print_point(stdout, point.xyz[0], point.xyz[1], point.xyz[2]);
    }
    if (host.curve_calls > 0) {
        printf("curve %d\n", host.curve_count);
    }
    for (const std::string &message : host.messages) {
        printf("message %s\n", message.c_str());
    }
    printf("result %d\n", result);
    if (show_log) {
        fputs(substitute_host_log_text(&host).c_str(), stderr);
    }
    if (fflush(stdout) != 0) {
        return 1;
    }
    return 0;
}
