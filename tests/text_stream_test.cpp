// The line reader must behave as fgets/feof on a Windows text-mode stream.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "testkit/helpers.h"

namespace {

struct Read {
    int ok;
    std::string text;
    int at_end;
};

// Reads `content` with the given limits in turn and records each read.
std::vector<Read> read_all(const std::string &content, const std::vector<int> &limits) {
    TempFile file(content);
    static TextStream stream;
    EXPECT_EQ(1, text_stream_open(&stream, file.path.c_str()));
    std::vector<Read> reads;
    char line[300];
    for (int limit : limits) {
        memset(line, '#', sizeof line);
        line[sizeof line - 1] = '\0';
        Read r;
        r.ok = text_stream_read_line(&stream, line, limit);
        // A failed read must leave the buffer alone: its "###" shows it did.
        r.text = r.ok ? std::string(line) : std::string(line, 3);
        r.at_end = text_stream_at_end(&stream);
        reads.push_back(r);
    }
    text_stream_close(&stream);
    return reads;
}

// Each read of a file with its limit, in turn: whether it gave a line, the
// line ("###" when it failed: a failed read leaves the buffer alone) and
// whether the stream was at its end after it.
TEST(TextStream, ReadsLinesAsFgetsAndSetsEndOnlyWhenAReadRunsIntoIt) {
    const std::string x600(600, 'x');
    struct Case {
        const char *name;
        std::string content;
        std::vector<int> limits;
        std::vector<Read> reads;
    } cases[] = {
        // The last line ends in a newline: the end comes with the next read.
        {"lines keep their newline",
         "ab\ncd\n",
         {250, 250, 250, 250},
         {{1, "ab\n", 0}, {1, "cd\n", 0}, {0, "###", 1}, {0, "###", 1}}},
        {"a last line without a newline sets the end",
         "ab\ncd",
         {250, 250},
         {{1, "ab\n", 0}, {1, "cd", 1}}},
        {"long lines come in pieces of the limit less one",
         x600 + "\n",
         {250, 255, 250},
         {{1, x600.substr(0, 249), 0},
          {1, x600.substr(0, 254), 0},
          {1, x600.substr(0, 97) + "\n", 0}}},
        // Stopped by the limit, the read never looked further.
        {"a read that fills the limit exactly at the end does not set it",
         "abcd",
         {5, 5},
         {{1, "abcd", 0}, {0, "###", 1}}},
        {"an empty file fails at once", "", {250}, {{0, "###", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Read> reads = read_all(c.content, c.limits);
        ASSERT_EQ(reads.size(), c.reads.size());
        for (size_t i = 0; i < reads.size(); i++) {
            EXPECT_EQ(reads[i].ok, c.reads[i].ok) << "read " << i;
            EXPECT_EQ(reads[i].text, c.reads[i].text) << "read " << i;
            EXPECT_EQ(reads[i].at_end, c.reads[i].at_end) << "read " << i;
        }
    }
}

TEST(TextStream, CrLfPairsReadAsLfAndNothingElseIsTranslated) {
    struct Case {
        const char *name;
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf", "a\r\nb\r\n", {"a\n", "b\n"}},   {"lone cr", "a\rb\n", {"a\rb\n"}},
        {"cr cr lf", "a\r\r\nb", {"a\r\n", "b"}}, {"cr at the end", "a\r", {"a\r"}},
        {"lf cr", "a\n\rb", {"a\n", "\rb"}},      {"ctrl-z is data", "a\x1a\nb", {"a\x1a\n", "b"}},
    };
    for (const Case &c : cases) {
        auto r = read_all(c.content, std::vector<int>(c.lines.size() + 1, 250));
        for (size_t i = 0; i < c.lines.size(); i++) {
            EXPECT_EQ(c.lines[i], r[i].text) << c.name << " line " << i;
        }
        EXPECT_EQ(0, r[c.lines.size()].ok) << c.name;
    }
}

TEST(TextStream, CrLfPairSplitAcrossTheReadBufferIsStillOnePair) {
    // Put the CR as the last byte of the first buffer fill.
    std::string first(TEXT_STREAM_BUFFER_SIZE - 1, 'a');
    std::string content = first + "\r\nnext\n";
    TempFile file(content);
    static TextStream stream;
    ASSERT_EQ(1, text_stream_open(&stream, file.path.c_str()));
    static char line[TEXT_STREAM_BUFFER_SIZE + 10];
    std::string all;
    while (text_stream_read_line(&stream, line, 250)) {
        all += line;
    }
    text_stream_close(&stream);
    EXPECT_EQ(first + "\nnext\n", all);
}

// A CR that ends the file has no LF to pair with: it is delivered as it is,
// and the read that delivers it ran into the end. At the end of a buffer fill
// it is held back first, until the next fill shows that nothing follows.
TEST(TextStream, LoneCrAsTheFilesLastByteComesAtTheEnd) {
    const struct {
        std::string content;
        std::string last_line; // read 19 characters at a time
    } cases[] = {
        {"a\r", "a\r"},
        {"a\nb\r", "b\r"},
        // The CR ends the first fill: 16383 = 862 * 19 + 5.
        {std::string(TEXT_STREAM_BUFFER_SIZE - 1, 'a') + "\r", "aaaaa\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content.size());
        TempFile file(c.content);
        static TextStream stream;
        ASSERT_EQ(1, text_stream_open(&stream, file.path.c_str()));
        char line[20];
        int seen = 0;
        // Passes over every line to the one that holds the CR.
        ASSERT_EQ(1, text_stream_read_line_holding(&stream, line, sizeof line, '\r', &seen));
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(std::string(line), c.last_line);
        EXPECT_EQ(text_stream_at_end(&stream), 1);
        EXPECT_EQ(text_stream_read_line(&stream, line, sizeof line), 0);
        text_stream_close(&stream);
    }
}

// A CR that ends a full fill is held back and put at the front of the next
// fill, which then has one byte less room: a fill that read a whole buffer
// after it would write one byte past the stream's buffer. The stream ends
// right before a page with no access, so such a write would crash here. The
// held CR pairs with an LF at the front of the next fill, stays a CR before
// anything else, and can be held again at the end of that fill.
TEST(TextStream, CrHeldBackAtTheEndOfAFullBufferStaysInsideIt) {
    const int size = TEXT_STREAM_BUFFER_SIZE;
    const struct {
        std::string content;
        std::string lines; // every line read, one after another
    } cases[] = {
        {std::string(size - 1, 'a') + "\r\n" + std::string(size, 'b'),
         std::string(size - 1, 'a') + "\n" + std::string(size, 'b')},
        {std::string(size - 1, 'a') + "\rx" + std::string(size, 'b'),
         std::string(size - 1, 'a') + "\rx" + std::string(size, 'b')},
        {std::string(size - 1, 'a') + "\r" + std::string(size - 2, 'b') + "\r\n" +
             std::string(size, 'c'),
         std::string(size - 1, 'a') + "\r" + std::string(size - 2, 'b') + "\n" +
             std::string(size, 'c')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content.size());
        GuardedBytes room(offsetof(TextStream, buffer) + TEXT_STREAM_BUFFER_SIZE);
        ASSERT_NE(room.bytes, nullptr);
        TextStream *stream = reinterpret_cast<TextStream *>(room.bytes);
        text_stream_attach_memory(stream, reinterpret_cast<const unsigned char *>(c.content.data()),
                                  (int64_t)c.content.size());
        char line[250];
        std::string all;
        while (text_stream_read_line(stream, line, sizeof line)) {
            all += line;
        }
        EXPECT_EQ(all, c.lines);
        EXPECT_EQ(text_stream_at_end(stream), 1);
        text_stream_close(stream);
    }
}

// The caller's buffer of `limit` bytes ends right before a page with no
// access, so a read that wrote (or read) one byte past it would crash here.
TEST(TextStream, ReadsStayInsideTheCallersBuffer) {
    const std::string content =
        std::string(600, 'x') + "\nab\r\n" + std::string(300, 'C') + "\nKey 1 2\n" + "end";
    for (int32_t limit : {2, 3, 16, 17, 250, 255}) {
        SCOPED_TRACE(limit);
        GuardedBytes line(limit);
        ASSERT_NE(line.bytes, nullptr);
        TempFile file(content);
        static TextStream stream;
        // Plain reads and viewing reads, alternately: their pieces rebuild
        // the file (its CR LF read as LF).
        ASSERT_EQ(1, text_stream_open(&stream, file.path.c_str()));
        std::string all;
        for (int reads = 0;; reads++) {
            const char *view = nullptr;
            int ok = reads % 2 == 0 ? text_stream_read_line(&stream, line.bytes, limit)
                                    : text_stream_read_line_view(&stream, line.bytes, limit, &view);
            if (!ok) {
                break;
            }
            all += line.bytes;
        }
        text_stream_close(&stream);
        EXPECT_EQ(all, std::string(600, 'x') + "\nab\n" + std::string(300, 'C') + "\nKey 1 2\nend");
        // The holding read: to each line that holds a 'C', then the last one.
        ASSERT_EQ(1, text_stream_open(&stream, file.path.c_str()));
        int seen = 0;
        int holding = 0;
        while (text_stream_read_line_holding(&stream, line.bytes, limit, 'C', &seen) && seen) {
            EXPECT_NE(strchr(line.bytes, 'C'), nullptr);
            holding++;
        }
        EXPECT_EQ(holding, (300 + limit - 2) / (limit - 1));
        text_stream_close(&stream);
    }
}

TEST(TextStream, NulBytesAreCopiedAsTheyAre) {
    std::string content("a\0b\nc", 5);
    TempFile file(content);
    static TextStream stream;
    ASSERT_EQ(1, text_stream_open(&stream, file.path.c_str()));
    char line[16];
    ASSERT_EQ(1, text_stream_read_line(&stream, line, sizeof line));
    EXPECT_EQ(std::string(line, 5), std::string("a\0b\n", 5));
    text_stream_close(&stream);
}

TEST(TextStream, OpenFailsForAMissingFile) {
    static TextStream stream;
    EXPECT_EQ(0, text_stream_open(&stream, "/nonexistent/skeilo/file.mot"));
}

} // namespace
