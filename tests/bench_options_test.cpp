// The benchmark's command line, read without starting the benchmark.
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/bench_options.h"

namespace {

// Parses `args` as the words after the program's name; 1 when accepted.
int parse_words(const std::vector<std::string> &args, BenchOptions *options) {
    // The options keep pointers into the words: these live to the end.
    static std::list<std::vector<std::string>> kept;
    // Each call's words are copied into a node of a static list. List nodes never move, so the
    // pointers the options keep stay valid for the whole test run, across later calls.
    kept.push_back(args);
    std::vector<char *> argv;
    // argv needs non-const char pointers, so the program's name lives in a static writable array.
    static char program[] = "skeilo-bench";
    argv.push_back(program);
    for (const std::string &arg : kept.back()) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    return parse_bench_options(int(argv.size()), argv.data(), options);
}

// The smallest accepted table: the three program options, each with one word, and the data
// directory as the only word without an option.
const std::vector<std::string> TABLE = {"--path-tool", "p", "--host-tool", "h", "--out", "o", "d"};

// The extra words go before TABLE, so the data directory stays the last word.
std::vector<std::string> table_with(std::vector<std::string> more) {
    more.insert(more.end(), TABLE.begin(), TABLE.end());
    return more;
}

// Each one-file mode is refused when given a second file or none at all.
TEST(BenchOptions, OneFileModesTakeExactlyTheirFile) {
    struct Row {
        const char *option;
        BenchMode mode;
    };
    for (const Row &row :
         {Row{"--count", BENCH_COUNT}, Row{"--peak", BENCH_PEAK}, Row{"--file", BENCH_FILE}}) {
        SCOPED_TRACE(row.option);
        BenchOptions options;
        ASSERT_TRUE(parse_words({row.option, "a.mot"}, &options));
        EXPECT_EQ(options.mode, row.mode);
        EXPECT_STREQ(options.file, "a.mot");
        BenchOptions extra;
        EXPECT_FALSE(parse_words({row.option, "a.mot", "b.mot"}, &extra));
        BenchOptions none;
        EXPECT_FALSE(parse_words({row.option}, &none));
    }
}

TEST(BenchOptions, TheTableNamesItsProgramsAndData) {
    BenchOptions options;
    // --wine takes three words, filling wine, host64 and module64 in that order.
    ASSERT_TRUE(parse_words(
        table_with({"--rounds", "7", "--markdown", "t.md", "--wine", "w", "h64", "m64"}),
        &options));
    EXPECT_EQ(options.mode, BENCH_TABLE);
    EXPECT_EQ(options.rounds, 7);
    EXPECT_STREQ(options.markdown, "t.md");
    EXPECT_STREQ(options.data_dir, "d");
    EXPECT_STREQ(options.programs.path_tool, "p");
    EXPECT_STREQ(options.programs.host_tool, "h");
    EXPECT_STREQ(options.programs.out_dir, "o");
    EXPECT_STREQ(options.programs.wine, "w");
    EXPECT_STREQ(options.programs.host64, "h64");
    EXPECT_STREQ(options.programs.module64, "m64");

    // Without --rounds the count is 5; without --markdown or --wine those fields stay null.
    BenchOptions plain;
    ASSERT_TRUE(parse_words(TABLE, &plain));
    EXPECT_EQ(plain.rounds, 5);
    EXPECT_EQ(plain.markdown, nullptr);
    EXPECT_EQ(plain.programs.wine, nullptr);
}

TEST(BenchOptions, RefusesAnIncompleteOrUnknownTable) {
    // These are refused: no data directory, any one program option missing, a round count of 0, -1
    // or 32 or one not wholly a number, --wine short of its words, an unknown option, a second
    // data directory, and a one-file mode given a table option.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"d"},
        {"--path-tool", "p", "--host-tool", "h", "d"},
        {"--path-tool", "p", "--out", "o", "d"},
        {"--host-tool", "h", "--out", "o", "d"},
        {"--path-tool", "p", "--host-tool", "h", "--out", "o"},
        table_with({"--rounds", "0"}),
        table_with({"--rounds", "32"}),
        table_with({"--rounds", "-1"}),
        table_with({"--rounds", "five"}),
        table_with({"--rounds", "5x"}),
        table_with({"--wine", "w", "h64"}),
        table_with({"--bogus"}),
        table_with({"second_data_dir"}),
        {"--count", "a.mot", "--out", "o"},
    };
    for (const auto &args : refused) {
        SCOPED_TRACE(testing::PrintToString(args));
        BenchOptions options;
        EXPECT_FALSE(parse_words(args, &options));
    }
    BenchOptions most;
    // 31 rounds is accepted and equals MAX_ROUNDS, while 32 is refused above.
    EXPECT_TRUE(parse_words(table_with({"--rounds", "31"}), &most));
    EXPECT_EQ(most.rounds, MAX_ROUNDS);
}

TEST(BenchOptions, TheSceneRowsTakeOnlyTheirRounds) {
    BenchOptions plain;
    ASSERT_TRUE(parse_words({"--scenes"}, &plain));
    EXPECT_EQ(plain.mode, BENCH_SCENES);
    EXPECT_EQ(plain.rounds, 5);
    BenchOptions three;
    ASSERT_TRUE(parse_words({"--scenes", "--rounds", "3"}, &three));
    EXPECT_EQ(three.mode, BENCH_SCENES);
    EXPECT_EQ(three.rounds, 3);
    // --scenes must come first and takes only --rounds with a count. It refuses a data directory
    // and any program option.
    const std::vector<std::vector<std::string>> refused = {
        {"--scenes", "--rounds"},           {"--scenes", "--rounds", "0"},
        {"--scenes", "--rounds", "32"},     {"--scenes", "d"},
        {"--scenes", "--rounds", "3", "d"}, {"--rounds", "3", "--scenes"},
        {"--scenes", "--path-tool", "p"},
    };
    for (const auto &args : refused) {
        SCOPED_TRACE(testing::PrintToString(args));
        BenchOptions options;
        EXPECT_FALSE(parse_words(args, &options));
    }
}

} // namespace
