#!/usr/bin/env bash
# Regenerates the guide's picture of the bundled example: docs/bouncing_ball.svg
# as skeilo-path writes it, and docs/bouncing_ball.png rendered from it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native --target skeilo-path >/dev/null

mkdir -p docs
build/native/skeilo-path --svg docs/bouncing_ball.svg examples/bouncing_ball.mot >/dev/null
rsvg-convert -o docs/bouncing_ball.png docs/bouncing_ball.svg
echo "wrote docs/bouncing_ball.svg and docs/bouncing_ball.png"
