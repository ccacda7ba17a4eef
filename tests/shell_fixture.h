// Motion files and scratch directories for the shell and host tests.
#ifndef SKEILO_TEST_SHELL_FIXTURE_H
#define SKEILO_TEST_SHELL_FIXTURE_H

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "include/skeilo_types.h"
#include "tests/temp_file.h"

struct ChannelKeys {
    int channel;
    std::vector<MotionKey> keys; // {value, time}
};

// A motion file with a block for each channel given, in the given order, laid
// out as the host writes them.
inline std::string motion_text(const std::vector<ChannelKeys> &channels) {
    std::string text = "LWMO\n3\n\nNumChannels " + std::to_string(channels.size()) + "\n";
    for (const ChannelKeys &c : channels) {
        text += "Channel " + std::to_string(c.channel) + "\n{ Envelope\n  " +
                std::to_string(c.keys.size()) + "\n";
        for (const MotionKey &key : c.keys) {
            char line[128];
            snprintf(line, sizeof line, "  Key %.17g %.17g 0 0 0 0 0 0 0\n", key.value, key.time);
            text += line;
        }
        text += "  Behaviors 1 1\n}\n";
    }
    return text;
}

#endif
