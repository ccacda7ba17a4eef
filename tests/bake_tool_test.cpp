// skeilo-path's bake, evaluated path and real-path explanation, end to end.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "testkit/helpers.h"
#include "tool/options.h"

namespace {

const std::string TOOL = SKEILO_BINARY_DIR "/skeilo-path";
const std::string BALL = SKEILO_SOURCE_DIR "/examples/bouncing_ball.mot";
const std::string SCENE = SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws";

ProgramRun tool(const std::string &arguments) {
    return run_program(shell_quote(TOOL) + " " + arguments);
}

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
        // The limit is said, and is itself a rate.
        {{"--bake", "--fps", "200000", "a.mot", "b.mot"},
         OPTIONS_BAD,
         COMMAND_BAKE,
         REPORT_POINTS,
         0,
         0,
         "--fps needs a number of frames a second above 0 and at most 100000"},
        {{"--bake", "--fps", "100000", "a.mot", "b.mot"},
         OPTIONS_OK,
         COMMAND_BAKE,
         REPORT_POINTS,
         0,
         100000,
         ""},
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
        arguments.insert(arguments.begin(), "skeilo-path");
        std::vector<char *> argv;
        for (std::string &argument : arguments) {
            argv.push_back(&argument[0]);
        }
        SCOPED_TRACE(arguments[1] + " " + arguments[2]);
        ToolOptions options;
        char message[256];
        ASSERT_EQ(
            parse_tool_options((int)argv.size(), argv.data(), &options, message, sizeof message),
            c.result);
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

// A motion of channel 0 alone, TCB keys "VALUE TIME" each.
std::string tcb_motion(const std::vector<std::string> &keys) {
    std::string text =
        "LWMO\n3\n\nNumChannels 1\nChannel 0\n{ Envelope\n  " + std::to_string(keys.size()) + "\n";
    for (const std::string &key : keys) {
        text += "  Key " + key + " 0 0 0 0 0 0 0\n";
    }
    return text + "  Behaviors 1 1\n}\n";
}

TEST(BakeTool, TheBakedFileGivesTheEvaluatedPathPointForPoint) {
    TempDir dir;
    std::string out = dir.file("baked.mot");
    ProgramRun bake = tool("--bake --fps 24 " + shell_quote(BALL) + " " + shell_quote(out));
    ASSERT_EQ(bake.status, 0) << bake.err;
    EXPECT_NE(bake.out.find("9 channels baked at 24 frames a second, 73 keys each"),
              std::string::npos)
        << bake.out;
    ProgramRun evaluated = tool("--evaluated --fps 24 " + shell_quote(BALL));
    ProgramRun command = tool(shell_quote(out));
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;
    ASSERT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(command.out, evaluated.out);
    // Not the command's own curve of the unbaked file.
    EXPECT_NE(tool(shell_quote(BALL)).out, evaluated.out);
    // One key at one time: one frame.
    ProgramRun one = tool("--bake " + shell_quote(dir.write("one.mot", tcb_motion({"5 2"}))) + " " +
                          shell_quote(out));
    EXPECT_NE(one.out.find(": 1 channel baked at 30 frames a second, 1 key each, from time 2 "
                           "to 2\n"),
              std::string::npos)
        << one.out;
}

TEST(BakeTool, AnItemOfASceneBakesAtTheScenesFrameRate) {
    TempDir dir;
    std::string scene = read_file(SCENE);
    size_t at = scene.find("FramesPerSecond 30");
    ASSERT_NE(at, std::string::npos);
    scene.replace(at, 18, "FramesPerSecond 10");
    std::string scene_path = dir.write("ten.lws", scene);
    std::string out = dir.file("ball.mot");
    ProgramRun run =
        tool("--extract ball " + shell_quote(scene_path) + " " + shell_quote(out) + " --bake");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("baked at 10 frames a second, 21 keys each, from time 0 to 2"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(tool(shell_quote(out)).out.size() > 0, true);
    // A rate the scene does not give, or gives unusable, is said apart.
    const struct {
        const char *line; // in place of line 7
        const char *said;
    } rates[] = {
        {"FramesPerSecond 0", ": FramesPerSecond at line 7 reads \"0\", not a number of frames a "
                              "second above 0: baking at 30 frames a second\n"},
        {"FramesPerSecond x\r", ": FramesPerSecond at line 7 reads \"x\", not a number of frames "
                                "a second above 0: baking at 30 frames a second\n"},
        {"FrameStep 1", " gives no FramesPerSecond: baking at 30 frames a second\n"},
    };
    for (const auto &rate : rates) {
        std::string changed = scene;
        changed.replace(changed.find("FramesPerSecond 10"), 18, rate.line);
        std::string path = dir.write("rate.lws", changed);
        ProgramRun baked =
            tool("--extract ball " + shell_quote(path) + " " + shell_quote(out) + " --bake");
        EXPECT_EQ(baked.status, 0) << baked.err;
        EXPECT_EQ(baked.out.rfind(path + rate.said, 0), 0u) << baked.out;
    }
    // A refused item is told by the scene's own line numbers.
    std::string bad = scene;
    at = bad.find("  Key 1 0.5 0 0 0 0 0 0 0"); // line 18, in the ball's channel 0
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, 25, "  Key 1 0.5 8 0 0 0 0 0 0");
    std::string bad_path = dir.write("bad.lws", bad);
    ProgramRun refused =
        tool("--extract ball " + shell_quote(bad_path) + " " + shell_quote(out) + " --bake");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("bad.lws: item 1: line 18: the key's shape is not one of 0 to 5"),
              std::string::npos)
        << refused.err;
    // Counts of 0 before a key line in the rotation and scale blocks, as
    // the host has been seen to write them: those blocks are read by their
    // key lines, told by the scene's own line numbers, and baked whole.
    std::string host = scene;
    for (const char *block : {"Channel 4\n{ Envelope\n  1\n", "Channel 6\n{ Envelope\n  1\n"}) {
        at = host.find(block);
        ASSERT_NE(at, std::string::npos);
        host[at + strlen(block) - 2] = '0';
    }
    std::string host_path = dir.write("host.lws", host);
    ProgramRun counted =
        tool("--extract ball " + shell_quote(host_path) + " " + shell_quote(out) + " --bake");
    ASSERT_EQ(counted.status, 0) << counted.err;
    EXPECT_NE(counted.out.find("note: " + host_path +
                               ": item 1: the block of Channel 4 at line "
                               "48 is read by its 1 key line; its count says 0\nnote: " +
                               host_path + ": item 1: the block of Channel 6 at line 60"),
              std::string::npos)
        << counted.out;
    EXPECT_NE(counted.out.find("9 channels baked at 10 frames a second, 21 keys each"),
              std::string::npos)
        << counted.out;
    // In X, Y or Z the count still rules, as it does for the command.
    std::string path_count = host;
    at = path_count.find("Channel 2\n{ Envelope\n  2\n");
    ASSERT_NE(at, std::string::npos);
    path_count[at + strlen("Channel 2\n{ Envelope\n  2\n") - 2] = '3';
    ProgramRun path_refused = tool("--extract ball " + shell_quote(dir.write("z.lws", path_count)) +
                                   " " + shell_quote(out) + " --bake");
    EXPECT_EQ(path_refused.status, 1);
    EXPECT_NE(path_refused.err.find("z.lws: item 1: line 36: the count says 3 keys, but 2 key "
                                    "lines follow"),
              std::string::npos)
        << path_refused.err;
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
    std::string out = dir.write("out.mot", "earlier");
    ProgramRun run = tool("--bake " + shell_quote(bad) + " " + shell_quote(out));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.mot: line 8: the key's shape is not one of 0 to 5"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(out), "earlier");
    ProgramRun evaluated = tool("--evaluated " + shell_quote(bad));
    EXPECT_EQ(evaluated.status, 1);
    EXPECT_EQ(evaluated.out, "");
    // The old layout is named, not taken for a file without keys.
    std::string old = dir.write("old.mot", "LWMO\r\n2\r\n9\r\n2\r\n0 0 0 0 0 0 1 1 1\r\n");
    ProgramRun old_bake = tool("--bake " + shell_quote(old) + " " + shell_quote(out));
    EXPECT_EQ(old_bake.status, 1);
    EXPECT_NE(old_bake.err.find("old.mot: this is the old motion layout (version 2) without "
                                "channel blocks; load it in a current LightWave"),
              std::string::npos)
        << old_bake.err;
    std::string no_keys = dir.write("none.mot", "LWMO\n3\n\nNumChannels 1\nChannel 0\n{ "
                                                "Envelope\n  0\n  Behaviors 1 1\n}\n");
    EXPECT_NE(tool("--bake " + shell_quote(no_keys) + " " + shell_quote(out))
                  .err.find("none.mot: channels 0, 1 and 2 have no key, so there is no path"),
              std::string::npos);
    // Too many frames: the keys' span, the limit and the rate are said.
    std::string long_keys = dir.write("long.mot", tcb_motion({"0 0", "1 40000"}));
    ProgramRun too_long = tool("--bake " + shell_quote(long_keys) + " " + shell_quote(out));
    EXPECT_EQ(too_long.status, 1);
    EXPECT_NE(too_long.err.find("long.mot: the keys run from time 0 to 40000, more than the "
                                "1000000 frames a bake can hold at 30 frames a second; give a "
                                "lower --fps; nothing was written"),
              std::string::npos)
        << too_long.err;
    // Baking a file onto itself is refused before anything is read.
    EXPECT_EQ(tool("--bake " + shell_quote(out) + " " + shell_quote(out)).status, 2);
}

struct ExplainCase {
    const char *name;
    std::string content;           // "" for the bouncing ball
    std::vector<std::string> said; // in this order, the report's lines joined
    std::vector<std::string> not_said;
};

TEST(BakeTool, PictureAndExplanationCompareTheCurveWithTheRealPath) {
    TempDir dir;
    std::string svg = dir.file("real.svg");
    ProgramRun run =
        tool("--evaluated --fps 5 --svg " + shell_quote(svg) + " " + shell_quote(BALL));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string picture = read_file(svg);
    // At 5 frames a second the largest gap lies between frames 1 and 2, and
    // is the one found at 30.
    EXPECT_NE(picture.find("at most 0.1778 apart (at time 0.3334, frame 1.67)"), std::string::npos);
    EXPECT_NE(picture.find("real path, every frame"), std::string::npos);
    EXPECT_NE(picture.find("stroke=\"#a9b4c2\""), std::string::npos); // the command's curve

    // Linear keys: the curve is the path.
    std::string linear = read_file(BALL);
    for (size_t at = linear.find(" 0 0 0 0 0 0 0\n"); at != std::string::npos;
         at = linear.find(" 0 0 0 0 0 0 0\n", at)) {
        linear.replace(at, 2, " 3");
    }
    const ExplainCase cases[] = {
        {"TCB spans",
         "",
         {"the curve departs from that path by up to 0.1778 (at time 0.3334, frame 10)",
          "Verdict: the item does not move on straight lines between its keys (TCB spans): "
          "bake the motion with skeilo-path --bake"},
         {}},
        {"linear keys",
         linear,
         {"frames, the curve lies on the path the host moves the item along.",
          "Verdict: nothing unusual"},
         {"departs"}},
        // A point repeats where X holds still, but the TCB span between the
        // two keys of one value bulges: the departure is the verdict.
        {"a departure where points repeat",
         tcb_motion({"0 0", "1 1", "1 2", "0 3"}),
         {"1 point repeats the one before.",
          "departs from that path by up to 0.125 (at time 1.5, "
          "frame 45)",
          "Verdict: the item does not move on straight lines"},
         {"nothing is wrong"}},
        // An item that stands still but for rounding: no departure to bake.
        {"rounding",
         tcb_motion({"0 0", "1e-15 1", "0 2"}),
         {"the curve lies on the path", "Verdict: nothing unusual"},
         {"bake"}},
    };
    for (const ExplainCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = c.content.empty() ? BALL : dir.write("case.mot", c.content);
        ProgramRun explain = tool("--explain " + shell_quote(file));
        ASSERT_EQ(explain.status, 0) << explain.err;
        std::string report;
        for (size_t i = 0; i < explain.out.size(); i++) {
            bool wrapped = explain.out[i] == '\n' && explain.out.compare(i + 1, 2, "  ") == 0;
            report += wrapped ? ' ' : explain.out[i];
            i += wrapped ? 2 : 0;
        }
        size_t from = 0;
        for (const std::string &phrase : c.said) {
            size_t found = report.find(phrase, from);
            EXPECT_NE(found, std::string::npos) << "no \"" << phrase << "\" in\n" << report;
            from = found != std::string::npos ? found + phrase.size() : from;
        }
        for (const std::string &phrase : c.not_said) {
            EXPECT_EQ(report.find(phrase), std::string::npos) << phrase << " in\n" << report;
        }
    }
}

// The times of the written line keep every whole digit: a last key at
// 33333.3333 is "33333.3", not "33330".
TEST(BakeTool, SaysTheTimesBakedInPeoplesNumbers) {
    const struct {
        const char *last_time;
        const char *fps;
        const char *said;
    } cases[] = {
        {"33333.3333", "0.3", "10001 keys each, from time 0 to 33333.3\n"},
        {"3.33333333", "3", "11 keys each, from time 0 to 3.333\n"},
        {"1234567.5", "0.01", "12347 keys each, from time 0 to 1234567.5\n"},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last_time);
        std::string file =
            dir.write("t.mot", std::string("LWMO\n3\n\nNumChannels 1\nChannel 0\n{ Envelope\n  2\n"
                                           "  Key 0 0 0 0 0 0 0 0 0\n  Key 1 ") +
                                   c.last_time + " 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n");
        ProgramRun bake = tool("--bake --fps " + std::string(c.fps) + " " + shell_quote(file) +
                               " " + shell_quote(dir.file("b.mot")));
        EXPECT_EQ(0, bake.status) << bake.err;
        EXPECT_NE(std::string::npos, bake.out.find(c.said)) << bake.out;
    }
}

} // namespace
