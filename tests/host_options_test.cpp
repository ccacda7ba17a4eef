// The runner's command line, read without starting the runner: the
// program's own options, each run's options and FILE, and the run list.
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_options.h"

namespace {

// Parses `args` as the words after the program's name.
const char *parse_words(const std::vector<std::string> &args, HostOptions *options) {
    // The options keep pointers into the words: these live to the end.
    static std::list<std::vector<std::string>> kept;
    // A std::list never moves its elements when it grows, so the c_str pointers taken from earlier
    // calls' words stay valid for every later test.
    kept.push_back(args);
    std::vector<char *> argv;
    // The program's name fills argv[0], so the test's words start at argv[1] as on a real command
    // line.
    static char program[] = "skeilo-host";
    argv.push_back(program);
    for (const std::string &arg : kept.back()) {
        // The pointers come from the copy kept in the list, not from args, which the caller may
        // drop right after the call.
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    // Returns null when the words are accepted, else the error text that the tests below compare.
    return parse_host_options(int(argv.size()), argv.data(), options);
}

TEST(HostOptions, SeparatesTheProgramsOptionsFromTheRuns) {
    std::vector<std::string> args = {"--log", "--module", "m.p", "--cancel", "--", "--module"};
    HostOptions options;
    ASSERT_EQ(parse_words(args, &options), nullptr);
    EXPECT_FALSE(options.show_help);
    EXPECT_STREQ(options.module_path, "m.p");
    EXPECT_EQ(options.list_path, nullptr);
    // --log both sets log_all and stays among the run's words, while --module and its argument are
    // taken out; traced, run_args keeps --log, --cancel, then -- and the word after it.
    EXPECT_TRUE(options.log_all);
    // "--" keeps the word after it for the run, even an option of the program.
    EXPECT_EQ(options.run_args, (std::vector<std::string>{"--log", "--cancel", "--", "--module"}));
}

TEST(HostOptions, HelpStopsTheReading) {
    for (const char *help : {"--help", "-h"}) {
        HostOptions options;
        // Before the help word, "extra" beside --runs would be refused, and the trailing --module
        // lacks its argument; neither is reported, and nothing after the help word is read, so
        // module_path stays null.
        std::vector<std::string> args = {"--runs", "list", "extra", help, "--module"};
        EXPECT_EQ(parse_words(args, &options), nullptr) << help;
        EXPECT_TRUE(options.show_help) << help;
        EXPECT_EQ(options.module_path, nullptr) << help;
    }
}

TEST(HostOptions, ARunListTakesNoRunOptionsButLog) {
    HostOptions with_log;
    // --log is the one program option allowed beside --runs, even when it follows the list's name.
    ASSERT_EQ(parse_words({"--runs", "list", "--log"}, &with_log), nullptr);
    EXPECT_STREQ(with_log.list_path, "list");
    EXPECT_TRUE(with_log.log_all);

    // A FILE or a run option beside --runs is refused with the same message, whichever side of
    // --runs it stands on.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--runs", "list", "file.mot"},
          std::vector<std::string>{"--log", "--runs", "list", "--cancel"}}) {
        HostOptions options;
        const char *error = parse_words(args, &options);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, "with --runs, the runs' options come from LISTFILE");
    }
    // Without its argument --runs is a run's word, refused there.
    HostOptions dangling;
    // --runs as the last word is accepted by parse_host_options and passed on to the run's words,
    // so only parse_run reports it.
    ASSERT_EQ(parse_words({"--runs"}, &dangling), nullptr);
    EXPECT_EQ(dangling.list_path, nullptr);
    RunRequest run;
    EXPECT_STREQ(parse_run(dangling.run_args, &run), "unknown option or missing argument");
}

TEST(RunOptions, EachOptionSetsItsPartOfTheScript) {
    struct Row {
        std::vector<std::string> args;
        std::string answer;
        int post_result;
        bool create_fails;
        bool offer_messages, offer_xpanel, offer_surface;
        bool show_log;
    };
    // Each row gives the words, then the answer, post_result, create_fails, the three offer flags
    // and show_log. With only a FILE the answer is the FILE, post_result is 1 and all three
    // services are offered; --cancel and --no-form answer "none", --cancel with post_result 0 and
    // --no-form with create_fails set; each --missing name clears only its own offer flag.
    const Row rows[] = {
        {{"a.mot"}, "a.mot", 1, false, true, true, true, false},
        {{"--answer", "b.mot", "a.mot"}, "b.mot", 1, false, true, true, true, false},
        {{"--cancel"}, "none", 0, false, true, true, true, false},
        {{"--no-form"}, "none", 1, true, true, true, true, false},
        {{"--missing", "Info Messages 2", "a.mot"}, "a.mot", 1, false, false, true, true, false},
        {{"--missing", "LWXPanel", "a.mot"}, "a.mot", 1, false, true, false, true, false},
        {{"--missing", "Surface Functions 4", "a.mot"},
         "a.mot",
         1,
         false,
         true,
         true,
         false,
         false},
        {{"--log", "a.mot"}, "a.mot", 1, false, true, true, true, true},
        {{"--", "-dash.mot"}, "-dash.mot", 1, false, true, true, true, false},
        {{"-"}, "-", 1, false, true, true, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        RunRequest run;
        ASSERT_EQ(parse_run(row.args, &run), nullptr);
        EXPECT_EQ(run.script.answer, row.answer);
        EXPECT_EQ(run.script.post_result, row.post_result);
        EXPECT_EQ(run.script.create_fails, row.create_fails);
        EXPECT_EQ(run.script.offer_messages, row.offer_messages);
        EXPECT_EQ(run.script.offer_xpanel, row.offer_xpanel);
        EXPECT_EQ(run.script.offer_surface, row.offer_surface);
        EXPECT_EQ(run.show_log, row.show_log);
        // The call log is kept exactly when it is to be shown.
        EXPECT_EQ(run.script.keep_log, row.show_log);
    }
}

TEST(RunOptions, TheProgramsLogKeepsTheCallLog) {
    RunRequest run;
    // show_log already set by the caller survives parse_run and turns keep_log on, although the
    // words hold no --log.
    run.show_log = true;
    ASSERT_EQ(parse_run({"a.mot"}, &run), nullptr);
    EXPECT_TRUE(run.script.keep_log);
}

TEST(RunOptions, RefusesWhatCannotBeOneRun) {
    struct Row {
        std::vector<std::string> args;
        const char *error;
    };
    // An option that needs an argument as the last word, and "--" after the FILE, give the generic
    // message rather than the one about a second file; any two of --cancel, --answer and --no-form
    // clash; --log alone names no run.
    const Row rows[] = {
        {{"--missing", "Bogus", "a.mot"}, "unknown service"},
        {{"--bogus", "a.mot"}, "unknown option or missing argument"},
        {{"a.mot", "--answer"}, "unknown option or missing argument"},
        {{"a.mot", "--missing"}, "unknown option or missing argument"},
        {{"a.mot", "b.mot"}, "only one file can be named"},
        {{"a.mot", "--", "b.mot"}, "unknown option or missing argument"},
        {{"--cancel", "--no-form", "a.mot"}, "--cancel, --answer and --no-form exclude each other"},
        {{"--answer", "b", "--cancel"}, "--cancel, --answer and --no-form exclude each other"},
        {{}, "name a FILE or give --answer"},
        {{"--log"}, "name a FILE or give --answer"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        RunRequest run;
        const char *error = parse_run(row.args, &run);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, row.error);
    }
}

TEST(RunList, OneRunPerLineFieldsSeparatedByTabs) {
    using Lines = std::vector<std::vector<std::string>>;
    struct Row {
        std::string text;
        Lines lines;
    };
    // Lines end at \n, and a \r is dropped only right before one; tabs split fields and empty
    // fields are kept. A final newline adds no line, empty text gives no lines, and "\n\r\na.mot"
    // gives two runs with no words, then a.mot.
    const Row rows[] = {
        {"", {}},
        {"a.mot", {{"a.mot"}}},
        {"a.mot\n", {{"a.mot"}}},
        {"--cancel\n--answer\tb c.mot\ta.mot\n", {{"--cancel"}, {"--answer", "b c.mot", "a.mot"}}},
        {"a.mot\r\nb.mot\r\n", {{"a.mot"}, {"b.mot"}}},
        {"\n\r\na.mot", {{}, {}, {"a.mot"}}},
        {"a\t\tb\t", {{"a", "", "b", ""}}},
        {"a\rb\n", {{"a\rb"}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        EXPECT_EQ(split_run_list(row.text), row.lines);
    }
}

} // namespace
