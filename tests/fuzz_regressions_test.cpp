// The inputs that the fuzz targets once failed on, kept under
// fuzz/regressions/TARGET/, each run through its target's check again.
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/input_checks.h"
#include "platform/number.h"
#include "fuzz/run_check.h"

namespace {

std::vector<uint8_t> file_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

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
        {"number", check_number},
        {"key_line", check_key_line},
        {"whole_run", whole_run},
    };
    const std::filesystem::path root =
        std::filesystem::path(SKEILO_SOURCE_DIR) / "fuzz/regressions";
    size_t inputs = 0;
    for (const Target &target : targets) {
        if (!std::filesystem::is_directory(root / target.name)) {
            continue;
        }
        for (const auto &entry : std::filesystem::directory_iterator(root / target.name)) {
            std::vector<uint8_t> bytes = file_bytes(entry.path());
            EXPECT_EQ(target.check(bytes.data(), bytes.size()), "") << entry.path();
            inputs++;
        }
    }
    EXPECT_GT(inputs, 0u) << "no inputs under " << root;
}

// 0xeccccccc5cccccp-1078 is 0xeccccccc5cccc.c units of the smallest subnormal:
// 3/4 of a unit above ...cccc, so it rounds up (glibc 2.36's strtod rounds it
// down).
TEST(FuzzRegressions, HexSubnormalRoundsToNearest) {
    const char text[] = "0xeccccccc5cccccp-1078";
    const char *end = nullptr;
    double value = text_to_double(text, &end);
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(bits, 0x000eccccccc5cccdull);
    EXPECT_EQ(end, text + strlen(text));
}

} // namespace
