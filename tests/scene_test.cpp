// Scenes in the preview tool: the items found in a scene's layout, the item
// an argument names, one item's motion cut out byte for byte (and read back
// by the command's reader), and the two options run end to end.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "motion/motion_reader.h"
#include "platform/heap.h"
#include "scene/scene.h"
#include "tool/options.h"
#include "tool/scene_commands.h"
#include "tool/scene_file.h"
#include "tool/whole_file.h"
#include "testkit/checked_heap.h"
#include "testkit/helpers.h"

namespace {

// --- Scene text --------------------------------------------------------------

struct Key {
    double value, time;
};

// A channel block as the host writes one.
std::string block(int channel, const std::vector<Key> &keys) {
    std::string text = "Channel " + std::to_string(channel) + "\n{ Envelope\n  " +
                       std::to_string(keys.size()) + "\n";
    for (const Key &key : keys) {
        char line[96];
        snprintf(line, sizeof line, "  Key %g %g 0 0 0 0 0 0 0\n", key.value, key.time);
        text += line;
    }
    return text + "  Behaviors 1 1\n}\n";
}

// A motion line, its channel count and nine blocks: X, Y and Z with `x`,
// `y` and `z`, the rest with one key each.
std::string motion(const char *word, const std::vector<Key> &x, const std::vector<Key> &y,
                   const std::vector<Key> &z) {
    std::string text =
        std::string(word) + "\nNumChannels 9\n" + block(0, x) + block(1, y) + block(2, z);
    for (int channel = 3; channel < 9; channel++) {
        text += block(channel, {{channel < 6 ? 0.0 : 1.0, 0}});
    }
    return text;
}

// The number of the line on which `text` first holds `what`.
int64_t line_of(const std::string &text, const std::string &what) {
    size_t at = text.find(what);
    EXPECT_NE(std::string::npos, at) << what;
    return 1 + std::count(text.begin(), text.begin() + (long)std::min(at, text.size()), '\n');
}

const std::vector<Key> BALL_X = {{0, 0}, {1, 0.5}, {2, 1}};
const std::vector<Key> BALL_Y = {{1, 0}, {0, 0.5}, {1, 1}};
const std::vector<Key> BALL_Z = {{0, 0}, {-1, 1}};

// Items of every kind, with ids and without, other lines among them, an
// envelope that is no motion, and an item without a motion.
std::string sample_scene() {
    return "LWSC\n5\n\nFirstFrame 0\nLastFrame 30\n\n"
           "LoadObjectLayer 1 10000000 Objects/ball.lwo\nShowObject 6 3\n" +
           motion("ObjectMotion", BALL_X, BALL_Y, BALL_Z) +
           "ShadowOptions 7\n\n"
           "AddNullObject Null\n" + // no id, as version 3 writes it
           motion("ObjectMotion", {{5, 0}}, {{6, 0}}, {{7, 0}}) +
           "\nAddNullObject 10000002 Null\nParentItem 10000001\n" +
           motion("ObjectMotion", {{-1, 0}, {-2, 3}}, {{0, 0}}, {{0, 0}}) +
           "\nAddNullObject 10000003 No motion\nShowObject 6 3\n\n"
           "AddBone 40000000\nBoneName Arm\nBoneRestLength 0.5\n" +
           motion("BoneMotion", {{0, 0}}, {{0, 0}}, {{0, 0}}) +
           "\nAddLight 20000000\nLightName Key Light\nShowLight 0 7\n" +
           motion("LightMotion", {{-2, 0}}, {{2, 0}}, {{-2, 0}}) +
           "LightIntensity (envelope)\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n"
           "  Behaviors 1 1\n}\n\n"
           "AddCamera 30000000\nCameraName Camera\n" +
           motion("CameraMotion", {{0, 0}, {3, 2}}, {{1, 0}}, {{-6, 0}}) + "ZoomFactor 3.2\n";
}

// The items found, one "kind|name|channels" text each, with what is wrong
// with its blocks after one more "|". Each item's adding line is checked on
// the way: it starts at `added_at`, holds the item's word, and is line
// number `line`; and its blocks lie after it and before the next item.
std::vector<std::string> describe(const Scene &scene) {
    std::vector<std::string> items;
    std::string text((const char *)scene.text, scene.text != nullptr ? (size_t)scene.size : 0);
    int32_t damaged = 0;
    for (int32_t i = 0; i < scene.count; i++) {
        const SceneItem &item = scene.items[i];
        size_t at = (size_t)item.added_at;
        EXPECT_TRUE(at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') << i;
        EXPECT_TRUE(text.compare(at, 3, "Add") == 0 || text.compare(at, 4, "Load") == 0) << i;
        // Lines end in LF, CR LF or a CR alone.
        int64_t line = 1;
        for (size_t k = 0; k < at; k++) {
            line += text[k] == '\n' || (text[k] == '\r' && text[k + 1] != '\n');
        }
        EXPECT_EQ(item.line, line) << i;
        int64_t next = i + 1 < scene.count ? scene.items[i + 1].added_at : scene.size;
        EXPECT_TRUE(item.added_at < item.blocks_start && item.blocks_start <= item.blocks_end &&
                    item.blocks_end <= next)
            << i;
        std::string described =
            std::string(scene_kind_name(item.kind)) + "|" +
            std::string((const char *)scene.text + item.name_start, (size_t)item.name_length) +
            "|" + std::to_string(item.channels);
        if (item.damage != SCENE_WHOLE) {
            char damage[160];
            scene_damage_text(&scene, &item, damage, sizeof damage);
            described += std::string("|") + damage;
            damaged++;
        }
        items.push_back(described);
    }
    EXPECT_EQ(damaged, scene.damaged);
    return items;
}

struct Scanned {
    int result;
    std::vector<std::string> items;
    int version;
};

Scanned scan(const std::string &text) {
    Scene scene;
    int result = scene_scan(&scene, (const unsigned char *)text.data(), (int64_t)text.size());
    Scanned scanned = {result, describe(scene), scene.version};
    scene_release(&scene);
    return scanned;
}

// --- Scanning ----------------------------------------------------------------

// A null with its motion: the blocks given, each a channel line and the
// lines after it.
std::string null_item(const char *name, const std::string &blocks) {
    return std::string("AddNullObject ") + name + "\nObjectMotion\nNumChannels 3\n" + blocks;
}

TEST(Scene, FindsTheItemsThatHaveAMotionInSceneOrder) {
    const std::vector<std::string> sample = {
        "object|Objects/ball.lwo|9", "null|Null|9",    "null|Null|9", "bone|Arm|9",
        "light|Key Light|9",         "camera|Camera|9"};
    const std::string v3_object = "LWSC\n3\n\nLoadObjectLayer 1 Objects/box.lwo\n" +
                                  motion("ObjectMotion", {{1, 0}}, {{1, 0}}, {{1, 0}});
    const std::string two = block(1, {{1, 0}}) + block(2, {{1, 0}});
    const std::string after = null_item("After", block(0, {{2, 0}}));
    const std::string not_closed =
        "LWSC\n5\n" + null_item("N", "Channel 0\n{ Envelope\n  1\n  Key 1 0\n" + two) + after;
    const std::string no_block =
        "LWSC\n5\n" +
        null_item("N", block(0, {{1, 0}}) + "Channel 1\nnot a brace\n" + block(2, {{1, 0}})) +
        after;
    const std::string brace_late =
        "LWSC\n5\n" +
        null_item("N", block(0, {{1, 0}}) + "Channel 1\n\n{ Envelope\n  1\n  Key 1 0\n}\n") + after;
    const std::string closed_twice =
        "LWSC\n5\n" + null_item("N", block(0, {{1, 0}}) + "}\n" + two) + after;
    const std::string closed_twice_on_a_line =
        "LWSC\n5\n" + null_item("N", "Channel 0\n{\n  1\n  Key 1 0\n} }\n" + two) + after;
    const std::string cut =
        "LWSC\n5\n" + null_item("N", block(0, {{1, 0}}) + "Channel 1\n{ Envelope\n  3\n");
    // The host reads a Channel line and its block, again and again: what
    // else stands among them makes it lose its place.
    const std::string body = "{ Envelope\n  1\n  Key 1 0\n}\n";
    const std::string typo =
        "LWSC\n5\n" +
        null_item("N", block(0, {{1, 0}}) + "Chanel 1\n" + body + block(2, {{1, 0}})) + after;
    const std::string nul_in_marker =
        "LWSC\n5\n" + null_item("N", block(0, {{1, 0}}) + std::string("Chan\0nel 1\n", 11) + body) +
        after;
    const std::string no_channel_line =
        "LWSC\n5\n" + null_item("N", block(0, {{1, 0}}) + body + block(2, {{1, 0}})) + after;
    const std::string blank_among =
        "LWSC\n5\n" + null_item("N", block(0, {{1, 0}}) + "\n" + block(1, {{1, 0}})) + after;
    const std::string foreign_among =
        "LWSC\n5\n" +
        null_item("N", block(0, {{1, 0}}) + "ShadowOptions 7\n\n" + block(1, {{1, 0}})) + after;
    const std::string blank_first = "LWSC\n5\n" + null_item("N", "\n" + block(0, {{1, 0}})) + after;
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"sample", sample_scene(), sample},
        {"version 3 object without an id", v3_object, {"object|Objects/box.lwo|9"}},
        {"a name of eight hex digits alone is a name",
         "LWSC\n4\nAddNullObject DEADBEEF\nObjectMotion\nNumChannels 0\n",
         {"null|DEADBEEF|0"}},
        {"a light without a name line",
         "LWSC\n5\nAddLight 20000000\nLightMotion\n" + block(0, {{1, 0}}),
         {"light||1"}},
        {"a name line after the motion still names the item",
         "LWSC\n5\nAddCamera\nCameraMotion\n" + block(0, {{1, 0}}) + "CameraName Late\n",
         {"camera|Late|1"}},
        {"nothing with a motion", "LWSC\n5\n\nAddNullObject N\nShowObject 6 3\n", {}},
        {"a byte order mark before the header",
         "\xEF\xBB\xBF" + v3_object,
         {"object|Objects/box.lwo|9"}},
        // Braces wherever they stand in a line.
        {"a brace opened later in a line and closed on a line of its own",
         "LWSC\n5\n" +
             null_item("N", "Channel 0\n{ Envelope\n  1\n  Key 1 0\n  Modifier Noise {\n"
                            "    1\n  }\n}\n" +
                                two) +
             after,
         {"null|N|3", "null|After|1"}},
        {"a brace opened and closed on one line",
         "LWSC\n5\n" +
             null_item("N", "Channel 0\n{ Envelope\n  1\n  Key 1 0\n  { Tag 1 }\n}\n" + two) +
             after,
         {"null|N|3", "null|After|1"}},
        {"a block on one line",
         "LWSC\n5\n" + null_item("N", "Channel 0\n{ Envelope }\n" + two),
         {"null|N|3"}},
        {"a block opened on its channel line",
         "LWSC\n5\n" + null_item("N", "Channel 0 {\n  1\n  Key 1 0\n}\n" + two),
         {"null|N|3"}},
        {"braces in a quoted text are the text's",
         "LWSC\n5\n" +
             null_item("N", "Channel 0\n{ Envelope\n  1\n  Key 1 0\n"
                            "  Expression \"a { b\" {\n  }\n}\n" +
                                two) +
             after,
         {"null|N|3", "null|After|1"}},
        // Damage: the line where it is, and never a line of the next item.
        {"a block not closed before the next item",
         not_closed,
         {"null|N|1|the channel block at line " + std::to_string(line_of(not_closed, "Channel 0")) +
              " is not closed before the next item, at line " +
              std::to_string(line_of(not_closed, "AddNullObject After")),
          "null|After|1"}},
        {"a block not closed before the end of the file",
         cut,
         {"null|N|2|the channel block at line " + std::to_string(line_of(cut, "Channel 1")) +
          " is not closed before the end of the file"}},
        {"a channel line without its block",
         no_block,
         {"null|N|1|the channel line at line " + std::to_string(line_of(no_block, "Channel 1")) +
              " has no block after it",
          "null|After|1"}},
        {"a channel line whose brace opens two lines later",
         brace_late,
         {"null|N|1|the channel line at line " + std::to_string(line_of(brace_late, "Channel 1")) +
              " has no block after it",
          "null|After|1"}},
        {"a channel line last in the text",
         "LWSC\n5\nAddNullObject N\nObjectMotion\nChannel 0",
         {"null|N|0|the channel line at line 5 has no block after it"}},
        {"a brace too many after a block",
         closed_twice,
         {"null|N|1|the brace at line " + std::to_string(line_of(closed_twice, "}\n}") + 1) +
              " closes no block",
          "null|After|1"}},
        {"a brace too many on a block's last line",
         closed_twice_on_a_line,
         {"null|N|3|the brace at line " + std::to_string(line_of(closed_twice_on_a_line, "} }")) +
              " closes no block",
          "null|After|1"}},
        {"a misspelt Channel line",
         typo,
         {"null|N|1|line " + std::to_string(line_of(typo, "Chanel 1")) +
              " stands where the Channel line of the channel block at line " +
              std::to_string(line_of(typo, "Chanel 1") + 1) + " should be",
          "null|After|1"}},
        {"a NUL byte in a Channel line",
         nul_in_marker,
         {"null|N|1|line " + std::to_string(line_of(nul_in_marker, std::string("Chan\0", 5))) +
              " stands where the Channel line of the channel block at line " +
              std::to_string(line_of(nul_in_marker, std::string("Chan\0", 5)) + 1) + " should be",
          "null|After|1"}},
        {"a block without its Channel line",
         no_channel_line,
         {"null|N|1|the channel block at line " +
              std::to_string(line_of(no_channel_line, "}\n{") + 1) +
              " has no Channel line before it",
          "null|After|1"}},
        {"a blank line among the blocks",
         blank_among,
         {"null|N|1|line " + std::to_string(line_of(blank_among, "Channel 1") - 1) +
              " stands among the channel blocks, where a Channel line should be (the next one "
              "is at line " +
              std::to_string(line_of(blank_among, "Channel 1")) + ")",
          "null|After|1"}},
        {"a foreign line among the blocks",
         foreign_among,
         {"null|N|1|line " + std::to_string(line_of(foreign_among, "ShadowOptions")) +
              " stands among the channel blocks, where a Channel line should be (the next one "
              "is at line " +
              std::to_string(line_of(foreign_among, "Channel 1")) + ")",
          "null|After|1"}},
        {"a blank line before the first block",
         blank_first,
         {"null|N|0|line 6 stands among the channel blocks, where a Channel line should be "
          "(the next one is at line 7)",
          "null|After|1"}},
    };
    for (const Case &c : cases) {
        for (LineEnds ends : SCENE_LINE_ENDS) {
            SCOPED_TRACE(std::string(c.name) + ", " + line_ends_name(ends));
            Scanned scanned = scan(with_line_ends(c.text, ends));
            EXPECT_EQ(SCENE_OK, scanned.result);
            EXPECT_EQ(c.items, scanned.items);
        }
    }
}

TEST(Scene, RefusesFilesThatAreNoSceneOfAUsableFormat) {
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        {"", SCENE_NOT_A_SCENE},
        {"LWMO\n3\n\nNumChannels 9\n" + block(0, {{1, 0}}), SCENE_NOT_A_SCENE},
        {"LWSC\n", SCENE_NOT_A_SCENE},
        {"LWSC\nthree\n", SCENE_NOT_A_SCENE},
        {"LWSCX\n3\n", SCENE_NOT_A_SCENE},
        {"LWSC\n1\n\nLoadObject Objects/ball.lwo\nObjectMotion (unnamed)\n  9\n  1\n",
         SCENE_OLD_FORMAT},
        {"LWSC\r\n2\r\n", SCENE_OLD_FORMAT},
        {"LWSC\r\n3", SCENE_OK},
        {"LWSC\n999999\n", SCENE_OK},
        {"LWSC\n1000000\n", SCENE_NOT_A_SCENE},
        {"\xEF\xBB\xBFLWSC\n2\n", SCENE_OLD_FORMAT},
        {"\xEF\xBBLWSC\n5\n", SCENE_NOT_A_SCENE},
        {"\xEF\xBB\xBF", SCENE_NOT_A_SCENE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, scan(c.text).result) << c.text;
    }
    EXPECT_EQ(999999, scan("LWSC\n999999\n").version); // the most digits a version has
}

TEST(Scene, AnItemIsNamedByItsNumberOrItsName) {
    std::string text = sample_scene() + "AddNullObject 10000009 ball\n" +
                       motion("ObjectMotion", {{0, 0}}, {{0, 0}}, {{0, 0}}) +
                       "LoadObjectLayer 2 10000010 C:\\Scenes\\Objects\\crate.v2.lwo\n" +
                       motion("ObjectMotion", {{0, 0}}, {{0, 0}}, {{0, 0}});
    Scene scene;
    ASSERT_EQ(SCENE_OK,
              scene_scan(&scene, (const unsigned char *)text.data(), (int64_t)text.size()));
    ASSERT_EQ(8, scene.count);
    struct Case {
        const char *item;
        std::vector<int32_t> found;
    } cases[] = {
        {"1", {0}},
        {"8", {7}},
        {"008", {7}},
        {"0", {}},
        {"9", {}},
        {"80", {}}, // the count's digit and one more
        {"99999999999999999999999", {}},
        {"Null", {1, 2}},
        {"Camera", {5}},
        {"camera", {}}, // names are compared as they are written
        {"Key Light", {4}},
        {"Key", {}},
        {"Objects/ball.lwo", {0}},
        {"ball.lwo", {0}},
        {"ball", {0, 6}}, // the object's file and the null of that name
        {"Objects", {}},
        {"crate.v2", {7}},
        {"crate.v2.lwo", {7}},
        {"crate", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        int32_t found[8];
        int32_t count = scene_find_items(&scene, c.item, found, 8);
        EXPECT_EQ(c.found, std::vector<int32_t>(found, found + count)) << c.item;
    }
    scene_release(&scene);
}

// --- One item's motion --------------------------------------------------------

std::vector<Key> keys_of(const ChannelTrack &track) {
    std::vector<Key> keys;
    for (int32_t i = 0; i < track.count; i++) {
        keys.push_back({track.keys[i].value, track.keys[i].time});
    }
    return keys;
}

bool operator==(const Key &a, const Key &b) {
    return a.value == b.value && a.time == b.time;
}

// Item `index`'s motion file, as scene_item_motion makes it.
std::string item_motion(const std::string &text, int32_t index) {
    Scene scene;
    EXPECT_EQ(SCENE_OK,
              scene_scan(&scene, (const unsigned char *)text.data(), (int64_t)text.size()));
    std::string file;
    unsigned char *bytes = nullptr;
    int64_t size = 0;
    if (index < scene.count && scene_item_motion(&scene, index, &bytes, &size) == 1) {
        file.assign((const char *)bytes, (size_t)size);
        heap_free(bytes);
    } else {
        ADD_FAILURE() << "no motion for item " << index;
    }
    scene_release(&scene);
    return file;
}

// The line ends of an item's motion file cut from a scene with `ends`: a CR
// alone, which the command's reader does not take for a line end, becomes
// CR LF.
LineEnds motion_line_ends(LineEnds ends) {
    return ends == LINE_ENDS_CR ? LINE_ENDS_CRLF : ends;
}

TEST(Scene, AnItemsMotionIsTheHeaderAndItsBlocksAsTheyStandAndReadsAsItsKeys) {
    for (LineEnds ends : SCENE_LINE_ENDS) {
        SCOPED_TRACE(line_ends_name(ends));
        std::string blocks = motion("ObjectMotion", BALL_X, BALL_Y, BALL_Z);
        blocks = blocks.substr(blocks.find("Channel 0"));
        std::string file = item_motion(with_line_ends(sample_scene(), ends), 0);
        EXPECT_EQ(with_line_ends("LWMO\n3\n\nNumChannels 9\n" + blocks, motion_line_ends(ends)),
                  file);

        // The command's reader on that file gives the ball's keys.
        TempFile mot(file);
        static TextStream stream;
        ASSERT_EQ(1, text_stream_open(&stream, mot.path.c_str()));
        MotionTracks tracks = read_motion_file(&stream);
        text_stream_close(&stream);
        EXPECT_EQ(BALL_X, keys_of(tracks.tracks[0]));
        EXPECT_EQ(BALL_Y, keys_of(tracks.tracks[1]));
        EXPECT_EQ(BALL_Z, keys_of(tracks.tracks[2]));
        release_motion_tracks(&tracks);

        // A block left open takes the item's own lines up to the next item,
        // and none of the next item's.
        std::string open_blocks = "Channel 0\n{ Envelope\n  1\n  Key 1 0\n" + block(2, {{3, 0}});
        std::string text =
            "LWSC\n5\n" + null_item("N", open_blocks) + null_item("After", block(0, {{2, 0}}));
        EXPECT_EQ(
            with_line_ends("LWMO\n3\n\nNumChannels 1\n" + open_blocks, motion_line_ends(ends)),
            item_motion(with_line_ends(text, ends), 0));
    }
}

// --- Loading a file ----------------------------------------------------------

// A scene of exactly `size` bytes: nulls with a motion one after another,
// the last line filled up to the size.
std::string scene_of_size(size_t size) {
    std::string text = "LWSC\n5\n";
    for (int n = 0; text.size() + 400 < size; n++) {
        text += null_item(("Null " + std::to_string(n)).c_str(),
                          block(0, {{(double)n, 0}}) + block(1, {{1, 0}}) + block(2, {{2, 0}}));
    }
    return text + std::string(size - text.size(), 'x');
}

TEST(SceneFile, LoadsTheWholeFilePastItsFirstReadsRoom) {
    // Around the first read's room of 64 KiB, and past several doublings.
    for (size_t size : {65535, 65536, 65537, 131073, 300000}) {
        SCOPED_TRACE(size);
        std::string text = scene_of_size(size);
        TempFile file(text);
        Scene loaded;
        char reason[256] = "";
        ASSERT_EQ(SCENE_OK, scene_load(&loaded, file.path.c_str(), reason, sizeof reason));
        EXPECT_EQ(text, std::string((const char *)loaded.text, (size_t)loaded.size));
        std::vector<std::string> items = describe(loaded);
        EXPECT_EQ(scan(text).items, items);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ("null|Null " + std::to_string(items.size() - 1) + "|3", items.back());
        scene_release(&loaded);
    }
}

// --- The folder a run leaves -----------------------------------------------------

// --- The options end to end ------------------------------------------------------

const std::string TOOL = SKEILO_BINARY_DIR "/skeilo-path";
const std::string SCENE = SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws";

// A copy of `text` (LF line ends) with the line ends `ends`, as `name` in
// `dir`.
std::string scene_copy(const TempDir &dir, const std::string &name, const std::string &text,
                       LineEnds ends) {
    return dir.write(name, with_line_ends(text, ends));
}

void lists_and_extracts(LineEnds ends);

TEST(SceneTool, ListsTheItemsAndExtractsOneThatTheCommandReadsAsItsPath) {
    for (LineEnds ends : SCENE_LINE_ENDS) {
        SCOPED_TRACE(line_ends_name(ends));
        lists_and_extracts(ends);
    }
}

// --items of tests/fixtures/scene.lws at `scene`: the null and the bone
// below a parent are marked as going elsewhere in the scene, unless the
// ball's blocks are damaged, which leaves the bone below it unmeasured.
std::string fixture_items(const std::string &scene, int ball_whole = 1) {
    return std::string("1  object  Objects/ball.lwo  X 5  Y 5  Z 2\n"
                       "2  null    Null              X 2  Y 2  Z 1\n"
                       "3  null    Null              X 1  Y 1  Z 1  parent 2 Null  *"
                       "\n4  bone    Arm               X 1  Y 1  Z 1  parent 1 Objects/ball.lwo") +
           (ball_whole ? "  *" : "") +
           "\n5  light   Light             X 1  Y 1  Z 1\n"
           "6  camera  Camera            X 3  Y 2  Z 2\n"
           "* its path in the scene is not its own path: its parents move it "
           "(skeilo-path --world ITEM " +
           scene + " prints where it goes)\n";
}

void lists_and_extracts(LineEnds ends) {
    TempDir dir;
    std::string scene = scene_copy(dir, "scene.lws", read_file(SCENE), ends);
    ProgramRun items = run_program(TOOL + " --items " + shell_quote(scene));
    EXPECT_EQ(0, items.status) << items.err;
    EXPECT_EQ(fixture_items(scene), items.out);

    struct Case {
        const char *item;
        const char *listed;
        const char *points;
    } cases[] = {
        {"ball", "1  object  Objects/ball.lwo  X 5  Y 5  Z 2",
         "0 1 0\n1 0 -0.25\n2 1 -0.5\n3 0 -0.75\n4 1 -1\n"},
        {"3", "3  null    Null  X 1  Y 1  Z 1  parent 2 Null", "5 0 -5\n"},
        {"Camera", "6  camera  Camera  X 3  Y 2  Z 2", "0 1 -6\n1 1 -5.5\n2 1 -5\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        std::string out = dir.file(std::string(c.item) + ".mot");
        ProgramRun extract = run_program(TOOL + " --extract " + shell_quote(c.item) + " " +
                                         shell_quote(scene) + " " + shell_quote(out));
        EXPECT_EQ(0, extract.status) << extract.err;
        // The null below a moving parent is told where it goes in the scene.
        std::string moved = strcmp(c.item, "3") != 0
                                ? ""
                                : "note: item 3 (null Null) moves with its parent item 2 (null "
                                  "Null): its path in the scene departs from its own path by up "
                                  "to 3 (at time 2). For a curve of where it goes in the scene, "
                                  "bake it with skeilo-path --extract 3 " +
                                      scene + " OUT.mot --bake --world.\n";
        EXPECT_EQ("wrote " + out + ": " + c.listed + "\n" + moved, extract.out);
        EXPECT_EQ(0u, read_file(out).rfind(
                          with_line_ends("LWMO\n3\n\nNumChannels ", motion_line_ends(ends)), 0));
        ProgramRun path = run_program(TOOL + " " + shell_quote(out));
        EXPECT_EQ(0, path.status);
        EXPECT_EQ(c.points, path.out);
    }
    // The scene itself gives the path of its last item only: every item's
    // blocks replace the ones before. (The command's reader takes no CR
    // alone for a line end.)
    if (ends != LINE_ENDS_CR) {
        EXPECT_EQ(cases[2].points, run_program(TOOL + " " + shell_quote(scene)).out);
    }
}

void refuses_and_writes_nothing(LineEnds ends);

TEST(SceneTool, RefusesWhatItCannotDoAndWritesNothing) {
    for (LineEnds ends : BOTH_LINE_ENDS) {
        SCOPED_TRACE(line_ends_name(ends));
        refuses_and_writes_nothing(ends);
    }
}

void refuses_and_writes_nothing(LineEnds ends) {
    TempDir work;   // the runs' outputs and the other inputs
    TempDir folder; // where the motion files would go: only these two, as they were
    std::string scene_text = with_line_ends(read_file(SCENE), ends);
    std::string scene = folder.write("scene.lws", scene_text);
    std::string kept = folder.write("kept.mot", "kept");
    std::string out = shell_quote(folder.file("out.mot"));
    std::string old = work.write("old.lws", "LWSC\n2\n\nLoadObject Objects/ball.lwo\n");
    std::string motion = SKEILO_SOURCE_DIR "/examples/bouncing_ball.mot";
    std::string tool = TOOL + " ";
    struct Case {
        std::string arguments;
        int status;
        std::vector<std::string> said; // each stands in stderr
    } cases[] = {
        {"--extract Null " + shell_quote(scene) + " " + out,
         2,
         {"\"Null\" names 2 items of", "\n2  null    Null  X 2  Y 2  Z 1\n",
          "\n3  null    Null  X 1  Y 1  Z 1  parent 2 Null  *\n"}},
        {"--extract nothing " + shell_quote(scene) + " " + out,
         2,
         {"has no item named \"nothing\""}},
        {"--extract 7 " + shell_quote(scene) + " " + out, 2, {"has no item 7", "numbered 1 to 6"}},
        {"--extract 1 " + shell_quote(old) + " " + out,
         1,
         {"is a scene of format 2", "save it again"}},
        {"--items " + shell_quote(old), 1, {"is a scene of format 2"}},
        {"--items " + shell_quote(motion), 1, {"is not a scene file"}},
        {"--items " + shell_quote(work.file("missing.lws")),
         1,
         {"could not open file: ", "missing.lws: No such file"}},
        {"--extract 1 " + shell_quote(scene) + " " + shell_quote(scene),
         2,
         {"OUT.mot ", " is SCENE ", " itself (the same file)"}},
        {"--html " + shell_quote(scene) + " --scene " + shell_quote(scene),
         2,
         {"--html ", " is SCENE ", " itself (the same file)"}},
        {"--html " + shell_quote(work.file("p.html")) + " --scene " + shell_quote(old),
         1,
         {"is a scene of format 2"}},
        {"--extract 1 " + shell_quote(scene) + " " + shell_quote(folder.file("no/out.mot")),
         1,
         {"could not write file: ", "no/out.mot: No such file"}},
        {"--extract 1 " + shell_quote(scene),
         2,
         {"needs an item, a scene file and a motion file", "usage:"}},
        {"--extract '' " + shell_quote(scene) + " " + out, 2, {"needs an item"}},
        {"--items", 2, {"needs one scene file"}},
        {"--tracks --items " + shell_quote(scene), 2, {"--tracks does not go with --items"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        ProgramRun result = run_program(tool + c.arguments);
        EXPECT_EQ(c.status, result.status);
        EXPECT_EQ("", result.out);
        for (const std::string &text : c.said) {
            EXPECT_NE(std::string::npos, result.err.find(text)) << result.err;
        }
        EXPECT_EQ((std::vector<std::string>{"kept.mot", "scene.lws"}), folder_entries(folder.path));
    }
    // A listing that cannot be written fails the run.
    EXPECT_EQ(1, run_program("(" + tool + "--items " + shell_quote(scene) + " >/dev/full)").status);
    // A write that fails half way leaves the file it would replace. (The
    // limit of 512 bytes cuts the item's motion of 879 bytes, not the message.)
    ProgramRun full = run_program("trap '' XFSZ; ulimit -f 1; " + tool + "--extract 1 " +
                                  shell_quote(scene) + " " + shell_quote(kept));
    EXPECT_EQ(1, full.status);
    EXPECT_NE(std::string::npos,
              full.err.find("could not write file: " + kept + ": File too large"));
    EXPECT_EQ((std::vector<std::string>{"kept.mot", "scene.lws"}), folder_entries(folder.path));
    EXPECT_EQ("kept", read_file(kept));
    EXPECT_EQ(scene_text, read_file(scene));
}

TEST(SceneTool, WarnsOfADamagedItemAndRefusesToTakeItOut) {
    // The fixture with the ball's blocks damaged: the words of the damage
    // and the line that --items shows in place of the keys.
    const std::string fixture = read_file(SCENE);
    struct Damage {
        const char *name;
        std::string text;
        std::string words;
        int64_t line;
    };
    std::vector<Damage> damages;
    {
        // The brace that closes the block of channel 3 gone.
        std::string text = fixture;
        text.erase(text.find("\n}\n", text.find("Channel 3\n")) + 1, 2);
        int64_t line = line_of(text, "Channel 3");
        damages.push_back({"a block not closed", text,
                           "the channel block at line " + std::to_string(line) +
                               " is not closed before the next item, at line " +
                               std::to_string(line_of(text, "AddNullObject")),
                           line});
    }
    {
        // A slip of the keyboard in the Channel line of channel 1.
        std::string text = fixture;
        text.replace(text.find("Channel 1\n"), 7, "Chanel");
        int64_t line = line_of(text, "Chanel 1");
        damages.push_back({"a misspelt Channel line", text,
                           "line " + std::to_string(line) +
                               " stands where the Channel line of the channel block at line " +
                               std::to_string(line + 1) + " should be",
                           line});
    }
    {
        // A blank line before the block of channel 2.
        std::string text = fixture;
        text.insert(text.find("Channel 2\n"), "\n");
        int64_t line = line_of(text, "Channel 2") - 1;
        damages.push_back({"a blank line among the blocks", text,
                           "line " + std::to_string(line) +
                               " stands among the channel blocks, where a Channel line should be "
                               "(the next one is at line " +
                               std::to_string(line + 1) + ")",
                           line});
    }
    for (const Damage &damage : damages) {
        for (LineEnds ends : SCENE_LINE_ENDS) {
            SCOPED_TRACE(std::string(damage.name) + ", " + line_ends_name(ends));
            TempDir dir;
            std::string scene = scene_copy(dir, "scene.lws", damage.text, ends);
            ProgramRun items = run_program(TOOL + " --items " + shell_quote(scene));
            EXPECT_EQ(0, items.status);
            // Every item is still there; the ball is marked, not given the
            // counts of its blocks before the damage.
            std::string listed = fixture_items(scene, 0);
            listed.replace(listed.find("X 5  Y 5  Z 2"), 13,
                           "damaged at line " + std::to_string(damage.line));
            EXPECT_EQ(listed, items.out);
            EXPECT_NE(std::string::npos,
                      items.err.find(
                          "item 1 (object Objects/ball.lwo) is damaged: " + damage.words + "."))
                << items.err;

            // Taken out as it is or baked, it is refused with the line.
            std::string out = dir.file("ball.mot");
            for (const char *bake : {"", " --bake"}) {
                ProgramRun ball = run_program(TOOL + " --extract 1 " + shell_quote(scene) + " " +
                                              shell_quote(out) + bake);
                EXPECT_EQ(1, ball.status);
                EXPECT_EQ("", ball.out);
                EXPECT_NE(
                    std::string::npos,
                    ball.err.find("item 1 (object Objects/ball.lwo) cannot be taken out whole: " +
                                  damage.words + "."))
                    << ball.err;
                EXPECT_EQ(std::vector<std::string>{"scene.lws"}, folder_entries(dir.path));
            }
            // The items after it are whole.
            ProgramRun null =
                run_program(TOOL + " --extract 2 " + shell_quote(scene) + " " + shell_quote(out));
            EXPECT_EQ(0, null.status) << null.err;
            EXPECT_EQ("", null.err);
        }
    }
}

TEST(SceneTool, ShowsNamesSafelyAndSaysWhenThereIsNoItem) {
    TempDir dir;
    std::string motion_lines = motion("ObjectMotion", {{1, 0}}, {{2, 0}}, {{3, 0}});
    // An escape sequence that would recolour the terminal, a tab, and a
    // name of two-byte characters, which takes one column each.
    std::string scene =
        dir.write("names.lws", "LWSC\n5\nAddNullObject \x1b[31mred\n" + motion_lines +
                                   "AddNullObject a\tb\n" + motion_lines +
                                   "AddNullObject \xd0\x9c\xd1\x8f\n" + motion_lines);
    ProgramRun items = run_program(TOOL + " --items " + shell_quote(scene));
    EXPECT_EQ(0, items.status);
    EXPECT_EQ("1  null    \\x1b[31mred  X 1  Y 1  Z 1\n"
              "2  null    a\\x09b       X 1  Y 1  Z 1\n"
              "3  null    \xd0\x9c\xd1\x8f           X 1  Y 1  Z 1\n",
              items.out);
    ProgramRun wrong = run_program(TOOL + " --extract \"$(printf '\\033[2J')\" " +
                                   shell_quote(scene) + " " + shell_quote(dir.file("out.mot")));
    EXPECT_EQ(2, wrong.status);
    EXPECT_NE(std::string::npos, wrong.err.find("has no item named \"\\x1b[2J\"")) << wrong.err;

    std::string empty = dir.write("empty.lws", "LWSC\n5\n\nAddNullObject N\nShowObject 6 3\n");
    ProgramRun listed = run_program(TOOL + " --items " + shell_quote(empty));
    EXPECT_EQ(0, listed.status);
    EXPECT_EQ("", listed.out);
    EXPECT_EQ("skeilo-path: " + empty + " has no item with a motion\n", listed.err);
    for (const char *item : {"1", "N"}) {
        ProgramRun extract = run_program(TOOL + " --extract " + item + " " + shell_quote(empty) +
                                         " " + shell_quote(dir.file("out.mot")));
        EXPECT_EQ(2, extract.status);
        EXPECT_EQ("skeilo-path: " + empty + " has no item with a motion\n", extract.err);
    }
    EXPECT_EQ((std::vector<std::string>{"empty.lws", "names.lws"}), folder_entries(dir.path));
}

// Runs an option in this process with `heap` under it, the messages sent
// away.
int run_option_on(std::vector<std::string> arguments, CheckedHeap *heap) {
    arguments.insert(arguments.begin(), "skeilo-path");
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(&argument[0]);
    }
    return run_with_output_dropped([&] {
        ToolOptions options;
        char message[256];
        EXPECT_EQ(OPTIONS_OK, parse_tool_options((int)argv.size(), argv.data(), &options, message,
                                                 sizeof message));
        checked_heap_install(heap);
        return options.command == COMMAND_ITEMS
                   ? list_items(options.file)
                   : extract_item(options.item, options.file, options.out, options.bake,
                                  options.fps);
    });
}

void refused_allocations_end_the_run(LineEnds ends);

TEST(SceneTool, EveryRefusedAllocationEndsTheRunWithNothingWrittenAndNothingHeld) {
    for (LineEnds ends : BOTH_LINE_ENDS) {
        SCOPED_TRACE(line_ends_name(ends));
        refused_allocations_end_the_run(ends);
    }
}

void refused_allocations_end_the_run(LineEnds ends) {
    TempDir dir;
    std::string out = dir.file("ball.mot");
    std::string scene = scene_copy(dir, "scene.lws", read_file(SCENE), ends);
    std::string whole;
    {
        CheckedHeap heap;
        ASSERT_EQ(0, run_option_on({"--extract", "ball", scene, out}, &heap));
        EXPECT_EQ("", checked_heap_finish(&heap));
        whole = read_file(out);
        ASSERT_NE("", whole);
    }
    for (const char *option : {"--extract", "--items"}) {
        int refused = 0;
        for (int fail_at = 0;; fail_at++) {
            SCOPED_TRACE(std::string(option) + " refusing call " + std::to_string(fail_at));
            unlink(out.c_str());
            CheckedHeap heap;
            heap.fail_at = fail_at;
            int status = strcmp(option, "--items") == 0
                             ? run_option_on({option, scene}, &heap)
                             : run_option_on({option, "ball", scene, out}, &heap);
            EXPECT_EQ("", checked_heap_finish(&heap)); // nothing held, nothing released twice
            if (heap.requests <= fail_at) {
                EXPECT_EQ(0, status); // every call was granted: the run is complete
                break;
            }
            // A refused key array leaves that channel empty, as in the
            // command; any other refusal ends the run.
            refused += status == 1;
            EXPECT_TRUE(status == 0 || status == 1);
            if (strcmp(option, "--extract") == 0) {
                EXPECT_EQ(status == 0 ? whole : "", read_file(out));
            }
        }
        EXPECT_GT(refused, 0);
    }
}

} // namespace
