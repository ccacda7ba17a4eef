// The motion file reader: one forward scan over the lines of the file that
// finds the blocks of channels 0, 1 and 2 by their marker texts and reads the
// lines after a marker by position: one dropped line, the count line, then as
// many key lines as the count says.
//
// The reader never fails as a whole. Whatever stands where a count or a key
// is expected is converted the same way, and a block that cannot be used
// leaves its channel empty.
#include "motion/motion_reader.h"

#include "platform/heap.h"
#include "motion/key_line.h"
#include "platform/byte_scan.h"
#include "platform/number.h"

// State of one scan.
struct ReaderState {
    TextStream *stream;
    const ReadObserver *observer; // null for the command
    MotionTracks result;
    int first_key; // no key has been read yet
    char line[LINE_BUFFER_SIZE];
};

// Which markers the text in the line buffer (LINE_BUFFER_SIZE bytes) contains
// anywhere before its terminator: bit N for "Channel N". One pass finds all
// three, where a search per marker would read every line of the other six
// channels three times.
static unsigned markers_in_line(const char *line) {
    unsigned found = 0;
    // Every byte of the buffer is initialised (the scan clears it first), so
    // the search for the marker's first letter may read whole pieces of it
    // past the terminator.
    for (int32_t at = find_letter_or_end(line, 0, LINE_BUFFER_SIZE, MARKER_PREFIX[0]);
         line[at] != '\0';
         at = find_letter_or_end(line, at + 1, LINE_BUFFER_SIZE, MARKER_PREFIX[0])) {
        // A mismatch at the terminator stops the comparison before any byte
        // past it is read.
        int i = 1;
        while (i < MARKER_PREFIX_LENGTH && line[at + i] == MARKER_PREFIX[i]) {
            i++;
        }
        char digit = line[at + i];
        if (i == MARKER_PREFIX_LENGTH && digit >= '0' && digit <= '2') {
            found |= 1u << (digit - '0');
        }
    }
    return found;
}

// startTime is the smallest time of every key stored, in any channel and
// including the keys of blocks that were later replaced.
static void fold_start_time(ReaderState *state, double time) {
    if (state->first_key) {
        state->result.startTime = time;
        state->first_key = 0;
    } else if (time <= state->result.startTime) {
        state->result.startTime = time;
    }
}

// The key of the key line just read, whose copy is in the line buffer and
// which `view` shows in the stream's buffer (or null). The usual line is read
// where it stands in the stream's buffer: its copy was written just now, and
// the wide loads of the quick parser would wait for those stores.
static MotionKey key_of_line(const ReaderState *state, const char *view) {
    MotionKey key;
    int quick = view != nullptr ? parse_plain_key_line(view, TEXT_STREAM_VIEW_SPAN, &key)
                                : parse_plain_key_line(state->line, LINE_BUFFER_SIZE, &key);
    return quick ? key : parse_key_line(state->line);
}

static void release_track(ChannelTrack *track) {
    heap_free(track->keys);
    track->keys = nullptr;
    track->count = 0;
}

// Reads the block of channel `channel` whose marker line has just been read.
// Leaves the last line it read in the line buffer.
static void read_channel_block(ReaderState *state, int channel) {
    ChannelTrack *track = &state->result.tracks[channel];
    const ReadObserver *observer = state->observer;
    if (observer != nullptr) {
        observer->block_found(observer->context, channel, state->line,
                              text_stream_position(state->stream));
    }

    // The line after the marker is dropped, whatever it holds. Failed reads
    // are not examined here: the buffer then keeps the line read before.
    text_stream_read_line(state->stream, state->line, SCAN_LINE_LIMIT);
    text_stream_read_line(state->stream, state->line, SCAN_LINE_LIMIT);
    double number = text_to_double(state->line, nullptr);
    int32_t count = count_from_number(number);
    if (observer != nullptr) {
        observer->count_read(observer->context, channel, state->line, number, count,
                             text_stream_position(state->stream));
        if (track->count > 0) {
            observer->block_replaced(observer->context, channel, track->count);
        }
    }

    // A later block for the same channel replaces the earlier one, even when
    // the later one turns out to be unusable.
    release_track(track);

    size_t bytes = 0;
    if (count < 0 || !heap_array_bytes(count, sizeof(MotionKey), &bytes)) {
        if (observer != nullptr) {
            observer->block_skipped(observer->context, channel);
        }
        return;
    }
    if (count == 0) {
        return; // an empty track needs no array
    }
    MotionKey *keys = (MotionKey *)heap_alloc(bytes);
    if (keys == nullptr) {
        if (observer != nullptr) {
            observer->block_skipped(observer->context, channel);
        }
        return;
    }

    int32_t i = 0;
    for (; i < count; i++) {
        const char *view = nullptr;
        if (!text_stream_read_line_view(state->stream, state->line, KEY_LINE_LIMIT, &view)) {
            break;
        }
        keys[i] = key_of_line(state, view);
        fold_start_time(state, keys[i].time);
        if (observer != nullptr) {
            observer->key_read(observer->context, channel, i, state->line, keys[i],
                               key_line_holds_key(state->line),
                               text_stream_position(state->stream));
        }
    }
    if (i < count) {
        // The file ended (or failed) inside the block. No later read can
        // succeed, so every remaining key is parsed from the line read last,
        // which the buffer still holds: parse it once and repeat it. Folding
        // the same time again would not move startTime.
        MotionKey repeated = key_of_line(state, nullptr);
        fold_start_time(state, repeated.time);
        if (observer != nullptr) {
            observer->keys_repeated(observer->context, channel, i, count, repeated,
                                    key_line_holds_key(state->line),
                                    text_stream_position(state->stream));
        }
        for (; i < count; i++) {
            keys[i] = repeated;
        }
    }

    track->keys = keys;
    track->count = count;
}

MotionTracks read_motion_file(TextStream *stream) {
    return read_motion_file_observed(stream, nullptr);
}

MotionTracks read_motion_file_observed(TextStream *stream, const ReadObserver *observer) {
    ReaderState state;
    state.stream = stream;
    state.observer = observer;
    for (int channel = 0; channel < 3; channel++) {
        state.result.tracks[channel].keys = nullptr;
        state.result.tracks[channel].count = 0;
    }
    state.result.startTime = 0.0;
    state.first_key = 1;
    // Cleared whole, not just terminated: markers_in_line reads the buffer in
    // pieces that may reach past the terminator.
    for (int i = 0; i < LINE_BUFFER_SIZE; i++) {
        state.line[i] = '\0';
    }

    int stop = 0;
    while (!text_stream_at_end(stream) && !stop) {
        // Lines without the marker's first letter hold no marker, and that
        // is nearly every line: the read passes over them in one go, as if
        // each had been read and tested here. A failed read ends the scan,
        // but only after this iteration's marker tests have run once more on
        // the line read last (which may hold a marker, so `candidate` stays 1).
        int candidate = 1;
        if (!text_stream_read_line_holding(stream, state.line, SCAN_LINE_LIMIT,
                                           (unsigned char)MARKER_PREFIX[0], &candidate)) {
            stop = 1;
        }
        // Each test looks at whatever the buffer holds now: after a block,
        // that is the block's last line, not the marker line.
        unsigned markers = candidate ? markers_in_line(state.line) : 0;
        for (int channel = 0; channel < 3; channel++) {
            if (markers & (1u << channel)) {
                read_channel_block(&state, channel);
                markers = markers_in_line(state.line);
            }
        }
    }
    return state.result;
}

void release_motion_tracks(MotionTracks *tracks) {
    for (int channel = 0; channel < 3; channel++) {
        release_track(&tracks->tracks[channel]);
    }
}
