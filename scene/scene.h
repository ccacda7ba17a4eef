// Scene files (.lws) for the preview tool. A scene keeps the motion of every
// item, each as a motion line ("ObjectMotion", "LightMotion", ...) followed
// by its channel blocks, one item after another. The command given a scene
// would read all those blocks as one motion, each item's replacing the one
// before; this code finds the items and cuts one item's blocks out into a
// motion file of its own, which the command reads as that item's path.
//
// Only the layout of a scene around its items is read here: the item lines,
// the name lines and where each item's channel blocks begin and end. What
// the blocks hold is left to the motion reader.
//
// An item's channel blocks are found by their braces, every brace of a line
// counted (those inside a quoted text excepted), and they never reach past
// the next item: a block whose braces do not close before the next item's
// line (or the end of the text), a channel line without its block, or a
// brace that closes no block leaves the item damaged, with the line where
// it is. So does what would make the host lose its place in the item's
// blocks, which it reads as a Channel line and its block, again and again:
// after the last block found, a "{ Envelope" block with no Channel line
// before it (a line that introduces another envelope, "... (envelope)",
// excepted), or any line followed, before the next item, by another Channel
// line.
//
// Offsets count bytes of the text as it is, line ends and a UTF-8 byte order
// mark included. A line ends at an LF, a CR LF or a CR alone, as the host
// reads lines.
#ifndef SKEILO_SCENE_H
#define SKEILO_SCENE_H

#include <stddef.h>
#include <stdint.h>

// A scene's first line holds this word alone; the line after it, its
// version: a whole number of at most SCENE_VERSION_DIGITS digits.
#define SCENE_HEADER_WORD "LWSC"
enum { SCENE_VERSION_DIGITS = 6 };
// Scenes of earlier versions keep their motions without channel blocks.
enum { SCENE_FIRST_BLOCK_VERSION = 3 };

enum SceneItemKind { SCENE_OBJECT, SCENE_NULL, SCENE_LIGHT, SCENE_CAMERA, SCENE_BONE };

// What is wrong with an item's channel blocks.
enum SceneDamage {
    SCENE_WHOLE,             // nothing
    SCENE_BLOCK_NOT_CLOSED,  // a block's braces do not close before the next item or the end
    SCENE_BLOCK_MISSING,     // a channel line with no braced block after it
    SCENE_BRACE_UNOPENED,    // a closing brace with no block open
    SCENE_BLOCK_UNNAMED,     // a "{ Envelope" block after the blocks with no Channel line before it
    SCENE_LINE_AMONG_BLOCKS, // a line that is no Channel line before more of the item's blocks
};

// One item that has a motion. Offsets count bytes from the start of the
// scene's text.
struct SceneItem {
    int32_t node;        // the item in the scene's tree (Scene::nodes)
    int kind;            // a SceneItemKind
    int64_t added_at;    // the line that adds it ("AddCamera ...")
    int64_t line;        // that line's number, counting from 1
    int64_t name_start;  // the name as the scene gives it (an object's is its file)
    int64_t name_length; // 0 when the scene gives none
    int64_t blocks_start;
    int64_t blocks_end; // its channel blocks, whole lines with their line ends
    int32_t channels;   // how many blocks that is
    int crlf;           // its motion line ends in a CR (before an LF or alone)
    // The first damage of its blocks, when there is one: its kind, the line
    // where it is (the damaged block's channel line, or the line of the
    // brace) by offset and number, and, for a block not closed, where it was
    // cut off: the next item's line, or the text's size and its line count
    // plus one at the end of the text.
    int damage; // a SceneDamage
    int64_t damage_at;
    int64_t damage_line;
    int64_t cut_at;
    int64_t cut_line;
};

// --- The items as a tree ------------------------------------------------------
//
// Every item line of the scene makes a node, whether the item has a motion or
// not, in file order. An item is known to the others by its id: the digit of
// its kind in the top four bits and a number below. Format 3 writes no ids:
// objects (nulls among them), lights, cameras and bones are each numbered
// from 0 in file order. From format 4 on an item line may carry its id (eight
// hex digits after the word; for "LoadObjectLayer" after the layer number),
// which is then taken as written; a line without one keeps the numbering.
//
// "ParentItem ID" names the item's parent, which may stand later in the
// file; "PivotPosition X Y Z" (older files: "PivotPoint") its pivot. An item
// whose parent is not in the scene, whose parents come back to it, or whose
// parent is a bone has no place in the tree, and neither has any item below
// it; the other items keep theirs. Where two items carry one id, the first
// in the file is the one a parent line names.
enum { SCENE_ID_KIND_SHIFT = 28 };
#define SCENE_ID_NUMBER_MASK 0x0FFFFFFFu

// Why an item has no place in the tree.
enum SceneParentFault {
    SCENE_PARENT_FINE,
    SCENE_PARENT_MISSING, // "ParentItem" names no item of the scene (or is no id)
    SCENE_PARENT_LOOP,    // following the parents comes back to an item
    SCENE_PARENT_BONE,    // the parent is a bone
};

// What the host may add to an item's motion that its channels do not hold.
// For each, where the scene says so (SceneNode::setting_at).
enum SceneHostSetting {
    SCENE_SETTING_H_CONTROLLER, // "HController" other than 0: targeting, path alignment, IK
    SCENE_SETTING_P_CONTROLLER,
    SCENE_SETTING_B_CONTROLLER,
    SCENE_SETTING_TARGET,         // "TargetItem"
    SCENE_SETTING_GOAL_OBJECT,    // "GoalObject"
    SCENE_SETTING_IK_ANCHOR,      // "IKAnchor" other than 0
    SCENE_SETTING_FULL_TIME_IK,   // "FullTimeIK" other than 0
    SCENE_SETTING_MOTION_PLUGIN,  // "Plugin ItemMotionHandler"
    SCENE_SETTING_CHANNEL_PLUGIN, // "Plugin ChannelHandler"
    SCENE_SETTING_PIVOT_ROTATION, // "PivotRotation" other than 0 0 0
    SCENE_SETTING_COUNT
};

struct SceneNode {
    int kind;           // a SceneItemKind
    uint32_t id;        // as written, or numbered
    int id_written;     // the item line carries it
    int64_t added_at;   // the item line
    int64_t line;       // its number
    int64_t name_start; // as for SceneItem
    int64_t name_length;
    int32_t motion; // its index among the scene's items with a motion, or -1
    // "ParentItem": whether there is one, the id it names (0 when it is no
    // id) and its line; the parent's node, or -1 (none, or not found).
    int has_parent;
    uint32_t parent_id;
    int64_t parent_line;
    int32_t parent;
    double pivot[3]; // 0 0 0 unless given
    // Whether the item has its place: SCENE_PARENT_FINE, or the fault and
    // the node where the parents go wrong (the item itself or an ancestor;
    // for a loop, an item on the loop).
    int fault; // a SceneParentFault
    int32_t fault_at;
    int32_t depth; // how many ancestors it has (0 while not FINE)
    // The line (offset and number) of each SceneHostSetting found between
    // the item line and the next item's; -1 and 0 when there is none.
    int64_t setting_at[SCENE_SETTING_COUNT];
    int64_t setting_line[SCENE_SETTING_COUNT];
};

struct Scene {
    const unsigned char *text; // the whole file
    int64_t size;
    int version;      // the number on the line after "LWSC"
    SceneItem *items; // the items with a motion, in scene order
    int32_t count;
    int32_t damaged;       // how many of them have damaged channel blocks
    unsigned char *loaded; // the text, when the scene owns it (released with the scene)
    SceneNode *nodes;      // every item, in scene order
    int32_t node_count;
};

enum SceneResult {
    SCENE_OK,
    SCENE_NO_MEMORY,
    SCENE_NOT_A_SCENE, // no header line first (after a byte order mark), or no version after it
    SCENE_OLD_FORMAT,  // a version before SCENE_FIRST_BLOCK_VERSION
};

// Finds the items of the scene in `text` (`size` bytes, which must outlive
// the scene). Returns a SceneResult; the scene is to be released whatever
// the result.
int scene_scan(Scene *scene, const unsigned char *text, int64_t size);

// 1 when the first line of `text` (after a UTF-8 byte order mark) is the
// scene header word alone: the text is a scene, of whatever version.
int scene_text_starts_scene(const unsigned char *text, int64_t size);

void scene_release(Scene *scene);

// The end of the line of the scene's text that starts at `at` (its line end
// left out), with where the next line starts in *next.
int64_t scene_line_end(const Scene *scene, int64_t at, int64_t *next);

// The number, from 1, of the line that holds the byte at `at`.
int64_t scene_line_number(const Scene *scene, int64_t at);

// The kind's word: "object", "null", "light", "camera" or "bone".
const char *scene_kind_name(int kind);

// Says in words what is wrong with the blocks of `item`, one of the scene's
// items, and where ("the channel block at line 41 is not closed before the
// next item, at line 80") into `buffer` (`size` bytes, terminated, cut when
// it does not fit). Writes the empty text for an item without damage.
void scene_damage_text(const Scene *scene, const SceneItem *item, char *buffer, size_t size);

// The items that `item` names: a number from 1 to the count (a text of
// digits only is always taken as a number), or a name. A name matches an
// item whose name it equals; an object's name is its file, so for objects
// it also matches the file's name without its folder, with or without its
// extension ("ball" and "ball.lwo" name "Objects/ball.lwo"). Returns how
// many items match and writes the indexes of the first `capacity` of them.
int32_t scene_find_items(const Scene *scene, const char *item, int32_t *found, int32_t capacity);

// The motion file of item `index`, as the host writes one: "LWMO", "3", an
// empty line and "NumChannels N", then the item's channel blocks copied byte
// for byte, except that a CR alone becomes CR LF: the command's reader, unlike
// the host, takes no CR alone for a line end. The header's lines end in CR LF
// when the item's motion line ends in a CR, in LF otherwise. Only the item's
// own lines are copied, also when its blocks are damaged. Returns 1 with a
// heap block in *bytes (heap_free) and its size, or 0 when the block cannot
// be had.
int scene_item_motion(const Scene *scene, int32_t index, unsigned char **bytes, int64_t *size);

// The channel blocks of item `index` alone, copied as scene_item_motion
// copies them (a CR alone becomes CR LF), so that a reader that takes only
// LF for a line end finds the same lines on the same line numbers as the
// scene reader. Returns 1 with a heap block in *bytes (heap_free) and its
// size, or 0 when the block cannot be had.
int scene_item_blocks(const Scene *scene, int32_t index, unsigned char **bytes, int64_t *size);

// --- The tree ---------------------------------------------------------------

// The node of the item with id `id` (the first of the file where two carry
// it), or -1.
int32_t scene_node_of_id(const Scene *scene, uint32_t id);

// The word of the scene line a setting comes from ("HController", "Plugin
// ItemMotionHandler", ...).
const char *scene_setting_word(int setting);

// A node in words for messages: "the null \"Carousel\" (10000001)", the
// name as the scene gives it (the caller makes it safe to print).
void scene_node_words(const Scene *scene, int32_t node, char *buffer, size_t size);

// Says why `node` has no place in the tree, naming the items ("the parent
// 10000007 of the object \"Horse\" (10000002), at line 40, is not in the
// scene"; for a loop every item on it), into `buffer` (`size` bytes,
// terminated, cut when it does not fit). The empty text for a node in place.
void scene_fault_text(const Scene *scene, int32_t node, char *buffer, size_t size);

// What a scene's "FramesPerSecond" line gives.
struct SceneFrameRate {
    double rate;   // a finite number above 0, or 0 when the scene has no usable one
    int64_t line;  // the line, or 0 when the scene has none
    char text[64]; // what stands after the word, blanks around it trimmed (cut to fit)
};

// The scene's "FramesPerSecond": its rate, its line and what it reads.
SceneFrameRate scene_frame_rate(const Scene *scene);

#endif
