// An account in plain words of how the command reads one motion file: which
// block gives each channel, what its count and key lines gave, what was
// replaced, skipped or repeated, and what the path comes to. It is gathered
// from the reader itself, through the reader's observer, while the reader
// reads the file for the preview; a second stream over the same file only
// numbers the lines and reads the file's kind and version (the old motion
// layout). A scene's items are the ones scene/ finds, as --items lists
// them, matched to the blocks by line number. What is unusual is decided
// once, as one list of findings (account/findings.h), which both the report
// and the picture's notes print.
#ifndef SKEILO_ACCOUNT_H
#define SKEILO_ACCOUNT_H

#include <stdio.h>

#include <string>
#include <vector>

#include "motion/motion_reader.h"
#include "scene/scene.h"

struct FileAccount;

// Starts an account of the file `name` (opened again here to number its
// lines). Returns null when the file cannot be opened.
FileAccount *account_start(const char *name);

// The observer to hand to read_motion_file_observed for this account.
const ReadObserver *account_observer(FileAccount *account);

// Completes the account from what the reader returned and the path the
// caller made of it with resample_path (`path_made` 0 when that gave no path:
// the account then counts the points the path would have).
void account_finish(FileAccount *account, const MotionTracks *tracks, const PathPoint *points,
                    int32_t count, int path_made);

// 1 when the file is a scene: its blocks belong to its items, which the
// caller loads and hands to account_assign_items after account_finish.
int account_is_scene(const FileAccount *account);

// Tells each block of a scene which item it follows.
void account_assign_items(FileAccount *account, const Scene *scene);

// The report, as --explain prints it.
void account_print(const FileAccount *account, FILE *out);

// What the picture of the path should warn about, one short line each;
// empty when nothing is unusual.
std::vector<std::string> account_warnings(const FileAccount *account);

// Adds what the account's own reading cannot see (how the curve compares
// with the motion as the host evaluates it): `paragraph`, when not empty, is
// printed before the verdict; `warning` and `advice`, when not empty, make a
// finding after the account's own (a note of the picture, and the verdict
// when no finding of the account's own comes first).
void account_add_note(FileAccount *account, const std::string &paragraph,
                      const std::string &warning, const std::string &advice);

// The scene item (its index among the scene's items with a motion) whose
// channels the whole curve takes, or -1 when the file is no scene, its
// items are not known, or the channels come from several items or none.
int account_shown_item(const FileAccount *account);

// Adds `advice` to the verdict that points at the scene item whose
// channels the curve takes (after the advice to take out the item wanted).
void account_add_shown_item_advice(FileAccount *account, const std::string &advice);

void account_free(FileAccount *account);

#endif
