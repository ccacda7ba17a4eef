// The check of the envelope fuzz target and its kept inputs: the reader,
// the evaluation and the bake on arbitrary bytes.
#ifndef SKEILO_TESTKIT_ENVELOPE_CHECK_H
#define SKEILO_TESTKIT_ENVELOPE_CHECK_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// The first byte picks the input: even, the rest as a motion file as it
// is; odd, a motion file of well-formed blocks built from the rest (shapes,
// behaviours, times that repeat, values and parameters from tiny to near
// the double range, a count in channel 3 that is not its key lines), which
// must be read whole, each block by its key lines. Whatever the reader
// accepts must then evaluate to a
// finite value at every time tried, to each key's value (the first key of
// its time) at its time, and bake into a file that the command reads as the
// evaluated path bit for bit. Returns what failed, or the empty text.
std::string check_envelope(const uint8_t *data, size_t size);

#endif
