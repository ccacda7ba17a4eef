// The module descriptor and the one server record. Everything here is
// constant-initialised: the module runs no code when it is loaded.
#include "shell/shell.h"

void *module_startup(void) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(4));
}

void module_shutdown(void *token) {
    (void)token;
}

static ServerRecord server_records[2] = {
    {"CommandSequence", "zarnu_skeilo", activate_command, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Declared extern "C" in shell.h, so the symbol keeps its plain name.
SKEILO_EXPORT ModuleDescriptor _mod_descrip = {
    0x04121994, 3, 0x300, module_startup, module_shutdown, server_records,
};
