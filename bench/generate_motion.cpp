// skeilo-bench-gen: writes a baked motion file as the host saves one: nine
// channels (position, rotation, scale), a key every frame, each channel block
// made of its marker, the envelope line, the key count, the key lines and the
// behaviour line.
//
//   skeilo-bench-gen [--different] KEYS FILE
//
// With --different, channels 0, 1 and 2 are keyed a third of a frame apart,
// so no two of them share a key time and the path gets 3 * KEYS points;
// otherwise all channels share the frame times and the path gets KEYS points.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "motion/motion_reader.h"

static const double FRAMES_PER_SECOND = 30.0;

// A smooth motion with a little deterministic jitter, so that the values have
// as many digits as real baked motion does.
static double channel_value(int channel, long frame) {
    double phase = (double)frame * (0.011 + 0.003 * channel) + channel;
    double jitter =
        (double)((frame * 2654435761u + (unsigned long)channel * 40503u) % 1000u) * 1e-6;
    return (channel < 6 ? 2.5 : 0.25) * sin(phase) + (channel >= 6 ? 1.0 : 0.0) + jitter;
}

static double channel_time(int channel, long frame, int different) {
    double offset = different && channel < 3 ? channel / 3.0 : 0.0;
    return ((double)frame + offset) / FRAMES_PER_SECOND;
}

int main(int argc, char **argv) {
    int different = 0;
    int arg = 1;
    if (arg < argc && strcmp(argv[arg], "--different") == 0) {
        different = 1;
        arg++;
    }
    if (argc - arg != 2) {
        fputs("usage: skeilo-bench-gen [--different] KEYS FILE\n", stderr);
        return 2;
    }
    char *end = nullptr;
    long keys = strtol(argv[arg], &end, 10);
    if (*end != '\0' || keys < 1 || keys > 100000000L) {
        fprintf(stderr, "skeilo-bench-gen: bad key count %s\n", argv[arg]);
        return 2;
    }
    FILE *out = fopen(argv[arg + 1], "wb");
    if (out == nullptr) {
        perror(argv[arg + 1]);
        return 1;
    }
    static char buffer[1 << 20];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);

    char header[MOTION_HEADER_SIZE];
    format_motion_header(header, 9, "\n");
    fputs(header, out);
    for (int channel = 0; channel < 9; channel++) {
        fprintf(out, "Channel %d\n{ Envelope\n  %ld\n", channel, keys);
        for (long frame = 0; frame < keys; frame++) {
            fprintf(out, "  Key %.9g %.9g 0 0 0 0 0 0 0\n", channel_value(channel, frame),
                    channel_time(channel, frame, different));
        }
        fputs("  Behaviors 1 1\n}\n", out);
    }
    if (fclose(out) != 0) {
        perror(argv[arg + 1]);
        return 1;
    }
    return 0;
}
