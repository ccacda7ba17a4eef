// The quick ways through the line reader, the marker scan, the key line
// parser and the count must give exactly what the plain definitions give:
// each is compared here with a direct model on many generated inputs.
#include <gtest/gtest.h>

#include <fenv.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "motion/key_line.h"
#include "motion/motion_reader.h"
#include "path/resample.h"
#include "platform/byte_scan.h"
#include "platform/heap.h"
#include "platform/number.h"
#include "platform/text_stream.h"
#include "testkit/checked_heap.h"
#include "testkit/helpers.h"
#include "testkit/motion_fixture.h"

namespace {

// --- Byte scans --------------------------------------------------------------

// Against the plain definition at every length up to past a few of their
// steps, with the byte nowhere or first at every place and again further on,
// in a block of exactly that length (the sanitized build then catches a read
// outside it).
TEST(FastPaths, ByteScansFindTheFirstAndTheLastAtEveryPlace) {
    for (int32_t length = 0; length <= 200; length++) {
        for (int32_t at = -1; at < length; at++) {
            std::vector<unsigned char> bytes((size_t)length, 'a');
            int32_t first = length;
            int32_t last = -1;
            if (at >= 0) {
                first = last = at;
                bytes[(size_t)at] = 'C';
                int32_t again = at + 1 + at * 7 % 70;
                if (again < length) {
                    bytes[(size_t)again] = 'C';
                    last = again;
                }
            }
            const unsigned char *data = bytes.data();
            ASSERT_EQ(first, find_byte(data, length, 'C')) << length << " " << at;
            ASSERT_EQ(first, find_byte_far(data, length, 'C')) << length << " " << at;
            ASSERT_EQ(last, find_last_byte(data, length, 'C')) << length << " " << at;
        }
    }
}

// --- Line reader -----------------------------------------------------------

// fgets on a text-mode stream, modelled directly: CR LF pairs become LF over
// the whole content, then each read takes up to limit - 1 bytes, stopping
// after a newline.
struct LineModel {
    std::string bytes;
    size_t next = 0;
    int at_end = 0;

    explicit LineModel(const std::string &content) {
        for (size_t i = 0; i < content.size(); i++) {
            if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
                continue;
            }
            bytes += content[i];
        }
    }

    // The bytes the read delivers, or -1 when it fails.
    long read(int limit, std::string *line) {
        line->clear();
        size_t room = (size_t)(limit - 1);
        while (line->size() < room) {
            if (next == bytes.size()) {
                at_end = 1;
                break;
            }
            char c = bytes[next++];
            *line += c;
            if (c == '\n') {
                break;
            }
        }
        return line->empty() && room > 0 ? -1 : (long)line->size();
    }
};

// `size` bytes of generated lines for the line reader: a newline (LF or CR
// LF) every 1 to `longest` bytes on average, the other bytes mostly the
// first three of `alphabet` and now and then any of its eight; with
// `wanted_every` > 0, also a 'C' about every that many bytes.
std::string random_lines(std::mt19937_64 &random, const char (&alphabet)[8], size_t size,
                         int wanted_every, int longest = 90) {
    std::string content;
    int newline_every = 1 + (int)(random() % (unsigned)longest);
    while (content.size() < size) {
        if (random() % (unsigned)newline_every == 0) {
            content += random() % 3 == 0 ? "\r\n" : "\n";
        } else if (wanted_every > 0 && random() % (unsigned)wanted_every == 0) {
            content += 'C';
        } else {
            content += alphabet[random() % (random() % 4 == 0 ? 8 : 3)];
        }
    }
    return content;
}

TEST(FastPaths, LineReaderMatchesTheModelAcrossChunksAndLineLengths) {
    std::mt19937_64 random(7);
    // Lines of every length around the 8- and 16-byte steps, CR LF pairs
    // (some split across the reader's chunks), lone CRs and NUL bytes.
    const char alphabet[] = {'a', 'b', ' ', '\n', '\r', '\0', 'C', '7'};
    for (int round = 0; round < 40; round++) {
        size_t size = 1000 + random() % (3 * TEXT_STREAM_BUFFER_SIZE);
        std::string content = random_lines(random, alphabet, size, 0);
        TempFile file(content);
        static TextStream stream;
        // Every other round reads the same bytes from memory, which must
        // read exactly as the file does.
        if (round % 2 == 0) {
            ASSERT_EQ(1, text_stream_open(&stream, file.path.c_str()));
        } else {
            text_stream_attach_memory(&stream, (const unsigned char *)content.data(),
                                      (int64_t)content.size());
        }
        LineModel model(content);
        std::string expected;
        for (int reads = 0;; reads++) {
            int limit = random() % 5 == 0 ? 1 + (int)(random() % 40) : 255;
            char line[300];
            memset(line, '#', sizeof line);
            int ok = text_stream_read_line(&stream, line, limit);
            long length = model.read(limit, &expected);
            ASSERT_EQ(length >= 0, ok != 0) << round << " read " << reads;
            ASSERT_EQ(model.at_end, text_stream_at_end(&stream)) << round << " read " << reads;
            // The position counts the bytes delivered so far, after the joining.
            ASSERT_EQ((int64_t)model.next, text_stream_position(&stream))
                << round << " read " << reads;
            if (length < 0) {
                ASSERT_EQ('#', line[0]); // a failed read leaves the buffer alone
                break;
            }
            ASSERT_EQ(expected, std::string(line, (size_t)length)) << round << " read " << reads;
            ASSERT_EQ('\0', line[length]);
            // Nothing is written past the terminator.
            for (size_t k = (size_t)length + 1; k < sizeof line; k++) {
                ASSERT_EQ('#', line[k]) << round << " read " << reads << " byte " << k;
            }
        }
        text_stream_close(&stream);
    }
}

// The holding read (lines passed over until one holds a byte) and the viewing
// read, alternately on one stream, against the model read one line at a time:
// the line left in the caller's buffer (also when the last read fails after
// lines were passed over), whether it holds the byte, the end-of-file
// indication, and the line where it stands in the stream's buffer, with the
// file's bytes after it over the whole promised span. Two kinds of file: the
// byte on most lines, and the byte rare among lines up to some hundreds of
// bytes long, so that whole stretches of the stream's buffer hold none and
// are passed over at once, ending on pieces of lines cut by the limit and on
// lines that cross a refill.
TEST(FastPaths, HoldingAndViewingReadsMatchTheModel) {
    std::mt19937_64 random(9);
    const char frequent[] = {'a', 'C', ' ', '\n', '\r', '\0', 'C', 'h'};
    const char rare[] = {'a', 'b', ' ', 'x', '\r', '\0', '7', 'h'};
    int views = 0;
    int passed_over = 0;
    for (int round = 0; round < 80; round++) {
        int rare_round = round % 2;
        size_t size =
            random() % 3 == 0 ? random() % 300 : 1000 + random() % (3 * TEXT_STREAM_BUFFER_SIZE);
        int wanted_every = rare_round ? 2 + (int)(random() % 60000)
                                      : 2 + (int)(random() % (random() % 2 ? 200 : 5000));
        std::string content = rare_round ? random_lines(random, rare, size, wanted_every, 600)
                                         : random_lines(random, frequent, size, wanted_every);
        if (rare_round && random() % 2 == 0) {
            content += '\n'; // the last line passed over ends the file
        }
        TempFile file(content);
        static TextStream stream;
        ASSERT_EQ(1, text_stream_open(&stream, file.path.c_str()));
        LineModel model(content);
        std::string expected = "(before any read)";
        char line[300];
        memcpy(line, expected.c_str(), expected.size() + 1);
        for (int reads = 0;; reads++) {
            int limit = random() % 5 == 0 ? 1 + (int)(random() % 40) : 250;
            int holding = reads % 2 == 0;
            int ok = 0;
            int model_ok = 1;
            if (holding) {
                int seen = 7;
                ok = text_stream_read_line_holding(&stream, line, limit, 'C', &seen);
                int model_seen = 0;
                for (int lines = 0;; lines++) {
                    std::string one;
                    long length = model.read(limit, &one);
                    if (length < 0) {
                        model_ok = 0;
                        break;
                    }
                    expected = one;
                    model_seen = one.find('C') != std::string::npos;
                    if (model_seen || model.at_end || limit == 1) {
                        break;
                    }
                    passed_over++;
                }
                ASSERT_EQ(model_ok, ok) << round << " read " << reads;
                ASSERT_EQ(model_ok ? model_seen : 7, seen) << round << " read " << reads;
            } else {
                const char *view = &line[0]; // any value a read must replace
                ok = text_stream_read_line_view(&stream, line, limit, &view);
                std::string one;
                long length = model.read(limit, &one);
                model_ok = length >= 0;
                ASSERT_EQ(model_ok, ok) << round << " read " << reads;
                if (model_ok) {
                    expected = one;
                }
                if (ok && view != nullptr) {
                    ASSERT_NE(&line[0], view);
                    ASSERT_TRUE(length > 0 && one[(size_t)length - 1] == '\n');
                    ASSERT_EQ(one, std::string(view, (size_t)length)) << round << " read " << reads;
                    // The whole span holds the file's bytes from the line on.
                    size_t start = model.next - (size_t)length;
                    ASSERT_LE(start + TEXT_STREAM_VIEW_SPAN, model.bytes.size());
                    ASSERT_EQ(model.bytes.substr(start, TEXT_STREAM_VIEW_SPAN),
                              std::string(view, TEXT_STREAM_VIEW_SPAN))
                        << round << " read " << reads;
                    views++;
                }
            }
            ASSERT_EQ(model.at_end, text_stream_at_end(&stream)) << round << " read " << reads;
            // Lines passed over count in the position as lines read.
            ASSERT_EQ((int64_t)model.next, text_stream_position(&stream))
                << round << " read " << reads;
            // The caller's line is the line read last, whether this read
            // succeeded or not (a failed read leaves the one before it).
            ASSERT_EQ(expected, std::string(line, expected.size())) << round << " read " << reads;
            ASSERT_EQ('\0', line[expected.size()])
                << round << " read " << reads << " limit " << limit;
            if (!ok) {
                break;
            }
        }
        text_stream_close(&stream);
    }
    // The view and passing over are the usual cases, not rarities.
    EXPECT_GT(views, 1000);
    EXPECT_GT(passed_over, 10000);
}

// --- Marker scan -----------------------------------------------------------

TEST(FastPaths, MarkersAreFoundAnywhereInTheLineAndNowhereElse) {
    const std::string block_rest = "{ Envelope\n  1\n  Key 5 6 0\n  Behaviors 1 1\n}\n";
    // A marker at every offset around the 16-byte steps, behind decoys that
    // start like it.
    for (size_t offset = 0; offset <= 239; offset++) {
        std::string padding;
        while (padding.size() < offset) {
            padding += std::string("CChannel Chan Channel 3 ").substr(0, offset - padding.size());
        }
        std::string content = padding + "Channel 1\n" + block_rest;
        EXPECT_EQ("start 6 | | 5@6 |", read_motion_text(content)) << offset;
    }
    struct Case {
        std::string content;
        const char *tracks;
    } cases[] = {
        // Behind a NUL byte the text ends: no marker there, nor in the stale
        // bytes that the next, shorter line leaves behind it in the buffer.
        {std::string("abc\0 Channel 0\n", 15) + "q\n" + block_rest, "start 0 | | |"},
        {std::string(40, 'x') + std::string("\0Channel 2\n", 11) + block_rest, "start 0 | | |"},
        // Both markers on one line: the block of channel 0 is read, and the
        // test for channel 2 then looks at that block's last line.
        {"Channel 2 and Channel 0\n" + block_rest, "start 6 | 5@6 | |"},
        {"Channel 9\n" + block_rest + "Channel10\n" + block_rest, "start 0 | | |"},
        {"Channel 00\n" + block_rest, "start 6 | 5@6 | |"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.tracks, read_motion_text(c.content)) << c.content;
    }
}

// --- Key line parser ---------------------------------------------------------

// The parser's definition with every part copied into a text of its own
// before it is converted.
MotionKey key_by_copies(const std::string &line) {
    MotionKey missing = {0.00001, 0.0}; // the missing key, written out
    std::string text = line.substr(0, strlen(line.c_str()));
    size_t key = text.find("Key");
    if (key == std::string::npos) {
        return missing;
    }
    size_t rest_end = text.size();
    if (rest_end > 0 && text[rest_end - 1] == '\n') {
        rest_end--;
    }
    size_t rest_start = key + 4;
    if (rest_start >= rest_end) {
        return missing;
    }
    size_t blank = text.find(' ', rest_start);
    if (blank == std::string::npos || blank >= rest_end) {
        return missing;
    }
    std::string value = text.substr(rest_start, blank - rest_start);
    std::string time = text.substr(blank + 1, rest_end - blank - 1);
    return {text_to_double(value.c_str(), nullptr), text_to_double(time.c_str(), nullptr)};
}

TEST(FastPaths, KeyLinePartsConvertAsIfCopied) {
    std::mt19937_64 random(11);
    // Pieces that make numbers, near-numbers and white space in every order.
    const char *const pieces[] = {"1",   "25", ".",  "e",   "E-",  "+",    "-", "0x",   "p3",
                                  "nan", "(",  "7)", "inf", "ity", "\t",   " ", "  ",   "\n",
                                  "\r",  "\v", "x",  "_",   "1e",  "1e+5", "0", "9999", "\0"};
    const size_t piece_count = sizeof pieces / sizeof *pieces;
    for (int round = 0; round < 200000; round++) {
        std::string line = random() % 2 ? "  Key" : "Key";
        line += random() % 8 == 0 ? '\t' : ' ';
        int count = (int)(random() % 9);
        for (int i = 0; i < count; i++) {
            size_t piece = random() % piece_count;
            line += piece == piece_count - 1 ? std::string(1, '\0') : std::string(pieces[piece]);
        }
        if (random() % 4 != 0) {
            line += "\n";
        }
        MotionKey expected = key_by_copies(line);
        MotionKey key = parse_key_line(line.c_str());
        ASSERT_EQ(double_bits(expected.value), double_bits(key.value)) << round << " " << line;
        ASSERT_EQ(double_bits(expected.time), double_bits(key.time)) << round << " " << line;
    }
}

// A number's text in the shapes the quick key line parser takes and those
// next to them: digit runs of every length up to past its limits, leading
// zeros, signs, a point with or without digits, and endings that make the
// text something else (an exponent, a hexadecimal prefix, a stray letter).
std::string number_text(std::mt19937_64 &random) {
    std::string text;
    const char *const signs[] = {"", "", "-", "+"};
    text += signs[random() % 4];
    auto digits = [&](int count) {
        for (int i = 0; i < count; i++) {
            text += (char)('0' + (random() % 3 == 0 ? 0 : random() % 10));
        }
    };
    digits((int)(random() % 4 == 0 ? random() % 21 : random() % 4));
    if (random() % 4 != 0) {
        text += '.';
        digits((int)(random() % 3 == 0 ? random() % 24 : random() % 11));
    }
    const char *const endings[] = {"e5", "E-2", "x1", "X", "a", ".", "e", "p1"};
    if (random() % 4 == 0) {
        text += endings[random() % (sizeof endings / sizeof *endings)];
    }
    return text;
}

// The quick parser where the reader uses it: in the reader's line buffer (the
// line, its terminator, stale bytes after them) and where the line stands in
// the stream's buffer (the line up to its newline, the next lines after it).
// The stale bytes and the next lines look like more digits.
MotionKey quick_or_full(const std::string &text, int32_t readable, const char *line) {
    MotionKey key;
    return parse_plain_key_line(text.data(), readable, &key) ? key : parse_key_line(line);
}

TEST(FastPaths, QuickKeyLineParserMatchesTheCopies) {
    std::mt19937_64 random(13);
    const char *const separators[] = {" ", " ", " ", "  ", "\t", "", "\n"};
    const char *const tails[] = {"", "\n", " 0 0 0 0 0 0 0\n", " 0", "\t1\n", "\r\n", "x 1\n"};
    auto junk = [&](size_t count) {
        std::string bytes;
        for (size_t i = 0; i < count; i++) {
            bytes += "0123456789. -e\n"[random() % 15];
        }
        return bytes;
    };
    int quick_lines = 0;
    for (int round = 0; round < 200000; round++) {
        std::string line(random() % 8 == 0 ? random() % 230 : random() % 4, ' ');
        line += random() % 50 == 0 ? "xKey" : "Key";
        line += random() % 40 == 0 ? '\0' : random() % 10 == 0 ? '\t' : ' ';
        line += number_text(random);
        line += random() % 2 ? " " : separators[random() % 7];
        line += number_text(random);
        line += tails[random() % 7];
        if (line.size() > KEY_LINE_LIMIT - 1) {
            line.resize(KEY_LINE_LIMIT - 1);
        }
        MotionKey expected = key_by_copies(line);

        std::string buffer = line + '\0';
        buffer += junk(LINE_BUFFER_SIZE - buffer.size());
        MotionKey key = quick_or_full(buffer, LINE_BUFFER_SIZE, line.c_str());
        ASSERT_EQ(double_bits(expected.value), double_bits(key.value)) << round << " " << line;
        ASSERT_EQ(double_bits(expected.time), double_bits(key.time)) << round << " " << line;

        // In the stream's buffer a line ends at its first newline.
        size_t newline = line.find('\n');
        std::string whole =
            newline == std::string::npos ? line + '\n' : line.substr(0, newline + 1);
        std::string stream_bytes = whole + junk(TEXT_STREAM_VIEW_SPAN + 1);
        expected = key_by_copies(whole);
        key = quick_or_full(stream_bytes, TEXT_STREAM_VIEW_SPAN, whole.c_str());
        ASSERT_EQ(double_bits(expected.value), double_bits(key.value)) << round << " " << whole;
        ASSERT_EQ(double_bits(expected.time), double_bits(key.time)) << round << " " << whole;
        MotionKey unused;
        quick_lines += parse_plain_key_line(stream_bytes.data(), TEXT_STREAM_VIEW_SPAN, &unused);
    }
    // The generated lines must reach the quick way often, not only its refusals.
    EXPECT_GT(quick_lines, 20000);
}

// Whether the machine rounds in `mode` now: a sum whose exact value lies
// between two doubles lands where that mode, and not rounding to nearest,
// puts it. valgrind, for one, computes every SSE operation to nearest.
bool rounds_as(int mode) {
    volatile double one = 1.0;
    volatile double tiny = 1e-300;
    switch (mode) {
    case FE_UPWARD:
        return one + tiny > 1.0;
    case FE_DOWNWARD:
        return -one - tiny < -1.0;
    default:
        return one - tiny < 1.0; // toward zero
    }
}

// In any mode but rounding to nearest one operation is not the correctly
// rounded value: the short-decimal path declines, and the quick key line
// parser with it, which leaves the line to the full parser.
TEST(FastPaths, QuickWaysDeclineUnlessRoundingToNearest) {
    std::string line = "  Key 0.1 0.3 0 0\n" + std::string(TEXT_STREAM_VIEW_SPAN, ' ');
    MotionKey key;
    ASSERT_EQ(1, parse_plain_key_line(line.c_str(), TEXT_STREAM_VIEW_SPAN, &key));
    const int modes[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    for (int mode : modes) {
        ASSERT_EQ(0, fesetround(mode));
        int honoured = rounds_as(mode);
        double value = 0.0;
        int decimal = exact_short_decimal(1, -1, 0, &value);
        int quick = parse_plain_key_line(line.c_str(), TEXT_STREAM_VIEW_SPAN, &key);
        fesetround(FE_TONEAREST);
        if (!honoured) {
            GTEST_SKIP() << "rounding modes are not honoured here (valgrind?)";
        }
        EXPECT_EQ(0, decimal) << mode;
        EXPECT_EQ(0, quick) << mode;
    }
}

// --- Count -------------------------------------------------------------------

typedef std::vector<MotionKey> Keys;

MotionTracks tracks_of(Keys k[3]) {
    MotionTracks tracks;
    for (int c = 0; c < 3; c++) {
        tracks.tracks[c].keys = k[c].empty() ? nullptr : k[c].data();
        tracks.tracks[c].count = (int32_t)k[c].size();
    }
    tracks.startTime = 0.0;
    return tracks;
}

// Long tracks in the shapes that take the different ways through the count:
// in time order (all three so: one pass over the three at once; otherwise
// searched in place, lookups stepping forward), in time order but for one
// NaN, backwards, shuffled, and with long jumps between lookups. Infinite
// times now and then at either end.
Keys make_track(std::mt19937_64 &random, int shape, size_t n) {
    Keys keys;
    if (n > 1 && random() % 8 == 0) {
        keys.push_back({0.0, -HUGE_VAL});
        n--;
    }
    double time = -5.0; // steps of 0.5 pass through 0.0 exactly
    for (size_t i = 0; i < n; i++) {
        if (random() % 4 != 0) {
            time += (double)(random() % 4) * 0.5; // 0: a duplicate time
        }
        double t = time == 0.0 && random() % 2 ? -0.0 : time;
        keys.push_back({0.0, t});
    }
    if (n > 1 && random() % 8 == 0) {
        keys.back().time = HUGE_VAL;
    }
    n = keys.size();
    if (shape == 1 && n > 0) {
        keys[random() % n].time = NAN;
    } else if (shape == 2) {
        std::reverse(keys.begin(), keys.end());
    } else if (shape == 3) {
        std::shuffle(keys.begin(), keys.end(), random);
    } else if (shape == 4 && n > 2) {
        // Far apart and back: a run late in time, then one from the start.
        std::rotate(keys.begin(), keys.begin() + (long)(n / 2), keys.end());
    }
    return keys;
}

TEST(FastPaths, CountEqualsTheDirectDefinitionOnLongTracks) {
    std::mt19937_64 random(3);
    for (int round = 0; round < 300; round++) {
        Keys k[3];
        // Half the rounds have all three tracks in time order.
        bool in_order = random() % 2 == 0;
        for (Keys &keys : k) {
            size_t n = random() % 5 == 0 ? random() % 3 : random() % 1500;
            keys = make_track(random, in_order ? 0 : (int)(random() % 5), n);
        }
        MotionTracks tracks = tracks_of(k);
        ASSERT_EQ(count_path_points_direct(&tracks), count_path_points(&tracks)) << round;
    }
}

// Random tracks with the awkward times: duplicates, NaN, -0.0 and 0.0, no
// order. The fast count must equal the direct definition exactly.
TEST(FastPaths, CountEqualsTheDirectDefinitionOnAwkwardTimes) {
    std::mt19937_64 random(12345);
    const double times[] = {0.0, -0.0, 1.0, 2.0, 2.5, -1.0, NAN, 1e300, -INFINITY, INFINITY, 3.0};
    for (int round = 0; round < 2000; round++) {
        Keys k[3];
        for (Keys &keys : k) {
            size_t n = random() % 12;
            for (size_t i = 0; i < n; i++) {
                double time = random() % 4 == 0 ? (double)(random() % 1000) / 7.0
                                                : times[random() % (sizeof times / sizeof *times)];
                keys.push_back({0.0, time});
            }
        }
        MotionTracks tracks = tracks_of(k);
        ASSERT_EQ(count_path_points_direct(&tracks), count_path_points(&tracks)) << round;
    }
}

// --- Large blocks ------------------------------------------------------------

// The kernel's flags for the mapping that holds `address` (the VmFlags line
// of /proc/self/smaps), or "" when it is not found.
std::string mapping_flags(const void *address) {
    std::string flags;
    FILE *smaps = fopen("/proc/self/smaps", "r");
    if (smaps == nullptr) {
        return flags;
    }
    char line[512];
    int inside = 0;
    while (fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        if (sscanf(line, "%llx-%llx ", &start, &end) == 2) {
            uintptr_t at = (uintptr_t)address;
            inside = at >= start && at < end;
        } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    fclose(smaps);
    return flags;
}

TEST(FastPaths, LargeBlocksStartOnAHugePageAndAreFreedLikeAnyOther) {
    const size_t huge = (size_t)2 << 20;
    // Sizes around the point where blocks get huge pages, with other blocks
    // still held while they come and go.
    const size_t sizes[] = {huge - 1, huge, huge + 1, 5 * huge + 123, 4096};
    void *held[sizeof sizes / sizeof *sizes];
    for (size_t i = 0; i < sizeof sizes / sizeof *sizes; i++) {
        unsigned char *block = (unsigned char *)heap_alloc(sizes[i]);
        ASSERT_NE(nullptr, block) << sizes[i];
        if (sizes[i] >= huge) {
            EXPECT_EQ(0u, (uintptr_t)block % huge) << sizes[i];
        }
        // Every byte is the caller's (the sanitized build checks the bounds).
        memset(block, (int)i + 1, sizes[i]);
        EXPECT_EQ((unsigned char)(i + 1), block[sizes[i] - 1]);
        held[i] = block;
    }
    // The whole huge pages of a large block are advised to have huge pages;
    // the advice is known wherever the kernel has transparent huge pages.
    if (access("/sys/kernel/mm/transparent_hugepage", F_OK) == 0) {
        for (size_t i = 0; i < sizeof sizes / sizeof *sizes; i++) {
            std::string flags = mapping_flags(held[i]);
            bool advised = flags.find(" hg") != std::string::npos;
            EXPECT_EQ(sizes[i] >= huge, advised) << sizes[i] << ":" << flags;
        }
    }
    for (void *block : held) {
        heap_free(block);
    }
    // Hooks still take every block, large ones too.
    CheckedHeap heap;
    checked_heap_install(&heap);
    heap_free(heap_alloc(3 * huge));
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_EQ(heap.sizes, std::vector<size_t>{3 * huge});
}

} // namespace
