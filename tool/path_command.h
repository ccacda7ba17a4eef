// A path run of skeilo-path: reads FILE with the command's reader and merge,
// and prints the points, the tracks or the account, writing the OBJ and SVG
// outputs that were asked for.
#ifndef SKEILO_PATH_COMMAND_H
#define SKEILO_PATH_COMMAND_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/svg_writer.h"
#include "include/skeilo_types.h"
#include "tool/options.h"

enum OutputKind { OUTPUT_OBJ, OUTPUT_SVG, OUTPUT_HTML };

// A second line that the picture and the page draw beside the path in a
// lighter style: its points, their times (for the page), its name in the
// page's legend and the picture's legend.
struct SecondLine {
    const PathPoint *points;
    const double *times;
    int32_t count;
    const char *name;
    const SvgComparison *picture;
};

// Writes one output file of a path whole; the picture and the page carry
// `notes` and draw `second` (null for none) beside the path, the page also
// each point's time and its frame at `frame_rate`. Returns 1, or 0 after
// saying on stderr why the file could not be written (an earlier file of
// that name is then as it was).
int write_path_output(OutputKind kind, const char *name, const PathPoint *points, int32_t count,
                      const double *times, const char *source_name,
                      const std::vector<std::string> &notes, const SecondLine *second,
                      double frame_rate);

// Returns the exit status: 0, or 1 when the file cannot be read, memory ran
// out or an output could not be written whole.
int run_path_command(const ToolOptions *options);

#endif
