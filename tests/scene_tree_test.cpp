// The scene's items as a tree: ids written and numbered, parents named
// before and after their children, pivots, the settings by which the host
// moves an item beyond its channels, and the chains refused item by item.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "scene/scene.h"
#include "testkit/helpers.h"

namespace {

// One node as "kind id name", its parent ("<- node index"), its depth or
// fault, and its pivot when it has one.
std::string describe(const Scene &scene, int32_t index) {
    const SceneNode &node = scene.nodes[index];
    char text[512];
    // The name is not NUL-terminated: it is a slice of the scene's own text, taken by start offset
    // and length. The id is printed as eight zero-padded uppercase hex digits, so ids that are
    // numbered and ids that are written look alike, for example "10000000".
    snprintf(text, sizeof text, "%s %08X %.*s", scene_kind_name(node.kind), (unsigned)node.id,
             (int)node.name_length, (const char *)scene.text + node.name_start);
    std::string line = text;
    // A negative parent means no arrow is printed. This holds for roots and also for items whose
    // ParentItem named nothing, such as Orphan and BadId, which show "refused missing" with no
    // "<-".
    if (node.parent >= 0) {
        line += " <- " + std::to_string(node.parent);
    }
    // The table is indexed by node.fault, so its entries must keep the same order as the fault
    // values.
    static const char *const FAULTS[] = {"", "missing", "loop", "bone"};
    // fault_at is the index of the node where the chain broke, not always the node itself. For
    // example, Below is "refused missing at 1" because its parent, Orphan at index 1, is the one
    // whose ParentItem named nothing.
    line += node.fault == SCENE_PARENT_FINE ? " depth " + std::to_string(node.depth)
                                            : std::string(" refused ") + FAULTS[node.fault] +
                                                  " at " + std::to_string(node.fault_at);
    // The pivot is printed only when some component is nonzero, so a zero pivot and no pivot give
    // the same text.
    if (node.pivot[0] != 0 || node.pivot[1] != 0 || node.pivot[2] != 0) {
        snprintf(text, sizeof text, " pivot %g %g %g", node.pivot[0], node.pivot[1], node.pivot[2]);
        line += text;
    }
    return line;
}

// This keeps everything as strings and indices, because tree_of releases the scene before it
// returns.
struct Tree {
    int result;
    std::vector<std::string> nodes;
    std::vector<std::string> faults;   // scene_fault_text of each refused node
    std::vector<int32_t> motion_nodes; // the node of each item with a motion
};

// Scans the text and describes every node. For each node it also checks two links: the fault text
// is empty exactly when the parent is fine, and a node's motion item points back at that node.
Tree tree_of(const std::string &text) {
    Scene scene;
    Tree tree;
    // The scan takes a byte pointer and a length, so the text needs no terminator.
    tree.result = scene_scan(&scene, (const unsigned char *)text.data(), (int64_t)text.size());
    for (int32_t i = 0; i < scene.node_count; i++) {
        tree.nodes.push_back(describe(scene, i));
        char fault[1024];
        scene_fault_text(&scene, i, fault, sizeof fault);
        EXPECT_EQ(scene.nodes[i].fault == SCENE_PARENT_FINE, fault[0] == '\0');
        if (fault[0] != '\0') {
            tree.faults.push_back(fault);
        }
        // A negative motion means the item has no motion block. Otherwise it indexes scene.items,
        // whose node must be this one.
        EXPECT_TRUE(scene.nodes[i].motion < 0 || scene.items[scene.nodes[i].motion].node == i);
    }
    // scene.count counts only the items with a motion, so it can be smaller than node_count. The
    // "Still" case has 2 nodes but 1 item.
    for (int32_t i = 0; i < scene.count; i++) {
        tree.motion_nodes.push_back(scene.items[i].node);
    }
    // Released only after every string and index has been copied out.
    scene_release(&scene);
    return tree;
}

// This is a minimal motion block of eight lines with one channel and one key. Every item that
// carries it has a motion, and each item followed by it spans ten lines of scene text.
const char MOTION[] = "ObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  1\n"
                      "  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";

struct TreeCase {
    const char *what;
    std::string text;
    std::vector<std::string> nodes;
};

TEST(SceneTree, IdsParentsAndPivots) {
    const std::string m = MOTION;
    // In format 3, objects and nulls share the 1xxxxxxx numbers in file order: car 0, Dolly 1,
    // wheel 2. Lights take 2xxxxxxx and cameras 3xxxxxxx. Sun's ParentItem 10000002 therefore
    // reaches the wheel, node 4, which is written after it. In format 5, hex ids match whatever
    // their case, so 3000000a names 3000000A. "Plain", written with no id, still becomes 10000002,
    // the third object-kind item.
    const TreeCase cases[] = {
        {"format 3: each kind numbered in file order, nulls among the objects",
         "LWSC\n3\n\nLoadObjectLayer 1 Objects/car.lwo\n" + m +
             "AddNullObject Dolly\nParentItem 10000000\n" + m +
             "AddLight\nLightName Sun\nParentItem 10000002\n" + m +
             "AddCamera\nCameraName Cam\nParentItem 10000001\nPivotPoint 1 2 3\n" + m +
             "LoadObject Objects/wheel.lwo\nParentItem 10000000\nPivotPosition 0.5 -0.25 0\n" + m,
         {"object 10000000 Objects/car.lwo depth 0", "null 10000001 Dolly <- 0 depth 1",
          "light 20000000 Sun <- 4 depth 2", "camera 30000000 Cam <- 1 depth 2 pivot 1 2 3",
          "object 10000002 Objects/wheel.lwo <- 0 depth 1 pivot 0.5 -0.25 0"}},
        {"format 5: ids as written (after the layer, alone on a light's line), parents "
         "named before they stand",
         "LWSC\n5\n\nAddNullObject 10000007 Wheel\nParentItem 10000003\n" + m +
             "LoadObjectLayer 2 10000003 Objects/car.lwo\nParentItem 3000000a\n" + m +
             "AddLight 2000000B\nLightName Sun\n" + m + "AddCamera 3000000A\nCameraName Cam\n" + m +
             "AddNullObject Plain\nParentItem 2000000b\n" + m,
         {"null 10000007 Wheel <- 1 depth 2", "object 10000003 Objects/car.lwo <- 3 depth 1",
          "light 2000000B Sun depth 0", "camera 3000000A Cam depth 0",
          "null 10000002 Plain <- 2 depth 1"}},
        {"format 3 numbers its items whatever their lines hold; eight hex digits alone are a name",
         "LWSC\n3\n\nAddNullObject 10000005 Null\n" + m + "AddNullObject 10000009\n" + m +
             "AddNullObject Child\nParentItem 10000001\n" + m,
         {"null 10000000 Null depth 0", "null 10000001 10000009 depth 0",
          "null 10000002 Child <- 1 depth 1"}},
        {"an item without a motion is a node all the same",
         "LWSC\n4\n\nAddNullObject 10000000 Still\n"
         "AddNullObject 10000001 Moving\nParentItem 10000000\n" +
             m,
         {"null 10000000 Still depth 0", "null 10000001 Moving <- 0 depth 1"}},
    };
    for (const TreeCase &c : cases) {
        // Each case runs with both line ends, so a CR before each LF must change no id, name,
        // parent or pivot.
        for (LineEnds ends : BOTH_LINE_ENDS) {
            SCOPED_TRACE(std::string(c.what) + ", " + line_ends_name(ends));
            Tree tree = tree_of(with_line_ends(c.text, ends));
            EXPECT_EQ(tree.result, SCENE_OK);
            EXPECT_EQ(tree.nodes, c.nodes);
            EXPECT_TRUE(tree.faults.empty());
        }
    }
    // The items with a motion keep their numbers, each linked to its node.
    Tree still = tree_of(cases[3].text);
    // Only "Moving" is followed by a motion block, so the single item points at node 1.
    EXPECT_EQ(still.motion_nodes, std::vector<int32_t>({1}));
}

TEST(SceneTree, BrokenChainsAreRefusedItemByItem) {
    const std::string m = MOTION;
    const std::string text = "LWSC\n5\n\nAddNullObject 10000000 Fine\n" + m +
                             "AddNullObject 10000001 Orphan\nParentItem 10000099\n" + m +
                             "AddNullObject 10000002 Below\nParentItem 10000001\n" + m +
                             "AddNullObject 10000003 LoopA\nParentItem 10000004\n" + m +
                             "AddNullObject 10000004 LoopB\nParentItem 10000003\n" + m +
                             "AddNullObject 10000005 IntoLoop\nParentItem 10000004\n" + m +
                             "AddNullObject 10000006 Self\nParentItem 10000006\n" + m +
                             "LoadObjectLayer 1 10000007 Objects/arm.lwo\nParentItem 10000000\n" +
                             m + "AddBone 40000000\nBoneName Upper\nParentItem 10000007\n" + m +
                             "AddNullObject 10000008 OnBone\nParentItem 40000000\n" + m +
                             "AddNullObject 10000009 BadId\nParentItem nothex\n" + m;
    Tree tree = tree_of(text);
    EXPECT_EQ(tree.result, SCENE_OK);
    // For a missing parent, fault_at is the node whose ParentItem failed, whether that is the node
    // itself or an ancestor. For a loop, it is the first loop member the walk reaches, so IntoLoop
    // gives 4. A bone may hang below an object at depth 2 but cannot be a parent: OnBone keeps "<-
    // 8" and is refused at itself, 9. The unparsable "nothex" counts as missing.
    EXPECT_EQ(tree.nodes, std::vector<std::string>({
                              "null 10000000 Fine depth 0",
                              "null 10000001 Orphan refused missing at 1",
                              "null 10000002 Below <- 1 refused missing at 1",
                              "null 10000003 LoopA <- 4 refused loop at 3",
                              "null 10000004 LoopB <- 3 refused loop at 4",
                              "null 10000005 IntoLoop <- 4 refused loop at 4",
                              "null 10000006 Self <- 6 refused loop at 6",
                              "object 10000007 Objects/arm.lwo <- 0 depth 1",
                              "bone 40000000 Upper <- 7 depth 2",
                              "null 10000008 OnBone <- 8 refused bone at 9",
                              "null 10000009 BadId refused missing at 10",
                          }));
    // A node below a refused one says which node it hangs below and then repeats that node's own
    // fault. A loop is spelled out from the item around to itself.
    EXPECT_EQ(
        tree.faults,
        std::vector<std::string>({
            "the parent of the null \"Orphan\" (10000001) (ParentItem at line 14) is not an "
            "item of the scene",
            "the null \"Below\" (10000002) hangs below the null \"Orphan\" (10000001): the "
            "parent of the null \"Orphan\" (10000001) (ParentItem at line 14) is not an item "
            "of the scene",
            "the parents of the null \"LoopA\" (10000003) (ParentItem at line 34) come back to "
            "it: the null \"LoopA\" (10000003) -> the null \"LoopB\" (10000004) -> the null "
            "\"LoopA\" (10000003)",
            "the parents of the null \"LoopB\" (10000004) (ParentItem at line 44) come back to "
            "it: the null \"LoopB\" (10000004) -> the null \"LoopA\" (10000003) -> the null "
            "\"LoopB\" (10000004)",
            "the null \"IntoLoop\" (10000005) hangs below the null \"LoopB\" (10000004): the "
            "parents of the null \"LoopB\" (10000004) (ParentItem at line 44) come back to it: "
            "the null \"LoopB\" (10000004) -> the null \"LoopA\" (10000003) -> the null "
            "\"LoopB\" (10000004)",
            "the parents of the null \"Self\" (10000006) (ParentItem at line 64) come back to "
            "it: the null \"Self\" (10000006) -> the null \"Self\" (10000006)",
            "the parent of the null \"OnBone\" (10000008) (ParentItem at line 95) is the bone "
            "\"Upper\" (40000000), and a bone cannot be a parent",
            "the parent of the null \"BadId\" (10000009) (ParentItem at line 105) is not an "
            "item of the scene",
        }));
}

TEST(SceneTree, SettingsTheHostAddsAreNotedWithTheirLines) {
    // Zero-valued settings are not noted: HController 0, PivotRotation 0 0 0 and IKAnchor 0.
    // Nonzero settings are noted. An HController with no value is also noted, and so are the
    // ItemMotionHandler and ChannelHandler plugins, but not CustomObjHandler. Target has no motion
    // and is still a node.
    const std::string text = "LWSC\n5\n\nAddNullObject 10000000 Rig\n"
                             "HController 0\nPController 1\nBController 2\nTargetItem 10000001\n"
                             "PivotRotation 0 0 0\nIKAnchor 0\nFullTimeIK 1\n" +
                             std::string(MOTION) +
                             "AddNullObject 10000001 Target\nGoalObject 10000000\n"
                             "PivotRotation 0 0.5 0\nHController\n"
                             "Plugin ItemMotionHandler 1 Wobble\nEndPlugin\n"
                             "Plugin ChannelHandler 1 Noise\nEndPlugin\n"
                             "Plugin CustomObjHandler 1 Other\nEndPlugin\n";
    Scene scene;
    ASSERT_EQ(scene_scan(&scene, (const unsigned char *)text.data(), (int64_t)text.size()),
              SCENE_OK);
    ASSERT_EQ(scene.node_count, 2);
    std::vector<std::string> found;
    for (int32_t i = 0; i < scene.node_count; i++) {
        for (int setting = 0; setting < SCENE_SETTING_COUNT; setting++) {
            const SceneNode &node = scene.nodes[i];
            // A negative offset and a zero line both mean the setting is absent, and each implies
            // the other.
            EXPECT_EQ(node.setting_at[setting] < 0, node.setting_line[setting] == 0);
            if (node.setting_at[setting] >= 0) {
                // The offset is the start of the line numbered.
                int64_t line = 1;
                for (int64_t at = 0; at < node.setting_at[setting]; at++) {
                    line += text[at] == '\n';
                }
                EXPECT_EQ(line, node.setting_line[setting]);
                found.push_back(std::to_string(i) + " " + scene_setting_word(setting) + " " +
                                std::to_string(line));
            }
        }
    }
    EXPECT_EQ(found, std::vector<std::string>({
                         "0 PController 6",
                         "0 BController 7",
                         "0 TargetItem 8",
                         "0 FullTimeIK 11",
                         "1 HController 23",
                         "1 GoalObject 21",
                         "1 Plugin ItemMotionHandler 24",
                         "1 Plugin ChannelHandler 26",
                         "1 PivotRotation 22",
                     }));
    scene_release(&scene);
}

} // namespace
