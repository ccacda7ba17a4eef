// A path run of skeilo-path: reads FILE with the command's reader and merge,
// and prints the points, the tracks or the account, writing the OBJ and SVG
// outputs that were asked for.
#ifndef SKEILO_PATH_COMMAND_H
#define SKEILO_PATH_COMMAND_H

#include "tool/options.h"

// Returns the exit status: 0, or 1 when the file cannot be read, memory ran
// out or an output could not be written whole.
int run_path_command(const ToolOptions *options);

#endif
