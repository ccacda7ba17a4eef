#!/usr/bin/env bash
# Runs every test: the native build with its unit and program tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native
