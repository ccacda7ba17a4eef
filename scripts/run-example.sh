#!/usr/bin/env bash
# Builds the project and runs the command on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native >/dev/null

example=examples/bouncing_ball.mot
echo "== path of $example (x y z per point), as the command would add it =="
build/native/skeilo-path "$example"
