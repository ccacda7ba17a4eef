// skeilo-path's bake, evaluated path and real-path explanation, end to end.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "testkit/helpers.h"
#include "tool/options.h"

namespace {

// The build and source directories arrive as string literal macros, so each path is joined to its
// directory at compile time.
const std::string TOOL = SKEILO_BINARY_DIR "/skeilo-path";
const std::string BALL = SKEILO_SOURCE_DIR "/examples/bouncing_ball.mot";
const std::string SCENE = SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws";

// Only the program's path is quoted here; the rest of the command line reaches the shell as
// written, so each test quotes every path it passes.
ProgramRun tool(const std::string &arguments) {
    return run_program(shell_quote(TOOL) + " " + arguments);
}

// One row of the parse table. The fields after result are compared only when the parse is expected
// to accept, and message only when it is expected to refuse.
struct OptionCase {
    std::vector<std::string> arguments;
    int result;
    ToolCommand command;
    PathReport report;
    int bake;
    double fps;
    const char *message; // part of it, for OPTIONS_BAD
};

TEST(BakeOptions, ParseIntoTheStructure) {
    // An fps of 0 in a row means no --fps was given. A lone --bake sets the bake command and
    // leaves bake at 0, while --bake after --extract keeps the extract command and sets bake to 1.
    // --fps is refused without --bake, at 0, and with trailing characters.
    const OptionCase cases[] = {
        {{"--bake", "a.mot", "b.mot"}, OPTIONS_OK, COMMAND_BAKE, REPORT_POINTS, 0, 0, ""},
        {{"--bake", "--fps", "24", "a.mot", "b.mot"},
         OPTIONS_OK,
         COMMAND_BAKE,
         REPORT_POINTS,
         0,
         24,
         ""},
        {{"--extract", "1", "s.lws", "o.mot", "--bake", "--fps", "29.97"},
         OPTIONS_OK,
         COMMAND_EXTRACT,
         REPORT_POINTS,
         1,
         29.97,
         ""},
        {{"--evaluated", "--fps", "12", "f.mot"},
         OPTIONS_OK,
         COMMAND_PATH,
         REPORT_EVALUATED,
         0,
         12,
         ""},
        {{"--fps", "0", "f.mot"},
         OPTIONS_BAD,
         COMMAND_PATH,
         REPORT_POINTS,
         0,
         0,
         "--fps needs a number of frames a second above 0"},
        {{"--fps", "24x", "f.mot"},
         OPTIONS_BAD,
         COMMAND_PATH,
         REPORT_POINTS,
         0,
         0,
         "--fps needs a number"},
        {{"--extract", "1", "s.lws", "o.mot", "--fps", "10"},
         OPTIONS_BAD,
         COMMAND_EXTRACT,
         REPORT_POINTS,
         0,
         0,
         "--fps goes with --bake"},
        {{"--bake", "a.mot"},
         OPTIONS_BAD,
         COMMAND_BAKE,
         REPORT_POINTS,
         0,
         0,
         "--bake needs a motion file and the baked file's name"},
        {{"--bake", "--evaluated", "a.mot", "b.mot"},
         OPTIONS_BAD,
         COMMAND_BAKE,
         REPORT_POINTS,
         0,
         0,
         "--evaluated does not go with --bake"},
        {{"--items", "s.lws", "--bake"},
         OPTIONS_BAD,
         COMMAND_ITEMS,
         REPORT_POINTS,
         0,
         0,
         "--items and --bake cannot go together"},
    };
    for (const OptionCase &c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The parser reads the words as a real argv, with the program's name first.
        arguments.insert(arguments.begin(), "skeilo-path");
        std::vector<char *> argv;
        // argv points into the copy's own buffers. Those stay in place because the vector is not
        // changed again before the parse. &argument[0] gives the non-const char pointer that argv
        // needs.
        for (std::string &argument : arguments) {
            argv.push_back(&argument[0]);
        }
        // Every row has at least two words, so arguments[2] exists.
        SCOPED_TRACE(arguments[1] + " " + arguments[2]);
        ToolOptions options;
        char message[256];
        ASSERT_EQ(
            parse_tool_options((int)argv.size(), argv.data(), &options, message, sizeof message),
            c.result);
        // A refused parse may leave the fields half set, so only the message is compared, as a
        // substring.
        if (c.result == OPTIONS_BAD) {
            EXPECT_NE(strstr(message, c.message), nullptr) << message;
            continue;
        }
        EXPECT_EQ(options.command, c.command);
        EXPECT_EQ(options.report, c.report);
        EXPECT_EQ(options.bake, c.bake);
        EXPECT_EQ(options.fps, c.fps);
    }
}

TEST(BakeTool, TheBakedFileGivesTheEvaluatedPathPointForPoint) {
    TempDir dir;
    std::string out = dir.file("baked.mot");
    ProgramRun bake = tool("--bake --fps 24 " + shell_quote(BALL) + " " + shell_quote(out));
    ASSERT_EQ(bake.status, 0) << bake.err;
    EXPECT_NE(bake.out.find("9 channels baked at 24 frames a second, 73 keys each"),
              std::string::npos)
        << bake.out;
    // The plain path of the baked file must match, byte for byte, the evaluated path of the
    // original at the same rate, both as printed on standard output.
    ProgramRun evaluated = tool("--evaluated --fps 24 " + shell_quote(BALL));
    ProgramRun command = tool(shell_quote(out));
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;
    ASSERT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(command.out, evaluated.out);
    // Not the command's own curve of the unbaked file.
    EXPECT_NE(tool(shell_quote(BALL)).out, evaluated.out);
}

TEST(BakeTool, AnItemOfASceneBakesAtTheScenesFrameRate) {
    TempDir dir;
    std::string scene = read_file(SCENE);
    size_t at = scene.find("FramesPerSecond 30");
    ASSERT_NE(at, std::string::npos);
    // "FramesPerSecond 30" is 18 characters, so only the rate changes. With no --fps, the bake
    // takes the scene's 10 frames a second, and frames from time 0 to 2 make 2 x 10 + 1 = 21 keys.
    scene.replace(at, 18, "FramesPerSecond 10");
    std::string scene_path = dir.write("ten.lws", scene);
    std::string out = dir.file("ball.mot");
    ProgramRun run =
        tool("--extract ball " + shell_quote(scene_path) + " " + shell_quote(out) + " --bake");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("baked at 10 frames a second, 21 keys each, from time 0 to 2"),
              std::string::npos)
        << run.out;
    // This shows only that the baked file gives some output when read back; the run's status is
    // not checked.
    EXPECT_EQ(tool(shell_quote(out)).out.size() > 0, true);
    // A refused item is told by the scene's own line numbers.
    std::string bad = scene;
    at = bad.find("  Key 1 0.5 0 0 0 0 0 0 0"); // line 18, in the ball's channel 0
    ASSERT_NE(at, std::string::npos);
    // The 25 characters are the whole key line. Only the third number, the shape, changes from 0
    // to 8.
    bad.replace(at, 25, "  Key 1 0.5 8 0 0 0 0 0 0");
    std::string bad_path = dir.write("bad.lws", bad);
    ProgramRun refused =
        tool("--extract ball " + shell_quote(bad_path) + " " + shell_quote(out) + " --bake");
    // Status 1 marks a refused file; the same-file bake in the next test gives 2 instead.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("bad.lws: item 1: line 18: the key's shape is not one of 0 to 5"),
              std::string::npos)
        << refused.err;
    // A scene named as a motion file is refused with the way to bake one item.
    ProgramRun whole = tool("--bake " + shell_quote(scene_path) + " " + shell_quote(out));
    EXPECT_EQ(whole.status, 1);
    EXPECT_NE(whole.err.find("is a scene: bake one of its items with skeilo-path --extract"),
              std::string::npos)
        << whole.err;
}

TEST(BakeTool, ARefusedFileSaysWhereAndWritesNothing) {
    TempDir dir;
    std::string bad = dir.write("bad.mot", "LWMO\n3\n\nNumChannels 1\nChannel 0\n{ Envelope\n  1\n"
                                           "  Key 1 0 9 0 0 0 0 0 0\n  Behaviors 1 1\n}\n");
    // The output already holds a marker, so finding it unchanged afterwards shows that the refused
    // bake wrote nothing.
    std::string out = dir.write("out.mot", "earlier");
    ProgramRun run = tool("--bake " + shell_quote(bad) + " " + shell_quote(out));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.mot: line 8: the key's shape is not one of 0 to 5"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(out), "earlier");
    ProgramRun evaluated = tool("--evaluated " + shell_quote(bad));
    EXPECT_EQ(evaluated.status, 1);
    // A refused --evaluated prints no partial path on standard output.
    EXPECT_EQ(evaluated.out, "");
    // Baking a file onto itself is refused before anything is read.
    EXPECT_EQ(tool("--bake " + shell_quote(out) + " " + shell_quote(out)).status, 2);
}

TEST(BakeTool, PictureAndExplanationCompareTheCurveWithTheRealPath) {
    TempDir dir;
    std::string svg = dir.file("real.svg");
    // The picture and the explanation report the same greatest distance, 0.1778, between the
    // command's curve and the path evaluated every frame.
    ProgramRun run = tool("--evaluated --svg " + shell_quote(svg) + " " + shell_quote(BALL));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string picture = read_file(svg);
    EXPECT_NE(picture.find("at most 0.1778 apart (at time 0.3333)"), std::string::npos);
    EXPECT_NE(picture.find("real path, every frame"), std::string::npos);
    EXPECT_NE(picture.find("stroke=\"#a9b4c2\""), std::string::npos); // the command's curve

    ProgramRun explain = tool("--explain " + shell_quote(BALL));
    EXPECT_NE(explain.out.find("departs from that path by up to 0.1778"), std::string::npos)
        << explain.out;
    EXPECT_NE(explain.out.find("Verdict: the item does not move on straight lines between its "
                               "keys (TCB spans): bake the motion with skeilo-path --bake"),
              std::string::npos)
        << explain.out;

    // Linear keys: the curve is the path, and the verdict stays as it was.
    std::string linear = read_file(BALL);
    // Each key line ends with its shape and six parameters. Where all seven are 0, the first two
    // characters " 0" become " 3", the linear shape. The search restarts at the changed place,
    // which no longer matches, so the loop moves on and ends.
    for (size_t at = linear.find(" 0 0 0 0 0 0 0\n"); at != std::string::npos;
         at = linear.find(" 0 0 0 0 0 0 0\n", at)) {
        linear.replace(at, 2, " 3");
    }
    std::string linear_path = dir.write("linear.mot", linear);
    ProgramRun plain = tool("--explain " + shell_quote(linear_path));
    // With linear spans, the command's straight lines between keys are the evaluated path, so the
    // reported distance is 0.
    EXPECT_NE(plain.out.find("the curve stays within 0 of the"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("Verdict: nothing unusual"), std::string::npos) << plain.out;
}

} // namespace
