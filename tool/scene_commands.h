// The preview tool's scene options:
//
//   skeilo-path --items SCENE                  the items that have a motion
//   skeilo-path --extract ITEM SCENE OUT.mot   one item's motion as a file
#ifndef SKEILO_SCENE_COMMANDS_H
#define SKEILO_SCENE_COMMANDS_H

// Runs the option in argv[0] ("--items" or "--extract") with the arguments
// after it. `usage` is the tool's usage text. Returns the exit status: 0, 1
// when a file cannot be read or written or is no scene of a usable format,
// 2 for arguments that name no file or item (or more than one item).
int run_scene_option(int argc, char **argv, const char *usage);

#endif
