// The preview tool's command line, parsed without starting the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/options.h"

namespace {

struct Parsed {
    int result;
    ToolOptions options;
    std::string message;
};

// Parses the given arguments after the program name "skeilo-path", which is why every refusal
// message starts with that word. The strings are copied into the static `kept`, and argv points at
// their characters, so the names in a result stay readable only until the next call replaces
// `kept`. The tests below therefore check each result before they parse again.
Parsed parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "skeilo-path");
    // The option fields hold pointers into argv rather than copies, so the strings must outlive
    // this call; being static, they last past the return.
    static std::vector<std::string> kept; // the options point into the arguments
    kept = arguments;
    std::vector<char *> argv;
    for (std::string &argument : kept) {
        // The string's own characters, NUL-terminated, serve as a writable argv entry, so no
        // second copy is needed.
        argv.push_back(&argument[0]);
    }
    // A default-built ToolOptions goes in; what the parser sets is all the checks see.
    Parsed parsed;
    // The message is read back on every result. On success it is shown only in an assertion's
    // output, and on failure it must equal the row's text.
    char message[256];
    parsed.result =
        parse_tool_options((int)argv.size(), argv.data(), &parsed.options, message, sizeof message);
    parsed.message = message;
    return parsed;
}

// Turns a null name into "(none)" so that EXPECT_EQ compares text rather than pointers, two nulls
// compare equal, and a missing name prints readably.
std::string text(const char *value) {
    return value != nullptr ? value : "(none)";
}

// The rows show that a value after an option is taken whatever it looks like ("--obj --tracks"
// names the obj file "--tracks"). A "--" makes the next argument a name even with a leading dash,
// a lone "-" is a file, and --extract finds its item, scene and out on either side of the flag.
// --help or --version overrides the rest and leaves every name null.
TEST(ToolOptions, ParsesEachCommandsGrammar) {
    const struct {
        std::vector<std::string> arguments;
        ToolCommand command;
        PathReport report;
        // A null name means the row expects that option or operand to be absent.
        const char *file, *item, *out, *obj, *svg;
    } cases[] = {
        {{"a.mot"}, COMMAND_PATH, REPORT_POINTS, "a.mot", nullptr, nullptr, nullptr, nullptr},
        {{"--tracks", "a.mot"},
         COMMAND_PATH,
         REPORT_TRACKS,
         "a.mot",
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {{"a.mot", "--explain", "--svg", "p.svg", "--obj", "p.obj"},
         COMMAND_PATH,
         REPORT_EXPLAIN,
         "a.mot",
         nullptr,
         nullptr,
         "p.obj",
         "p.svg"},
        {{"--obj", "--tracks", "a.mot"},
         COMMAND_PATH,
         REPORT_POINTS,
         "a.mot",
         nullptr,
         nullptr,
         "--tracks",
         nullptr},
        {{"--", "-a.mot"},
         COMMAND_PATH,
         REPORT_POINTS,
         "-a.mot",
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {{"-"}, COMMAND_PATH, REPORT_POINTS, "-", nullptr, nullptr, nullptr, nullptr},
        {{"--items", "s.lws"},
         COMMAND_ITEMS,
         REPORT_POINTS,
         "s.lws",
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {{"--extract", "-ball", "s.lws", "o.mot"},
         COMMAND_EXTRACT,
         REPORT_POINTS,
         "s.lws",
         "-ball",
         "o.mot",
         nullptr,
         nullptr},
        {{"s.lws", "o.mot", "--extract", "-ball"},
         COMMAND_EXTRACT,
         REPORT_POINTS,
         "s.lws",
         "-ball",
         "o.mot",
         nullptr,
         nullptr},
        {{"--world", "--svg", "p.svg", "--fps", "24", "--", "-ball", "s.lws"},
         COMMAND_WORLD,
         REPORT_POINTS,
         "s.lws",
         "-ball",
         nullptr,
         nullptr,
         "p.svg"},
        {{"--scene", "s.lws", "--html", "p.html", "--fps", "24"},
         COMMAND_SCENE,
         REPORT_POINTS,
         "s.lws",
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {{"a.mot", "--help"},
         COMMAND_HELP,
         REPORT_POINTS,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        // The version, asked for among other arguments, is all that is done.
        {{"--explain", "--version", "a.mot", "--fps"},
         COMMAND_VERSION,
         REPORT_POINTS,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr},
    };
    // Each row is parsed on its own; parse rebuilds argv from scratch, so no state carries between
    // rows.
    for (const auto &c : cases) {
        // Joins the arguments, each followed by a space, e.g. "a.mot --help ", so a failing check
        // names its row.
        std::string shown;
        for (const std::string &argument : c.arguments) {
            shown += argument + " ";
        }
        SCOPED_TRACE(shown);
        Parsed parsed = parse(c.arguments);
        // A refused row stops the whole test here, since ASSERT returns from the test body. Its
        // message is printed, and later rows go unchecked.
        ASSERT_EQ(OPTIONS_OK, parsed.result) << parsed.message;
        EXPECT_EQ(c.command, parsed.options.command);
        EXPECT_EQ(c.report, parsed.options.report);
        // Both sides go through text, so a null on either side is compared as "(none)".
        EXPECT_EQ(text(c.file), text(parsed.options.file));
        EXPECT_EQ(text(c.item), text(parsed.options.item));
        EXPECT_EQ(text(c.out), text(parsed.options.out));
        EXPECT_EQ(text(c.obj), text(parsed.options.obj_name));
        EXPECT_EQ(text(c.svg), text(parsed.options.svg_name));
    }
}

// --extract takes --bake and --world as its own; --world alone is a command.
TEST(ToolOptions, WorldBakesWithExtractOrStandsAlone) {
    // --world given before --extract still yields COMMAND_EXTRACT, with world and bake both set
    // and "24" read as 24.0 frames a second.
    Parsed baked = parse({"--world", "--extract", "1", "s.lws", "o.mot", "--bake", "--fps", "24"});
    ASSERT_EQ(OPTIONS_OK, baked.result) << baked.message;
    EXPECT_EQ(COMMAND_EXTRACT, baked.options.command);
    EXPECT_EQ(1, baked.options.bake);
    EXPECT_EQ(1, baked.options.world);
    EXPECT_EQ(24.0, baked.options.fps);
    EXPECT_EQ(text(baked.options.out), "o.mot");
    // The same extract without --world leaves world at 0, so the flag alone decides it.
    Parsed plain = parse({"--extract", "1", "s.lws", "o.mot", "--bake"});
    ASSERT_EQ(OPTIONS_OK, plain.result) << plain.message;
    EXPECT_EQ(0, plain.options.world);
    // The file a world run reads is its scene.
    Parsed world = parse({"--world", "1", "s.lws"});
    ASSERT_EQ(OPTIONS_OK, world.result) << world.message;
    // With --world and no --extract, the run's single file is asked for in the role "SCENE".
    EXPECT_EQ(std::string("SCENE"), tool_input_role(&world.options));
}

// The page goes with the other outputs and any report.
TEST(ToolOptions, HtmlNamesThePageBesideTheOtherOutputs) {
    // The outputs and the report may come in any order around FILE; each is still stored in its
    // own field.
    Parsed parsed = parse({"--html", "p.html", "--explain", "a.mot", "--svg", "p.svg"});
    ASSERT_EQ(OPTIONS_OK, parsed.result) << parsed.message;
    EXPECT_EQ(text(parsed.options.html_name), "p.html");
    EXPECT_EQ(text(parsed.options.svg_name), "p.svg");
    EXPECT_EQ(text(parsed.options.file), "a.mot");
    EXPECT_EQ(parsed.options.report, REPORT_EXPLAIN);
    // With --html absent, html_name stays null, so text shows "(none)".
    EXPECT_EQ(text(parse({"a.mot"}).options.html_name), "(none)");
}

// Each row must be refused with exactly its one message. Where two options conflict, the message
// names the later one first. An empty argument list is refused with an empty message.
TEST(ToolOptions, RefusesWhatNoGrammarAllowsWithOneLine) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{}, ""},
        {{"--obj"}, "skeilo-path: --obj needs a file name"},
        {{"a.mot", "--svg"}, "skeilo-path: --svg needs a file name"},
        {{"a.mot", "--html"}, "skeilo-path: --html needs a file name"},
        {{"--bogus", "a.mot"}, "skeilo-path: unknown option --bogus"},
        {{"a.mot", "--bogus"}, "skeilo-path: unknown option --bogus"},
        {{"a.mot", "b.mot"}, "skeilo-path: only one FILE can be read"},
        {{"--items"}, "skeilo-path: --items needs one scene file"},
        {{"--items", "a", "b"}, "skeilo-path: --items needs one scene file"},
        {{"--extract", "ball", "s.lws"},
         "skeilo-path: --extract needs an item, a scene file and a motion file"},
        {{"--extract", "", "s.lws", "o.mot"},
         "skeilo-path: --extract needs an item, a scene file and a motion file"},
        // Options without FILE.
        {{"--tracks"}, "skeilo-path: no FILE given"},
        {{"--obj", "p.obj"}, "skeilo-path: no FILE given"},
        // Each option once: a second one would silently win.
        {{"--svg", "a.svg", "a.mot", "--svg", "b.svg"}, "skeilo-path: --svg is given twice"},
        {{"--tracks", "--tracks", "a.mot"}, "skeilo-path: --tracks is given twice"},
        {{"--bake", "--fps", "24", "--fps", "30", "a.mot", "b.mot"},
         "skeilo-path: --fps is given twice"},
        // Two options that each decide the same thing, named in the order given.
        {{"--explain", "--tracks", "a.mot"},
         "skeilo-path: --tracks and --explain cannot go together"},
        {{"--evaluated", "a.mot", "--explain"},
         "skeilo-path: --explain and --evaluated cannot go together"},
        {{"--bake", "--items", "s.lws"}, "skeilo-path: --items and --bake cannot go together"},
        {{"--items", "--extract", "1", "s.lws", "o.mot"},
         "skeilo-path: --items and --extract cannot go together"},
        // An option the command has no use for names itself and the command,
        // wherever it stands.
        {{"--tracks", "--items", "s.lws"}, "skeilo-path: --tracks does not go with --items"},
        {{"--scene", "s.lws"}, "skeilo-path: --scene writes a page: give --html OUT.html"},
        {{"--scene", "s.lws", "--html", "p.html", "--svg", "p.svg"},
         "skeilo-path: --svg does not go with --scene"},
        {{"--scene", "--html", "p.html"}, "skeilo-path: --scene needs one scene file"},
        {{"--items", "s.lws", "--obj", "p.obj"}, "skeilo-path: --obj does not go with --items"},
        {{"a.mot", "o.mot", "--svg", "p.svg", "--bake"},
         "skeilo-path: --svg does not go with --bake"},
        {{"--extract", "1", "s.lws", "o.mot", "--explain"},
         "skeilo-path: --explain does not go with --extract"},
        {{"--fps", "24", "a.mot"}, "skeilo-path: --fps goes with --bake, --evaluated or --explain"},
        // --world: an item and a scene, or a modifier of a baked --extract.
        {{"--world", "s.lws"}, "skeilo-path: --world needs an item and a scene file"},
        {{"--world", "1", "s.lws", "o.mot"}, "skeilo-path: --world needs an item and a scene file"},
        {{"--extract", "1", "s.lws", "o.mot", "--world"},
         "skeilo-path: --extract with --world needs --bake"},
        {{"--bake", "--world", "a.mot", "b.mot"},
         "skeilo-path: --bake and --world cannot go together"},
        {{"--world", "1", "s.lws", "--explain"}, "skeilo-path: --explain does not go with --world"},
        {{"--world", "1", "s.lws", "--fps", "0"},
         "skeilo-path: --fps needs a number of frames a second above 0 and at most 100000"},
        {{"--world", "", "s.lws"}, "skeilo-path: the name given for ITEM is empty"},
        // Empty names, each with its own words.
        {{""}, "skeilo-path: the name given for FILE is empty"},
        {{"--obj", "", "a.mot"}, "skeilo-path: --obj is given an empty file name"},
        {{"--bake", "a.mot", ""}, "skeilo-path: the name given for OUT.mot is empty"},
        {{"--extract", "1", "", "o.mot"}, "skeilo-path: the name given for SCENE is empty"},
    };
    // Every row is checked even after one fails, since only EXPECT is used here.
    for (const auto &c : cases) {
        std::string shown;
        for (const std::string &argument : c.arguments) {
            shown += argument + " ";
        }
        SCOPED_TRACE(shown);
        Parsed parsed = parse(c.arguments);
        // OPTIONS_BAD is checked apart from the message, so a parse that succeeds while writing
        // the expected text still fails the row.
        EXPECT_EQ(OPTIONS_BAD, parsed.result);
        // The whole message is compared, so any change of wording or option order shows up here.
        EXPECT_EQ(c.message, parsed.message);
    }
}

} // namespace
