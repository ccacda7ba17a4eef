// What the tool says and draws of an item that moves with its parents:
// --items' parents and marks, the notes of --extract, the pictures of --world
// with the item's own path beside the path in the scene, and --explain of a
// scene whose curve is such an item's; and the settings by which the host
// moves an item beyond its channels, named wherever the path is shown.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/helpers.h"

namespace {

const std::string TOOL = SKEILO_BINARY_DIR "/skeilo-path";
const std::string CAROUSEL = SKEILO_SOURCE_DIR "/examples/carousel.lws";

// An object block of linear keys per channel: {value, time} pairs.
std::string motion(const std::vector<std::vector<std::pair<double, double>>> &channels) {
    std::string text = "ObjectMotion\nNumChannels " + std::to_string(channels.size()) + "\n";
    for (size_t c = 0; c < channels.size(); c++) {
        text += "Channel " + std::to_string(c) + "\n{ Envelope\n  " +
                std::to_string(channels[c].size()) + "\n";
        for (const auto &key : channels[c]) {
            char line[96];
            snprintf(line, sizeof line, "  Key %g %g 3 0 0 0 0 0 0\n", key.first, key.second);
            text += line;
        }
        text += "  Behaviors 1 1\n}\n";
    }
    return text;
}

// A rig at 10 fps: the arm rides a null that stands one unit along X and
// has a pivot rotation; the arm has a controller and a motion plug-in; the
// kid hangs below a null without a motion (where it stays at its own
// place); the last item's parent is not in the scene.
std::string rig_scene() {
    return "LWSC\n5\n\nFramesPerSecond 10\n\n"
           "AddNullObject 10000000 Rig\n" +
           motion({{{1, 0}, {1, 1}}, {{0, 0}}, {{0, 0}}}) +
           "PivotRotation 0 0.5 0\n\n"
           "AddNullObject 10000001 Stand\n\n"
           "LoadObjectLayer 1 10000002 Objects/arm.lwo\n" +
           motion({{{0, 0}}, {{0, 0}, {1, 1}}, {{0, 0}}}) +
           "ParentItem 10000000\nHController 1\nPlugin ItemMotionHandler 1 LW_Follower\n"
           "EndPlugin\n\n"
           "AddNullObject 10000003 Kid\n" +
           motion({{{3, 0}}, {{0, 0}}, {{0, 0}}}) +
           "ParentItem 10000001\n\n"
           "AddNullObject 10000004 Lost\n" +
           motion({{{0, 0}}, {{0, 0}}, {{0, 0}}}) + "ParentItem 1000000F\n";
}

int line_of(const std::string &text, const std::string &what) {
    return 1 + (int)std::count(text.begin(), text.begin() + (long)text.find(what), '\n');
}

ProgramRun run_in(const std::string &folder, const std::string &arguments) {
    return run_program("cd " + shell_quote(folder) + " && " + shell_quote(TOOL) + " " + arguments);
}

const std::string ARM_SETTINGS_LINES = "\"HController 1\" (line 55) and \"Plugin "
                                       "ItemMotionHandler 1 LW_Follower\" (line 56)";

TEST(WorldNotes, ItemsGiveParentsMarksAndTheHostsSettings) {
    std::string text = rig_scene();
    ASSERT_EQ(line_of(text, "HController"), 55);
    ASSERT_EQ(line_of(text, "Plugin"), 56);
    for (LineEnds ends : SCENE_LINE_ENDS) {
        SCOPED_TRACE(line_ends_name(ends));
        TempDir dir;
        dir.write("rig.lws", with_line_ends(text, ends));
        ProgramRun items = run_in(dir.path, "--items rig.lws");
        EXPECT_EQ(items.status, 0);
        // The arm is one unit off its own path; the kid's parent has no
        // motion, so the kid is where its channels say; the lost one has no
        // path in the scene.
        EXPECT_EQ(items.out,
                  "1  null    Rig              X 2  Y 1  Z 1\n"
                  "2  object  Objects/arm.lwo  X 1  Y 2  Z 1  parent 1 Rig  *\n"
                  "3  null    Kid              X 1  Y 1  Z 1  parent 10000001 Stand\n"
                  "4  null    Lost             X 1  Y 1  Z 1  parent refused\n"
                  "* its path in the scene is not its own path: its parents move it "
                  "(skeilo-path --world ITEM rig.lws prints where it goes)\n"
                  "note: item 1 (null Rig) has \"PivotRotation 0 0.5 0\" (line 28): the host may "
                  "move it and the items below it elsewhere than their channels say\n"
                  "note: item 2 (object Objects/arm.lwo) has " +
                      ARM_SETTINGS_LINES +
                      ": the host may move it and the items below it elsewhere than their "
                      "channels say\n");
        EXPECT_EQ(items.err,
                  "skeilo-path: warning: rig.lws: item 4 (null Lost) has no path in the scene: "
                  "the parent 1000000F of the null \"Lost\" (10000004) (ParentItem at line 103) is "
                  "not an "
                  "item of the scene\n");
    }
}

TEST(WorldNotes, ExtractSaysHowFarTheParentsMoveTheItemAndWhatTheHostAdds) {
    TempDir dir;
    dir.write("rig.lws", rig_scene());
    const std::string arm_notes =
        "note: item 2 (object Objects/arm.lwo) moves with its parent item 1 (null Rig): its path "
        "in the scene departs from its own path by up to 1 (at time 0). For a curve of where it "
        "goes in the scene, bake it with skeilo-path --extract 2 rig.lws OUT.mot --bake "
        "--world.\n"
        "note: item 2 (object Objects/arm.lwo) has " +
        ARM_SETTINGS_LINES +
        "; its parent item 1 (null Rig) has \"PivotRotation 0 0.5 0\" (line 28): the host may "
        "move item 2 (object Objects/arm.lwo) elsewhere than its channels say\n";
    const struct {
        const char *arguments;
        std::string out;
    } cases[] = {
        {"--extract arm rig.lws arm.mot",
         "wrote arm.mot: 2  object  Objects/arm.lwo  X 1  Y 2  Z 1  parent 1 Rig\n" + arm_notes},
        {"--extract arm rig.lws arm.mot --bake",
         "wrote arm.mot: 3 channels baked at 10 frames a second, 11 keys each, from time 0 to 1\n" +
             arm_notes},
        // A parent that does not move it leaves nothing to say.
        {"--extract Kid rig.lws kid.mot",
         "wrote kid.mot: 3  null    Kid  X 1  Y 1  Z 1  parent 10000001 Stand\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        ProgramRun run = run_in(dir.path, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // The world bake names the settings it cannot follow.
    ProgramRun world = run_in(dir.path, "--extract arm rig.lws arm.mot --bake --world");
    EXPECT_EQ(world.status, 0) << world.err;
    EXPECT_NE(world.out.find("\nnote: item 2 (object Objects/arm.lwo) has " + ARM_SETTINGS_LINES +
                             "; its parent item 1 (null Rig) has \"PivotRotation 0 0.5 0\" (line "
                             "28): the host may move item 2 (object Objects/arm.lwo) elsewhere "
                             "than this path"),
              std::string::npos)
        << world.out;
}

// The text of a page's data element, without its first line end.
std::string element(const std::string &page, const std::string &id) {
    size_t open = page.find("id=\"" + id + "\">\n");
    if (open == std::string::npos) {
        return "(none)";
    }
    open = page.find('>', open) + 2;
    return page.substr(open, page.find("</script>", open) - open);
}

// "t x y z" lines less their times.
std::string without_times(const std::string &lines) {
    std::string points;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        std::string line = lines.substr(at, end - at);
        points += line.substr(line.find(' ') + 1) + "\n";
        at = end + 1;
    }
    return points;
}

TEST(WorldNotes, PicturesDrawThePathInTheSceneWithTheOwnPathBesideIt) {
    TempDir dir;
    std::string horse = dir.file("horse.mot");
    ASSERT_EQ(run_program(shell_quote(TOOL) + " --extract horse " + shell_quote(CAROUSEL) + " " +
                          shell_quote(horse))
                  .status,
              0);
    // The carousel's keys and the horse's span the same four seconds, so the
    // bake times of the chain are the horse's own.
    std::string own =
        run_program(shell_quote(TOOL) + " --evaluated --fps 30 " + shell_quote(horse)).out;
    std::string world =
        run_program(shell_quote(TOOL) + " --world horse " + shell_quote(CAROUSEL)).out;
    ASSERT_EQ(std::count(world.begin(), world.end(), '\n'), 121);
    ASSERT_NE(own, world);

    std::string page = dir.file("horse.html"), svg = dir.file("horse.svg"),
                obj = dir.file("horse.obj");
    ProgramRun drawn = run_program(shell_quote(TOOL) + " --world horse " + shell_quote(CAROUSEL) +
                                   " --html " + shell_quote(page) + " --svg " + shell_quote(svg) +
                                   " --obj " + shell_quote(obj));
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, world);
    // The page: the path in the scene is its path, the own path its second
    // line, named in the legend; the caption says how far apart they are.
    std::string html = read_file(page);
    EXPECT_EQ(without_times(element(html, "skeilo-path")), world);
    EXPECT_EQ(without_times(element(html, "skeilo-evaluated")), own);
    EXPECT_NE(html.find("\"second\":\"own path\""), std::string::npos);
    EXPECT_NE(html.find("\"at most 4 apart (at time 2)\""), std::string::npos);
    // The picture: both lines, named, and no key points on the own path.
    std::string picture = read_file(svg);
    EXPECT_NE(picture.find("path in the scene, every frame"), std::string::npos);
    EXPECT_NE(picture.find("its own path (its channels alone)"), std::string::npos);
    EXPECT_EQ(picture.find("its points (the keys)"), std::string::npos);
    EXPECT_NE(picture.find("Note: at most 4 apart (at time 2)"), std::string::npos);
    EXPECT_EQ(run_program("xmllint --noout " + shell_quote(svg)).status, 0);
    // The OBJ holds the path in the scene alone: the curve to use.
    std::string vertices = "\n" + read_file(obj);
    int count = 0;
    for (size_t at = vertices.find("\nv "); at != std::string::npos;
         at = vertices.find("\nv ", at + 1)) {
        count++;
    }
    EXPECT_EQ(count, 121) << "one vertex per frame";

    // The settings the path does not follow are in the captions.
    TempDir rig;
    rig.write("rig.lws", rig_scene());
    ASSERT_EQ(run_in(rig.path, "--world arm rig.lws --svg arm.svg").status, 0);
    EXPECT_NE(read_file(rig.file("arm.svg"))
                  .find("Note: not followed: HController, Plugin ItemMotionHandler (the item); "
                        "PivotRotation (item 1, its parent): the host may move the item "
                        "elsewhere"),
              std::string::npos);
}

TEST(WorldNotes, ExplainOfASceneFollowsTheShownItemIntoTheScene) {
    // The carousel with its camera first: the curve is the horse's.
    std::string text = read_file(CAROUSEL);
    size_t camera = text.find("AddCamera");
    size_t camera_end = text.find("ZoomFactor");
    std::string moved =
        text.substr(0, text.find("AddNullObject")) + text.substr(camera, camera_end - camera) +
        text.substr(text.find("AddNullObject"), camera - text.find("AddNullObject")) +
        text.substr(camera_end);
    TempDir dir;
    dir.write("horse_last.lws", moved);
    ProgramRun explain = run_in(dir.path, "--explain horse_last.lws");
    EXPECT_EQ(explain.status, 0);
    EXPECT_NE(explain.out.find("Path in the scene: item 3 (object Objects/horse.lwo) moves with "
                               "its parent\n  item 2 (null Carousel): its path in the scene "
                               "departs from its own path by\n  up to 4 (at time 2)."),
              std::string::npos)
        << explain.out;
    EXPECT_NE(explain.out.find("; it moves with its parents, and its path in the scene departs "
                               "from its own by up to 4: bake that with skeilo-path --extract 3 "
                               "horse_last.lws OUT.mot --bake --world.\n"),
              std::string::npos)
        << explain.out;
    EXPECT_EQ(explain.out.rfind("Verdict: this is a scene: the curve shows only the object "
                                "\"Objects/horse.lwo\""),
              explain.out.find("Verdict:"));

    // The picture of the scene's curve says it in its caption.
    ASSERT_EQ(run_in(dir.path, "--svg horse.svg horse_last.lws").status, 0);
    EXPECT_NE(read_file(dir.file("horse.svg"))
                  .find("Note: its path in the scene departs from its own by up to 4"),
              std::string::npos);

    // A shown item whose parent is missing has no path in the scene.
    dir.write("rig.lws", rig_scene());
    ProgramRun lost = run_in(dir.path, "--explain rig.lws");
    EXPECT_EQ(lost.status, 0);
    EXPECT_NE(lost.out.find("Path in the scene: it cannot be followed: the parent 1000000F of the"),
              std::string::npos)
        << lost.out;

    // A scene without parents says nothing of them.
    ProgramRun plane = run_program(shell_quote(TOOL) + " --explain " SKEILO_SOURCE_DIR
                                                       "/examples/paper_plane.lws");
    EXPECT_EQ(plane.out.find("Path in the scene"), std::string::npos);
}

} // namespace
