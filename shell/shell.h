// The module's face to the host: the exported descriptor, startup and
// shutdown, the command's activation function and the file request form.
#ifndef SKEILO_SHELL_H
#define SKEILO_SHELL_H

#include <stdint.h>

#include "include/host_interface.h"

// The Windows modules' build defines how `_mod_descrip` is exported; other
// builds need nothing.
#ifndef SKEILO_EXPORT
#define SKEILO_EXPORT
#endif

enum {
    // A file name with its terminator: names of up to 1023 bytes open, in
    // the code page or in UTF-8, past the classic path limit (see
    // platform/file_name.h). A longer name is refused, never cut.
    FILE_NAME_SIZE = 1024,
    MESSAGE_SIZE = 128,
};

extern "C" SKEILO_EXPORT ModuleDescriptor _mod_descrip;

// Returns the constant token 4 (not an address); allocates nothing.
void *module_startup(void);

// Takes the token from module_startup and does nothing.
void module_shutdown(void *token);

// One run of the command "zarnu_skeilo". Returns AFUNC_BADGLOBAL when
// "LWXPanel" or "Surface Functions 4" is missing, AFUNC_OK otherwise.
// `version` and `serverData` are not used; `local` is the LWModCommand.
int activate_command(int version, GlobalFunc global, void *local, void *serverData);

// Posts the modal form that asks for the motion file. Returns post's nonzero
// result when the user confirmed it and `name` (FILE_NAME_SIZE bytes) now
// holds the chosen name; returns 0 when the form could not be made, was
// cancelled, or the name does not fit, and then `name` is left untouched.
int32_t request_motion_file(const LWXPanelFuncs *xpanel, char *name);

#endif
