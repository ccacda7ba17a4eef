// Reading the channel blocks of a motion file (or of a scene item's motion)
// by their structure, and refusing what does not have it. A block is
//
//   Channel N
//   { Envelope
//     COUNT
//     Key VALUE TIME SHAPE P1 P2 P3 P4 P5 P6     (COUNT lines)
//     Behaviors PRE POST
//   }
//
// Lines outside blocks (the header, "NumChannels", a scene's other lines)
// are passed over. Lines end in LF or CR LF; blanks and tabs separate words.
#ifndef SKEILO_ENVELOPE_READER_H
#define SKEILO_ENVELOPE_READER_H

#include <stdint.h>

#include "envelope/envelope.h"

enum EnvelopeReadResult {
    ENVELOPE_READ_OK,
    ENVELOPE_READ_REFUSED, // the problem says where and what was expected
    ENVELOPE_READ_NO_MEMORY,
};

enum { ENVELOPE_PROBLEM_SIZE = 240 };

// Why a file was refused: the line (counting from 1; 0 for the file as a
// whole) and what stands there in place of what was expected. The text is
// plain ASCII and never quotes the file.
struct EnvelopeProblem {
    int64_t line;
    char text[ENVELOPE_PROBLEM_SIZE];
};

// Reads every block of the `size` bytes. Returns an EnvelopeReadResult; the
// set is to be released whatever the result. Refused: a block that is not
// of the shape above (a shape or behaviour outside 0-5, a value, time or
// parameter that is not a finite number, a missing line), two blocks of one
// channel, or key times that fall. A count other than the number of key
// lines that follow it is refused in the blocks of channels 0, 1 and 2,
// which the command reads by their counts; any other block is read by its
// key lines, as the host has been seen to write a count of 0 before a key
// line in rotation and scale blocks (its count_written tells).
int envelope_read_blocks(const unsigned char *bytes, int64_t size, EnvelopeSet *set,
                         EnvelopeProblem *problem);

// envelope_read_blocks, and then the command's own reader over the same
// bytes must take exactly these keys for channels 0, 1 and 2 (same count,
// same values and times bit for bit). Where it takes other ones (a block of
// Channel 10 to 29 read as channel 1 or 2, a key line it splits or reads
// otherwise), the file is refused: the difference between the command's
// curve and the evaluated path would not be the interpolation alone.
int envelope_read(const unsigned char *bytes, int64_t size, EnvelopeSet *set,
                  EnvelopeProblem *problem);

#endif
