#!/usr/bin/env bash
# Builds both modules and the Windows preview tool, and packs the release
# archive: build/win64/package/zarnu_skeilo-<version>-windows.zip
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
done
(cd build/win64 && cpack >/dev/null)
ls build/win64/package/*.zip
