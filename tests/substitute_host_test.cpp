// The substitute host's own checks, fed modules that each make one mistake a
// real host would not forgive: the checks that every run of the command goes
// through must name it, and must find nothing in a module without one.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/substitute_host.h"
#include "testkit/run_check.h"

namespace {

enum ModuleFault {
    FAULT_NONE,
    FAULT_CURVE_OUT_OF_ORDER, // the curve runs through the points backwards
    FAULT_CURVE_FOREIGN_ID,   // one id is not one that addPoint returned
    FAULT_CURVE_TOO_SHORT,    // the curve leaves out the last point
    FAULT_SECOND_DONE,
    FAULT_POINT_AFTER_DONE,
    FAULT_CURVE_AFTER_DONE,
    FAULT_NO_DONE,
};

const PathPoint PATH[2] = {{1, 2, 3}, {4, 5, 6}};
ModuleFault module_fault = FAULT_NONE;

// A module that adds PATH and one curve through it in one edit, making the
// mistake `module_fault` on the way.
int faulty_module(int, GlobalFunc, void *local, void *) {
    LWModCommand *command = (LWModCommand *)local;
    MeshEditOp *edit = command->editBegin(0, 0, 0);
    double xyz[2][3] = {{PATH[0].x, PATH[0].y, PATH[0].z}, {PATH[1].x, PATH[1].y, PATH[1].z}};
    LWPntID ids[2] = {edit->addPoint(edit->state, xyz[0]), edit->addPoint(edit->state, xyz[1])};
    int count = 2;
    switch (module_fault) {
    case FAULT_CURVE_OUT_OF_ORDER:
        std::swap(ids[0], ids[1]);
        break;
    case FAULT_CURVE_FOREIGN_ID:
        ids[1] = (LWPntID)&ids[1];
        break;
    case FAULT_CURVE_TOO_SHORT:
        count = 1;
        break;
    default:
        break;
    }
    if (module_fault == FAULT_CURVE_AFTER_DONE) {
        edit->done(edit->state, 0, 0);
        edit->addCurve(edit->state, nullptr, count, ids, 0);
        return AFUNC_OK;
    }
    edit->addCurve(edit->state, nullptr, count, ids, 0);
    if (module_fault != FAULT_NO_DONE) {
        edit->done(edit->state, 0, 0);
    }
    if (module_fault == FAULT_SECOND_DONE) {
        edit->done(edit->state, 0, 0);
    }
    if (module_fault == FAULT_POINT_AFTER_DONE) {
        edit->addPoint(edit->state, xyz[1]);
    }
    return AFUNC_OK;
}

TEST(SubstituteHost, ItsChecksNameEachMistakeOfAFaultyModule) {
    const struct {
        ModuleFault fault;
        const char *finding; // a part of the findings; null: none at all
    } rows[] = {
        {FAULT_NONE, nullptr},
        {FAULT_CURVE_OUT_OF_ORDER, "the curve does not run through the points in path order"},
        {FAULT_CURVE_FOREIGN_ID, "the host saw addCurve through an id that no addPoint returned"},
        {FAULT_CURVE_TOO_SHORT, "1 curves, the last of 1 points, for a path of 2"},
        {FAULT_SECOND_DONE, "the host saw done on an edit that is not open"},
        {FAULT_POINT_AFTER_DONE, "the host saw addPoint on an edit that is not open"},
        {FAULT_CURVE_AFTER_DONE, "the host saw addCurve on an edit that is not open"},
        {FAULT_NO_DONE, "1 edits begun and 0 done, not one each"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fault);
        module_fault = row.fault;
        SubstituteHost host;
        substitute_host_reset(&host, SubstituteScript());
        int result = substitute_host_run(&host, faulty_module, 0);
        std::string findings = check_host_received(host, result, true, PATH, 2);
        if (row.finding == nullptr) {
            EXPECT_EQ(findings, "");
        } else {
            EXPECT_NE(findings.find(row.finding), std::string::npos) << findings;
        }
    }
}

} // namespace
