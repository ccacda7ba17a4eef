// The module descriptor and the one server record. Everything here is
// constant-initialised: the module runs no code when it is loaded.
#include "shell/shell.h"

#include "include/module_identity.h"

void *module_startup(void) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(MODULE_STARTUP_TOKEN));
}

void module_shutdown(void *token) {
    (void)token;
}

static ServerRecord server_records[2] = {
    {COMMAND_CLASS, COMMAND_NAME, activate_command, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Declared extern "C" in shell.h, so the symbol keeps its plain name.
SKEILO_EXPORT ModuleDescriptor _mod_descrip = {
    MODULE_SYS_SYNC, MODULE_SYS_VERSION, MODULE_SYS_MACHINE,
    module_startup,  module_shutdown,    server_records,
};
