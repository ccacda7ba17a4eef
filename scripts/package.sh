#!/usr/bin/env bash
# Builds both modules and the Windows preview tool, writes the example's page,
# and packs the release archive: build/win64/package/zarnu_skeilo-<version>-windows.zip
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
done
# The page of the bundled example (the same bytes as skeilo-path.exe writes),
# made where it is packed, beside the motion file it names.
cmake --preset native >/dev/null
cmake --build --preset native --target skeilo-path >/dev/null
mkdir -p build/package-page
(cd examples && ../build/native/skeilo-path --html ../build/package-page/bouncing_ball.html \
    bouncing_ball.mot >/dev/null)
(cd build/win64 && cpack >/dev/null)
ls build/win64/package/*.zip
