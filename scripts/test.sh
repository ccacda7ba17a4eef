#!/usr/bin/env bash
# Runs every test: the native build with its unit and program tests, the same
# suite under the sanitizers and under valgrind, and a short run of each fuzz
# target. Any failure or report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Every C++ source formatted as .clang-format says.
find include platform motion path shell formats scene account envelope tool host module testkit tests bench fuzz world \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror

cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

# The page of skeilo-path --html in Chromium, headless.
bash tests/browser/run.sh build/native/skeilo-path

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any report aborts its test.
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

# The test programs and the command-line programs under valgrind's memcheck.
bash scripts/memcheck.sh

# Both Windows modules under Wine (64-bit, and 32-bit through qemu-user)
# against the native build on a generated corpus: identical outputs, and
# only the allowed imports and exports.
bash tests/wine/compare.sh

# Every fuzz target for a short while from its seeds: a smoke test (the long
# runs are fuzz/run.sh with more seconds).
bash fuzz/run.sh 20

# The Windows release archive and what is in it.
bash tests/package/check.sh
