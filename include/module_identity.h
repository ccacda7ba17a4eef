// What the host and the module agree on by name and number: the descriptor's
// three fields, the start-up token, the command's server record and the names
// of the services the command looks up. The module states them from here; the
// runner and the tests check against the very same values.
#ifndef SKEILO_MODULE_IDENTITY_H
#define SKEILO_MODULE_IDENTITY_H

#include <stdint.h>

// The fields the host checks before it lists the servers.
enum : uint32_t {
    MODULE_SYS_SYNC = 0x04121994,
    MODULE_SYS_VERSION = 3,
    MODULE_SYS_MACHINE = 0x300,
};

// What module_startup returns on every load: non-null, pointer-sized and not
// an address.
enum { MODULE_STARTUP_TOKEN = 4 };

// The one server: the command and the host class it is registered in.
constexpr const char *COMMAND_CLASS = "CommandSequence";
constexpr const char *COMMAND_NAME = "zarnu_skeilo";

// The global services, in the order the command looks them up.
constexpr const char *SERVICE_MESSAGES = "Info Messages 2";
constexpr const char *SERVICE_XPANEL = "LWXPanel";
constexpr const char *SERVICE_SURFACE = "Surface Functions 4";

#endif
