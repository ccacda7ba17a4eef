// Broken and hostile motion files, each run as the whole command in the
// substitute host through check_whole_run: no crash, every block released
// once, result 0, no message, and the heap asked for exactly the key arrays,
// the merge's blocks and the point ids. Each case also pins down what the
// command makes of the file, as the README's table of bad inputs tells it.
#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/helpers.h"
#include "testkit/run_check.h"

namespace {

struct Point {
    double x, y, z;
};

// A host heap refuses what it cannot hold: 1 GiB here, so that a key array
// of 2^31 - 1 keys (32 GiB) fails the same way on every machine.
RunCheckOptions host_like_heap() {
    RunCheckOptions options;
    options.block_cap = size_t(1) << 30;
    return options;
}

struct Expected {
    std::vector<MotionKey> keys[3];
    std::vector<Point> points;
    std::vector<size_t> key_arrays; // sizes of the blocks asked for by the reader
    std::vector<size_t> path_ids;   // by the merge for the path, and for the point ids
};

// What the command did with the file, against `want`.
void expect_run(const RunOutcome &run, const Expected &want) {
    EXPECT_TRUE(run.opened);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.host.messages.empty());
    for (int c = 0; c < 3; c++) {
        ASSERT_EQ(run.keys[c].size(), want.keys[c].size()) << "channel " << c;
        for (size_t i = 0; i < want.keys[c].size(); i++) {
            EXPECT_TRUE(same_double(run.keys[c][i].value, want.keys[c][i].value) &&
                        same_double(run.keys[c][i].time, want.keys[c][i].time))
                << "channel " << c << " key " << i << ": " << run.keys[c][i].value << " "
                << run.keys[c][i].time;
        }
    }
    // The path is handed over even when it is empty: one edit, one curve.
    EXPECT_EQ(run.host.edits_begun, 1);
    EXPECT_EQ(run.host.curve_calls, 1);
    ASSERT_EQ(run.host.points.size(), want.points.size());
    for (size_t i = 0; i < want.points.size(); i++) {
        const double *xyz = run.host.points[i].xyz;
        EXPECT_TRUE(same_double(xyz[0], want.points[i].x) &&
                    same_double(xyz[1], want.points[i].y) && same_double(xyz[2], want.points[i].z))
            << "point " << i << ": " << xyz[0] << " " << xyz[1] << " " << xyz[2];
    }
    EXPECT_EQ(run.key_arrays, want.key_arrays);
    // The merge's count may ask for scratch first; its last block is the path.
    std::vector<size_t> path_ids = run.output_blocks;
    if (!want.points.empty()) {
        ASSERT_FALSE(run.merge_blocks.empty());
        path_ids.insert(path_ids.begin(), run.merge_blocks.back());
    }
    EXPECT_EQ(path_ids, want.path_ids);
}

// Bytes from a fixed linear congruential sequence: the same garbage on every
// run.
std::string garbage(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 0x2545F491u;
    for (char &c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

const double M = 0.00001; // the missing key's value
const double NaN = NAN;
const double Inf = INFINITY;

std::string with_nul(const char *text, size_t size) {
    return std::string(text, size);
}

struct Row {
    const char *name;
    std::string content;
    Expected want;
};

std::vector<Row> rows() {
    const char nuls[] = "Channel 0\n{\n 2\n Key 1\0 2\n Key 3 4\0 9 9\n"
                        "xx\0Channel 2\n{\n 1\n Key 7 7\nChan\0nel 1\n{\n 1\n Key 8 8\n";
    std::string huge_count = "Channel 0\n{ Envelope\n  2147483647\n  Key 1 0 0 0 0 0 0 0 0\n";
    huge_count += std::string(100 - 2 - huge_count.size(), '}') + "\n\n";

    std::vector<Row> table = {
        {"empty file", "", {}},
        {"binary garbage", garbage(65536), {}},
        {"only markers", "Channel 0\nChannel 1\nChannel 2\n", {}},
        // The block of channel 1 reads nothing: its count comes from the
        // marker line itself, 0.
        {"a marker on the last line",
         "Channel 0\n{\n 2\n Key 1 0\n Key 2 1\n}\nChannel 1",
         {{{{1, 0}, {2, 1}}, {}, {}}, {{1, 0, 0}, {2, 0, 0}}, {32}, {48, 16}}},
        // 2^31 - 1 keys of 16 bytes: the heap refuses 32 GiB, the channel
        // stays empty and its key line passes through the scan.
        {"a count of 2147483647 in a 100-byte file", huge_count, {{}, {}, {34359738352u}, {}}},
        // Counts without a 32-bit integer part count as negative: no array
        // is asked for.
        {"count 1e300", "Channel 0\n{\n 1e300\n Key 5 1\n}\n", {}},
        {"count -1e300", "Channel 0\n{\n -1e300\n Key 5 1\n}\n", {}},
        {"count nan", "Channel 0\n{\n nan\n Key 5 1\n}\n", {}},
        {"count inf", "Channel 0\n{\n inf\n Key 5 1\n}\n", {}},
        // Passed to the host as they are. A NaN time is never taken; once it
        // is the next time, no later key is taken and the values hold.
        {"NaN and infinite values and times",
         "Channel 0\n{\n 3\n Key nan 0\n Key inf 1\n Key -inf 2\n"
         "Channel 1\n{\n 2\n Key 1 nan\n Key 2 inf\n",
         {{{{NaN, 0}, {Inf, 1}, {-Inf, 2}}, {{1, NaN}, {2, Inf}}, {}},
          {{NaN, 1, 0}, {Inf, 1, 0}, {-Inf, 1, 0}, {-Inf, 1, 0}, {-Inf, 1, 0}},
          {48, 32},
          {120, 40}}},
        // Read in pieces of 249 characters; the line after it is read whole.
        {"a line of 10 MB",
         std::string(10000000, 'x') + "\nChannel 0\n{\n 1\n Key 3 4\n",
         {{{{3, 4}}, {}, {}}, {{3, 0, 0}}, {16}, {24, 8}}},
        // A NUL ends the text of its line: "Key 1" has no blank after its
        // value, and markers after a NUL are not seen.
        {"NUL bytes inside lines",
         with_nul(nuls, sizeof nuls - 1),
         {{{{M, 0}, {3, 4}}, {}, {}}, {{M, 0, 0}, {3, 0, 0}}, {32}, {48, 16}}},
        // No newline at all: the file is one line, the block after its marker
        // reads nothing, and its count comes from the marker line.
        {"CR-only line ends", "Channel 0\r{\r 2\r Key 1 0\r Key 2 1\r", {}},
        // "Key 2" has no blank after the value: the missing key, which then
        // stands for the rest of the block too.
        {"a file truncated inside a key line",
         "Channel 0\n{\n 3\n Key 1 1\n Key 2",
         {{{{1, 1}, {M, 0}, {M, 0}}, {}, {}}, {{1, 0, 0}, {1, 0, 0}, {M, 0, 0}}, {48}, {72, 24}}},
    };
    return table;
}

TEST(BadInputs, FilesRunToTheirEndWithoutHarm) {
    TempDir dir;
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        std::string file = dir.write("input.mot", row.content);
        RunOutcome run;
        EXPECT_EQ(check_whole_run(file.c_str(), host_like_heap(), &run), "");
        expect_run(run, row.want);
    }
}

TEST(BadInputs, HugeCountIsRefusedByTheHeapNotRead) {
    TempDir dir;
    std::string content = "Channel 0\n{\n 2147483647\n Key 1 0\n";
    RunOutcome run;
    EXPECT_EQ(check_whole_run(dir.write("huge.mot", content).c_str(), host_like_heap(), &run), "");
    EXPECT_EQ(run.refused, 1u);
    // The same count where the heap can have it: read, and the keys past the
    // end of the file repeat the last line.
    std::string fitting = "Channel 0\n{\n 1000\n Key 1 0\n";
    EXPECT_EQ(check_whole_run(dir.write("fits.mot", fitting).c_str(), host_like_heap(), &run), "");
    ASSERT_EQ(run.keys[0].size(), 1000u);
    EXPECT_EQ(run.keys[0].back().value, 1.0);
    EXPECT_EQ(run.host.points.size(), 1000u);
}

TEST(BadInputs, WhatIsNotARegularFileIsNotOpened) {
    // Only a regular file is read: a directory would fail every read, an
    // endless device would be read forever, and a FIFO with no writer would
    // block the host. Each is refused at the open, with the one message.
    TempDir dir;
    std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string missing = dir.path + "/no such file.mot";
    for (const std::string &name :
         {missing, dir.path, std::string("/dev/null"), std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(name);
        RunOutcome run;
        EXPECT_EQ(check_whole_run(name.c_str(), host_like_heap(), &run), "");
        EXPECT_FALSE(run.opened);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.host.messages, std::vector<std::string>{"could not open file"});
        EXPECT_EQ(run.host.edits_begun, 0);
    }
}

// A stream over a pipe that holds `content` and then fails: the writing end
// stays open and the reading end does not wait, so every read past the
// content is an error (EAGAIN) rather than the end of the file.
struct FailingPipe {
    int fds[2] = {-1, -1};
    TextStream stream;

    explicit FailingPipe(const std::string &content) {
        if (pipe(fds) != 0 || fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0 ||
            write(fds[1], content.data(), content.size()) != ssize_t(content.size())) {
            abort();
        }
        ByteSource source;
        source.handle = fds[0];
        text_stream_attach(&stream, source);
    }
    ~FailingPipe() {
        close(fds[1]);
    }
};

TEST(BadInputs, ReadErrorAfterSomeBytesEndsTheScan) {
    struct Case {
        const char *name;
        std::string content;
        Expected want;
    };
    const Case cases[] = {
        // Inside a block: the remaining keys repeat the last line read.
        {"inside a block",
         "Channel 0\n{\n 3\n Key 1 1\n Key 2 2\n",
         {{{{1, 1}, {2, 2}, {2, 2}}, {}, {}}, {{1, 0, 0}, {2, 0, 0}, {2, 0, 0}}, {48}, {72, 24}}},
        // Inside a key line: the part read is the line.
        {"inside a key line",
         "Channel 0\n{\n 2\n Key 1 1\n Key 2 3.",
         {{{{1, 1}, {2, 3}}, {}, {}}, {{1, 0, 0}, {2, 0, 0}}, {32}, {48, 16}}},
        // Between blocks: the scan stops; what was read stays.
        {"between blocks",
         "Channel 2\n{\n 1\n Key 5 0\n}\n",
         {{{}, {}, {{5, 0}}}, {{0, 0, 5}}, {16}, {24, 8}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FailingPipe source(c.content);
        RunOutcome run;
        EXPECT_EQ(check_stream_run(&source.stream, host_like_heap(), &run), "");
        EXPECT_TRUE(source.stream.failed);
        run.result = 0; // no activation ran: the rest is the command's
        expect_run(run, c.want);
    }
}

} // namespace
