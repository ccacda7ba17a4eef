#include "platform/text_stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void text_stream_attach(TextStream *stream, ByteSource source) {
    stream->source = source;
    stream->memory = nullptr;
    stream->memory_left = 0;
    stream->next = 0;
    stream->end = 0;
    stream->held_cr = 0;
    stream->source_done = 0;
    stream->at_end = 0;
    stream->failed = 0;
    // The fast line scans may read a whole piece of sixteen bytes that
    // reaches past the bytes read so far; they ignore what it finds there,
    // but the bytes must hold some value.
    for (int32_t i = 0; i < TEXT_STREAM_BUFFER_SIZE; i++) {
        stream->buffer[i] = 0;
    }
}

int text_stream_open(TextStream *stream, const char *name) {
    ByteSource source;
    if (!byte_source_open(&source, name)) {
        return 0;
    }
    text_stream_attach(stream, source);
    return 1;
}

void text_stream_attach_memory(TextStream *stream, const unsigned char *bytes, int64_t size) {
    ByteSource none;
    none.handle = -1;
    text_stream_attach(stream, none);
    // A non-null pointer is what marks a stream over memory, also with no bytes.
    static const unsigned char nothing = 0;
    stream->memory = bytes != nullptr ? bytes : &nothing;
    stream->memory_left = size > 0 ? size : 0;
}

void text_stream_close(TextStream *stream) {
    if (stream->memory == nullptr) {
        byte_source_close(&stream->source);
    }
}

// The next bytes of the stream's source, or of its memory, as
// byte_source_read gives them. Kept out of line: the line reads into which
// the refill is inlined then stay as they were without memory streams.
__attribute__((noinline)) static int32_t read_source(TextStream *stream, unsigned char *buffer,
                                                     int32_t size) {
    if (stream->memory == nullptr) {
        return byte_source_read(&stream->source, buffer, size);
    }
    int32_t got = stream->memory_left < size ? (int32_t)stream->memory_left : size;
    for (int32_t i = 0; i < got; i++) {
        buffer[i] = stream->memory[i];
    }
    stream->memory += got;
    stream->memory_left -= got;
    return got;
}

// Eight bytes at `bytes` as one word. Which byte lands where does not matter
// to the test below, which only asks whether any byte has a given value.
static inline uint64_t load_word(const unsigned char *bytes) {
    return (uint64_t)bytes[0] | (uint64_t)bytes[1] << 8 | (uint64_t)bytes[2] << 16 |
           (uint64_t)bytes[3] << 24 | (uint64_t)bytes[4] << 32 | (uint64_t)bytes[5] << 40 |
           (uint64_t)bytes[6] << 48 | (uint64_t)bytes[7] << 56;
}

// The index of the first byte equal to `target` in bytes[0, length), or
// length when there is none; it never reads past `length`. The line reader
// spends most of its time here, so it looks at many bytes at a time: sixteen
// with SSE2, then eight in a word, where a word that holds the target has a
// zero byte after the XOR and the zero-byte test is exact (no false alarms),
// so whole words are passed over safely and the byte loop finds the place.
static inline int32_t find_byte(const unsigned char *bytes, int32_t length, unsigned char target) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time where the compiler offers SSE2 (every x86-64
    // build, and i386 builds with SSE2 enabled).
    const __m128i wanted = _mm_set1_epi8((char)target);
    for (; i + 16 <= length; i += 16) {
        __m128i chunk = _mm_loadu_si128((const __m128i *)(bytes + i));
        int found = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted));
        if (found != 0) {
            return i + __builtin_ctz((unsigned)found); // lowest bit: first match
        }
    }
#endif
    const uint64_t ones = 0x0101010101010101ULL;
    const uint64_t highs = 0x8080808080808080ULL;
    const uint64_t pattern = ones * target;
    for (; i + 8 <= length; i += 8) {
        uint64_t word = load_word(bytes + i) ^ pattern;
        if (((word - ones) & ~word & highs) != 0) {
            break;
        }
    }
    while (i < length && bytes[i] != target) {
        i++;
    }
    return i;
}

// Copies `count` bytes, and nothing past them, from the stream's buffer into
// a line. With SSE2, sixteen at a time, the last sixteen overlapping the ones
// before when `count` is not a multiple of sixteen.
static inline void copy_bytes(char *to, const unsigned char *from, int32_t count) {
#if defined(__SSE2__)
    if (count >= 16) {
        for (int32_t k = 0; k + 16 < count; k += 16) {
            _mm_storeu_si128((__m128i *)(to + k), _mm_loadu_si128((const __m128i *)(from + k)));
        }
        _mm_storeu_si128((__m128i *)(to + count - 16),
                         _mm_loadu_si128((const __m128i *)(from + count - 16)));
        return;
    }
#endif
    for (int32_t k = 0; k < count; k++) {
        to[k] = (char)from[k];
    }
}

// Turns every CR LF pair in buffer[0, length) into one LF, in place, and
// returns the new length.
static int32_t join_crlf_pairs(unsigned char *buffer, int32_t length) {
    int32_t in = find_byte(buffer, length, '\r');
    int32_t out = in;
    for (; in < length; in++) {
        if (buffer[in] == '\r' && in + 1 < length && buffer[in + 1] == '\n') {
            continue;
        }
        buffer[out++] = buffer[in];
    }
    return out;
}

// Fills the buffer with the next translated bytes. Returns 1 when there is at
// least one byte to deliver, 0 when the source has nothing more. A CR that
// ends a chunk is held back until the next chunk shows whether an LF follows
// it; at the end of the source it is delivered as it is.
static int refill(TextStream *stream) {
    for (;;) {
        if (stream->source_done) {
            if (!stream->held_cr) {
                return 0;
            }
            stream->held_cr = 0;
            stream->buffer[0] = '\r';
            stream->next = 0;
            stream->end = 1;
            return 1;
        }
        int32_t carry = stream->held_cr ? 1 : 0;
        if (carry) {
            stream->buffer[0] = '\r';
        }
        int32_t got = read_source(stream, stream->buffer + carry, TEXT_STREAM_BUFFER_SIZE - carry);
        if (got <= 0) {
            if (got < 0) {
                stream->failed = 1;
            }
            // No more reads once the source has ended or failed.
            stream->source_done = 1;
            continue;
        }
        stream->held_cr = 0;
        int32_t length = join_crlf_pairs(stream->buffer, carry + got);
        if (stream->buffer[length - 1] == '\r') {
            stream->held_cr = 1;
            length--;
        }
        stream->next = 0;
        stream->end = length;
        if (length > 0) {
            return 1;
        }
    }
}

// What a read may tell besides the line: whether the line holds a given
// byte, and where the line stands in the stream's buffer.
struct ReadNotes {
    int wanted;        // the byte to look for (0 to 255), or -1: none
    int seen;          // the line holds it
    const char *whole; // the line in the buffer, or null (see text_stream_read_line_view)
};

// The line read of every entry point. The notes are taken from the bytes
// where they stand in the stream's buffer, not from the line just written:
// a wide load of fresh stores it does not lie within waits for them.
static inline int read_line(TextStream *stream, char *line, int32_t limit, ReadNotes *notes) {
    if (limit <= 0) {
        return 0;
    }
    int32_t room = limit - 1;
    int32_t copied = 0;
    int found = 0;
    const char *whole = nullptr;
    while (copied < room) {
        if (stream->next == stream->end && !refill(stream)) {
            // Ran into the end (an error is not the end of the file).
            if (!stream->failed) {
                stream->at_end = 1;
            }
            break;
        }
        int32_t available = stream->end - stream->next;
        int32_t take = room - copied < available ? room - copied : available;
        const unsigned char *from = stream->buffer + stream->next;
        // Find the newline first, then copy up to and including it.
        int32_t i = find_byte(from, take, '\n');
        int newline = i < take;
        if (newline) {
            i++;
        }
        if (notes != nullptr) {
            if (notes->wanted >= 0 && !found) {
                found = find_byte(from, i, (unsigned char)notes->wanted) < i;
            }
            if (copied == 0 && newline && available >= TEXT_STREAM_VIEW_SPAN) {
                whole = (const char *)from;
            }
        }
        copy_bytes(line + copied, from, i);
        copied += i;
        stream->next += i;
        if (newline) {
            break;
        }
    }
    if (copied == 0 && room > 0) {
        return 0; // nothing read: the caller's buffer is left as it was
    }
    line[copied] = '\0';
    if (notes != nullptr) {
        notes->seen = found;
        notes->whole = whole;
    }
    return 1;
}

int text_stream_read_line(TextStream *stream, char *line, int32_t limit) {
    return read_line(stream, line, limit, nullptr);
}

// The index of the first newline in bytes[0, length), or length when there
// is none, and in *holds whether `wanted` stands before it. With SSE2 it
// looks at sixteen bytes at a time, also where a piece reaches past `length`:
// the caller promises that `readable` bytes from `bytes` may be read (all
// initialised), and hits past `length` are masked off.
static inline int32_t find_line_end(const unsigned char *bytes, int32_t length, int32_t readable,
                                    unsigned char wanted, int *holds) {
    int32_t i = 0;
    unsigned seen = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i letter = _mm_set1_epi8((char)wanted);
    for (; i < length && i + 16 <= readable; i += 16) {
        __m128i chunk = _mm_loadu_si128((const __m128i *)(bytes + i));
        unsigned ends = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, newline));
        unsigned letters = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, letter));
        if (length - i < 16) {
            unsigned inside = (1u << (length - i)) - 1;
            ends &= inside;
            letters &= inside;
        }
        if (ends != 0) {
            int32_t at = __builtin_ctz(ends);
            *holds = (seen | (letters & ((1u << at) - 1))) != 0;
            return i + at;
        }
        seen |= letters;
    }
    if (i > length) {
        i = length; // the last piece reached past the end and held no newline
    }
#else
    (void)readable;
#endif
    for (; i < length && bytes[i] != '\n'; i++) {
        seen |= bytes[i] == wanted;
    }
    *holds = seen != 0;
    return i;
}

// Puts a line that stands in the stream's buffer into the caller's line.
static void copy_line(char *line, const unsigned char *from, int32_t length) {
    copy_bytes(line, from, length);
    line[length] = '\0';
}

int text_stream_read_line_holding(TextStream *stream, char *line, int32_t limit,
                                  unsigned char wanted, int *seen) {
    if (limit <= 0) {
        return 0;
    }
    int32_t room = limit - 1;
    if (room == 0) {
        // Every read succeeds with the empty text: one read is all there is.
        return read_line(stream, line, limit, nullptr) ? (*seen = 0, 1) : 0;
    }
    // The line passed over last, still only in the stream's buffer. It is
    // copied into `line` before anything may overwrite it (a refill) and
    // before returning, so that `line` ends up as the reads one by one
    // would have left it.
    const unsigned char *passed = nullptr;
    int32_t passed_length = 0;
    for (;;) {
        int32_t available = stream->end - stream->next;
        int32_t take = room < available ? room : available;
        const unsigned char *from = stream->buffer + stream->next;
        int holds = 0;
        int32_t i =
            find_line_end(from, take, TEXT_STREAM_BUFFER_SIZE - stream->next, wanted, &holds);
        if (i == take) {
            // The line does not end in what the buffer holds within the
            // limit: cut by the limit, crossing a refill or at the end of the
            // file. The ordinary read takes it.
            if (passed != nullptr) {
                copy_line(line, passed, passed_length);
            }
            ReadNotes notes = {wanted, 0, nullptr};
            if (!read_line(stream, line, limit, &notes)) {
                return 0;
            }
            if (notes.seen || stream->at_end) {
                *seen = notes.seen;
                return 1;
            }
            passed = nullptr;
            continue;
        }
        stream->next += i + 1;
        if (holds) {
            copy_line(line, from, i + 1);
            *seen = 1;
            return 1;
        }
        passed = from;
        passed_length = i + 1;
    }
}

int text_stream_read_line_view(TextStream *stream, char *line, int32_t limit, const char **view) {
    ReadNotes notes = {-1, 0, nullptr};
    if (!read_line(stream, line, limit, &notes)) {
        return 0;
    }
    *view = notes.whole;
    return 1;
}

int text_stream_at_end(const TextStream *stream) {
    return stream->at_end;
}
