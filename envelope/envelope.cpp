// The envelope set's lookups and words.
#include "envelope/envelope.h"

#include "platform/heap.h"

const Envelope *envelope_of_channel(const EnvelopeSet *set, int32_t channel) {
    // The search runs in file order. Channel numbers in a set are distinct, so the first match is
    // the only one.
    for (int32_t i = 0; i < set->count; i++) {
        if (set->envelopes[i].channel == channel) {
            return &set->envelopes[i];
        }
    }
    return nullptr;
}

void envelope_set_release(EnvelopeSet *set) {
    for (int32_t i = 0; i < set->count; i++) {
        heap_free(set->envelopes[i].keys);
    }
    // After the key blocks, the array goes too, and the set is left empty with no array and a
    // count of 0.
    heap_free(set->envelopes);
    set->envelopes = nullptr;
    set->count = 0;
}

const char *envelope_shape_name(int shape) {
    static const char *const NAMES[SHAPE_COUNT] = {"TCB",    "Hermite", "Bezier",
                                                   "linear", "stepped", "2-D Bezier"};
    // Values outside the enum, such as a shape read from a file, give "unknown" instead of reading
    // past the table.
    return shape >= 0 && shape < SHAPE_COUNT ? NAMES[shape] : "unknown";
}

const char *envelope_behaviour_name(int behaviour) {
    static const char *const NAMES[BEHAVIOUR_COUNT] = {"reset",     "constant",      "repeat",
                                                       "oscillate", "offset repeat", "linear"};
    return behaviour >= 0 && behaviour < BEHAVIOUR_COUNT ? NAMES[behaviour] : "unknown";
}
