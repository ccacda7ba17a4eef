// The tool's files written whole or not at all: what a name leads to stays
// what it is (a device, a FIFO, a link), a replaced file keeps its mode and
// owner, a file the user may not write is refused, and a write that fails or
// is killed leaves the earlier file and no temporary one.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testkit/helpers.h"
#include "tool/whole_file.h"

namespace {

const std::string TOOL = SKEILO_BINARY_DIR "/skeilo-path";
const std::string EXAMPLE = SKEILO_SOURCE_DIR "/examples/bouncing_ball.mot";
const WholeFileWay WAYS[] = {WHOLE_FILE_UNNAMED_FIRST, WHOLE_FILE_NAMED_TEMPORARY};

// What the writer puts in the file: `text`, or its first `fail_after` bytes
// and then a failure with `error`.
struct Content {
    std::string text;
    size_t fail_after;
    int error;
};

int write_content(FILE *out, void *context) {
    const Content *content = (const Content *)context;
    size_t length = std::min(content->fail_after, content->text.size());
    if (fwrite(content->text.data(), 1, length, out) != length) {
        return 0;
    }
    if (length < content->text.size()) {
        errno = content->error;
        return 0;
    }
    return 1;
}

struct Outcome {
    int ok;
    std::string reason;
};

Outcome write_text(const std::string &name, const std::string &text,
                   WholeFileWay way = WHOLE_FILE_UNNAMED_FIRST, size_t fail_after = SIZE_MAX) {
    Content content = {text, fail_after, ENOSPC};
    char reason[512] = ""; // a message with a temporary name of 255 bytes
    int ok = write_file_whole_by(name.c_str(), write_content, &content, way, reason, sizeof reason);
    return {ok, reason};
}

struct stat status_of(const std::string &name) {
    struct stat status;
    memset(&status, 0, sizeof status);
    lstat(name.c_str(), &status);
    return status;
}

// --- Replacing a file --------------------------------------------------------

TEST(WholeFile, ReplacesAFileWholeKeepingItsModeAndOwner) {
    mode_t old_mask = umask(022);
    for (WholeFileWay way : WAYS) {
        SCOPED_TRACE(way);
        TempDir dir;
        std::string out = dir.file("out.obj");
        ASSERT_EQ(1, write_text(out, "first\n", way).ok);
        EXPECT_EQ("first\n", read_file(out));
        EXPECT_EQ(0644u, status_of(out).st_mode & 07777) << "a new file: 0666 less the umask";

        for (mode_t mode : {0600, 0751, 02640}) {
            ASSERT_EQ(0, chmod(out.c_str(), mode));
            ASSERT_EQ(1, write_text(out, "mode kept\n", way).ok);
            EXPECT_EQ(mode, status_of(out).st_mode & 07777);
        }
        if (geteuid() == 0) {
            ASSERT_EQ(0, chown(out.c_str(), 1234, 5678));
            ASSERT_EQ(0, chmod(out.c_str(), 0640));
            ASSERT_EQ(1, write_text(out, "owner kept\n", way).ok);
            EXPECT_EQ(1234u, status_of(out).st_uid);
            EXPECT_EQ(5678u, status_of(out).st_gid);
            EXPECT_EQ(0640u, status_of(out).st_mode & 07777);
        }
        std::string kept = read_file(out);
        ino_t inode = status_of(out).st_ino;

        // A write that fails half way leaves the earlier file, untouched.
        Outcome failed = write_text(out, "a longer text that fails\n", way, 3);
        EXPECT_EQ(0, failed.ok);
        EXPECT_EQ("No space left on device", failed.reason);
        EXPECT_EQ(kept, read_file(out));
        EXPECT_EQ(inode, status_of(out).st_ino);
        EXPECT_EQ(std::vector<std::string>{"out.obj"}, folder_entries(dir.path));

        // Nothing is made where the name is a folder, names a folder that is
        // not there, is empty or its folder is missing: each said in its own words.
        ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
        const struct {
            std::string name;
            const char *reason;
        } refused[] = {
            {dir.file("sub"), "it is a folder"},
            {dir.file("sub/"), "it is a folder"},
            {dir.file("new/"),
             "it ends in a separator, so it names a folder, and there is no such folder"},
            {"", "the name is empty"},
            {dir.file("no/out"), "No such file or directory"},
        };
        for (const auto &c : refused) {
            Outcome folder = write_text(c.name, "x", way);
            EXPECT_EQ(0, folder.ok);
            EXPECT_EQ(c.reason, folder.reason) << c.name;
        }
        EXPECT_EQ(std::vector<std::string>{}, folder_entries(dir.file("sub")));
        EXPECT_EQ((std::vector<std::string>{"out.obj", "sub"}), folder_entries(dir.path));
    }
    umask(old_mask);
}

// On Windows the new content is made with these attributes (the system's
// FILE_ATTRIBUTE_* numbers): the user's marks of the replaced file, and
// Archive.
TEST(WholeFile, ANewFileOnWindowsKeepsTheReplacedFilesMarks) {
    const struct {
        uint32_t replaced, kept;
    } cases[] = {
        {0x22, 0x22},                 // hidden, archive
        {0x80, 0x20},                 // normal: archive only
        {0x06, 0x26},                 // hidden, system
        {0x2001, 0x2020},             // not content indexed kept, read-only not
        {0x10 | 0x400 | 0x800, 0x20}, // directory, reparse point, compressed: the system's
    };
    for (const auto &c : cases) {
        EXPECT_EQ(whole_file_kept_attributes(c.replaced), c.kept) << std::hex << c.replaced;
    }
}

// --- What the name leads to --------------------------------------------------

TEST(WholeFile, FollowsLinksAndReplacesTheFileTheyLeadTo) {
    for (WholeFileWay way : WAYS) {
        SCOPED_TRACE(way);
        TempDir dir;
        ASSERT_EQ(0, mkdir(dir.file("a").c_str(), 0755));
        ASSERT_EQ(0, mkdir(dir.file("b").c_str(), 0755));
        std::string target = dir.write("b/target.mot", "old");
        ASSERT_EQ(0, chmod(target.c_str(), 0600));
        // a/out -> ../b/link -> target (each relative to its own folder).
        ASSERT_EQ(0, symlink("target.mot", dir.file("b/link").c_str()));
        ASSERT_EQ(0, symlink("../b/link", dir.file("a/out").c_str()));

        ASSERT_EQ(1, write_text(dir.file("a/out"), "new", way).ok);
        EXPECT_EQ("new", read_file(target));
        EXPECT_EQ(0600u, status_of(target).st_mode & 07777);
        EXPECT_TRUE(S_ISLNK(status_of(dir.file("a/out")).st_mode));
        EXPECT_TRUE(S_ISLNK(status_of(dir.file("b/link")).st_mode));
        EXPECT_EQ(std::vector<std::string>{"out"}, folder_entries(dir.file("a")));
        EXPECT_EQ((std::vector<std::string>{"link", "target.mot"}), folder_entries(dir.file("b")));

        // A link to nothing yet makes the file it names, as a shell would.
        ASSERT_EQ(0, symlink("b/made.mot", dir.file("dangling").c_str()));
        ASSERT_EQ(1, write_text(dir.file("dangling"), "made", way).ok);
        EXPECT_EQ("made", read_file(dir.file("b/made.mot")));
        EXPECT_TRUE(S_ISLNK(status_of(dir.file("dangling")).st_mode));

        // Links that go round are refused.
        ASSERT_EQ(0, symlink("loop", dir.file("loop").c_str()));
        EXPECT_EQ("its links go round in a loop or too deep",
                  write_text(dir.file("loop"), "x", way).reason);

        // An absolute link leads where it says, not from its own folder.
        ASSERT_EQ(0, symlink(target.c_str(), dir.file("a/absolute").c_str()));
        ASSERT_EQ(1, write_text(dir.file("a/absolute"), "absolute", way).ok);
        EXPECT_EQ("absolute", read_file(target));
        EXPECT_TRUE(S_ISLNK(status_of(dir.file("a/absolute")).st_mode));
        EXPECT_EQ((std::vector<std::string>{"link", "made.mot", "target.mot"}),
                  folder_entries(dir.file("b")));

        // The system's link to an open file that was removed since leads to
        // no name: refused, and nothing is made under the name it shows
        // ("removed.mot (deleted)").
        std::string removed = dir.write("b/removed.mot", "removed");
        int open_file = open(removed.c_str(), O_RDONLY);
        ASSERT_GE(open_file, 0);
        ASSERT_EQ(0, unlink(removed.c_str()));
        Outcome unfollowed = write_text("/proc/self/fd/" + std::to_string(open_file), "new", way);
        close(open_file);
        EXPECT_EQ(0, unfollowed.ok);
        EXPECT_EQ("the file its link leads to has no name it can be replaced by",
                  unfollowed.reason);
        EXPECT_EQ((std::vector<std::string>{"link", "made.mot", "target.mot"}),
                  folder_entries(dir.file("b")));
    }
}

TEST(WholeFile, WritesThroughADeviceAndStaysOne) {
    TempDir dir;
    // Devices of our own (the null and the full one), so that a slip never
    // replaces one of the system's.
    std::string null_device = dir.file("null"), full_device = dir.file("full");
    if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
        access(null_device.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no device nodes can be made or opened here";
    }
    for (WholeFileWay way : WAYS) {
        struct stat before = status_of(null_device);
        EXPECT_EQ(1, write_text(null_device, "gone\n", way).ok);
        struct stat after = status_of(null_device);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_rdev, after.st_rdev);

        // A device that refuses the bytes says why, and stays.
        Outcome full = write_text(full_device, "x", way);
        EXPECT_EQ(0, full.ok);
        EXPECT_EQ("No space left on device", full.reason);
        EXPECT_TRUE(S_ISCHR(status_of(full_device).st_mode));
    }
    EXPECT_EQ((std::vector<std::string>{"full", "null"}), folder_entries(dir.path));
}

TEST(WholeFile, WritesThroughAFifoToItsReader) {
    TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string text = "through the pipe\n";
    // The reader is there first, so that the writer's open does not wait;
    // the writer runs in a child with an alarm, so that nothing waits for ever.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        _exit(write_text(fifo, text).ok ? 0 : 1);
    }
    std::string got;
    for (int waited = 0; got.size() < text.size() && waited < 10000; waited += 50) {
        struct pollfd ready = {reader, POLLIN, 0};
        poll(&ready, 1, 50);
        char buffer[256];
        ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, (size_t)n);
        }
    }
    close(reader);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text, got);
    EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
    EXPECT_EQ(std::vector<std::string>{"fifo"}, folder_entries(dir.path));
}

// --- Files that may not be written -------------------------------------------

TEST(WholeFile, RefusesAFileTheUserMayNotWrite) {
    TempDir dir;
    // Read-only for its owner: refused for everyone, root included.
    std::string read_only = dir.write("read-only.mot", "kept");
    ASSERT_EQ(0, chmod(read_only.c_str(), 0466));
    for (WholeFileWay way : WAYS) {
        Outcome refused = write_text(read_only, "new", way);
        EXPECT_EQ(0, refused.ok);
        EXPECT_EQ("it is read-only", refused.reason);
        EXPECT_EQ("kept", read_file(read_only));
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "the other user's files need root to be made";
    }
    // As another user: a file of root's, and a file of one's own in a folder
    // of root's.
    ASSERT_EQ(0, chmod(dir.path.c_str(), 0755));
    std::string roots = dir.write("roots.mot", "kept");
    ASSERT_EQ(0, chmod(roots.c_str(), 0644));
    std::string own = dir.write("own.mot", "kept");
    ASSERT_EQ(0, chown(own.c_str(), 65534, 65534));
    ASSERT_EQ(0, mkdir(dir.file("listed").c_str(), 0704));
    std::string unsearchable = dir.file("listed/out.mot");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(100);
        }
        // Only "no such file" means that nothing has the name yet: a name
        // in a folder the user may list but not search is refused with the
        // system's reason, not written as a new file.
        const struct {
            std::string name, reason;
        } cases[] = {{roots, "you may not write it"},
                     {own, "you may not make files in its folder"},
                     {unsearchable, "Permission denied"}};
        for (const auto &c : cases) {
            for (WholeFileWay way : WAYS) {
                Outcome refused = write_text(c.name, "new", way);
                if (refused.ok || refused.reason != c.reason) {
                    fprintf(stderr, "%s: \"%s\", not \"%s\"\n", c.name.c_str(),
                            refused.reason.c_str(), c.reason.c_str());
                    failures++;
                }
            }
        }
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ("kept", read_file(roots));
    EXPECT_EQ("kept", read_file(own));
    EXPECT_EQ((std::vector<std::string>{"listed", "own.mot", "read-only.mot", "roots.mot"}),
              folder_entries(dir.path));
    EXPECT_EQ(std::vector<std::string>{}, folder_entries(dir.file("listed")));
}

// --- Runs killed or left behind -----------------------------------------------

// A large file, written a block at a time.
const size_t LARGE_BLOCK = 1 << 16, LARGE_BLOCKS = 64;

int write_large(FILE *out, void *) {
    static std::string block(LARGE_BLOCK, 'n');
    for (size_t i = 0; i < LARGE_BLOCKS; i++) {
        if (fwrite(block.data(), 1, block.size(), out) != block.size()) {
            return 0;
        }
    }
    return 1;
}

// Runs the large write in a child and kills it after `delay_us` (never,
// when negative). Returns the microseconds the child lived.
long run_large_write(const std::string &out, WholeFileWay way, long delay_us) {
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child == 0) {
        // The unnamed way is the tool's own.
        char reason[256];
        int ok = way == WHOLE_FILE_UNNAMED_FIRST
                     ? write_file_whole(out.c_str(), write_large, nullptr, reason, sizeof reason)
                     : write_file_whole_by(out.c_str(), write_large, nullptr, way, reason,
                                           sizeof reason);
        _exit(ok ? 0 : 1);
    }
    if (delay_us >= 0) {
        usleep((useconds_t)delay_us);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    return (end.tv_sec - start.tv_sec) * 1000000L + (end.tv_nsec - start.tv_nsec) / 1000;
}

TEST(WholeFile, AKilledRunLeavesTheOldFileOrTheNewOneAndNoTemporaryFile) {
    const std::string temporary = ".out.mot" WHOLE_FILE_TEMPORARY_SUFFIX;
    std::mt19937 random(20261215);
    for (WholeFileWay way : WAYS) {
        SCOPED_TRACE(way);
        TempDir dir;
        std::string out = dir.file("out.mot");
        long whole_run = run_large_write(out, way, -1);
        ASSERT_EQ(LARGE_BLOCK * LARGE_BLOCKS, (size_t)status_of(out).st_size);
        int old_left = 0, new_left = 0, temporary_left = 0;
        for (int kill_number = 0; kill_number < 8; kill_number++) {
            dir.write("out.mot", "old");
            long delay =
                std::uniform_int_distribution<long>(whole_run / 4, whole_run * 11 / 10)(random);
            run_large_write(out, way, delay);
            std::string content = read_file(out);
            bool whole_new = content.size() == LARGE_BLOCK * LARGE_BLOCKS &&
                             content.find_first_not_of('n') == std::string::npos;
            EXPECT_TRUE(content == "old" || whole_new) << content.size() << " bytes";
            old_left += content == "old";
            new_left += whole_new;
            std::vector<std::string> left = folder_entries(dir.path);
            bool with_temporary = left == std::vector<std::string>{temporary, "out.mot"};
            temporary_left += with_temporary;
            EXPECT_TRUE(left == std::vector<std::string>{"out.mot"} || with_temporary);
        }
        printf("kills: %d left the old file, %d the new one, %d a temporary file\n", old_left,
               new_left, temporary_left);
        // Unnamed, the file has a name only for the instant between its link
        // and its rename, which a kill at a random moment all but never hits
        // (a loaded machine may deschedule the run right there: one in eight
        // is let pass; written under its name first, most kills leave one).
        if (way == WHOLE_FILE_UNNAMED_FIRST) {
            EXPECT_LE(temporary_left, 1);
        }
        // The next run leaves nothing but the file.
        ASSERT_EQ(1, write_text(out, "done", way).ok);
        EXPECT_EQ(std::vector<std::string>{"out.mot"}, folder_entries(dir.path));
    }
}

// The temporary name is ".NAME.skeilo-tmp", the entry name cut only where
// that would pass the 255 bytes a folder entry may have: an entry of 243
// bytes is kept whole, one of 244 loses its last byte.
TEST(WholeFile, TheNextRunRemovesALeftTemporaryFileAndNothingElse) {
    const std::string suffix = WHOLE_FILE_TEMPORARY_SUFFIX;
    const struct {
        std::string entry, temporary;
    } names[] = {
        {"out.mot", ".out.mot" + suffix},
        {std::string(239, 'n') + ".mot", "." + std::string(239, 'n') + ".mot" + suffix},
        {std::string(240, 'n') + ".mot", "." + std::string(240, 'n') + ".mo" + suffix},
    };
    for (WholeFileWay way : WAYS) {
        for (const auto &name : names) {
            SCOPED_TRACE(std::to_string(way) + ", an entry of " +
                         std::to_string(name.entry.size()) + " bytes");
            const std::string &temporary = name.temporary;
            TempDir dir;
            std::string out = dir.file(name.entry);
            dir.write(temporary, "left by a killed run");
            ASSERT_EQ(1, write_text(out, "new", way).ok);
            EXPECT_EQ("new", read_file(out));
            EXPECT_EQ(std::vector<std::string>{name.entry}, folder_entries(dir.path));

            // What has that name and is not a plain file is not the tool's: it
            // stays, and so does the file.
            ASSERT_EQ(0, mkdir(dir.file(temporary).c_str(), 0755));
            Outcome refused = write_text(out, "newer", way);
            EXPECT_EQ(0, refused.ok);
            EXPECT_EQ(temporary + " is in the way of its temporary file", refused.reason);
            EXPECT_EQ("new", read_file(out));
            EXPECT_EQ((std::vector<std::string>{temporary, name.entry}), folder_entries(dir.path));

            // Nor is a link of that name removed, or the file it leads to touched.
            ASSERT_EQ(0, rmdir(dir.file(temporary).c_str()));
            std::string other = dir.write("other", "not the tool's");
            ASSERT_EQ(0, symlink("other", dir.file(temporary).c_str()));
            refused = write_text(out, "newer", way);
            EXPECT_EQ(0, refused.ok);
            EXPECT_EQ(temporary + " is in the way of its temporary file", refused.reason);
            EXPECT_TRUE(S_ISLNK(status_of(dir.file(temporary)).st_mode));
            EXPECT_EQ("not the tool's", read_file(other));
            EXPECT_EQ("new", read_file(out));
        }
    }
}

// --- Through the tool ----------------------------------------------------------

TEST(WholeFile, TheToolSaysWhyAFileCannotBeReadOrWritten) {
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0755));
    std::string read_only = dir.write("read-only.obj", "kept");
    ASSERT_EQ(0, chmod(read_only.c_str(), 0444));
    const std::string folder = dir.file("folder");
    const std::string long_name = dir.file(std::string(300, 'n') + ".mot");
    const std::string tool = shell_quote(TOOL) + " ";
    const std::string example = " " + shell_quote(EXAMPLE);
    const struct {
        std::string arguments, message;
    } cases[] = {
        {shell_quote(folder), "could not open file: " + folder + ": it is a folder\n"},
        {"/dev/null", "could not open file: /dev/null: it is a device or a pipe, not a file\n"},
        {shell_quote(long_name),
         "could not open file: " + long_name + ": the name is longer than the system allows\n"},
        {"--obj " + shell_quote(folder) + example,
         "could not write file: " + folder + ": it is a folder\n"},
        {"--svg " + shell_quote(long_name) + example,
         "could not write file: " + long_name + ": the name is longer than the system allows\n"},
        {"--obj " + shell_quote(read_only) + example,
         "could not write file: " + read_only + ": it is read-only\n"},
        {"--extract 1 " + shell_quote(SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws") + " " +
             shell_quote(folder),
         "could not write file: " + folder + ": it is a folder\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        ProgramRun run = run_program(tool + c.arguments + " >/dev/null");
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.message, run.err);
    }
    EXPECT_EQ("kept", read_file(read_only));
    EXPECT_EQ(std::vector<std::string>{}, folder_entries(folder));

    // An output written to stdout comes out there (through a link of our
    // own, so that a slip replaces no link of the system's).
    ASSERT_EQ(0, symlink("/dev/stdout", dir.file("stdout").c_str()));
    ProgramRun through = run_program(tool + "--obj " + shell_quote(dir.file("stdout")) + example +
                                     " | grep -c '^v '");
    EXPECT_EQ("11\n", through.out) << "the example's 11 points";
    EXPECT_TRUE(S_ISLNK(status_of(dir.file("stdout")).st_mode));
}

TEST(WholeFile, AnOutputThatFailsLeavesTheEarlierOne) {
    TempDir dir;
    std::string svg = dir.write("path.svg", "earlier picture");
    std::string obj = dir.write("path.obj", "earlier curve");
    // The file size limit (512 bytes) stops the picture part way; the OBJ of
    // the example is smaller and is still written.
    ProgramRun run = run_program("trap '' XFSZ; ulimit -f 1; " + shell_quote(TOOL) + " --svg " +
                                 shell_quote(svg) + " --obj " + shell_quote(obj) + " " +
                                 shell_quote(EXAMPLE) + " >/dev/null");
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("could not write file: " + svg + ": File too large\n", run.err);
    EXPECT_EQ("earlier picture", read_file(svg));
    EXPECT_EQ(0u, read_file(obj).find("# "));
    EXPECT_EQ((std::vector<std::string>{"path.obj", "path.svg"}), folder_entries(dir.path));
}

// --- No output is the input ------------------------------------------------

// The names a slip can give the file being read, in a folder that holds
// `input`: itself, "./" before it, a link to it, a hard link and a path
// through the folder above. Made in `dir`, relative to it.
std::vector<std::string> aliases_of(const TempDir &dir, const std::string &input) {
    std::string folder = dir.path.substr(dir.path.rfind('/') + 1);
    EXPECT_EQ(0, symlink(input.c_str(), dir.file("link-" + input).c_str()));
    EXPECT_EQ(0, link(dir.file(input).c_str(), dir.file("hard-" + input).c_str()));
    return {input, "./" + input, "link-" + input, "hard-" + input, "../" + folder + "/" + input};
}

TEST(WholeFile, TheWriterRefusesTheFileBeingReadByAnyName) {
    TempDir dir;
    std::string input = dir.write("walk.mot", "motion");
    for (const std::string &alias : aliases_of(dir, "walk.mot")) {
        SCOPED_TRACE(alias);
        ASSERT_EQ(0, chdir(dir.path.c_str()));
        whole_file_keep_apart(input.c_str());
        Outcome refused = write_text(alias, "picture");
        whole_file_keep_apart(nullptr);
        EXPECT_EQ(0, refused.ok);
        EXPECT_EQ("it is the file being read", refused.reason);
        EXPECT_EQ("motion", read_file(input));
        // Forgotten, the name is an output like any other.
        EXPECT_EQ(1, write_text(dir.file("other.svg"), "picture").ok);
    }
    ASSERT_EQ(0, chdir("/"));
}

TEST(WholeFile, EveryOutputOfTheToolRefusesTheInputByAnyName) {
    const std::string scene_fixture = SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws";
    // Each output, with IN and OUT where the names go.
    const struct {
        const char *arguments;
        const char *input;  // the file read: a motion file or a scene
        const char *option; // what the message calls the output
        const char *role;   // and the input
    } outputs[] = {
        {"--obj OUT IN", "walk.mot", "--obj", "FILE"},
        {"--svg OUT IN", "walk.mot", "--svg", "FILE"},
        {"IN --html OUT", "walk.mot", "--html", "FILE"},
        {"--evaluated --svg OUT IN", "walk.mot", "--svg", "FILE"},
        {"--bake IN OUT", "walk.mot", "OUT.mot", "FILE"},
        {"--extract 1 IN OUT", "scene.lws", "OUT.mot", "SCENE"},
        {"--extract 1 IN OUT --bake", "scene.lws", "OUT.mot", "SCENE"},
    };
    TempDir dir;
    std::string motion = read_file(EXAMPLE);
    std::string scene = read_file(scene_fixture);
    dir.write("walk.mot", motion);
    dir.write("scene.lws", scene);
    std::vector<std::string> motion_aliases = aliases_of(dir, "walk.mot");
    std::vector<std::string> scene_aliases = aliases_of(dir, "scene.lws");
    std::vector<std::string> entries = folder_entries(dir.path);
    for (const auto &output : outputs) {
        const std::vector<std::string> &aliases =
            std::string(output.input) == "walk.mot" ? motion_aliases : scene_aliases;
        for (const std::string &alias : aliases) {
            std::string arguments = output.arguments;
            arguments.replace(arguments.find("OUT"), 3, shell_quote(alias));
            arguments.replace(arguments.find("IN"), 2, output.input);
            SCOPED_TRACE(arguments);
            ProgramRun run = run_program("cd " + shell_quote(dir.path) + " && " +
                                         shell_quote(TOOL) + " " + arguments);
            EXPECT_EQ(2, run.status);
            EXPECT_EQ("", run.out);
            EXPECT_EQ(std::string("skeilo-path: ") + output.option + " " + alias + " is " +
                          output.role + " " + output.input +
                          " itself (the same file); give the output another name\n",
                      run.err);
        }
    }
    EXPECT_EQ(motion, read_file(dir.file("walk.mot")));
    EXPECT_EQ(scene, read_file(dir.file("scene.lws")));
    EXPECT_EQ(entries, folder_entries(dir.path));
    // Another file is written as usual.
    ProgramRun other = run_program("cd " + shell_quote(dir.path) + " && " + shell_quote(TOOL) +
                                   " --svg walk.svg walk.mot");
    EXPECT_EQ(0, other.status) << other.err;
    EXPECT_EQ(motion, read_file(dir.file("walk.mot")));
}

TEST(WholeFile, TwoOutputsOfOneRunAreNeverOneFile) {
    TempDir dir;
    dir.write("walk.mot", read_file(EXAMPLE));
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    dir.write("old.svg", "kept");
    ASSERT_EQ(0, symlink("old.svg", dir.file("link.svg").c_str()));
    const struct {
        const char *arguments;
        const char *refused; // the message's names, or null when both are written
    } cases[] = {
        {"--svg x.svg --html x.svg walk.mot", "--svg x.svg and --html x.svg"},
        {"--svg x.svg --obj ./x.svg walk.mot", "--obj ./x.svg and --svg x.svg"},
        {"--obj sub/../x.obj --html x.obj walk.mot", "--obj sub/../x.obj and --html x.obj"},
        {"--svg old.svg --html link.svg walk.mot", "--svg old.svg and --html link.svg"},
        {"--svg sub/x.svg --html x.svg walk.mot", nullptr},
        {"--evaluated --svg e.svg --obj e.obj walk.mot", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::vector<std::string> before = folder_entries(dir.path);
        ProgramRun run = run_program("cd " + shell_quote(dir.path) + " && " + shell_quote(TOOL) +
                                     " " + c.arguments);
        if (c.refused != nullptr) {
            EXPECT_EQ(2, run.status);
            EXPECT_EQ(std::string("skeilo-path: ") + c.refused +
                          " are the same file; give each output its own name\n",
                      run.err);
            EXPECT_EQ(before, folder_entries(dir.path));
        } else {
            EXPECT_EQ(0, run.status) << run.err;
        }
    }
    EXPECT_EQ("kept", read_file(dir.file("old.svg")));
}

TEST(WholeFile, AnOutputNeverReplacesAMotionOrSceneItDoesNotMake) {
    TempDir dir;
    const std::string motion = read_file(EXAMPLE);
    const std::string scene = read_file(SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws");
    dir.write("walk.mot", motion);
    dir.write("walk.svg", "<svg/>");
    dir.write("scene.lws", scene);
    dir.write("bom.mot", "\xEF\xBB\xBFLWMO \r\n3\r\n");
    dir.write("old.mot", motion);
    const struct {
        const char *arguments;
        const char *refused; // the output's option and name, and what it is; null: written
    } cases[] = {
        {"--svg walk.mot walk.svg", "--svg walk.mot is a motion file"},
        {"--obj bom.mot walk.mot", "--obj bom.mot is a motion file"},
        {"--html scene.lws walk.mot", "--html scene.lws is a scene"},
        {"--bake walk.mot scene.lws", "OUT.mot scene.lws is a scene"},
        // What the run makes itself it may replace: a picture, a motion file
        // baked again.
        {"--svg walk.svg walk.mot", nullptr},
        {"--bake walk.mot old.mot", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        ProgramRun run = run_program("cd " + shell_quote(dir.path) + " && " + shell_quote(TOOL) +
                                     " " + c.arguments);
        if (c.refused == nullptr) {
            EXPECT_EQ(0, run.status) << run.err;
        } else {
            EXPECT_EQ(2, run.status);
            EXPECT_EQ(std::string("skeilo-path: ") + c.refused +
                          ", which this run would replace; give the output another name (were "
                          "two names swapped?)\n",
                      run.err);
        }
    }
    EXPECT_EQ(motion, read_file(dir.file("walk.mot")));
    EXPECT_EQ(scene, read_file(dir.file("scene.lws")));
}

} // namespace
