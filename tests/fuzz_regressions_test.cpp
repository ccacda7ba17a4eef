// The inputs that the fuzz targets once failed on, kept under
// fuzz/regressions/TARGET/, each run through its target's check again.
#include <string.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testkit/envelope_check.h"
#include "testkit/helpers.h"
#include "testkit/input_checks.h"
#include "testkit/run_check.h"
#include "testkit/scene_check.h"

namespace {

std::string whole_run(const uint8_t *data, size_t size) {
    RunCheckOptions options; // the fuzz target's heap
    options.block_cap = 16384;
    return check_whole_run_bytes(data, size, options, nullptr);
}

TEST(FuzzRegressions, EveryKeptInputPassesItsCheck) {
    struct Target {
        const char *name;
        std::string (*check)(const uint8_t *, size_t);
    };
    const Target targets[] = {
        {"number", check_number},     {"key_line", check_key_line}, {"whole_run", whole_run},
        {"envelope", check_envelope}, {"scene", check_scene},
    };
    const std::filesystem::path root =
        std::filesystem::path(SKEILO_SOURCE_DIR) / "fuzz/regressions";
    size_t inputs = 0;
    for (const Target &target : targets) {
        if (!std::filesystem::is_directory(root / target.name)) {
            continue;
        }
        for (const auto &entry : std::filesystem::directory_iterator(root / target.name)) {
            // The input ends right before a page with no access, as the fuzz
            // targets' inputs end where their buffer does: a read past the
            // text crashes in every build.
            std::string bytes = read_file(entry.path().string());
            GuardedBytes guarded(bytes.size());
            ASSERT_NE(guarded.bytes, nullptr);
            memcpy(guarded.bytes, bytes.data(), bytes.size());
            EXPECT_EQ(target.check(reinterpret_cast<const uint8_t *>(guarded.bytes), bytes.size()),
                      "")
                << entry.path();
            inputs++;
        }
    }
    EXPECT_GT(inputs, 0u) << "no inputs under " << root;
}

} // namespace
