// The path as a Wavefront OBJ file, which other 3D applications import as a
// curve: one "v" line per point and "l" polylines through them in path order.
#ifndef SKEILO_OBJ_WRITER_H
#define SKEILO_OBJ_WRITER_H

#include <stdint.h>
#include <stdio.h>

#include "include/skeilo_types.h"

// Writes the OBJ text of the path to `out`. OBJ has no way to hold NaN or an
// infinity, so a point with such a coordinate gets no "v" line and splits the
// polyline: each run of two or more consecutive finite points becomes one
// "l" line (a single path without such points is one "l" line). Coordinates
// use the round-trip form of point_format. `source_name` goes into a comment.
// Returns the number of points left out, or -1 when writing failed.
int64_t write_obj(FILE *out, const PathPoint *points, int32_t count, const char *source_name);

#endif
