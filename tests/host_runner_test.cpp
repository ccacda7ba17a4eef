// skeilo-host, the runner, against skeilo-path, the preview tool: for the
// same motion file the host must receive exactly the points the preview
// prints, and the runner's options must drive the run they name.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/substitute_host.h"
#include "shell/shell.h"
#include "testkit/helpers.h"
#include "testkit/motion_fixture.h"

namespace {

// Both tools are found in the build folder; each path is a string literal joined with
// SKEILO_BINARY_DIR at compile time.
const std::string HOST_TOOL = SKEILO_BINARY_DIR "/host/skeilo-host";
const std::string PATH_TOOL = SKEILO_BINARY_DIR "/skeilo-path";

// The newline count of the preview's output is the number the host's curve line must give; two
// point lines give "curve 2".
long count_lines(const std::string &text) {
    return (long)std::count(text.begin(), text.end(), '\n');
}

TEST(HostRunner, ReceivesThePreviewsPoints) {
    TempDir dir;
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(SKEILO_SOURCE_DIR "/examples")) {
        if (entry.path().extension() == ".mot") {
            files.push_back(entry.path().string());
        }
    }
    ASSERT_FALSE(files.empty());
    const MotionKey x[] = {{0, 0}, {10, 10}};
    const MotionKey y[] = {{1, 0}, {2, 4}};
    const MotionKey z[] = {{7, 0}, {9, 2}, {-3, 7.5}};
    // The written files add channels left out, listed out of order or absent altogether, beside
    // the shipped examples, so the host must match the preview whatever channels a file holds.
    files.push_back(
        dir.write("x_and_z.mot", motion_text({{0, {x[0], x[1]}}, {2, {z[0], z[1], z[2]}}})));
    files.push_back(dir.write("y_only.mot", motion_text({{1, {y[0], y[1]}}})));
    files.push_back(
        dir.write("z_first.mot",
                  motion_text({{2, {z[0], z[1], z[2]}}, {0, {x[0], x[1]}}, {1, {y[0], y[1]}}})));
    files.push_back(dir.write("no_channels.mot", "LWMO\n3\n\nNumChannels 0\n"));

    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        ProgramRun preview = run_program(shell_quote(PATH_TOOL) + " " + shell_quote(file));
        ProgramRun host = run_program(shell_quote(HOST_TOOL) + " " + shell_quote(file));
        ASSERT_EQ(preview.status, 0);
        ASSERT_EQ(host.status, 0);
        // The host prints the same point lines, then the point count and the result; an empty
        // preview gives "curve 0".
        EXPECT_EQ(host.out, preview.out + "curve " + std::to_string(count_lines(preview.out)) +
                                "\nresult 0\n");
    }
}

TEST(HostRunner, OptionsDriveTheRun) {
    TempDir dir;
    std::string file =
        dir.write("path.mot", motion_text({{0, {{1, 0}, {2, 1}}}, {1, {{3, 0}}}, {2, {{4, 1}}}}));
    const std::string missing = dir.path + "/missing.mot";
    struct Row {
        std::string arguments;
        int status;
        std::string output;
    };
    // Runs that end without a curve print only the result; --answer overrides the named FILE, so a
    // missing answer yields the open failure's message; without Info Messages 2 no message line
    // appears; without LWXPanel or Surface Functions 4 the result is 2; refused options and
    // --module nothing.p exit with status 2 and print nothing.
    const Row rows[] = {
        {shell_quote(file), 0, "1 3 4\n2 3 4\ncurve 2\nresult 0\n"},
        {"--cancel " + shell_quote(file), 0, "result 0\n"},
        {"--no-form " + shell_quote(file), 0, "result 0\n"},
        {"--answer none " + shell_quote(file), 0, "result 0\n"},
        {"--answer " + shell_quote(file), 0, "1 3 4\n2 3 4\ncurve 2\nresult 0\n"},
        {"--answer " + shell_quote(missing) + " " + shell_quote(file), 0,
         "message could not open file\nresult 0\n"},
        {"--missing 'Info Messages 2' " + shell_quote(missing), 0, "result 0\n"},
        {"--missing LWXPanel " + shell_quote(file), 0, "result 2\n"},
        {"--missing 'Surface Functions 4' " + shell_quote(file), 0, "result 2\n"},
        {"--missing Bogus " + shell_quote(file), 2, ""},
        {"--cancel --no-form " + shell_quote(file), 2, ""},
        {"--bogus " + shell_quote(file), 2, ""},
        {"", 2, ""},
        {"--module nothing.p " + shell_quote(file), 2, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.arguments);
        ProgramRun output = run_program(shell_quote(HOST_TOOL) + " " + row.arguments);
        EXPECT_EQ(output.status, row.status);
        EXPECT_EQ(output.out, row.output);
    }
}

TEST(HostRunner, LogIsTheSubstituteHostsLog) {
    TempDir dir;
    std::string file =
        dir.write("path.mot", motion_text({{0, {{1, 0}, {2, 1}}}, {1, {{3, 0}}}, {2, {{4, 1}}}}));
    SubstituteScript script;
    script.answer = file;
    SubstituteHost host;
    // The script a FILE gives, its answer set to that file, is run in this process, so its log is
    // the text the runner must write to stderr with --log.
    substitute_host_reset(&host, script);
    ASSERT_EQ(substitute_host_run(&host, activate_command, 0), AFUNC_OK);
    std::string expected = substitute_host_log_text(&host);
    // The log must hold the curve call, so the comparison below is not between two empty logs.
    ASSERT_NE(expected.find("addCurve state null 2 [p1 p2] 0\n"), std::string::npos);

    ProgramRun output = run_program(shell_quote(HOST_TOOL) + " --log " + shell_quote(file));
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.err, expected);
}

} // namespace
