// Adding the motion path to the model: one point per path point and one
// curve through them, within one mesh edit session.
#ifndef SKEILO_CURVE_OUTPUT_H
#define SKEILO_CURVE_OUTPUT_H

#include <stdint.h>

#include "include/host_interface.h"
#include "include/skeilo_types.h"

// Begins a mesh edit on `local`, adds `count` points in path order and one
// curve through them, and ends the edit. Does nothing when the point id array
// cannot be allocated or editBegin gives no edit. With count 0 the curve is
// still added, with no ids (a null array).
void emit_path_curve(LWModCommand *local, const PathPoint *points, int32_t count);

#endif
