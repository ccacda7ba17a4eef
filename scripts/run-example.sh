#!/usr/bin/env bash
# Builds the project and runs the command on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native >/dev/null

example=examples/bouncing_ball.mot
out=build/example
mkdir -p "$out"
echo "== path of $example (x y z per point), as the command would add it =="
build/native/skeilo-path --obj "$out/bouncing_ball.obj" --svg "$out/bouncing_ball.svg" "$example"
echo "== also written: $out/bouncing_ball.obj (the path as a Wavefront OBJ curve)"
echo "   and $out/bouncing_ball.svg (top, front and side views; open it in a browser) =="
