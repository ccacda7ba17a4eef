// The channel blocks of a motion file read in full, as the host keeps them:
// every key with its shape and parameters, and each envelope's behaviours
// before its first key and after its last. Tool-side only: the command reads
// value and time alone and draws straight lines between keys.
#ifndef SKEILO_ENVELOPE_H
#define SKEILO_ENVELOPE_H

#include <stdint.h>

// A span takes its shape from the key that ends it.
enum EnvelopeShape {
    SHAPE_TCB,
    SHAPE_HERMITE,
    SHAPE_BEZIER,
    SHAPE_LINEAR,
    SHAPE_STEPPED,
    SHAPE_BEZIER_2D,
    SHAPE_COUNT
};

// What an envelope does before its first key and after its last.
enum EnvelopeBehaviour {
    BEHAVIOUR_RESET,
    BEHAVIOUR_CONSTANT,
    BEHAVIOUR_REPEAT,
    BEHAVIOUR_OSCILLATE,
    BEHAVIOUR_OFFSET_REPEAT,
    BEHAVIOUR_LINEAR,
    BEHAVIOUR_COUNT
};

enum { ENVELOPE_KEY_PARAMS = 6 };

// "Key VALUE TIME SHAPE P1 P2 P3 P4 P5 P6". params[0] is P1.
struct EnvelopeKey {
    double value;
    double time;
    int shape; // an EnvelopeShape
    double params[ENVELOPE_KEY_PARAMS];
};

// One channel block. Its keys are in time order (equal times allowed).
struct Envelope {
    int32_t channel;   // the number on its "Channel N" line
    int64_t line;      // that line's number, counting from 1
    EnvelopeKey *keys; // heap_alloc'd; null when count is 0
    int32_t count;
    int pre; // an EnvelopeBehaviour
    int post;
    // What its count line says: `count`, unless the block's key lines
    // disagree with it and it was read by its key lines (which only a
    // channel the command does not read may be).
    int64_t count_written;
};

// Every channel block of a file, in file order, channel numbers distinct.
struct EnvelopeSet {
    Envelope *envelopes; // heap_alloc'd; null when count is 0
    int32_t count;
};

// The envelope of `channel`, or null when the set has none.
const Envelope *envelope_of_channel(const EnvelopeSet *set, int32_t channel);

void envelope_set_release(EnvelopeSet *set);

// The words for a shape or a behaviour ("TCB", "offset repeat", ...).
const char *envelope_shape_name(int shape);
const char *envelope_behaviour_name(int behaviour);

#endif
