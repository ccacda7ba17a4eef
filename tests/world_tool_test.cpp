// skeilo-path --world and --extract ... --bake --world end to end: the path
// in the scene against the command's reading of its bake, and the messages
// that name the item and the scene.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/checked_heap.h"
#include "testkit/helpers.h"
#include "tool/world_command.h"

namespace {

const std::string TOOL = SKEILO_BINARY_DIR "/skeilo-path";

ProgramRun tool(const std::string &arguments) {
    return run_program(shell_quote(TOOL) + " " + arguments);
}

// A channel block; each key "VALUE TIME SHAPE P1 P2 P3 P4 P5 P6".
std::string block(int channel, const std::vector<std::string> &keys, const char *behaviours) {
    std::string text = "Channel " + std::to_string(channel) + "\n{ Envelope\n  " +
                       std::to_string(keys.size()) + "\n";
    for (const std::string &key : keys) {
        text += "  Key " + key + "\n";
    }
    return text + "  Behaviors " + behaviours + "\n}\n";
}

std::string motion(const std::vector<std::string> &blocks) {
    std::string text = "ObjectMotion\nNumChannels " + std::to_string(blocks.size()) + "\n";
    for (const std::string &b : blocks) {
        text += b;
    }
    return text;
}

// A rig three deep, the parents after their child: a bobbing horse on an
// arm on a turning carousel, with pivots, TCB and Bezier spans, a repeat
// behaviour and an uneven scale on the arm.
const std::string RIG = read_file(SKEILO_SOURCE_DIR "/tests/fixtures/rig.lws");

TEST(WorldTool, TheBakeReadsBackAsThePathInTheScene) {
    ASSERT_NE("", RIG);
    TempDir dir;
    std::string lf_output;
    for (LineEnds ends : SCENE_LINE_ENDS) {
        SCOPED_TRACE(line_ends_name(ends));
        std::string scene = dir.write("rig.lws", with_line_ends(RIG, ends));
        std::string baked = dir.file("horse.mot");
        ProgramRun world = tool("--world Horse " + shell_quote(scene));
        ASSERT_EQ(0, world.status) << world.err;
        EXPECT_EQ("", world.err);
        // 0 to 2 seconds (the carousel's keys) at the scene's 12 fps.
        EXPECT_EQ(25, std::count(world.out.begin(), world.out.end(), '\n'));
        ProgramRun bake = tool("--extract Horse " + shell_quote(scene) + " " + shell_quote(baked) +
                               " --bake --world");
        ASSERT_EQ(0, bake.status) << bake.err;
        EXPECT_NE(std::string::npos,
                  bake.out.find("item 1 (null Horse) as it moves in the scene, 9 channels baked "
                                "at 12 frames a second, 25 keys each, from time 0 to 2"))
            << bake.out;
        // The arm's uneven scale and the horse's bank lean its axes.
        EXPECT_NE(std::string::npos, bake.out.find("nearest rotation and scale")) << bake.out;
        ProgramRun read = tool(shell_quote(baked));
        ASSERT_EQ(0, read.status) << read.err;
        EXPECT_EQ(world.out, read.out);
        if (ends == LINE_ENDS_LF) {
            lf_output = world.out;
        } else {
            EXPECT_EQ(lf_output, world.out);
        }
        // At another rate too.
        ProgramRun fast = tool("--world 1 " + shell_quote(scene) + " --fps 30");
        ASSERT_EQ(0, fast.status) << fast.err;
        EXPECT_EQ(61, std::count(fast.out.begin(), fast.out.end(), '\n'));
    }
}

TEST(WorldTool, TheOutputsHoldThePathInTheScene) {
    TempDir dir;
    std::string scene = dir.write("rig.lws", RIG);
    std::string obj = dir.file("horse.obj"), svg = dir.file("horse.svg");
    ProgramRun world = tool("--world Horse " + shell_quote(scene) + " --obj " + shell_quote(obj) +
                            " --svg " + shell_quote(svg));
    ASSERT_EQ(0, world.status) << world.err;
    // The OBJ's vertices are the printed points, in the same text.
    std::string vertices, text = read_file(obj);
    for (size_t at = text.find("\nv "); at != std::string::npos; at = text.find("\nv ", at + 1)) {
        vertices += text.substr(at + 3, text.find('\n', at + 1) - at - 2);
    }
    EXPECT_EQ(world.out, vertices);
    EXPECT_NE(std::string::npos, read_file(svg).find("the path in the scene at 12 fps"));
}

// The world bake in this process, its output on stdout and stderr dropped,
// under `heap`. Returns the exit status.
int bake_in_process(const std::string &scene, const std::string &out, CheckedHeap *heap) {
    return run_with_output_dropped([&] {
        checked_heap_install(heap);
        return extract_world_item("Horse", scene.c_str(), out.c_str(), 0);
    });
}

TEST(WorldTool, EveryRefusedAllocationEndsTheBakeCleanly) {
    TempDir dir;
    std::string scene = dir.write("rig.lws", RIG);
    std::string out = dir.file("horse.mot");
    std::string whole;
    {
        CheckedHeap heap;
        ASSERT_EQ(0, bake_in_process(scene, out, &heap));
        EXPECT_EQ("", checked_heap_finish(&heap));
        whole = read_file(out);
        ASSERT_NE("", whole);
    }
    for (int fail_at = 0;; fail_at++) {
        SCOPED_TRACE("refusing call " + std::to_string(fail_at));
        unlink(out.c_str());
        CheckedHeap heap;
        heap.fail_at = fail_at;
        int status = bake_in_process(scene, out, &heap);
        EXPECT_EQ("", checked_heap_finish(&heap)); // nothing held, nothing released twice
        if (heap.requests <= fail_at) {
            EXPECT_EQ(0, status);
            break;
        }
        // A refused block ends the run and writes nothing; the file is
        // written whole or not at all.
        EXPECT_EQ(1, status);
        EXPECT_EQ("", read_file(out));
    }
}

TEST(WorldTool, AnItemWithoutParentsIsItsOwnEvaluatedPath) {
    TempDir dir;
    std::string scene = dir.write("rig.lws", RIG);
    std::string own = dir.file("carousel.mot");
    ASSERT_EQ(0, tool("--extract Carousel " + shell_quote(scene) + " " + shell_quote(own)).status);
    ProgramRun evaluated = tool("--evaluated --fps 12 " + shell_quote(own));
    ProgramRun world = tool("--world Carousel " + shell_quote(scene));
    ASSERT_EQ(0, world.status) << world.err;
    // Its position channels hold one key each, so the evaluated path has one
    // point: the point of every frame of the scene path.
    ASSERT_EQ("0 0 0\n", evaluated.out);
    EXPECT_EQ(25, std::count(world.out.begin(), world.out.end(), '\n'));
    for (size_t at = 0; at < world.out.size(); at += evaluated.out.size()) {
        EXPECT_EQ(evaluated.out, world.out.substr(at, evaluated.out.size()));
    }
}

TEST(WorldTool, MessagesNameTheItemAndTheScene) {
    const std::string still = motion({block(0, {"1 0 0 0 0 0 0 0 0"}, "1 1")});
    const std::string moving =
        motion({block(0, {"0 0 3 0 0 0 0 0 0", "1 100000 3 0 0 0 0 0 0"}, "1 1")});
    const std::string empty = motion({block(0, {}, "1 1")});
    struct MessageCase {
        const char *what;
        std::string scene;
        std::string arguments; // before the scene
        int status;
        std::string err;
    };
    const MessageCase cases[] = {
        {"an unknown item", "LWSC\n5\n\nAddNullObject 10000000 A\n" + still, "--world Nope", 2,
         "skeilo-path: SCENE has no item named \"Nope\" (skeilo-path --items SCENE lists them)\n"},
        {"a missing parent",
         "LWSC\n5\n\nAddNullObject 10000000 A\n" + still + "ParentItem 10000009\n", "--world A", 1,
         "skeilo-path: SCENE: item 1 (null A): the parent 10000009 of the null \"A\" (10000000) "
         "(ParentItem at line 13) is not an item of the scene; its path in the scene cannot be "
         "followed\n"},
        {"a loop",
         "LWSC\n5\n\nAddNullObject 10000000 A\n" + still +
             "ParentItem 10000001\nAddNullObject 10000001 B\n" + still + "ParentItem 10000000\n",
         "--world 2", 1,
         "skeilo-path: SCENE: item 2 (null B): the parents of the null \"B\" (10000001) "
         "(ParentItem at line 23) come back to it: the null \"B\" (10000001) -> the null \"A\" "
         "(10000000) -> the null \"B\" (10000001); its path in the scene cannot be followed\n"},
        {"a bone parent",
         "LWSC\n5\n\nAddBone 40000000\nBoneName Arm\nBoneMotion\nNumChannels 1\n" +
             block(0, {"1 0 0 0 0 0 0 0 0"}, "1 1") + "AddNullObject 10000000 A\n" + still +
             "ParentItem 40000000\n",
         "--world A", 1,
         "skeilo-path: SCENE: item 2 (null A): the parent of the null \"A\" (10000000) "
         "(ParentItem at line 23) is the bone \"Arm\" (40000000), and a bone cannot be a "
         "parent; its path in the scene cannot be followed\n"},
        {"too many frames for the rate",
         "LWSC\n5\n\nFramesPerSecond 30\nAddNullObject 10000000 A\n" + moving, "--world A", 2,
         "skeilo-path: SCENE: item 1 (null A): its keys and its parents' run from time 0 to "
         "100000: more than 1000000 frames at 30 frames a second; give a lower --fps\n"},
        {"no key anywhere in the chain",
         "LWSC\n5\n\nAddNullObject 10000000 A\n" + empty +
             "AddNullObject 10000001 B\nParentItem 10000000\n" + empty,
         "--world B", 1,
         "skeilo-path: SCENE: item 2 (null B): neither it nor any of its parents has a key in "
         "channels 0 to 8: nothing moves it, so it has no path in the scene\n"},
        {"no frame rate in the scene: the default, said",
         "LWSC\n5\n\nAddNullObject 10000000 A\n" + still, "--world A", 0,
         "SCENE gives no FramesPerSecond: baking at 30 frames a second\n"},
    };
    TempDir dir;
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string scene = dir.write("s.lws", c.scene);
        ProgramRun run = tool(c.arguments + " " + shell_quote(scene));
        EXPECT_EQ(c.status, run.status);
        std::string err = c.err;
        for (size_t at; (at = err.find("SCENE")) != std::string::npos;) {
            err.replace(at, 5, scene);
        }
        EXPECT_EQ(err, run.err);
        // The baked extract says the same and writes nothing.
        if (c.status != 0) {
            std::string out = dir.file("o.mot");
            std::string extract = c.arguments;
            extract.replace(0, 7, "--extract");
            ProgramRun baked = tool(extract + " " + shell_quote(scene) + " " + shell_quote(out) +
                                    " --bake --world");
            EXPECT_EQ(c.status, baked.status);
            EXPECT_EQ(err, baked.err);
            EXPECT_EQ("", read_file(out));
        }
    }
}

} // namespace
