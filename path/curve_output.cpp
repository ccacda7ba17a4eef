#include "path/curve_output.h"

#include "platform/heap.h"

void emit_path_curve(LWModCommand *local, const PathPoint *points, int32_t count) {
    // The ids are allocated before the edit begins, so that a failure leaves
    // the model untouched and no edit open.
    LWPntID *ids = nullptr;
    if (count > 0) {
        size_t bytes = 0;
        if (!heap_array_bytes(count, sizeof(LWPntID), &bytes)) {
            return;
        }
        ids = static_cast<LWPntID *>(heap_alloc(bytes));
        if (ids == nullptr) {
            return;
        }
    } else if (count < 0) {
        return;
    }

    MeshEditOp *edit = local->editBegin(0, 0, OPSEL_GLOBAL);
    if (edit == nullptr) {
        heap_free(ids);
        return;
    }
    // From here on nothing ends the call early: a begun edit is always done.
    for (int32_t i = 0; i < count; i++) {
        double xyz[3] = {points[i].x, points[i].y, points[i].z};
        ids[i] = edit->addPoint(edit->state, xyz);
    }
    edit->addCurve(edit->state, nullptr, count, ids, 0);
    edit->done(edit->state, EDERR_NONE, 0);
    heap_free(ids);
}
